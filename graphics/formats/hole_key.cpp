#include "hole_key.h"

#include <algorithm>
#include <new>
#include <vector>

namespace holekey {

namespace {

constexpr uint32_t kColours = 1u << 24;

// Calls `f` on every pixel of the area, row by row.
template <class F>
void EachPixel(Buffer& image, const Rect& area, F&& f) {
    for (int y = area.top; y <= area.bottom; ++y) {
        uint32_t* p = image.At(area.left, y);
        for (int x = area.left; x <= area.right; ++x, ++p) f(*p);
    }
}

// Colours of the program's standard palette and its ramps, which users paint
// with: a key among them would turn the next stroke into a hole.
bool Everyday(uint32_t colour) {
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xFF;
        if (c % 16 != 0 && c != 0xFF && c != 0xAA) return false;
    }
    return true;
}

// The free colour nearest to `start` counting up and down by one; `start`
// when every colour is taken.
uint32_t NearestFree(const std::vector<uint64_t>& used, uint32_t start) {
    auto taken = [&](uint32_t c) { return ((used[c >> 6] >> (c & 63)) & 1) || Everyday(c); };
    for (uint32_t d = 1; d < kColours; ++d) {
        if (start + d < kColours && !taken(start + d)) return start + d;
        if (d <= start && !taken(start - d)) return start - d;
    }
    return start;
}

}  // namespace

uint32_t FillHoles(Buffer& image, const Rect& bounds, const Findings& found) {
    Rect area{std::max(bounds.left, image.bounds.left), std::max(bounds.top, image.bounds.top),
              std::min(bounds.right, image.bounds.right), std::min(bounds.bottom, image.bounds.bottom)};
    if (image.Empty() || area.left > area.right || area.top > area.bottom) return found.wish & PixelTag::ColorMask;

    bool started = found.hasWish;
    uint32_t key = found.wish & PixelTag::ColorMask;
    EachPixel(image, area, [&](uint32_t& p) {
        if (p & Hole) {
            if (!started) key = p & PixelTag::ColorMask, started = true;
        } else {
            p &= ~Partly;
        }
    });
    bool clash = Everyday(key);
    EachPixel(image, area, [&](uint32_t& p) { clash |= !(p & Hole) && (p & PixelTag::ColorMask) == key; });
    if (clash) {
        try {
            std::vector<uint64_t> used(kColours / 64);
            EachPixel(image, area, [&](uint32_t& p) {
                if (!(p & Hole)) used[(p & PixelTag::ColorMask) >> 6] |= uint64_t(1) << (p & 63);
            });
            key = NearestFree(used, key);
        } catch (const std::bad_alloc&) {
            // The start colour, shared with some other pixels.
        }
    }
    if (found.holes) EachPixel(image, area, [&](uint32_t& p) {
        if (p & Hole) p = key;
    });
    return key;
}

}  // namespace holekey
