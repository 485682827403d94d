/*
 * Paints zoomed pictures through ViewPainter into an offscreen bitmap and compares the pixels with
 * what Buffer::Scale makes of the same source. The usual path is to fill a source with coloured
 * tiles, build the reference at the zoomed size, paint the rectangles through PaintAll and compare
 * with SameAsReference. Where the individual blits matter, a RecordingBlitter stands between
 * painter and Windows, noting each call and refusing those a test rules out. Stretched comparisons
 * use tiles as wide as the zoom's denominator, so the result does not depend on which pixel of a
 * block is sampled. Zoom codes and the merging of paint rectangles are tested without painting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "view/view_paint.h"
#include "view_test_support.h"

namespace {

// A pixel that no blit reached still reads as this value, so gaps in the view show up as
// differences from the reference.
constexpr uint32_t kFill = 0x00FF00FFu;  // never a colour of the pictures below

// The numerator sits in the low 16 bits and the denominator above it: 3/4 becomes 3 + 262144 =
// 262147. Nothing is reduced here, and d must stay below 32768 or the product overflows int.
int Code(int n, int d) { return n + 65536 * d; }

std::string Name(ZoomRatio z) { return std::to_string(z.n) + "/" + std::to_string(z.d); }

// The view as Scale draws it: the whole source resized to the zoomed size.
void Reference(Buffer& source, ZoomRatio z, Buffer& out) {
    // The products are formed in 64 bits and the division drops the fraction: at 3/4, 101 x 67
    // pixels give 75 x 50.
    const int w = int(int64_t(source.Width()) * z.n / z.d), h = int(int64_t(source.Height()) * z.n / z.d);
    // ASSERT_TRUE needs a function returning void, so the picture goes back through out.
    ASSERT_TRUE(out.Alloc(Pair<int>{w, h}));
    out.Scale(source, Pair<int>{w, h}, Pair<int>{0, 0}, 0xFFFFFFFFu, 0);
}

// Compares the view's pixels with the reference (colour bytes only); reports
// the first difference.
::testing::AssertionResult SameAsReference(const OffscreenDc& dc, Buffer& ref) {
    // The loops run over the reference, not the device context. A larger context passes as long as
    // this part matches; what lies beyond has to be checked by the test itself.
    for (int y = 0; y < ref.Height(); ++y)
        for (int x = 0; x < ref.Width(); ++x) {
            // FillTiles varies the top byte of the source pixels, so it is masked off the
            // reference; dc.Pixel masks its own value.
            const uint32_t want = *ref.At(x, y) & 0xFFFFFFu, got = dc.Pixel(x, y);
            if (want != got)
                return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") view " << std::hex << got
                                                     << " reference " << want;
        }
    return ::testing::AssertionSuccess();
}

// Tests also fill this by position, as in PaintRun{options, &blitter}, so the order of the members
// matters.
struct PaintRun {
    ViewPaintOptions options;
    // PaintAll dereferences this without a check, so it has to point to a blitter.
    ViewBlitter* blitter = &ViewBlitter::System();
    std::vector<uint32_t>* scratch = nullptr;
};

// The header is made anew for each call, so no width or height from an earlier paint carries over.
// The code is passed unreduced, as Code builds it.
void PaintAll(OffscreenDc& dc, Buffer& source, ZoomRatio z, const std::vector<RECT>& rects, const PaintRun& run) {
    BITMAPV4HEADER header = PlainHeader();
    ViewPainter painter(dc.Dc(), source, Code(z.n, z.d), header, *run.blitter);
    painter.UseScratch(run.scratch);
    painter.Paint(rects, run.options);
}

// The reduction levels of the image windows, whole factors, and odd ratios.
const std::vector<ZoomRatio> kZooms = {
    {3, 4}, {2, 3}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 8}, {1, 10},
    {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {12, 1}, {16, 1}, {24, 1}, {32, 1},
    {3, 2}, {5, 3}, {2, 5}, {7, 10}, {5, 4}};

// Both terms are divided by their greatest common divisor, and a resulting denominator of 1 is
// stored as an empty high word. So 8/12 is divided by 4 and stored as 2/3, while 4/2 becomes plain
// 2. Code 0 stays 0, although it decodes as 1/1.
TEST(ViewZoomCode, ReducesByTheGreatestCommonDivisor) {
    struct Case {
        int code;
        int stored;
    } cases[] = {
        {4 + 65536 * 2, 2},
        {3 + 65536 * 4, 3 + 65536 * 4},
        {1 + 65536, 1},
        {2 + 65536 * 2, 1},
        {8 + 65536 * 12, 2 + 65536 * 3},
        {6, 6},
        {0, 0},
        {1 + 65536 * 10, 1 + 65536 * 10},
        // The denominator is a signed 16-bit value: its magnitude counts.
        {2 + int(0xFFFC0000u), 1 + 65536 * 2},
        {3 + int(0xFFFF0000u), 3},
        // A numerator of 0 stands for 1, also when there is a denominator.
        {0 + 65536 * 4, 1 + 65536 * 4},
        {0 + 65536 * 1, 1},
        // Largest terms: no overflow, the top bit carries the denominator.
        {65535 + int(0x80000000u), 65535 + int(0x80000000u)},
        {32768 + int(0x80000000u), 1},
        {65535 + 65536 * 3, 21845},
    };
    for (const Case& c : cases) EXPECT_EQ(ReduceZoomCode(c.code), c.stored) << std::hex << c.code;
}

// Here an empty term reads as 1: 7 has no high word and gives 7/1, while 65536 * 4 has no low word
// and gives 1/4. In the last case the high word is -32768 as a signed value and has to come out as
// 32768.
TEST(ViewZoomCode, DecodesZeroTermsAsOne) {
    struct Case {
        int code;
        int n, d;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {65536 * 4, 1, 4}, {3 + 65536 * 4, 3, 4}, {7, 7, 1},
                 {65535 + int(0x80000000u), 65535, 32768}};
    for (const Case& c : cases) {
        ZoomRatio z = DecodeZoom(c.code);
        EXPECT_EQ(z.n, c.n) << std::hex << c.code;
        EXPECT_EQ(z.d, c.d) << std::hex << c.code;
    }
}

TEST(ViewPaint, EveryZoomMatchesScale) {
    for (bool patch : {false, true}) {
        for (ZoomRatio z : kZooms) {
            Buffer source;
            // Sizes are multiples of the denominator, so the zoomed size is exact. Large zooms get
            // fewer blocks to keep the view small: 3/2 gives 64 x 42 pixels and a 96 x 63 view,
            // while 32/1 falls back to the minimum of 5 x 4 blocks and a 160 x 128 view.
            ASSERT_TRUE(source.Alloc(Pair<int>{z.d * std::max(5, 96 / z.n), z.d * std::max(4, 64 / z.n)}));
            // Each d x d source block has one colour and fills n x n view pixels, so Windows and
            // Scale may sample different pixels of a block and still agree.
            FillTiles(source, z.d, 0x1234u + uint32_t(z.n * 31 + z.d));
            Buffer ref;
            Reference(source, z, ref);
            OffscreenDc dc(ref.Width(), ref.Height(), kFill);
            ASSERT_TRUE(dc.Valid());
            PaintRun run;
            run.options.stretchPatch = patch;
            PaintAll(dc, source, z, {RECT{0, 0, ref.Width(), ref.Height()}}, run);
            EXPECT_TRUE(SameAsReference(dc, ref)) << Name(z) << (patch ? " pre-scaled" : " stretched");
            // COLORONCOLOR drops surplus pixels instead of combining them, so stretching brings in
            // no colour that the source lacks. The mode is expected with pre-scaling as well,
            // although those blits are one to one.
            if (z.n != z.d) EXPECT_EQ(GetStretchBltMode(dc.Dc()), COLORONCOLOR) << Name(z);
        }
    }
}

// Rectangles that start and end inside blocks, painted one after another,
// make up the whole view.
TEST(ViewPaint, PiecewiseRectanglesMakeTheWholeView) {
    for (bool patch : {false, true}) {
        for (ZoomRatio z : kZooms) {
            Buffer source;
            ASSERT_TRUE(source.Alloc(Pair<int>{z.d * std::max(5, 96 / z.n), z.d * std::max(4, 64 / z.n)}));
            FillTiles(source, z.d, 0x777u + uint32_t(z.d));
            Buffer ref;
            Reference(source, z, ref);
            const int w = ref.Width(), h = ref.Height();
            OffscreenDc dc(w, h, kFill);
            // At 4/1 the view is 96 x 64 and both cuts fall at 33, one pixel into a block of 4. A
            // painter that rounded to whole blocks without clipping would shift or overwrite the
            // neighbouring part.
            const int cx = w / 3 + 1, cy = h / 2 + 1;
            PaintRun run;
            run.options.stretchPatch = patch;
            // The three rectangles meet without overlapping, so a seam left by one is not hidden
            // by the next.
            PaintAll(dc, source, z, {RECT{0, 0, cx, cy}, RECT{cx, 0, w, cy}, RECT{0, cy, w, h}}, run);
            EXPECT_TRUE(SameAsReference(dc, ref)) << Name(z) << (patch ? " pre-scaled" : " stretched");
        }
    }
}

// Pre-scaling draws exactly what Scale draws, also for pictures that are
// not made of whole blocks; the kept copy memory serves copies of every size.
TEST(ViewPaint, PreScaledViewIsScaleOfTheWholeSource) {
    const ZoomRatio zooms[] = {{3, 4}, {2, 3}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {3, 1}, {4, 1}, {3, 2}, {2, 5}};
    // Shared by the whole loop: the copies first shrink, then grow to 404 x 268 at 4/1 and shrink
    // again, so the memory has to grow when needed and leftovers of a larger copy must not show.
    std::vector<uint32_t> scratch;
    for (ZoomRatio z : zooms) {
        Buffer source;
        // 101 and 67 are primes, so no denominator above 1 divides them and the last block is
        // incomplete.
        ASSERT_TRUE(source.Alloc(Pair<int>{101, 67}));
        // With tiles of one pixel the colour changes from pixel to pixel, so the painter has to
        // pick the same source pixel as Scale, not just the same block.
        FillTiles(source, 1, 0xBEEFu);
        Buffer ref;
        Reference(source, z, ref);
        OffscreenDc dc(ref.Width(), ref.Height(), kFill);
        PaintRun run;
        run.options.stretchPatch = true;
        run.scratch = &scratch;
        const int w = ref.Width(), h = ref.Height();
        // Each part must be sampled as a piece of the whole view. Scaling a part as if it were a
        // picture of its own would start the rounding afresh at its edge.
        PaintAll(dc, source, z, {RECT{0, 0, w / 2, h}, RECT{w / 2, 0, w, h / 3}, RECT{w / 2, h / 3, w, h}}, run);
        EXPECT_TRUE(SameAsReference(dc, ref)) << Name(z);
    }
}

TEST(ViewPaint, PreScalingFollowsTheSwitchAndLimits) {
    struct Case {
        ZoomRatio zoom;
        bool patch;
        // min limits reductions and max limits enlargements: 1/8 is pre-scaled with min 8 but not
        // with min 4, even when max is 8.
        int min, max;
        bool preScaled;
    } cases[] = {
        {{2, 1}, true, 4, 4, true},   {{4, 1}, true, 4, 4, true},   {{1, 4}, true, 4, 4, true},
        {{3, 4}, true, 4, 4, true},   {{1, 5}, true, 4, 4, false},  {{5, 1}, true, 4, 4, false},
        {{2, 1}, false, 4, 4, false}, {{1, 2}, false, 4, 4, false}, {{1, 1}, true, 4, 4, false},
        {{8, 1}, true, 4, 8, true},   {{1, 8}, true, 4, 8, false},  {{1, 8}, true, 8, 4, true},
    };
    for (const Case& c : cases) {
        ViewPaintOptions options{c.patch, c.min, c.max};
        // The same options go to the painter below, so the prediction and the blits that really
        // happen are held against each other.
        EXPECT_EQ(ViewPainter::PreScales(c.zoom, options), c.preScaled) << Name(c.zoom);

        // Pre-scaled views are copied one to one; the others stretched by Windows.
        Buffer source;
        ASSERT_TRUE(source.Alloc(Pair<int>{40, 40}));
        FillTiles(source, 1, 5);
        OffscreenDc dc(200, 200, kFill);
        RecordingBlitter blitter;
        PaintRun run{options, &blitter};
        PaintAll(dc, source, c.zoom, {RECT{0, 0, 200, 200}}, run);
        // An empty list would make anyStretch false and let the pre-scaled cases pass without a
        // single blit.
        ASSERT_FALSE(blitter.calls.empty()) << Name(c.zoom);
        const bool anyStretch =
            std::any_of(blitter.calls.begin(), blitter.calls.end(), [](const BlitCall& b) { return b.stretch; });
        // 1/1 is neither pre-scaled nor stretched, so it needs the second condition.
        EXPECT_EQ(anyStretch, !c.preScaled && c.zoom.n != c.zoom.d) << Name(c.zoom);
    }
}

TEST(ViewPaint, EqualTermsPaintOneToOne) {
    Buffer source;
    ASSERT_TRUE(source.Alloc(Pair<int>{30, 20}));
    FillTiles(source, 1, 9);
    for (int code : {2 + 65536 * 2, 7 + 65536 * 7, 1, 0}) {
        OffscreenDc dc(30, 20, kFill);
        RecordingBlitter blitter;
        BITMAPV4HEADER header = PlainHeader();
        // The painter is built directly, since the test looks at the header after painting. The
        // codes are unreduced, so 2/2 and 7/7 have to be recognised as 1/1 by the painter.
        ViewPainter painter(dc.Dc(), source, code, header, blitter);
        painter.Paint({RECT{0, 0, 30, 20}}, ViewPaintOptions{});
        ASSERT_EQ(blitter.calls.size(), 1u) << code;
        EXPECT_FALSE(blitter.calls[0].stretch) << code;
        EXPECT_EQ(blitter.calls[0].height, 20) << code;
        // The header takes the stride, not the visible width, so that each row is found at the
        // right distance from the last.
        EXPECT_EQ(header.bV4Width, source.stride) << code;
        // A negative height tells Windows that the rows run from top to bottom.
        EXPECT_EQ(header.bV4Height, -20) << code;
        Buffer ref;
        Reference(source, ZoomRatio{1, 1}, ref);
        EXPECT_TRUE(SameAsReference(dc, ref)) << code;
    }
}

// A view larger than the zoomed buffer leaves the rest alone and reads
// nothing beyond the buffer.
TEST(ViewPaint, AreaBeyondTheZoomedBufferIsLeftAlone) {
    for (ZoomRatio z : {ZoomRatio{1, 1}, ZoomRatio{2, 1}, ZoomRatio{1, 2}, ZoomRatio{3, 2}}) {
        Buffer source;
        ASSERT_TRUE(source.Alloc(Pair<int>{z.d * 10, z.d * 6}));
        FillTiles(source, z.d, 11);
        Buffer ref;
        Reference(source, z, ref);
        OffscreenDc dc(ref.Width() + 9, ref.Height() + 7, kFill);
        RecordingBlitter blitter;
        PaintRun run{ViewPaintOptions{}, &blitter};
        // The rectangle sticks out on all four sides, so it has to be clipped both at negative
        // coordinates and at the end of the picture. At 3/2 the picture covers 30 x 18 of the 39 x
        // 25 pixels.
        PaintAll(dc, source, z, {RECT{-5, -5, dc.Width() + 5, dc.Height() + 5}}, run);
        EXPECT_TRUE(SameAsReference(dc, ref)) << Name(z);
        for (int y = 0; y < dc.Height(); ++y)
            for (int x = 0; x < dc.Width(); ++x)
                if (x >= ref.Width() || y >= ref.Height()) ASSERT_EQ(dc.Pixel(x, y), kFill & 0xFFFFFFu) << Name(z);
        const uintptr_t lo = reinterpret_cast<uintptr_t>(source.pixels);
        // One past the last pixel, matching BlitCall::end, which is exclusive too.
        const uintptr_t hi = reinterpret_cast<uintptr_t>(source.At(source.bounds.right, source.bounds.bottom) + 1);
        for (const BlitCall& c : blitter.calls) {
            EXPECT_GE(c.first, lo) << Name(z);
            EXPECT_LE(c.end, hi) << Name(z);
        }
    }
}

// Pixels in memory placed so that a 64 KB boundary falls at a chosen pixel.
class PlacedPixels {
public:
    // 16384 pixels are 64 KB. The two extra stretches leave room to find a boundary at least 64 KB
    // into the block and still fit the picture behind it, for boundaryAtPixel from 0 to 16384.
    PlacedPixels(int width, int height, int64_t boundaryAtPixel) : block_(size_t(width) * height + 2 * 16384 + 16) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(block_.data());
        // Rounds up to a multiple of 64 KB after skipping one: base 0x20010 gives 0x4000F before
        // masking and 0x40000 after it.
        const uintptr_t boundary = (base + 65536 + 0xFFFF) & ~uintptr_t(0xFFFF);
        auto* pixels = reinterpret_cast<uint32_t*>(boundary) - boundaryAtPixel;
        buffer.Alloc(Pair<int>{width, height}, pixels, width);
    }
    // Lies over the memory of block_, so it can be used only as long as this object lives.
    Buffer buffer;

private:
    std::vector<uint32_t> block_;
};

// A driver that takes no bitmap crossing a 64 KB boundary of the pixel
// memory: bands shrink, and rows that cross are drawn in pieces.
TEST(ViewPaint, DriverRefusingSegmentCrossingBlitsGetsPieces) {
    const ZoomRatio zooms[] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {2, 3}, {1, 3}, {3, 1}};
    for (ZoomRatio z : zooms) {
        // 27000 pixels take more than 64 KB, so a second boundary follows 16384 pixels after the
        // first, at index 18035: row 60, column 35. That is inside a block for the denominators 2
        // and 3 as well.
        const int width = 300, height = 90;
        // The boundary falls inside row 5, one pixel past a block's start
        // (150 is a multiple of every denominator here).
        PlacedPixels memory(width, height, int64_t(width) * 5 + 151);
        Buffer& source = memory.buffer;
        FillTiles(source, z.d, 21);
        Buffer ref;
        Reference(source, z, ref);
        OffscreenDc dc(ref.Width(), ref.Height(), kFill);
        RecordingBlitter blitter;
        blitter.refuse = RecordingBlitter::Crosses64K;
        PaintRun run{ViewPaintOptions{}, &blitter};
        PaintAll(dc, source, z, {RECT{0, 0, ref.Width(), ref.Height()}}, run);
        EXPECT_TRUE(SameAsReference(dc, ref)) << Name(z);
        // Each piece lands where its first and last source pixel belong:
        // pixel x of a row starts at n * (x / d) + (x % d) * n / d.
        const auto at = [&](int64_t x) { return z.n * (x / z.d) + (x % z.d) * z.n / z.d; };
        const uintptr_t base = reinterpret_cast<uintptr_t>(source.pixels);
        // Shows that the loop below really checked a piece; without it, a run that made no pieces
        // would pass.
        bool piece = false;
        for (const BlitCall& c : blitter.calls) {
            // Leaves the accepted blits of part of a single row; whole bands and full rows are
            // judged by the pixel comparison.
            if (c.refused || c.sourceRows != 1 || c.sourceWidth >= source.Width()) continue;
            piece = true;
            // The source position is recovered from the address: byte offset over 4 gives the
            // pixel index, which the stride splits into row and column.
            const int64_t index = int64_t(c.first - base) / 4, sx = index % source.stride, sy = index / source.stride;
            EXPECT_EQ(c.x, at(sx)) << Name(z) << " piece from column " << sx;
            // A piece ends where the next column starts, so neighbours meet without gap or
            // overlap. At 3/2 a cut before column 151 falls at 3 * 75 + 1 = 226 for both pieces.
            EXPECT_EQ(c.x + c.width, at(sx + c.sourceWidth)) << Name(z) << " piece from column " << sx;
            EXPECT_EQ(c.y, at(sy)) << Name(z) << " row " << sy;
            // At 3/2, row 5 starts at 7 and row 6 at 9, so a piece of row 5 is 2 pixels high.
            EXPECT_EQ(c.y + c.height, at(sy + 1)) << Name(z) << " row " << sy;
        }
        EXPECT_TRUE(piece) << Name(z) << ": the crossing row was not cut";
    }
}

TEST(ViewPaint, DriverLimitingRowsGetsSmallerBands) {
    for (ZoomRatio z : {ZoomRatio{1, 1}, ZoomRatio{2, 1}, ZoomRatio{1, 2}, ZoomRatio{3, 2}}) {
        Buffer source;
        ASSERT_TRUE(source.Alloc(Pair<int>{z.d * 20, z.d * 23}));
        FillTiles(source, z.d, 33);
        Buffer ref;
        Reference(source, z, ref);
        OffscreenDc dc(ref.Width(), ref.Height(), kFill);
        RecordingBlitter blitter;
        // The largest denominator here is 2, so six rows still hold several whole blocks and there
        // is no need to cut rows.
        blitter.refuse = [](const BlitCall& c) { return c.sourceRows > 6; };
        PaintRun run{ViewPaintOptions{}, &blitter};
        PaintAll(dc, source, z, {RECT{0, 0, ref.Width(), ref.Height()}}, run);
        EXPECT_TRUE(SameAsReference(dc, ref)) << Name(z);
        // Counts rows, not columns: the tallest band that was accepted.
        int widest = 0;
        for (const BlitCall& c : blitter.calls)
            if (!c.refused) widest = std::max(widest, c.sourceRows);
        EXPECT_GT(widest, z.d) << Name(z) << ": bands fell back to pieces";
    }
}

TEST(ViewPaint, DriverRefusingEverythingEndsWithoutDrawing) {
    for (ZoomRatio z : {ZoomRatio{1, 1}, ZoomRatio{2, 1}, ZoomRatio{1, 2}}) {
        Buffer source;
        ASSERT_TRUE(source.Alloc(Pair<int>{16, 12}));
        FillTiles(source, 1, 1);
        OffscreenDc dc(32, 24, kFill);
        RecordingBlitter blitter;
        // Shrinking the bands cannot help here, so the painter has to give up at some point; if it
        // kept retrying, the test would not end.
        blitter.refuse = [](const BlitCall&) { return true; };
        PaintRun run{ViewPaintOptions{}, &blitter};
        PaintAll(dc, source, z, {RECT{0, 0, 32, 24}}, run);
        // Shows that blits were tried and refused, not skipped from the start.
        EXPECT_FALSE(blitter.calls.empty());
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) ASSERT_EQ(dc.Pixel(x, y), kFill & 0xFFFFFFu) << Name(z);
    }
}

TEST(ViewPaint, MoreThanTenRectanglesBecomeTheirBoundingBox) {
    std::vector<RECT> rects;
    // The last rectangle is {100, 30, 104, 32}, which together with the first gives the bound
    // below.
    for (int i = 0; i < 11; ++i) rects.push_back(RECT{i * 10, i * 3, i * 10 + 4, i * 3 + 2});
    const RECT bound{0, 0, 104, 32};
    struct Case {
        size_t count;
        size_t expected;
    } cases[] = {{0, 0}, {1, 1}, {10, 10}, {11, 1}};
    for (const Case& c : cases) {
        std::vector<RECT> got = ViewRectsToPaint(rects.data(), c.count, bound);
        ASSERT_EQ(got.size(), c.expected) << c.count;
        if (c.count > 10) {
            EXPECT_EQ(got[0].left, bound.left);
            EXPECT_EQ(got[0].right, bound.right);
            EXPECT_EQ(got[0].bottom, bound.bottom);
        } else {
            // The left edges are all different, so comparing them also shows that the order is
            // kept.
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].left, rects[i].left) << c.count;
        }
    }
}

}  // namespace
