#pragma once
// Guides the shape tools draw over the image, and the filled disc of the
// round brushes.
#include <cstdint>
#include <functional>

#include "buffer.h"

// The point at `distance` from (x, y) toward (tx, ty), turned by `angle`
// degrees; (x, y) itself when the two points are one. Offsets are cut toward
// zero, those whole in exact arithmetic counted as whole. Arrow heads and
// curve handles of every tool and guide use this one.
Pair<int> TurnedPointToward(int x, int y, int tx, int ty, int angle, int distance);

// Toggles every spacing-th pixel of the line (both ends included) by
// exclusive or with 0x8F8F8F, the first when phase reaches 0 or less after
// one pixel's step; returns the phase for a following segment.
float DottedLine(Buffer& buffer, int x1, int y1, int x2, int y2, float spacing, float phase);

// A dotted quadratic Bezier curve from (x0, y0) through control (xc, yc) to
// (x2, y2) in 16 segments; arrow 1..4 adds a head of 6, 16, 35 or 60 pixels
// at its end, whose box is handed to invalidate(left, top, right, bottom)
// with right and bottom one past.
void DottedCurve(Buffer& buffer, int x0, int y0, int xc, int yc, int x2, int y2, float spacing, int arrow,
                 const std::function<void(int, int, int, int)>& invalidate);

// A filled disc of horizontal lines.
void FillCircle(Buffer& buffer, int cx, int cy, int radius, uint32_t colour);
