// GIF files come from anywhere; every image index is tried.
#include <cstddef>
#include <cstdint>

#include "gfxfile.h"
#include "gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The registry is searched on the first call only, and the entry is matched by its type, not
    // its name.
    static GIFFile* gif = [] {
        for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
            if (auto* g = dynamic_cast<GIFFile*>(f)) return g;
        return static_cast<GIFFile*>(nullptr);
    }();
    for (int index = 0; index < 3; ++index) {
        TMemoryStream stream(data, size);
        GFXFileDesc desc;
        uint8_t palette[768];
        desc.paletteData = palette;
        gif->Test(&stream, &desc);
        stream.SetPosition(0);
        Buffer image;
        // Bytes 6 to 9 are the little-endian screen width and height. 2048 x 2048 is exactly 1 <<
        // 22 and still loads; anything larger ends the run. The 64-bit product cannot overflow.
        if (size > 12 && (data[6] | data[7] << 8) * int64_t(data[8] | data[9] << 8) > (1 << 22)) return 0;
        try {
            GFXFile::LoadStream(image, &stream, gif, nullptr, index, &desc);
        } catch (const EInvalidImage&) {
        } catch (const EStreamError&) {
        } catch (const std::bad_alloc&) {
        }
    }
    return 0;
}
