// Any bytes through detection by content and the loader it picks, as a file
// with an unknown or wrong extension is opened: every format from one target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "gfxfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(data, size);
    GFXFileDesc desc;
    uint8_t palette[768];
    desc.paletteData = palette;
    GFXFile* format = GFXFile::GetFormat(&stream, &desc);
    // Detection reads and puts the position back.
    if (stream.Position() != 0) std::abort();
    if (!format) return 0;
    // Huge pictures only measure the allocator; their size checks have targets of their own.
    if (int64_t(desc.width) * desc.height > (int64_t(1) << 22)) return 0;
    for (int index = 0; index < 2; ++index) {
        Buffer image;
        GFXtra32 extra;
        GFXFileDesc loaded;
        loaded.paletteData = palette;
        stream.SetPosition(0);
        try {
            GFXFile::LoadStream(image, &stream, nullptr, &extra, index, &loaded);
        } catch (const EInvalidImage&) {
            return 0;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    return 0;
}
