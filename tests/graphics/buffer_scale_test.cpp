/*
 * Checks resizing, mirroring, keyed drawing and clipping of scaled images. A slow reference
 * computes each target pixel from scratch, and the tests require the buffer's own scaler to match
 * it exactly over whole targets, background included. Small hand-written examples pin down the
 * sampling positions independently of that reference. Fixed and random cases then vary size,
 * position, mode, key and the views on both sides.
 */
#include <gtest/gtest.h>

#include <random>

#include "buffer.h"
#include "raster_helpers.h"

namespace {

using raster_test::Fill;
using raster_test::FillRandom;
using raster_test::Pixels;

// Averages the three low bytes separately, so no channel carries into the next, and leaves the top
// byte 0. Adding 2 before the division rounds halves up: samples of 0, 0, 0 and 2 give 1.
uint32_t Avg4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t s = ((a >> sh) & 255) + ((b >> sh) & 255) + ((c >> sh) & 255) + ((d >> sh) & 255);
        out |= ((s + 2) / 4) << sh;
    }
    return out;
}

// The resize rule written out directly: every target pixel of the unclipped
// rectangle, with its sample positions computed from scratch.
void ReferenceScale(Buffer& dst, const Buffer& src, Pair<int> size, Pair<int> at, uint32_t key, int mode) {
    // A zero side has to leave here, because W and H are divisors below.
    if (src.pixels == nullptr || size.x == 0 || size.y == 0) return;
    // The sign of size only says whether the axis is mirrored; the sampling works with the
    // absolute lengths.
    const long long W = std::llabs(size.x), H = std::llabs(size.y);
    const long long sw = src.Width(), sh = src.Height();
    bool avg = mode > 0;
    // In automatic mode nearest sampling needs both axes to have a ratio strictly between 2/3 and
    // 3/2. From 100 to 120 both conditions hold (200 < 360 and 240 < 300); from 100 to 150 the
    // second reads 300 < 300 and fails, so that case averages.
    if (mode < 0) avg = !(2 * sw < 3 * W && 2 * W < 3 * sw && 2 * sh < 3 * H && 2 * H < 3 * sh);
    // The steps are source pixels per target pixel with 32 fraction bits, rounded down. The
    // 128-bit type keeps the products with the column and row numbers from overflowing.
    const unsigned __int128 stepX = ((unsigned __int128)sw << 32) / W, stepY = ((unsigned __int128)sh << 32) / H;
    for (long long j = 0; j < W; ++j) {
        // j counts along the source. Mirrored, it fills the target from the right-hand column
        // leftwards, while at.x remains the left edge of the result.
        const long long tx = size.x < 0 ? at.x + W - 1 - j : at.x + j;
        for (long long i = 0; i < H; ++i) {
            const long long ty = size.y < 0 ? at.y + H - 1 - i : at.y + i;
            // A pixel outside the target is skipped without altering j or i, so clipping never
            // moves the samples of the pixels that remain.
            if (tx < dst.bounds.left || tx > dst.bounds.right || ty < dst.bounds.top || ty > dst.bounds.bottom)
                continue;
            uint32_t& out = *dst.At(int(tx), int(ty));
            // Sample positions count from the source's first pixel, whose coordinates need not be
            // (0, 0).
            auto px = [&](long long x, long long y) { return *src.At(src.bounds.left + int(x), src.bounds.top + int(y)); };
            if (!avg) {
                // Nearest mode samples at the centre of the target pixel, (j + 1/2) * step. From 3
                // to 6 the step is 0.5, and the positions 0.25, 0.75, 1.25, 1.75 pick columns 0,
                // 0, 1, 1.
                const long long x = (long long)(((2 * j + 1) * stepX / 2) >> 32);
                const long long y = (long long)(((2 * i + 1) * stepY / 2) >> 32);
                const uint32_t s = px(x, y);
                if (key == 0xFFFFFFFF || s != key) out = s;
            } else {
                // Averaging samples at one and three quarters of the target pixel on each axis.
                // When halving, the step is 2 and pixel 0 samples at 0.5 and 1.5, thus columns 0
                // and 1; at equal size both samples fall on the same pixel.
                const unsigned __int128 px0 = (4 * j + 1) * stepX / 4, py0 = (4 * i + 1) * stepY / 4;
                const long long x0 = (long long)(px0 >> 32), x1 = (long long)((px0 + stepX / 2) >> 32);
                const long long y0 = (long long)(py0 >> 32), y1 = (long long)((py0 + stepY / 2) >> 32);
                uint32_t s[4] = {px(x0, y0), px(x1, y0), px(x0, y1), px(x1, y1)};
                // A key sample takes the target's present value before the blend, so the
                // background shows through in proportion to the key samples.
                for (auto& v : s)
                    if (key != 0xFFFFFFFF && v == key) v = out;
                out = Avg4(s[0], s[1], s[2], s[3]);
            }
        }
    }
}

