// Pixels, lines, rectangles and whole-buffer colour operations.
#include <cstring>
#include <vector>

#include "buffer.h"
#include "line_walk.h"
#include "pixel_ops.h"

using pixel_ops::Plot;
using pixel_ops::Span;

void Buffer::PutPixel(Pair<int> at, uint32_t colour) {
    if (pixels == nullptr) return;
    // The bounds are inclusive on all four sides, so a point on right or bottom is still drawn.
    if (at.x < bounds.left || at.x > bounds.right || at.y < bounds.top || at.y > bounds.bottom) return;
    Plot(At(at.x, at.y), colour);
}

void Buffer::VLine(int x, int y1, int y2, uint32_t colour) {
    if (pixels == nullptr || x < bounds.left || x > bounds.right) return;
    // The ends are not swapped: with y1 > y2, top ends up above bottom and nothing is drawn, so
    // callers pass them in order, as Line does.
    const int top = y1 > bounds.top ? y1 : bounds.top;
    const int bottom = y2 < bounds.bottom ? y2 : bounds.bottom;
    if (top > bottom) return;
    uint32_t* p = At(x, top);
    for (int y = top; y <= bottom; ++y, p += stride) Plot(p, colour);
}

void Buffer::Box(Rect area, uint32_t colour) {
    if (pixels == nullptr) return;
    const Rect r = area.Intersect(bounds);
    if (r.IsEmpty()) return;
    // Edges are inclusive, so 3 to 5 is three pixels wide. Widening before the subtraction keeps a
    // very wide span from overflowing int.
    const int64_t w = int64_t(r.right) - r.left + 1;
    uint32_t* row = At(r.left, r.top);
    for (int y = r.top; y <= r.bottom; ++y, row += stride) Span(row, w, colour);
}

// Draws the outline so that each pixel is plotted once: the horizontal edges own the corners and
// the vertical sides fill only the rows between. With top 2 and bottom 5 the sides cover rows 3
// and 4. A one-row or one-column area skips its second, coinciding edge.
void Buffer::Rectangle(Rect area, uint32_t colour) {
    if (area.right < area.left || area.bottom < area.top) return;
    Box(Rect{area.left, area.top, area.right, area.top}, colour);
    if (area.bottom != area.top) Box(Rect{area.left, area.bottom, area.right, area.bottom}, colour);
    if (int64_t(area.bottom) - area.top > 1) {
        VLine(area.left, area.top + 1, area.bottom - 1, colour);
        if (area.right != area.left) VLine(area.right, area.top + 1, area.bottom - 1, colour);
    }
}

void Buffer::Line(Pair<int> from, Pair<int> to, uint32_t colour) {
    if (pixels == nullptr) return;
    if (from.x == to.x) {
        VLine(from.x, from.y < to.y ? from.y : to.y, from.y < to.y ? to.y : from.y, colour);
        return;
    }
    if (from.y == to.y) {
        Box(Rect{from.x < to.x ? from.x : to.x, from.y, from.x < to.x ? to.x : from.x, from.y}, colour);
        return;
    }
    // The callback has no range test, so the points handed to it must already lie within bounds,
    // which is why Walk receives them.
    line_walk::Walk(from, to, bounds, [&](int x, int y) { Plot(At(x, y), colour); });
}

namespace {
// Calls f(row pointer, width) for every row of the buffer.
template <class F>
void ForRows(const Buffer& b, F f) {
    if (b.pixels == nullptr) return;
    const int w = b.Width(), h = b.Height();
    // Rows are stride pixels apart, which need not equal the width, so f may touch only the first
    // w pixels of a row.
    uint32_t* row = b.pixels;
    for (int y = 0; y < h; ++y, row += b.stride) f(row, w);
}
}  // namespace

void Buffer::ChColor(uint32_t from, uint32_t to) {
    ForRows(*this, [&](uint32_t* p, int w) {
        for (int i = 0; i < w; ++i)
            if (p[i] == from) p[i] = to;
    });
}

void Buffer::XChColor(uint32_t a, uint32_t b) {
    ForRows(*this, [&](uint32_t* p, int w) {
        for (int i = 0; i < w; ++i) {
            // The second test must be an else: run on its own it would find the b just written and
            // turn it back into a.
            if (p[i] == a)
                p[i] = b;
            else if (p[i] == b)
                p[i] = a;
        }
    });
}

bool Buffer::CheckMask(uint32_t mask) const {
    if (pixels == nullptr) return false;
    const int w = Width(), h = Height();
    const uint32_t* row = pixels;
    for (int y = 0; y < h; ++y, row += stride) {
        // A row's masked bits are gathered without branching and tested once at its end, so the
        // scan stops at the first row with a hit. A mask of 0 gives false.
        uint32_t any = 0;
        for (int i = 0; i < w; ++i) any |= row[i] & mask;
        if (any) return true;
    }
    return false;
}

