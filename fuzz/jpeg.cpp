// JPEG files come from anywhere: the decoder must refuse damaged ones cleanly.
// Files that decode are written back, which runs the encoder on odd images too.
#include <cstddef>
#include <cstdint>
#include <new>

#include "gfxfile.h"
#include "stream.h"

namespace {
constexpr int64_t kMaxPixels = int64_t(1) << 22;  // keeps the coefficient buffer small
constexpr int kMaxSaveSide = 256;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GFXFile* const jpeg = GFXFile::GetDefaultFormat("x.jpg");
    TMemoryStream stream(data, size);
    GFXFileDesc desc;
    const int found = jpeg->Test(&stream, &desc);
    if (found == 0 || desc.width == 0 || int64_t(desc.width) * desc.height > kMaxPixels) return 0;
    Buffer image;
    try {
        if (!jpeg->Load(image, &stream, 0, nullptr, &desc)) return 0;
    } catch (const EStreamError&) {  // EInvalidImage and EReadError
        return 0;
    } catch (const std::bad_alloc&) {  // EOutOfMemory
        return 0;
    }
    if (image.Width() > kMaxSaveSide || image.Height() > kMaxSaveSide) return 0;
    TMemoryStream out;
    GFXSaveParams params;
    params.format = jpeg;
    params.quality = uint8_t(1 + data[size - 1] % 100);
    params.interlaced = data[size - 2] & 1;
    params.grey = data[size - 2] & 2;
    GFXFile::SaveStream(image, &out, nullptr, &params);
    return 0;
}
