/*
 * Checks how a Buffer turns a quadrilateral into row spans and how it draws a source through a 2 x
 * 2 matrix plus an offset. The first tests pin small cases with spans, areas and pixels worked out
 * by hand. The random test compares XFormLin with Reference, which maps target sample positions
 * back into the source, and with Avg4 for the filtered mode. The last tests cover a source wider
 * than 16-bit coordinates and the mode picked for -1. Key 0xFFFFFFFF stands for no key at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "buffer.h"
#include "raster_helpers.h"

namespace {

using raster_test::Changed;
using raster_test::Fill;
using raster_test::FillRandom;
using raster_test::Pixels;
using raster_test::Points;

TEST(Matrix2D, UnitIsIdentity) {
    EXPECT_EQ(Matrix2D::Unit.m[0][0], 1.0);
    EXPECT_EQ(Matrix2D::Unit.m[0][1], 0.0);
    EXPECT_EQ(Matrix2D::Unit.m[1][0], 0.0);
    EXPECT_EQ(Matrix2D::Unit.m[1][1], 1.0);
}

// Spans are inclusive first and last columns, row by row from the origin down. Mode 0 gives one
// pair per pixel row, tested at pixel centres: between 2.05 and 4.95 lie 2.5, 3.5 and 4.5, so the
// pair is 2, 4. Mode 1 gives two pairs per pixel row in half-pixel units, unit k being sampled at
// k / 2 + 0.25: with an edge at 3.6, unit 6 at 3.25 is in and unit 7 at 3.75 is out.
TEST(BufferRender, Spans) {
    Buffer b;
    ASSERT_TRUE(b.Alloc({10, 8}));
    struct Case {
        const char* name;
        Pair<double> c[4];
        int mode;
        Pair<int> origin;
        // An empty half-row keeps its place as the pair 0, -1, so the row count still follows from
        // the length.
        std::vector<int32_t> spans;
    } cases[] = {
        {"pixel-aligned square", {{2.05, 1.05}, {4.95, 1.05}, {4.95, 2.95}, {2.05, 2.95}}, 0, {2, 1}, {2, 4, 2, 4}},
        {"clipped at the left and top", {{-5, -5}, {1.2, -5}, {1.2, 1.2}, {-5, 1.2}}, 0, {0, 0}, {0, 0}},
        {"centre on the edge: right end inclusive, left exclusive",
         {{1.5, 0}, {3.5, 0}, {3.5, 1}, {1.5, 1}}, 0, {2, 0}, {2, 3}},
        {"two-sample mode in half pixels", {{2.05, 1.05}, {3.95, 1.05}, {3.95, 1.95}, {2.05, 1.95}}, 1, {2, 1},
         {4, 7, 4, 7}},
        {"two-sample mode half covered", {{2.05, 1.05}, {3.6, 1.05}, {3.6, 1.6}, {2.05, 1.6}}, 1, {2, 1},
         {4, 6, 0, -1}},
        {"triangle-like quadrilateral", {{0.5, 0.1}, {3.9, 3.9}, {3.9, 3.9}, {0.1, 3.9}}, 0, {0, 0},
         {0, 0, 0, 1, 0, 2, 0, 3}},
    };
    for (const auto& c : cases) {
        // Start values that no case expects, so a result Render leaves unset is noticed.
        Pair<int> origin{-99, -99};
        int rows = -1;
        const std::vector<int32_t> spans = b.Render(c.c, origin, rows, c.mode);
        EXPECT_EQ(spans, c.spans) << c.name;
        EXPECT_EQ(rows, int(c.spans.size()) / (c.mode ? 4 : 2)) << c.name;
        EXPECT_EQ(origin, c.origin) << c.name;
    }
    // Wholly to the right of the 10 columns. The row count starts at 5 to show that Render sets it
    // to 0 itself.
    const Pair<double> outside[4] = {{20, 0}, {30, 0}, {30, 5}, {20, 5}};
    Pair<int> origin;
    int rows = 5;
    EXPECT_TRUE(b.Render(outside, origin, rows, 0).empty());
    EXPECT_EQ(rows, 0);
}

TEST(BufferTransform, Cases) {
    Buffer src;
    ASSERT_TRUE(src.Alloc({2, 3}));
    // Nonzero, so that a copy onto the zeroed target counts as a change, and all different, so
    // that the turned copy shows which pixel went where.
    for (int i = 0; i < 6; ++i) src.pixels[i] = uint32_t(0x00100000 + i);
    struct Case {
        const char* name;
        Matrix2D m;
        Pair<int> offset;
        int mode;
        Rect area;  // expected written area
    } cases[] = {
        {"unit copies in place", Matrix2D::Unit, {0, 0}, 0, Rect{0, 0, 1, 2}},
        {"quarter turn fills 3 x 2", {{{0, 1}, {-1, 0}}}, {3, 0}, 0, Rect{0, 0, 2, 1}},
        {"moved", Matrix2D::Unit, {4, 5}, 0, Rect{4, 5, 5, 7}},
        {"missed", Matrix2D::Unit, {40, 5}, 0, Rect::Empty()},
        {"singular matrix draws nothing", {{{1, 1}, {1, 1}}}, {2, 2}, 1, Rect::Empty()},
        {"unit filtered", Matrix2D::Unit, {0, 0}, 1, Rect{0, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        Buffer dst;
        ASSERT_TRUE(dst.Alloc({8, 8}));
        Fill(dst, 0);
        dst.XFormLin(src, c.m, c.offset, 0xFFFFFFFF, c.mode);
        Points expect;
        // Both ends are inclusive: Rect{0, 0, 1, 2} gives 2 x 3 = 6 points.
        for (int y = c.area.top; y <= c.area.bottom; ++y)
            for (int x = c.area.left; x <= c.area.right; ++x) expect.insert({x, y});
        // Comparing whole sets catches a stray pixel as well as a missing one.
        EXPECT_EQ(Changed(dst, 0), expect) << c.name;
    }
    // The exact pixels of the two named ones.
    Buffer dst;
    ASSERT_TRUE(dst.Alloc({3, 3}));
    Fill(dst, 0);
    dst.XFormLin(src, Matrix2D::Unit, {0, 0}, 0xFFFFFFFF, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(*dst.At(x, y), *src.At(x, y));
    Fill(dst, 0);
    // Mapping goes by pixel centres: target (0, 0) has its centre at (0.5, 0.5), which comes from
    // source x = 0.5 and y = 3 - 0.5 = 2.5, that is source pixel (0, 2).
    const Matrix2D quarter{{{0, 1}, {-1, 0}}};
    dst.XFormLin(src, quarter, {3, 0}, 0xFFFFFFFF, 0);
    // x' = 3 - y, y' = x: target (X, Y) shows source (Y, 2 - X).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(*dst.At(x, y), *src.At(y, 2 - x)) << x << "," << y;
}

TEST(BufferTransform, KeyShowsTheTarget) {
    Buffer src, dst;
    ASSERT_TRUE(src.Alloc({2, 1}));
    src.pixels[0] = 0x01000000;  // transparent black
    src.pixels[1] = 0x00000040;
    ASSERT_TRUE(dst.Alloc({2, 1}));
    for (int mode : {0, 1}) {
        Fill(dst, 0x00000008);
        // The first source pixel equals the key. In mode 1 its four samples all fall back to the
        // target's 8, and their rounded mean (4 * 8 + 2) / 4 is 8 again, so both modes expect the
        // same result.
        dst.XFormLin(src, Matrix2D::Unit, {0, 0}, 0x01000000, mode);
        EXPECT_EQ(dst.pixels[0], 0x00000008u) << mode;
        EXPECT_EQ(dst.pixels[1], 0x00000040u) << mode;
    }
}

// The transform rule worked out per pixel in doubles. Pixels whose sample
// positions lie within a hair of a pixel edge or of the quadrilateral's edge
// depend on the rounding of the fixed-point walk and are not compared.
struct Reference {
    const Buffer& src;
    double i00, i01, i10, i11;
    Pair<int> off;
    static constexpr double eps = 2e-3;

    // Inverts the matrix, so its determinant must not be zero: the random test drops free matrices
    // below 0.1, and its rotations have at least 0.25. The source is held by reference and must
    // outlive this object.
    Reference(const Buffer& s, const Matrix2D& m, Pair<int> o) : src(s), off(o) {
        const double det = m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0];
        i00 = m.m[1][1] / det;
        i01 = -m.m[0][1] / det;
        i10 = -m.m[1][0] / det;
        i11 = m.m[0][0] / det;
    }
    // 0 outside, 1 inside, -1 too close to tell; sets the sample when inside.
    int At(double x, double y, uint32_t& sample) const {
        const double u = (x - off.x) * i00 + (y - off.y) * i10, v = (x - off.x) * i01 + (y - off.y) * i11;
        // The drawn quadrilateral is the source rectangle drawn in by 0.05 on each side. Bounds
        // are inclusive, so columns 0 to 1 reach from 0.05 to 1.95.
        const double l = src.bounds.left + 0.05, r = src.bounds.right + 0.95;
        const double t = src.bounds.top + 0.05, b = src.bounds.bottom + 0.95;
        auto near = [](double a, double c) { return std::fabs(a - c) < eps; };
        // Each axis is tested alone, so a point in line with an edge but far off on the other axis
        // is also given up as uncertain.
        if (near(u, l) || near(u, r) || near(v, t) || near(v, b)) return -1;
        if (u < l || u > r || v < t || v > b) return 0;
        // Close to a whole number a tiny rounding difference picks the neighbouring source pixel.
        // This matters just for points already known to be inside.
        if (near(u, std::round(u)) || near(v, std::round(v))) return -1;
        // Bounds can be negative, so the coordinate needs floor: -0.5 belongs to column -1, while
        // a plain cast would give 0.
        sample = *src.At(int(std::floor(u)), int(std::floor(v)));
        return 1;
    }
};

// Mean of four samples per colour channel. Starting the sum at 2 rounds halves up: 0, 0, 1, 1
// gives (2 + 2) / 4 = 1. The top byte of the result is zero.
uint32_t Avg4(const uint32_t* s) {
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        uint32_t sum = 2;
        for (int i = 0; i < 4; ++i) sum += (s[i] >> sh) & 255;
        out |= (sum / 4) << sh;
    }
    return out;
}

TEST(BufferTransform, RandomAgainstReference) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> entry(-2.0, 2.0), angle(0, 6.2831853);
    std::uniform_int_distribution<int> side(1, 16), pos(-10, 40);
    long compared = 0, skipped = 0;
    for (int iter = 0; iter < 300; ++iter) {
        Matrix2D m;
        // Odd iterations rotate and scale by 0.5 to 2.3; even ones take any matrix that is not
        // close to singular.
        if (iter % 2) {
            const double a = angle(rng), s = 0.5 + (iter % 7) * 0.3;
            m = Matrix2D{{{s * std::cos(a), -s * std::sin(a)}, {s * std::sin(a), s * std::cos(a)}}};
        } else {
            m = Matrix2D{{{entry(rng), entry(rng)}, {entry(rng), entry(rng)}}};
            if (std::fabs(m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0]) < 0.1) continue;
        }
        const int mode = iter % 3 == 0 ? 1 : 0;
        // The key is set in odd iterations, so it meets rotations; iteration 9 is the first to
        // combine it with the filtered mode.
        const uint32_t key = iter % 4 == 1 ? 0x00777777u : 0xFFFFFFFFu;
        // A source with coordinates of its own, as callers centre brushes on (0, 0).
        Buffer srcStore;
        const int sw = side(rng), sh = side(rng);
        ASSERT_TRUE(srcStore.Alloc({sw, sh}));
        FillRandom(srcStore, rng);
        // Plants the key colour in every fifth pixel, since random values would hardly ever hit
        // it. Without a key these pixels must be copied like the others.
        for (int i = 0; i < sw * sh; i += 5) srcStore.pixels[i] = 0x00777777;
        Buffer src(srcStore, Rect::Unbounded(), false);
        // Puts (0, 0) near the middle: a width of 5 gives columns -2 to 2, a width of 4 gives -2
        // to 1.
        src.bounds = Rect{-(sw / 2), -(sh / 2), sw - 1 - sw / 2, sh - 1 - sh / 2};
        const Pair<int> off{pos(rng), pos(rng)};

        Buffer dst, before;
        ASSERT_TRUE(dst.Alloc({40, 36}));
        FillRandom(dst, rng);
        ASSERT_TRUE(before.Alloc({40, 36}));
        // Must be taken before the transform, as uncovered and keyed pixels are checked against
        // the old target.
        before.Copy(dst, {0, 0}, 0xFFFFFFFF);
        dst.XFormLin(src, m, off, key, mode);

        const Reference ref(src, m, off);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint32_t old = *before.At(x, y), got = *dst.At(x, y);
                if (mode == 0) {
                    uint32_t s = 0;
                    const int in = ref.At(x + 0.5, y + 0.5, s);
                    if (in < 0) {
                        ++skipped;
                        continue;
                    }
                    const uint32_t want = in == 1 && (key == 0xFFFFFFFF || s != key) ? s : old;
                    ASSERT_EQ(got, want) << "iteration " << iter << " at " << x << "," << y;
                } else {
                    uint32_t s[4];
                    bool unsure = false, any = false;
                    for (int i = 0; i < 4; ++i) {
                        // The four samples sit at 0.25 and 0.75 on both axes; bit 0 of i picks the
                        // column and bit 1 the row.
                        const int in = ref.At(x + 0.25 + 0.5 * (i & 1), y + 0.25 + 0.5 * (i >> 1), s[i]);
                        if (in < 0) unsure = true;
                        // A sample inside the source counts here even when it is the key colour
                        // and is then replaced by the old pixel.
                        if (in == 1) any = true;
                        if (in != 1 || (key != 0xFFFFFFFF && s[i] == key)) s[i] = old;
                    }
                    if (unsure) {
                        ++skipped;
                        continue;
                    }
                    // A pixel without any inside sample must keep all 32 bits. Averaging four
                    // copies of it would keep the colour but clear the top byte.
                    ASSERT_EQ(got, any ? Avg4(s) : old) << "iteration " << iter << " at " << x << "," << y;
                }
                ++compared;
            }
    }
    // The uncertain pixels are a small share.
    EXPECT_GT(compared, 100000);
    // Fewer than one skipped pixel per twenty compared, so the test cannot pass by skipping most
    // of its work.
    EXPECT_LT(skipped * 20, compared);
}

// Sample positions are clamped: a long walk of truncated fixed-point steps
// and coordinates beyond 16 bits never read outside the source.
TEST(BufferTransform, NeverSamplesOutsideTheSource) {
    // Exactly sized memory: any read past it is caught by the address sanitizer.
    const int w = 40000;
    std::vector<uint32_t> mem(size_t(w) * 2);
    // Each word holds its own index, so a copied value tells exactly where it was read.
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = uint32_t(i);
    Buffer src;
    // With 0 as the last argument the rows lie w words apart, which the mem[w + x] check below
    // relies on.
    src.Alloc({w, 2}, mem.data(), 0);

    // Unit matrix far beyond 32767: the right end copies the source's right end.
    Buffer dst;
    ASSERT_TRUE(dst.Alloc({w, 2}));
    Fill(dst, 0);
    // Covers the last ten columns, 39990 to 39999, in the coordinates of dst; what is drawn
    // through it is read back from dst.
    Buffer tail(dst, Rect{w - 10, 0, w - 1, 1}, true);
    tail.XFormLin(src, Matrix2D::Unit, {0, 0}, 0xFFFFFFFF, 0);
    for (int x = w - 10; x < w; ++x) {
        EXPECT_EQ(*dst.At(x, 0), mem[size_t(x)]) << x;
        EXPECT_EQ(*dst.At(x, 1), mem[size_t(w + x)]) << x;
    }

    // Steps whose truncation error builds up over a long row, in both modes
    // and mirrored: every sample comes from inside the source.
    const Matrix2D shrink[] = {{{{1.0 / 3.0000001, 0}, {0, 0.9999999}}}, {{{-1.0 / 7.0000003, 0.0000001}, {0, 1}}}};
    for (const auto& m : shrink)
        for (int mode : {0, 1}) {
            Buffer out;
            ASSERT_TRUE(out.Alloc({w / 2, 4}));
            Fill(out, 0xFFFFFFFF);
            // The mirrored matrix sends the source to negative x, so the offset 40000 / 7 + 1 =
            // 5715 brings it back into the target.
            out.XFormLin(src, m, {m.m[0][0] < 0 ? w / 7 + 1 : 0, 0}, 0xFFFFFFFF, mode);
            // Source values stay below 80000, so none can equal the fill and any write is visible.
            EXPECT_TRUE(Changed(out, 0xFFFFFFFF).size() > 0);
        }
}

TEST(BufferTransform, AutomaticModeFiltersScaledMatrices) {
    Buffer src;
    ASSERT_TRUE(src.Alloc({4, 4}));
    // Columns alternate between black and white. At scale 0.5 target pixel (1, 1) samples source
    // columns 0 and 1 twice each, giving (2 * 255 + 2) / 4 = 128 per channel, a grey that
    // unfiltered copying cannot produce.
    for (int i = 0; i < 16; ++i) src.pixels[i] = (i & 1) ? 0x00FFFFFF : 0;
    struct Case {
        Matrix2D m;
        bool filtered;
    } cases[] = {
        {Matrix2D::Unit, false},
        {{{{0.8, 0}, {0, 1.2}}}, false},
        {{{{0.5, 0}, {0, 1}}}, true},
        {{{{2, 0}, {0, 2}}}, true},
    };
    for (const auto& c : cases) {
        Buffer a, b;
        ASSERT_TRUE(a.Alloc({10, 10}));
        ASSERT_TRUE(b.Alloc({10, 10}));
        Fill(a, 0x00123456);
        Fill(b, 0x00123456);
        // Mode -1 lets XFormLin choose. The cases fix that 0.8 and 1.2 still count as unscaled and
        // that 0.5 on one axis is enough to filter.
        a.XFormLin(src, c.m, {1, 1}, 0xFFFFFFFF, -1);
        b.XFormLin(src, c.m, {1, 1}, 0xFFFFFFFF, c.filtered ? 1 : 0);
        EXPECT_EQ(Pixels(a), Pixels(b)) << c.m.m[0][0] << " " << c.m.m[1][1];
    }
}

}  // namespace
