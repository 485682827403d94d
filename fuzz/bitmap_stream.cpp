// Device-independent bitmaps as the clipboard and scanners hand them over:
// an information block of the caller's size (masks and colour table after
// the header) and the pixel data in a stream. The first two bytes give the
// block's size; the rest is the block, then the pixels.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "bmp.h"
#include "gfxfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t infoBytes = std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2);
    // The block in memory of exactly its size, so reading past it is seen.
    std::vector<uint8_t> info(data + 2, data + 2 + infoBytes);
    const uint8_t* pixels = data + 2 + infoBytes;
    const size_t pixelBytes = size - 2 - infoBytes;
    int64_t area = 0;
    if (infoBytes >= 12) {
        int32_t w, h;
        std::memcpy(&w, info.data() + 4, 4);
        std::memcpy(&h, info.data() + 8, 4);
        area = int64_t(w) * (h == INT32_MIN ? INT32_MAX : (h < 0 ? -int64_t(h) : h));
    }
    uint8_t palette[768];
    GFXFileDesc desc;
    desc.paletteData = palette;
    try {
        if (area >= 0 && area <= (int64_t(1) << 18)) {
            TMemoryStream stream(pixels, pixelBytes);
            Buffer image;
            BitmapFromStream(image, info.data(), info.size(), &stream, &desc);
        }
    } catch (const EInvalidImage&) {
    } catch (const EStreamError&) {
    } catch (const std::bad_alloc&) {
    }
    // Into a small view of a larger buffer, as a paste into a selection does.
    try {
        Buffer backing;
        if (!backing.Alloc({9, 7})) throw std::bad_alloc();
        Buffer view(backing, Rect{2, 1, 6, 5}, true);
        TMemoryStream stream(pixels, pixelBytes);
        BitmapFromStream(view, info.data(), info.size(), &stream, &desc);
    } catch (const EInvalidImage&) {
    } catch (const EStreamError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