// Operations work on the whole 32-bit pixel, so a shift carries bits from one channel into the
// next. An op outside 1 to 4 leaves the buffer unchanged.
void Buffer::Bool(int op, uint32_t value) {
    switch (op) {
        case 1:
            ForRows(*this, [&](uint32_t* p, int w) {
                for (int i = 0; i < w; ++i) p[i] &= value;
            });
            break;
        case 2:
            ForRows(*this, [&](uint32_t* p, int w) {
                for (int i = 0; i < w; ++i) p[i] |= value;
            });
            break;
        case 3:
            ForRows(*this, [&](uint32_t* p, int w) {
                for (int i = 0; i < w; ++i) p[i] ^= value;
            });
            break;
        case 4: {
            // The count is signed; a shift by the whole word or more leaves nothing.
            const int64_t n = int32_t(value);
            if (n == 0) break;
            // C++ leaves shifting a 32-bit word by 32 or more undefined, so these counts clear the
            // row instead.
            if (n >= 32 || n <= -32) {
                ForRows(*this, [&](uint32_t* p, int w) { std::memset(p, 0, size_t(w) * 4); });
            } else if (n > 0) {
                ForRows(*this, [&](uint32_t* p, int w) {
                    for (int i = 0; i < w; ++i) p[i] <<= n;
                });
            } else {
                ForRows(*this, [&](uint32_t* p, int w) {
                    // A value of 0xFFFFFFFC reads as -4 and shifts right by 4, with zeros entering
                    // at the top.
                    for (int i = 0; i < w; ++i) p[i] >>= -n;
                });
            }
            break;
        }
        default:
            break;
    }
}

namespace {
// Applies a rule to every pixel with its eight neighbours as they were before
// the call, so the result does not depend on the walking order. The rule gets
// the centre and a predicate telling whether any neighbour satisfies a test.
template <class Rule>
void ByNeighbours(Buffer& b, Rule rule) {
    if (b.pixels == nullptr) return;
    const int w = b.Width(), h = b.Height();
    std::vector<uint32_t> prev(size_t(w) + 2), cur(size_t(w) + 2);
    uint32_t* row = b.pixels;
    for (int y = 0; y < h; ++y, row += b.stride) {
        // cur holds the unchanged row y; prev the unchanged row y - 1; row y + 1
        // has not been touched yet.
        std::memcpy(cur.data() + 1, row, size_t(w) * 4);
        const uint32_t* up = y > 0 ? prev.data() + 1 : nullptr;
        const uint32_t* down = y + 1 < h ? row + b.stride : nullptr;
        const uint32_t* mid = cur.data() + 1;
        for (int x = 0; x < w; ++x) {
            auto any = [&](auto test) {
                // The range is cut at the left and right edges, so positions outside the buffer
                // never count as neighbours.
                const int x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < w ? x + 1 : w - 1;
                for (int i = x0; i <= x1; ++i) {
                    if (i != x && test(mid[i])) return true;
                    if (up && test(up[i])) return true;
                    if (down && test(down[i])) return true;
                }
                return false;
            };
            rule(row[x], mid[x], any);
        }
        // The saved copy of this row becomes the next row's upper neighbour, since the buffer
        // itself may now hold changed pixels. The old prev is overwritten by the next memcpy.
        prev.swap(cur);
    }
}
}  // namespace

// Paints b around areas of a: the pixels changed lie outside the area and touch it, diagonals
// included.
void Buffer::OutlineEQ(uint32_t a, uint32_t b) {
    ByNeighbours(*this, [&](uint32_t& out, uint32_t centre, auto any) {
        if (centre != a && any([&](uint32_t n) { return n == a; })) out = b;
    });
}

// Paints the rim inside areas of a. Neighbours of colour b do not count as foreign, and neither
// does the buffer's edge. In a single row a, a, c only the middle pixel becomes b.
void Buffer::OutlineNE(uint32_t a, uint32_t b) {
    ByNeighbours(*this, [&](uint32_t& out, uint32_t centre, auto any) {
        if (centre == a && any([&](uint32_t n) { return n != a && n != b; })) out = b;
    });
}

// Overwrites each pixel with a pattern of its row and column, keeping only its low byte, halved.
// Rows count from 0 at the first one, which relies on ForRows walking in order. For value 3, row
// 258, column 5 and an old low byte of 0x81 the result is 0x30060240.
void Buffer::VClr(int value) {
    const uint32_t tag = (uint32_t(value) * 16u) & 0xFFu;
    int r = 0;
    ForRows(*this, [&](uint32_t* p, int w) {
        for (int c = 0; c < w; ++c) {
            const uint32_t red = (uint32_t(r >> 8) + uint32_t(c)) & 0xFFu;
            p[c] = (tag << 24) | (red << 16) | ((uint32_t(r) & 0xFFu) << 8) | ((p[c] & 0xFFu) >> 1);
        }
        ++r;
    });
}
