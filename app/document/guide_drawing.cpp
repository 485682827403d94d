/*
 * Draws dotted guides by exclusive or, so that the same call made twice restores the pixels, and
 * fills discs for brushes. DottedCurve cuts a Bezier curve into segments and hands the dot phase
 * from one DottedLine call to the next, then builds the arrow head from two points given by
 * TurnedPointToward. FillCircle stands apart and uses plain horizontal lines.
 */
#include "document/guide_drawing.h"

#include <cmath>
#include <limits>

#include "line_walk.h"

namespace {

constexpr uint32_t kGuideColour = 0x808F8F8Fu;  // bit 31: exclusive or with 0x8F8F8F

int BezierCoordinate(float t, int a, int control, int b) {
    const double u = 1.0 - double(t);
    return int(std::trunc(u * u * a + 2.0 * double(t) * u * control + double(t) * double(t) * b));
}

// Truncation toward zero of a value that is exact in theory: sines of whole
// degrees come out a hair off, and 2.9999999 must still give 3.
double TruncExact(double v) {
    const double nearest = std::round(v);
    return std::fabs(v - nearest) < 1e-9 ? nearest : std::trunc(v);
}

// Casting a double outside int's range is undefined, hence the clamp. The negated comparisons also
// catch NaN, which becomes the minimum.
int ClampedInt(double v) {
    if (!(v > double(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (!(v < double(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return int(v);
}

}  // namespace

Pair<int> TurnedPointToward(int x, int y, int tx, int ty, int angle, int distance) {
    const double dx = double(tx) - x, dy = double(ty) - y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Scales the turned vector to the wanted distance. From (0, 0) toward (10, 0) with angle 30
    // and distance 6 the offsets are 5.196 and 3, giving (5, 3).
    const double m = length == 0.0 ? 0.0 : distance / length;
    const double a = angle * 3.14159265358979323846 / 180.0;
    return Pair<int>{ClampedInt(x + TruncExact((dx * std::cos(a) - dy * std::sin(a)) * m)),
                     ClampedInt(y + TruncExact((dx * std::sin(a) + dy * std::cos(a)) * m))};
}

float DottedLine(Buffer& buffer, int x1, int y1, int x2, int y2, float spacing, float phase) {
    // 16.16 fixed point
    int64_t c = int64_t(std::trunc(double(phase) * 65536.0));
    const int64_t s = int64_t(std::trunc(double(spacing) * 65536.0));
    // Every pixel of the line counts, also those off the buffer (PutPixel clips).
    line_walk::Walk(Pair<int>{x1, y1}, Pair<int>{x2, y2}, Rect::Unbounded(), [&](int x, int y) {
        // With phase 1 and spacing 3 the count is 0 at the first pixel, which is toggled; the next
        // dots fall on the fourth and seventh.
        c -= 65536;
        if (c <= 0) {
            buffer.PutPixel(Pair<int>{x, y}, kGuideColour);
            c += s;
        }
    });
    return float(double(c) / 65536.0);
}

void DottedCurve(Buffer& buffer, int x0, int y0, int xc, int yc, int x2, int y2, float spacing, int arrow,
                 const std::function<void(int, int, int, int)>& invalidate) {
    float phase = 1.0f;
    Pair<int> p{x0, y0};
    Pair<int> lastStart = p;
    float t = 0.0f;
    for (int k = 1; k <= 16; ++k) {
        // A sixteenth is exact in binary, so t ends at exactly 1 and the last segment ends on (x2,
        // y2).
        t += 0.0625f;
        const Pair<int> q{BezierCoordinate(t, x0, xc, x2), BezierCoordinate(t, y0, yc, y2)};
        // Segments share their end pixel; the extra 1.0 makes up for it.
        phase = DottedLine(buffer, p.x, p.y, q.x, q.y, spacing, phase) + 1.0f;
        // The start of the last segment gives the direction in which the head's strokes point
        // back.
        lastStart = p;
        p = q;
    }
    if (arrow < 1) return;
    static const int kHeadLength[] = {6, 16, 35, 60};
    const int length = kHeadLength[arrow > 4 ? 3 : arrow - 1];
    for (int angle : {-30, 30}) {
        const Pair<int> h = TurnedPointToward(p.x, p.y, lastStart.x, lastStart.y, angle, length);
        // Spacing 1 makes the strokes of the head solid.
        DottedLine(buffer, h.x, h.y, p.x, p.y, 1.0f, 1.0f);
        if (invalidate)
            invalidate(h.x < p.x ? h.x : p.x, h.y < p.y ? h.y : p.y, (h.x > p.x ? h.x : p.x) + 1,
                       (h.y > p.y ? h.y : p.y) + 1);
    }
}

// Walks one eighth of the circle and mirrors it. Rows at cy ± y wait until y is about to shrink,
// when x is widest for them. The x != 0 and y > x tests avoid painting a coinciding row twice,
// which would show with an exclusive-or colour. Radius 2 gives rows of 3, 5, 5, 5 and 3 pixels.
void FillCircle(Buffer& buffer, int cx, int cy, int radius, uint32_t colour) {
    auto row = [&](int y, int from, int to) { buffer.Line(Pair<int>{from, y}, Pair<int>{to, y}, colour); };
    int x = 0, y = radius, d = 3 - 2 * radius;
    while (y >= x) {
        if (d < 0) {
            if (x != 0) row(cy + x, cx - y, cx + y);
            row(cy - x, cx - y, cx + y);
            ++x;
            d += 4 * x + 6;
        } else {
            row(cy + y, cx - x, cx + x);
            row(cy - y, cx - x, cx + x);
            if (y > x) {
                if (x != 0) row(cy + x, cx - y, cx + y);
                row(cy - x, cx - y, cx + y);
            }
            ++x;
            d += 4 * (x - y) + 10;
            --y;
        }
    }
}