TEST(BufferScale, Cases) {
    struct Case {
        const char* name;
        Pair<int> srcSize, size, at;
        int mode;
        bool expectAveraging;
    } cases[] = {
        {"half size averages automatically", {100, 100}, {50, 50}, {0, 0}, -1, true},
        {"ratio 5/6 samples nearest", {100, 100}, {120, 120}, {0, 0}, -1, false},
        {"ratio 3/2 averages", {100, 100}, {150, 150}, {0, 0}, -1, true},
        {"one axis outside the ratio averages", {100, 100}, {100, 40}, {0, 0}, -1, true},
        {"forced nearest", {100, 100}, {50, 50}, {0, 0}, 0, false},
        {"forced averaging", {100, 100}, {100, 100}, {0, 0}, 1, true},
    };
    for (const auto& c : cases) {
        Buffer src;
        ASSERT_TRUE(src.Alloc(c.srcSize));
        // A checkerboard: averaging blends its colours, nearest sampling never does.
        for (int y = 0; y < c.srcSize.y; ++y)
            for (int x = 0; x < c.srcSize.x; ++x) *src.At(x, y) = ((x + y) & 1) ? 0x00FFFFFF : 0x01000000;
        Buffer dst;
        // Larger than the biggest result of 150 x 150, so the comparison with the reference also
        // covers pixels that must stay untouched.
        ASSERT_TRUE(dst.Alloc({160, 160}));
        Fill(dst, 0x00404040);
        dst.Scale(src, c.size, c.at, 0xFFFFFFFF, c.mode);
        bool blended = false;
        for (uint32_t p : Pixels(dst))
            if (p != 0x00404040 && p != 0x00FFFFFF && p != 0x01000000) blended = true;
        // At equal size the four samples are one and the same pixel, so nothing is mixed.
        // Averaging still shows there, because it clears the top byte and turns 0x01000000 into 0,
        // a value outside the three known ones.
        EXPECT_EQ(blended, c.expectAveraging) << c.name;
        Buffer ref;
        ASSERT_TRUE(ref.Alloc({160, 160}));
        Fill(ref, 0x00404040);
        ReferenceScale(ref, src, c.size, c.at, 0xFFFFFFFF, c.mode);
        EXPECT_EQ(Pixels(dst), Pixels(ref)) << c.name;
    }
}

