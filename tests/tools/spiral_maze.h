#pragma once
// A spiral wall one pixel wide that winds in to the centre, leaving a
// corridor one pixel wide: the longest way a region can grow on a picture.
#include <algorithm>
#include <cstdint>

#include "buffer.h"

// Draws the wall in `wall` over what the picture holds; the corridor's outer
// end is one column in from the right, one row down.
inline void DrawSpiral(Buffer& b, uint32_t wall) {
    int left = 0, top = 0, right = b.Width() - 1, bottom = b.Height() - 1;
    while (left + 2 <= right && top + 2 <= bottom) {
        b.Box(Rect{left, top, right, top}, wall);
        b.Box(Rect{right, top, right, bottom}, wall);
        b.Box(Rect{left, bottom, right, bottom}, wall);
        b.Box(Rect{left, top + 2, left, bottom}, wall);
        b.Box(Rect{left, top + 2, std::min(left + 2, right), top + 2}, wall);
        left += 2, top += 2, right -= 2, bottom -= 2;
    }
}
