#include "dialogs/count_colors.h"

#include <cstring>
#include <memory>
#include <new>

#include "buffer.h"

namespace {

constexpr int kShift = 5;
constexpr size_t kBitSetBytes = 0x200000 >> kShift;

// Marks the colours of one run whose low shift bits equal pass; returns how
// many were new to the set.
int MarkRun(const uint32_t* pixels, uint8_t* bitSet, size_t count, uint32_t pass, int shift) {
    const uint32_t mask = (1u << shift) - 1;
    int found = 0;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t colour = pixels[k] & 0xFFFFFFu;
        if ((colour & mask) != pass) continue;
        const uint32_t i = colour >> shift;
        const uint8_t bit = uint8_t(1u << (i & 7));
        uint8_t& byte = bitSet[i >> 3];
        found += (byte & bit) == 0;
        byte |= bit;
    }
    return found;
}

}  // namespace

int CountColorsPass(const uint32_t* pixels, uint8_t* bitSet, int count, uint8_t pass, int shift) {
    std::memset(bitSet, 0, size_t(0x200000) >> shift);
    return count > 0 ? MarkRun(pixels, bitSet, size_t(count), pass, shift) : 0;
}

int CountColors(const Buffer& buffer) {
    if (buffer.Empty()) return 0;
    const int width = buffer.Width(), height = buffer.Height();
    if (width <= 0 || height <= 0) return 0;
    // One pass over a set of every colour (2 MB) reads the pixels once; only
    // when that much cannot be had do 32 passes share a 64 KB set.
    int shift = 0;
    std::unique_ptr<uint8_t[]> bitSet(new (std::nothrow) uint8_t[size_t(0x200000)]);
    if (!bitSet) {
        shift = kShift;
        bitSet.reset(new (std::nothrow) uint8_t[kBitSetBytes]);
        if (!bitSet) return 0;
    }
    const size_t setBytes = size_t(0x200000) >> shift;
    const uint32_t* first = buffer.At(buffer.bounds.left, buffer.bounds.top);
    // A buffer that owns its block holds its rows as one run; a view of a
    // wider block is read row by row.
    const bool oneRun = buffer.stride == width;
    int total = 0;
    for (int pass = 0; pass < (1 << shift); ++pass) {
        std::memset(bitSet.get(), 0, setBytes);
        if (oneRun) {
            total += MarkRun(first, bitSet.get(), size_t(width) * size_t(height), uint32_t(pass), shift);
        } else {
            for (int y = 0; y < height; ++y)
                total += MarkRun(first + ptrdiff_t(y) * buffer.stride, bitSet.get(), size_t(width), uint32_t(pass),
                                 shift);
        }
    }
    return total;
}
