/*
 * Walks a buffer's bounds, both edges included, to write pixels or gather them into containers
 * that compare with ==.
 */
#pragma once
// Small helpers for the raster tests: filled buffers, pixel lists, random data.
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "buffer.h"

namespace raster_test {

using Points = std::set<std::pair<int, int>>;

inline void Fill(Buffer& b, uint32_t v) {
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) *b.At(x, y) = v;
}

// Draws once per pixel in row order, so equal generator states and bounds give equal contents.
inline void FillRandom(Buffer& b, std::mt19937& rng) {
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) *b.At(x, y) = uint32_t(rng());
}

// Points whose pixel differs from the background.
inline Points Changed(const Buffer& b, uint32_t background) {
    // Sorted by x, then y, whatever the scan order.
    Points p;
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x)
            if (*b.At(x, y) != background) p.insert({x, y});
    return p;
}

// Coordinates are dropped: with bounds 0..19 by 0..3, pixel (2, 1) lands at index 1 * 20 + 2 = 22.
inline std::vector<uint32_t> Pixels(const Buffer& b) {
    std::vector<uint32_t> v;
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) v.push_back(*b.At(x, y));
    return v;
}

}  // namespace raster_test
