#pragma once
#include <cstdint>

#include "geometry.h"

// Small helpers shared by the buffer operations.
namespace pixel_ops {

constexpr uint32_t XorFlag = 0x80000000u;

// Stores the colour, or toggles the pixel by its low 31 bits when bit 31 is set.
inline void Plot(uint32_t* p, uint32_t colour) {
    if (colour & XorFlag)
        *p ^= colour & 0x7FFFFFFFu;
    else
        *p = colour;
}

// Fills or toggles n pixels.
inline void Span(uint32_t* p, int64_t n, uint32_t colour) {
    if (colour & XorFlag) {
        const uint32_t x = colour & 0x7FFFFFFFu;
        for (int64_t i = 0; i < n; ++i) p[i] ^= x;
    } else {
        for (int64_t i = 0; i < n; ++i) p[i] = colour;
    }
}

// Intersection computed in 64 bits, so offsets near the integer limits cannot wrap.
struct Area {
    int64_t left, top, right, bottom;
    bool Empty() const { return left > right || top > bottom; }
};

inline Area Intersect(const Area& a, const Rect& b) {
    Area r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    return r;
}

inline Area Moved(const Rect& r, int64_t dx, int64_t dy) {
    return Area{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace pixel_ops