TEST(BufferScale, SmallExamples) {
    Buffer src;
    ASSERT_TRUE(src.Alloc({3, 1}));
    src.pixels[0] = 10;
    src.pixels[1] = 11;
    src.pixels[2] = 12;
    struct Case {
        const char* name;
        Pair<int> size, at;
        std::vector<uint32_t> expect;  // the 8 pixels of a 8 x 1 target filled with 0
    } cases[] = {
        {"3 to 6 nearest", {6, 1}, {0, 0}, {10, 10, 11, 11, 12, 12, 0, 0}},
        {"mirrored", {-6, 1}, {1, 0}, {0, 12, 12, 11, 11, 10, 10, 0}},
        {"clipped left keeps sample order", {6, 1}, {-3, 0}, {11, 12, 12, 0, 0, 0, 0, 0}},
        {"mirrored and clipped right", {-6, 1}, {5, 0}, {0, 0, 0, 0, 0, 12, 12, 11}},
        {"zero width", {0, 1}, {0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"outside", {6, 1}, {0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Buffer dst;
        ASSERT_TRUE(dst.Alloc({8, 1}));
        Fill(dst, 0);
        // Mode 0 forces nearest sampling. Placed at -3, the six-pixel row loses j = 0 to 2 and
        // starts with 11. Mirrored at 5 it covers columns 5 to 10 with j = 0 in column 10, so the
        // visible columns 5 to 7 show j = 5, 4, 3, which are 12, 12, 11.
        dst.Scale(src, c.size, c.at, 0xFFFFFFFF, 0);
        EXPECT_EQ(Pixels(dst), c.expect) << c.name;
    }
}

TEST(BufferScale, MirrorOfWholeImage) {
    std::mt19937 rng(3);
    Buffer src, dst;
    ASSERT_TRUE(src.Alloc({100, 100}));
    FillRandom(src, rng);
    ASSERT_TRUE(dst.Alloc({100, 100}));
    // At ratio 1 the automatic mode takes nearest sampling, so the random pixels must arrive as
    // they are, top bytes included, with just their column order reversed.
    dst.Scale(src, {-100, 100}, {0, 0}, 0xFFFFFFFF, -1);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(*dst.At(x, y), *src.At(99 - x, y));
}

TEST(BufferScale, KeyShowsTheTarget) {
    Buffer src, dst;
    ASSERT_TRUE(src.Alloc({2, 2}));
    src.pixels[0] = 0x00FF00FF;  // key
    src.pixels[1] = 0x00000010;
    src.pixels[2] = 0x00000020;
    src.pixels[3] = 0x00000030;
    ASSERT_TRUE(dst.Alloc({2, 2}));
    Fill(dst, 0x00000004);
    dst.Scale(src, {2, 2}, {0, 0}, 0x00FF00FF, 0);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{4, 0x10, 0x20, 0x30}));
    // Averaging one sample per pixel: the key sample is replaced by the target's value.
    Fill(dst, 0x00000004);
    // The 2 x 2 source shrinks to one pixel that samples each source pixel once. The key sample
    // counts as 4, so the sum is 100 and the result (100 + 2) / 4 = 25.
    dst.Scale(src, {1, 1}, {0, 0}, 0x00FF00FF, 1);
    EXPECT_EQ(dst.pixels[0], (4u + 0x10 + 0x20 + 0x30 + 2) / 4);
}

// Halving across (source exactly twice the target's width, not mirrored) has
// a path of its own that reads pairs of columns in groups of four: target
// widths around the group size, odd starts and clipping on either side.
TEST(BufferScale, HalvingAgainstReference) {
    struct Case {
        int targetW, targetH;  // the source is twice as wide, `sourceH` high
        int sourceH;
        Pair<int> at;
        Rect bounds;  // of the target view, in a 40 x 30 target
    } cases[] = {
        {4, 3, 6, {0, 0}, {0, 0, 39, 29}},        // one group
        {1, 1, 2, {0, 0}, {0, 0, 39, 29}},        // no group, the tail only
        {7, 5, 10, {2, 1}, {0, 0, 39, 29}},       // a group and a tail of three
        {16, 8, 16, {-3, -2}, {0, 0, 39, 29}},    // clipped on the left and top
        {17, 9, 20, {30, 25}, {0, 0, 39, 29}},    // clipped on the right and bottom
        {33, 12, 11, {1, 3}, {5, 4, 22, 20}},     // inside a narrower view, uneven rows
        {20, 30, 30, {-9, 0}, {3, 0, 13, 29}},    // start column odd after clipping
    };
    std::mt19937 rng(45);
    for (const Case& c : cases) {
        Buffer src, dst, ref;
        ASSERT_TRUE(src.Alloc({2 * c.targetW, c.sourceH}));
        FillRandom(src, rng);
        ASSERT_TRUE(dst.Alloc({40, 30}));
        FillRandom(dst, rng);
        ASSERT_TRUE(ref.Alloc({40, 30}));
        // Both targets start from the same random background, so a pixel written by one side alone
        // stands out.
        ref.Copy(dst, {0, 0}, 0xFFFFFFFF);
        // The views keep the target's coordinates, so c.at means the same place whatever the
        // bounds. At -3 a width of 16 leaves columns 0 to 12, which is three groups and one more
        // pixel.
        Buffer dstView(dst, c.bounds, true), refView(ref, c.bounds, true);
        dstView.Scale(src, {c.targetW, c.targetH}, c.at, 0xFFFFFFFF, 1);
        ReferenceScale(refView, src, {c.targetW, c.targetH}, c.at, 0xFFFFFFFF, 1);
        // The whole buffers are compared, which would also show a group of four that ran past the
        // view's edge.
        EXPECT_EQ(Pixels(dst), Pixels(ref)) << c.targetW << " x " << c.targetH << " at " << c.at.x << "," << c.at.y;
    }
}

TEST(BufferScale, RandomAgainstReference) {
    std::mt19937 rng(99);
    // The mode covers automatic, nearest and averaging, and neg mirrors an axis in about one of
    // four draws.
    std::uniform_int_distribution<int> side(1, 40), pos(-20, 30), mode(-1, 1), neg(0, 3);
    for (int iter = 0; iter < 400; ++iter) {
        Buffer big;
        ASSERT_TRUE(big.Alloc({45, 45}));
        FillRandom(big, rng);
        for (int i = 0; i < 45 * 45; i += 7) big.pixels[i] = 0x00ABCDEF;  // some key pixels
        // A source with coordinates of its own.
        const int sx = side(rng) % 30 + 1, sy = side(rng) % 30 + 1;
        // The source's first pixel is (5, 5) and it lies inside a wider buffer. A scaler that
        // ignored the source's origin or row stride would read the wrong pixels.
        Buffer src(big, Rect{5, 5, 4 + sx, 4 + sy}, true);
        Pair<int> size{side(rng) * (neg(rng) == 0 ? -1 : 1), side(rng) * (neg(rng) == 0 ? -1 : 1)};
        const Pair<int> at{pos(rng), pos(rng)};
        // Odd rounds use the key that was sprinkled over the source; even rounds copy without one.
        const uint32_t key = iter % 2 ? 0x00ABCDEF : 0xFFFFFFFF;
        const int m = mode(rng);
        Buffer dst, ref;
        ASSERT_TRUE(dst.Alloc({30, 25}));
        FillRandom(dst, rng);
        ASSERT_TRUE(ref.Alloc({30, 25}));
        ref.Copy(dst, {0, 0}, 0xFFFFFFFF);
        // Coordinates are relative to the requested corner (-3, -2), not to the clipped one, so
        // the buffer's pixel (0, 0) is (3, 2) in the view and at has to be read in that system.
        Buffer dstView(dst, Rect{-3, -2, 26, 22}, false);  // bounds (3, 2, 29, 24)
        Buffer refView(ref, Rect{-3, -2, 26, 22}, false);
        dstView.Scale(src, size, at, key, m);
        ReferenceScale(refView, src, size, at, key, m);
        ASSERT_EQ(Pixels(dst), Pixels(ref)) << "iteration " << iter;
    }
}

}  // namespace
