// PNG files from the fuzzer through Test and Load.
#include <cstddef>
#include <cstdint>

#include "buffer.h"
#include "gfxfile.h"
#include "stream.h"

namespace {

GFXFile* Png() {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->name == "Portable Network Graphics") return f;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GFXFile* const png = Png();
    TMemoryStream stream(data, size);
    GFXFileDesc desc;
    if (png->Test(&stream, &desc) != 1) return 0;
    // Real files may be huge; the fuzzer's memory limit is not.
    if (int64_t(desc.width) * desc.height > (int64_t(1) << 22)) return 0;
    uint8_t palette[768];
    desc.paletteData = palette;
    Buffer image;
    GFXtra32 extra;
    try {
        GFXFile::LoadStream(image, &stream, png, &extra, 0, &desc);
    } catch (const EInvalidImage&) {
    }
    return 0;
}
