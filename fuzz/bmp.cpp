// Bitmap reader on arbitrary bytes: through the registry into a new buffer,
// and into a small existing view, as the open dialog's preview does.
#include <cstddef>
#include <cstdint>
#include <new>

#include "gfxfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GFXFile* bmp = GFXFile::GetDefaultFormat("x.bmp");
    TMemoryStream stream(data, size);
    GFXFileDesc desc;
    if (bmp->Test(&stream, &desc) == 0) return 0;
    // Pictures too big to decode quickly are left to the size checks alone.
    const bool small = int64_t(desc.width) * desc.height <= (1 << 20);
    uint8_t palette[768];
    desc.paletteData = palette;
    try {
        if (small) {
            Buffer image;
            stream.SetPosition(0);
            GFXFile::LoadStream(image, &stream, bmp, nullptr, 0, &desc);
        }
        Buffer backing;
        if (!backing.Alloc({9, 7})) throw std::bad_alloc();
        Buffer view(backing, Rect{2, 1, 6, 5}, true);
        stream.SetPosition(0);
        GFXFile::LoadStream(view, &stream, bmp, nullptr, 0, &desc);
    } catch (const EStreamError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
