/*
 * Checks drawing into a buffer: figures, whole-word colour operations, the mask query, outlines
 * and the test pattern. Most tests fill a small buffer, make one call and compare the complete set
 * of altered pixels with a written list, so missing and stray pixels both fail. Random lines are
 * compared with a slow model that traces the full line and filters it afterwards. Outlines are
 * written as rows of characters, with one character standing for one pixel value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "buffer.h"
#include "raster_helpers.h"

namespace {

using raster_test::Changed;
using raster_test::Fill;
using raster_test::Points;

// The line rule written out plainly: one pixel per major step, the minor
// coordinate moved whenever a 32-bit fraction accumulator overflows.
Points PlainLine(Pair<int> a, Pair<int> b) {
    Points p;
    // The ends may lie up to 2 * INT_MAX apart, so the differences are taken in 64 bits.
    const long long dx = std::llabs((long long)b.x - a.x), dy = std::llabs((long long)b.y - a.y);
    const bool xMajor = dx >= dy;
    const long long len = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const int sx = b.x < a.x ? -1 : 1, sy = b.y < a.y ? -1 : 1;
    uint32_t step, acc;
    // A 32-bit fraction cannot hold a step of exactly 1: the division below would give 2^32, which
    // truncates to 0. The largest fraction is used instead, and with this start the sum overflows
    // at each step while the accumulator drops by just one. The branch also takes a single point,
    // where len is 0 and the division would fail.
    if (dx == dy) {
        step = 0xFFFFFFFFu;
        acc = 0xFFFFFFFEu;
    } else {
        step = uint32_t((uint64_t(minor) << 32) / uint64_t(len));
        // Starting at one half puts the minor move near the middle of a run. For (0, 0) to (3, 1)
        // the step is 0x55555555: the sums are 0xD5555555, then 0x12AAAAAAA, which carries, then
        // 0x7FFFFFFF. So y rises on the way to x = 2, giving (0, 0), (1, 0), (2, 1), (3, 1).
        acc = 0x80000000u;
    }
    long long x = a.x, y = a.y;
    for (long long n = 0; n <= len; ++n) {
        // The point is stored before the move, so both ends belong to the line and it has len + 1
        // pixels.
        p.insert({int(x), int(y)});
        const uint64_t s = uint64_t(acc) + step;
        acc = uint32_t(s);
        if (xMajor) {
            x += sx;
            if (s >> 32) y += sy;
        } else {
            y += sy;
            if (s >> 32) x += sx;
        }
    }
    return p;
}

// Keeps the points within r, sides included. As the filter runs after the whole line is traced,
// the fraction still counts from the true start; a clipped line must arrive at the same pixels.
Points Inside(const Points& p, const Rect& r) {
    Points out;
    for (auto [x, y] : p)
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) out.insert({x, y});
    return out;
}

// Each figure is drawn three times: once in a plain colour and twice with an exclusive-or colour.
// The plain pass shows which pixels are reached, the others how often each is touched.
TEST(BufferDraw, FiguresSetExactlyTheirPixels) {
    enum Op { PutPixel, VLine, Box, Rectangle, Line };
    struct Case {
        const char* name;
        Op op;
        // Their meaning depends on op: x and y for a pixel; x, top and bottom for a vertical line;
        // left, top, right and bottom for the two boxes; the two end points for a line.
        int a, b, c, d;
        Points expect;
    } cases[] = {
        {"pixel inside", PutPixel, 3, 4, 0, 0, {{3, 4}}},
        {"pixel left of bounds", PutPixel, -1, 4, 0, 0, {}},
        {"pixel below bounds", PutPixel, 3, 10, 0, 0, {}},
        {"vline clipped", VLine, 2, -5, 1, 0, {{2, 0}, {2, 1}}},
        {"vline reversed draws nothing", VLine, 2, 5, 1, 0, {}},
        {"vline outside", VLine, 10, 0, 9, 0, {}},
        {"box clipped", Box, 8, 8, 20, 20, {{8, 8}, {9, 8}, {8, 9}, {9, 9}}},
        {"box empty", Box, 5, 5, 4, 5, {}},
        {"rectangle of one pixel", Rectangle, 5, 5, 5, 5, {{5, 5}}},
        {"rectangle two rows", Rectangle, 0, 0, 9, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0},
                                                       {7, 0}, {8, 0}, {9, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1},
                                                       {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}},
        {"rectangle 3x3", Rectangle, 1, 1, 3, 3, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}},
        {"rectangle one column", Rectangle, 4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {"rectangle empty", Rectangle, 4, 4, 3, 6, {}},
        {"line shallow", Line, 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"line shallow reversed", Line, 3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"line diagonal clipped", Line, -10, -10, 10, 10, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6},
                                                          {7, 7}, {8, 8}, {9, 9}}},
        {"line horizontal", Line, 7, 2, 4, 2, {{4, 2}, {5, 2}, {6, 2}, {7, 2}}},
        {"line vertical", Line, 1, 9, 1, 7, {{1, 7}, {1, 8}, {1, 9}}},
        {"line outside on one side", Line, -5, 0, -1, 9, {}},
        {"line single point", Line, 6, 6, 6, 6, {{6, 6}}},
        {"line steep", Line, 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
    };
    for (const auto& c : cases) {
        Buffer b;
        ASSERT_TRUE(b.Alloc({10, 10}));
        Fill(b, 0x00102030);
        const uint32_t colour = 0x00FFEEDD;
        switch (c.op) {
            case PutPixel: b.PutPixel({c.a, c.b}, colour); break;
            case VLine: b.VLine(c.a, c.b, c.c, colour); break;
            case Box: b.Box(Rect{c.a, c.b, c.c, c.d}, colour); break;
            case Rectangle: b.Rectangle(Rect{c.a, c.b, c.c, c.d}, colour); break;
            case Line: b.Line({c.a, c.b}, {c.c, c.d}, colour); break;
        }
        EXPECT_EQ(Changed(b, 0x00102030), c.expect) << c.name;
        for (auto [x, y] : c.expect) EXPECT_EQ(*b.At(x, y), colour) << c.name;

        // With an exclusive-or colour each pixel is toggled exactly once, and
        // drawing the figure again restores the buffer.
        Fill(b, 0x00102030);
        // The top byte 0x80 selects toggling and the low 24 bits are the ones toggled: 0x102030
        // becomes 0xEFDFCF. A pixel hit twice in one call would return to the background and be
        // absent from Changed, which catches a rectangle that draws its corners twice.
        const uint32_t xorColour = 0x80FFFFFF;
        for (int pass = 0; pass < 2; ++pass) {
            switch (c.op) {
                case PutPixel: b.PutPixel({c.a, c.b}, xorColour); break;
                case VLine: b.VLine(c.a, c.b, c.c, xorColour); break;
                case Box: b.Box(Rect{c.a, c.b, c.c, c.d}, xorColour); break;
                case Rectangle: b.Rectangle(Rect{c.a, c.b, c.c, c.d}, xorColour); break;
                case Line: b.Line({c.a, c.b}, {c.c, c.d}, xorColour); break;
            }
            // Checked after the first pass; the second one has to bring the background back.
            if (pass == 0) {
                EXPECT_EQ(Changed(b, 0x00102030), c.expect) << c.name << " (xor)";
                for (auto [x, y] : c.expect) EXPECT_EQ(*b.At(x, y), 0x00EFDFCFu) << c.name;
            }
        }
        EXPECT_TRUE(Changed(b, 0x00102030).empty()) << c.name << " (xor twice)";
    }
}

// Toggling affects the low 24 bits alone: 0x123456 becomes 0xEDCBA9 while the top byte stays 0x05
// and does not take on the colour's 0x80.
TEST(BufferDraw, XorKeepsTagByte) {
    Buffer b;
    ASSERT_TRUE(b.Alloc({2, 2}));
    Fill(b, 0x05123456);
    b.PutPixel({1, 1}, 0x80FFFFFF);
    EXPECT_EQ(*b.At(1, 1), 0x05EDCBA9u);
    EXPECT_EQ(*b.At(0, 0), 0x05123456u);
}

TEST(BufferDraw, DrawingOnEmptyBufferDoesNothing) {
    Buffer b;
    // No Alloc has run, so pixels is null and each of these calls must return before it touches
    // memory, even when the requested area has no limits.
    b.PutPixel({0, 0}, 1);
    b.Box(Rect::Unbounded(), 1);
    b.Rectangle(Rect{0, 0, 3, 3}, 1);
    b.Line({0, 0}, {5, 3}, 1);
    b.ChColor(0, 1);
    b.Bool(3, 1);
    b.OutlineEQ(0, 1);
    b.OutlineNE(0, 1);
    b.VClr(1);
    // With no pixels there is none that could match, so the answer is false even for a mask of all
    // bits.
    EXPECT_FALSE(b.CheckMask(0xFFFFFFFF));
    EXPECT_EQ(b.pixels, nullptr);
}

TEST(BufferDraw, FiguresUseBufferCoordinates) {
    // A view that keeps its source's coordinates draws at the same places.
    Buffer src;
    ASSERT_TRUE(src.Alloc({20, 20}));
    Fill(src, 0);
    Buffer view(src, Rect{5, 5, 14, 14}, true);
    // The ends are in src's coordinates because the view kept them; of the 20 diagonal pixels the
    // ten from (5, 5) to (14, 14) lie inside the view.
    view.Line({0, 0}, {19, 19}, 7);
    Points diag;
    for (int i = 5; i <= 14; ++i) diag.insert({i, i});
    EXPECT_EQ(Changed(src, 0), diag);
    view.Rectangle(Rect{4, 4, 15, 15}, 9);  // the outline lies outside the view
    EXPECT_EQ(Changed(src, 0), diag);
}

// Clipped lines draw exactly the pixels of the unclipped line that lie inside.
TEST(BufferDraw, ClippedLinesMatchPlainLines) {
    // A fixed seed gives the same engine output on each run.
    std::mt19937 rng(1234);
    // The range reaches well past the 23 x 17 buffer on each side, so the lines include ones that
    // cross an edge, cross a corner or miss the area.
    std::uniform_int_distribution<int> coord(-60, 80);
    Buffer b;
    ASSERT_TRUE(b.Alloc({23, 17}));
    // The whole buffer, a part of it and a single pixel; each area gets 1000 of the lines.
    const Rect areas[] = {Rect{0, 0, 22, 16}, Rect{3, 2, 9, 14}, Rect{10, 10, 10, 10}};
    for (int i = 0; i < 3000; ++i) {
        const Pair<int> a{coord(rng), coord(rng)}, e{coord(rng), coord(rng)};
        const Rect area = areas[i % 3];
        Fill(b, 0);
        Buffer view(b, area, true);
        view.Line(a, e, 1);
        // Comparing the whole buffer instead of the view also reveals pixels drawn outside the
        // area.
        ASSERT_EQ(Changed(b, 0), Inside(PlainLine(a, e), area))
            << a.x << "," << a.y << " -> " << e.x << "," << e.y << " area " << i % 3;
    }
}

TEST(BufferDraw, LinesWithExtremeEnds) {
    // From m to M is 4294967294 steps, which fits 32 unsigned bits but not an int. Tracing such a
    // line step by step as PlainLine does would take billions of rounds, so the expected points
    // are listed by hand.
    const int M = INT_MAX, m = -INT_MAX;
    struct Case {
        Pair<int> from, to;
        Points expect;
    } cases[] = {
        {{m, m}, {M, M}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {{M, 4 - M}, {4 - M, M}, {{4, 0}, {3, 1}, {2, 2}, {1, 3}, {0, 4}}},
        {{m, 2}, {M, 2}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {{M, M}, {M - 5, M - 3}, {}},
        // Slope 1/2 from far away: the minor step falls on the odd columns.
        {{-2000000000, -1000000000}, {2000000000, 1000000000}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    };
    for (const auto& c : cases) {
        Buffer b;
        ASSERT_TRUE(b.Alloc({5, 5}));
        Fill(b, 0);
        b.Line(c.from, c.to, 1);
        EXPECT_EQ(Changed(b, 0), c.expect) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

// The operations work on the full 32-bit word, top byte included. The start values therefore
// contain the same low 24 bits with different top bytes, such as 0x01000000 and 0x00000000, which
// must not be confused.
TEST(BufferDraw, ColourOperations) {
    const uint32_t start[6] = {0x01000000, 0x00FF00FF, 0x04123456, 0x00FF00FF, 0x00000000, 0x80FFFFFF};
    enum Op { ChColor, XChColor, And, Or, Xor, ShiftLeft, ShiftRight, ShiftHuge, ShiftZero, OtherOp };
    struct Case {
        const char* name;
        Op op;
        uint32_t a, b;
        uint32_t expect[6];
    } cases[] = {
        {"ChColor whole word", ChColor, 0x00FF00FF, 0x00000001,
         {0x01000000, 0x00000001, 0x04123456, 0x00000001, 0x00000000, 0x80FFFFFF}},
        {"ChColor tag byte counts", ChColor, 0x00000000, 0x00000002,
         {0x01000000, 0x00FF00FF, 0x04123456, 0x00FF00FF, 0x00000002, 0x80FFFFFF}},
        {"XChColor", XChColor, 0x00FF00FF, 0x00000000,
         {0x01000000, 0x00000000, 0x04123456, 0x00000000, 0x00FF00FF, 0x80FFFFFF}},
        {"and", And, 0x00FFFFFF, 0,
         {0x00000000, 0x00FF00FF, 0x00123456, 0x00FF00FF, 0x00000000, 0x00FFFFFF}},
        {"or", Or, 0x04000000, 0,
         {0x05000000, 0x04FF00FF, 0x04123456, 0x04FF00FF, 0x04000000, 0x84FFFFFF}},
        {"xor", Xor, 0x00FFFFFF, 0,
         {0x01FFFFFF, 0x0000FF00, 0x04EDCBA9, 0x0000FF00, 0x00FFFFFF, 0x80000000}},
        {"shift left 8", ShiftLeft, 8, 0,
         {0x00000000, 0xFF00FF00, 0x12345600, 0xFF00FF00, 0x00000000, 0xFFFFFF00}},
        {"shift right 8 moves tag into red", ShiftRight, uint32_t(-8), 0,
         {0x00010000, 0x0000FF00, 0x00041234, 0x0000FF00, 0x00000000, 0x0080FFFF}},
        {"shift by 40 clears", ShiftHuge, 40, 0, {0, 0, 0, 0, 0, 0}},
        {"shift by 0", ShiftZero, 0, 0,
         {0x01000000, 0x00FF00FF, 0x04123456, 0x00FF00FF, 0x00000000, 0x80FFFFFF}},
        {"unknown op", OtherOp, 0xFFFFFFFF, 0,
         {0x01000000, 0x00FF00FF, 0x04123456, 0x00FF00FF, 0x00000000, 0x80FFFFFF}},
    };
    for (const auto& c : cases) {
        Buffer b;
        ASSERT_TRUE(b.Alloc({3, 2}));
        // Writing straight through pixels works because a freshly allocated buffer has no gap
        // between its rows.
        for (int i = 0; i < 6; ++i) b.pixels[i] = start[i];
        switch (c.op) {
            case ChColor: b.ChColor(c.a, c.b); break;
            // Both replacements must be decided from the old value: magenta becomes 0 and 0
            // becomes magenta. Replacing one after the other would turn the new zeros back again.
            case XChColor: b.XChColor(c.a, c.b); break;
            case And: b.Bool(1, c.a); break;
            case Or: b.Bool(2, c.a); break;
            case Xor: b.Bool(3, c.a); break;
            case ShiftLeft:
            case ShiftRight:
            case ShiftHuge:
            // Operation 4 shifts left by a positive count and right by a negative one, the sign
            // travelling inside the unsigned argument. Right shifts bring in zeros: 0x80FFFFFF by
            // -8 gives 0x0080FFFF. A count of 40 has to be handled apart, as C++ leaves shifts of
            // 32 or more on a 32-bit value undefined.
            case ShiftZero: b.Bool(4, c.a); break;
            // An operation number outside 1 to 4 must leave the pixels as they are.
            case OtherOp: b.Bool(5, c.a); break;
        }
        for (int i = 0; i < 6; ++i) EXPECT_EQ(b.pixels[i], c.expect[i]) << c.name << " pixel " << i;
    }
}

TEST(BufferDraw, CheckMask) {
    Buffer b;
    ASSERT_TRUE(b.Alloc({4, 3}));
    Fill(b, 0x00FFFFFF);
    EXPECT_FALSE(b.CheckMask(0x04000000));
    // A single pixel with the bit is enough for a true answer; it sits in the last column and row,
    // so the scan has to reach the very end.
    b.PutPixel({3, 2}, 0x04000000);
    EXPECT_TRUE(b.CheckMask(0x04000000));
    EXPECT_FALSE(b.CheckMask(0x01000000));
    // Only the pixels of a view count.
    Buffer v(b, Rect{0, 0, 2, 2}, true);
    // The view ends at column 2, and the marked pixel is in column 3.
    EXPECT_FALSE(v.CheckMask(0x04000000));
}

// Builds a buffer from rows of characters, one pixel per character.
Buffer FromText(std::initializer_list<const char*> rows) {
    // The first row sets the width, so the list must not be empty and no later row may be shorter.
    Buffer b;
    const int h = int(rows.size()), w = int(strlen(*rows.begin()));
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns a Buffer.
    EXPECT_TRUE(b.Alloc({w, h}));
    int y = 0;
    for (const char* r : rows) {
        for (int x = 0; x < w; ++x) *b.At(x, y) = uint32_t(r[x]);
        ++y;
    }
    return b;
}

// The inverse of FromText. It walks the buffer's own bounds, so coordinates need not start at 0,
// and keeps the low byte of each pixel.
std::vector<std::string> ToText(const Buffer& b) {
    std::vector<std::string> out;
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y) {
        std::string s;
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) s += char(*b.At(x, y));
        out.push_back(s);
    }
    return out;
}

// EQ turns a pixel that is not a into b when one of its eight neighbours is a. NE turns an a pixel
// into b when a neighbour is neither a nor b. Both must judge by the values from before the call:
// with b equal to a, a scan that read its own fresh marks would go on growing past the 3 x 3
// block.
TEST(BufferDraw, Outlines) {
    struct Case {
        const char* name;
        bool eq;
        char a, b;
        std::vector<std::string> in, expect;
    } cases[] = {
        {"EQ single pixel", true, 'a', 'b', {".....", ".....", "..a..", ".....", "....."},
         {".....", ".bbb.", ".bab.", ".bbb.", "....."}},
        {"EQ at the corner", true, 'a', 'b', {"a..", "...", "..."}, {"ab.", "bb.", "..."}},
        {"EQ does not grow from its own marks", true, 'a', 'b', {"a....", ".....", "....."},
         {"ab...", "bb...", "....."}},
        {"EQ with b equal to a does not spread", true, 'a', 'a', {".....", "..a..", "....."},
         {".aaa.", ".aaa.", ".aaa."}},
        {"NE inner border", false, 'a', 'b', {"aaaaa", "aaaaa", "aa.aa", "aaaaa", "aaaaa"},
         {"aaaaa", "abbba", "ab.ba", "abbba", "aaaaa"}},
        {"NE does not count b as outside", false, 'a', 'b', {"aaaa", "abaa", "aaaa"}, {"aaaa", "abaa", "aaaa"}},
        {"NE border of the buffer is not outside", false, 'a', 'b', {"aaa", "aaa"}, {"aaa", "aaa"}},
        {"NE does not spread from its own marks", false, 'a', 'b', {"aaaaaa", "x.aaaa"},
         {"bbbaaa", "x.baaa"}},
    };
    for (const auto& c : cases) {
        Buffer b;
        ASSERT_TRUE(b.Alloc({int(c.in[0].size()), int(c.in.size())}));
        for (int y = 0; y < int(c.in.size()); ++y)
            for (int x = 0; x < int(c.in[0].size()); ++x) *b.At(x, y) = uint32_t(c.in[y][x]);
        if (c.eq)
            b.OutlineEQ(uint32_t(c.a), uint32_t(c.b));
        else
            b.OutlineNE(uint32_t(c.a), uint32_t(c.b));
        EXPECT_EQ(ToText(b), c.expect) << c.name;
    }
}

TEST(BufferDraw, OutlineOfAView) {
    // Pixels outside a view are not neighbours.
    Buffer b = FromText({"a....", ".....", "....."});
    // The a at (0, 0) touches (1, 0), the view's first pixel, but lies just left of the view. So
    // the view sees no a and nothing is marked.
    Buffer v(b, Rect{1, 0, 4, 2}, false);
    v.OutlineEQ('a', 'b');
    EXPECT_EQ(ToText(b), (std::vector<std::string>{"a....", ".....", "....."}));
}

TEST(BufferDraw, TestPattern) {
    Buffer b;
    // 300 rows take the row number past 255, so that its second byte shows up in the result.
    ASSERT_TRUE(b.Alloc({3, 300}));
    Fill(b, 0xFF0000FF);
    // For (2, 299) the row is 0x12B: green is 0x2B, red is 2 + 1 = 3, and blue is 0xFF halved to
    // 0x7F. The tag is 0x130 cut to 0x30 and replaces the old 0xFF, which gives 0x30032B7F.
    b.VClr(0x13);
    struct Case {
        int x, y;
        uint32_t expect;
    } cases[] = {
        {0, 0, 0x3000007F},    // tag (0x13 * 16) & 0xFF, blue halved
        {2, 0, 0x3002007F},    // red follows the column
        {1, 255, 0x3001FF7F},  // green is the row's low byte
        {1, 256, 0x3002007F},  // red gains the row's high byte
        {2, 299, 0x30032B7F},
    };
    for (const auto& c : cases) EXPECT_EQ(*b.At(c.x, c.y), c.expect) << c.x << "," << c.y;
}

}  // namespace
