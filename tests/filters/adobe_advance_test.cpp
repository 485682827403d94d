// The filter plug-in host's input, output and mask buffers, driven through
// the record without a module.
#include "adobe_advance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Bit 26, in the byte above the three colour planes. The tag byte 0x81 that Image sets leaves it
// clear, so pixels start unselected until a test sets it.
constexpr uint32_t kSelected = 0x04000000u;

// Pixels lie row by row, with red rising with x, green with y and blue with both. At(5, 3) holds
// red 25, green 35 and blue 8, that is 0x81192308, so a sample taken from the wrong place or plane
// gives a different value.
struct Image {
    int width, height;
    std::vector<uint32_t> pixels;
    Image(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {
        // Every pixel different in every plane, with a tag byte to keep.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                At(x, y) = 0x81000000u | uint32_t(10 + x * 3) << 16 | uint32_t(20 + y * 5) << 8 | uint32_t(x + y);
    }
    uint32_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The view points into the vector's storage, so the image must outlive it and keep its size
    // while the view is in use.
    AdobePixels View() { return AdobePixels{pixels.data(), width, width, height}; }
};

// Plane p of a pixel as the interface numbers planes (0 red, 1 green, 2 blue).
int Plane(uint32_t pixel, int p) { return int(pixel >> (16 - 8 * p) & 0xFF); }

// The order is top, left, bottom, right, not x before y. The tests treat bottom and right as
// exclusive: R(2, 3, 7, 9) spans 5 rows and 6 columns.
Rect16 R(int top, int left, int bottom, int right) {
    return Rect16{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// What one sample of an input request must hold, worked out from the
// request's own terms.
std::vector<int> ExpectedColumn(Image& img, const PlaneRequest& q, int row, int col) {
    // One sample is laid out as leading dummies, planes lo to hi, then trailing dummies. Only the
    // low byte of the dummy value counts: 0x1AB becomes 0xAB.
    std::vector<int> bytes(size_t(q.pre), q.dummyValue & 0xFF);
    const int rate = std::max(q.rate, 1);
    // Requests are in sampled coordinates, so they are scaled before the bounds test. At rate 3,
    // column 7 means x 21, which is outside a 20 pixel wide image and therefore padded.
    int x = col * rate, y = row * rate;
    const bool inside = x >= 0 && y >= 0 && x < img.width && y < img.height;
    for (int p = q.lo; p <= q.hi; ++p) {
        // Padding -1 repeats the nearest edge pixel: x 22 reads x 19, and y -2 reads y 0. Any
        // other value is written as it is for samples outside the image.
        if (inside || q.padding == -1)
            bytes.push_back(Plane(img.At(std::clamp(x, 0, img.width - 1), std::clamp(y, 0, img.height - 1)), p));
        else
            bytes.push_back(q.padding & 0xFF);
    }
    bytes.insert(bytes.end(), size_t(q.post), q.dummyValue & 0xFF);
    return bytes;
}

// The rate is passed separately because the record takes the 16.16 fixed-point value, while the
// request holds the whole step that SampleRate made of it.
void SetInput(FilterRecord& r, const PlaneRequest& q, Fixed rate) {
    r.inRect = q.rect;
    r.inLoPlane = int16_t(q.lo), r.inHiPlane = int16_t(q.hi);
    r.inPreDummyPlanes = int16_t(q.pre), r.inPostDummyPlanes = int16_t(q.post);
    r.inputRate = rate;
    r.inputPadding = int16_t(q.padding);
    r.dummyPlaneValue = int16_t(q.dummyValue);
}

// Every field starts at zero, so the input, output and mask rectangles are empty and a test gets
// only the buffers it asks for. The budget is ample: a 20 by 20 image gets 3200 + 2097152 bytes.
// The product is taken in 64 bits before it is narrowed.
FilterRecord Record(int width, int height) {
    FilterRecord r{};
    r.filterRect = R(0, 0, height, width);
    r.maxSpace = int32_t(int64_t(width) * height * 8 + 0x200000);
    return r;
}

// The table fills these fields by position, and the seven integers at the end would swap without
// any compile error, so keep their order in step with the rows.
struct InputCase {
    const char* what;
    Rect16 rect;
    Fixed rate;
    int lo, hi, pre, post, padding, dummy;
};

TEST(AdobeAdvanceTest, InputBuffersHoldTheSamplesTheRequestNames) {
    const InputCase cases[] = {
        {"whole image, all planes", R(0, 0, 20, 20), 0x10000, 0, 2, 0, 0, 0, 0},
        {"rate 2 takes every other row and column", R(0, 0, 10, 10), 0x20000, 0, 2, 0, 0, 0, 0},
        {"rate 0.5 counts as 1", R(2, 3, 7, 9), 0x8000, 0, 2, 0, 0, 0, 0},
        {"edge replication past the right edge", R(4, 15, 8, 23), 0x10000, 0, 2, 0, 0, -1, 0},
        {"padding 128 past the right edge", R(4, 15, 8, 23), 0x10000, 0, 2, 0, 0, 128, 0},
        {"padding above and left of the image", R(-2, -3, 2, 2), 0x10000, 0, 2, 0, 0, 77, 0},
        {"replication above and left", R(-2, -3, 2, 2), 0x10000, 1, 2, 0, 0, -1, 0},
        {"one plane with dummy planes on both sides", R(1, 1, 5, 6), 0x10000, 1, 1, 2, 1, 0, 0x1AB},
        {"blue and green only, rate 3, padded", R(0, 0, 8, 8), 0x30000, 1, 2, 1, 0, 9, 0x42},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        Image img(20, 20);
        AdobeCaches caches;
        FilterRecord rec = Record(20, 20);
        // This request describes the same case as the record and feeds ExpectedColumn, so the
        // expected bytes are worked out without looking at the buffer under test.
        PlaneRequest q{c.rect, c.lo, c.hi, c.pre, c.post, SampleRate(c.rate), c.padding, c.dummy};
        SetInput(rec, q, c.rate);
        ASSERT_EQ(AdvanceState(rec, AdvanceContext{img.View(), img.View(), 0, &caches}), noErr);
        // The distance between neighbouring samples counts the dummies too: one plane with two
        // dummies before and one after takes 4 bytes, so a row of 5 samples takes 20.
        const int column = c.hi - c.lo + 1 + c.pre + c.post;
        ASSERT_NE(rec.inData, nullptr);
        EXPECT_EQ(rec.inColumnBytes, column);
        EXPECT_EQ(rec.inPlaneBytes, 1);
        EXPECT_EQ(rec.inRowBytes, (c.rect.right - c.rect.left) * column);
        EXPECT_EQ(rec.inNonLayerPlanes, c.hi - c.lo + 1);
        EXPECT_EQ(rec.absNonLayerPlanes, 3);
        for (int row = c.rect.top; row < c.rect.bottom; ++row)
            for (int col = c.rect.left; col < c.rect.right; ++col) {
                // The data pointer stands for the rectangle's top left sample, so its corner is
                // subtracted first. This also makes rectangles with a negative top or left index
                // from zero.
                const auto* got = static_cast<const uint8_t*>(rec.inData) + (row - c.rect.top) * rec.inRowBytes +
                                  (col - c.rect.left) * column;
                const std::vector<int> want = ExpectedColumn(img, q, row, col);
                for (int k = 0; k < column; ++k)
                    ASSERT_EQ(got[k], want[size_t(k)]) << "row " << row << " col " << col << " byte " << k;
            }
    }
}

TEST(AdobeAdvanceTest, InputInsideTheBuiltRectangleReusesItsBuffer) {
    Image img(16, 12);
    AdobeCaches caches;
    FilterRecord rec = Record(16, 12);
    const AdvanceContext ctx{img.View(), img.View(), 0, &caches};
    PlaneRequest whole{R(0, 0, 12, 16), 0, 2, 0, 0, 1, 0, 0};
    SetInput(rec, whole, 0x10000);
    ASSERT_EQ(AdvanceState(rec, ctx), noErr);
    // Kept to prove that the next request is served from the same allocation.
    const uint8_t* block = caches.in.block.get();

    // A rectangle inside: same block, the pointer moved to its corner, the
    // row length that of the block.
    rec.inRect = R(3, 5, 7, 9);
    ASSERT_EQ(AdvanceState(rec, ctx), noErr);
    EXPECT_EQ(caches.in.block.get(), block);
    // Three rows of 16 samples at 3 bytes each, plus five samples, puts the pointer 144 + 15 = 159
    // bytes into the block.
    EXPECT_EQ(rec.inData, block + 3 * 16 * 3 + 5 * 3);
    EXPECT_EQ(rec.inRowBytes, 16 * 3);
    EXPECT_EQ(static_cast<const uint8_t*>(rec.inData)[0], Plane(img.At(5, 3), 0));

    // Other planes, or a rectangle reaching outside, build anew.
    struct Change {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*apply)(FilterRecord&);
    } changes[] = {
        {"other low plane", [](FilterRecord& r) { r.inLoPlane = 1; }},
        {"dummy plane", [](FilterRecord& r) { r.inPostDummyPlanes = 1; }},
        {"other rate", [](FilterRecord& r) { r.inputRate = 0x20000; }},
        {"rectangle past the built one", [](FilterRecord& r) { r.inRect = R(0, 0, 13, 16); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Goes back to the full request before each change; otherwise the changes would pile up
        // and a rebuild could stem from an earlier one.
        SetInput(rec, whole, 0x10000);
        ASSERT_EQ(AdvanceState(rec, ctx), noErr);
        // Copied by value, because the rebuild overwrites what the cache records about its
        // request.
        const VRect before = caches.in.rect;
        const int loBefore = caches.in.lo, postBefore = caches.in.post, rateBefore = caches.in.rate;
        change.apply(rec);
        ASSERT_EQ(AdvanceState(rec, ctx), noErr);
        // The recorded request is compared instead of the block's address, since a new allocation
        // may land where the old one was. Each change in the table alters at least one of these
        // four values.
        const bool rebuilt = caches.in.lo != loBefore || caches.in.post != postBefore ||
                             caches.in.rate != rateBefore || caches.in.rect.bottom != before.bottom;
        EXPECT_TRUE(rebuilt);
    }

    // An empty rectangle releases the buffer.
    rec.inRect = R(0, 0, 0, 0);
    // The other input fields still describe a valid request, so the empty rectangle alone has to
    // clear the pointer and sizes in the record and free the block.
    ASSERT_EQ(AdvanceState(rec, ctx), noErr);
    EXPECT_EQ(rec.inData, nullptr);
    EXPECT_EQ(rec.inRowBytes, 0);
    EXPECT_EQ(rec.inColumnBytes, 0);
    EXPECT_EQ(rec.inNonLayerPlanes, 0);
    EXPECT_FALSE(caches.in.block);
}

// The output and filter rectangles are kept apart so that a case can make either one the limit on
// what gets written.
struct WriteCase {
    const char* what;
    Rect16 out;
    Rect16 filter;
    int lo, hi, pre, post;
    bool masked;
};

TEST(AdobeAdvanceTest, OutputIsWrittenBackOnlyInsideImageFilterRectangleAndSelection) {
    const WriteCase cases[] = {
        {"whole image", R(0, 0, 10, 12), R(0, 0, 10, 12), 0, 2, 0, 0, false},
        {"output past every edge", R(-3, -2, 14, 15), R(0, 0, 10, 12), 0, 2, 0, 0, false},
        {"filter rectangle smaller than the output", R(0, 0, 10, 12), R(2, 3, 7, 8), 0, 2, 0, 0, false},
        {"green only, with dummies", R(1, 1, 9, 11), R(0, 0, 10, 12), 1, 1, 1, 2, false},
        {"selected pixels only", R(0, 0, 10, 12), R(1, 1, 9, 10), 0, 2, 0, 0, true},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        Image src(12, 10);
        // Selects one pixel in three, shifted from row to row: x 0, 3, 6 in row 0 and x 1, 4, 7 in
        // row 1. Selected and unselected pixels thus meet in every row.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                if ((x + 2 * y) % 3 == 0) src.At(x, y) |= kSelected;
        // Copied after the selection bits are set, so all three images carry the same ones. The
        // untouched copy is the baseline for the expected pixels.
        Image dst = src;
        Image before = dst;
        AdobeCaches caches;
        FilterRecord rec = Record(12, 10);
        rec.filterRect = c.filter;
        rec.haveMask = c.masked;
        rec.outRect = c.out;
        rec.outLoPlane = int16_t(c.lo), rec.outHiPlane = int16_t(c.hi);
        rec.outPreDummyPlanes = int16_t(c.pre), rec.outPostDummyPlanes = int16_t(c.post);
        const AdvanceContext ctx{src.View(), dst.View(), c.masked ? kSelected : 0, &caches};
        ASSERT_EQ(AdvanceState(rec, ctx), noErr);
        ASSERT_NE(rec.outData, nullptr);
        EXPECT_EQ(rec.outNonLayerPlanes, c.hi - c.lo + 1);
        // The filter writes a value made of its sample position into every byte.
        const int column = rec.outColumnBytes;
        // Depends on x, y and the byte's place in the column, so a shifted row, column or plane
        // shows. The cast wraps negative positions: x -2, y -3, k 0 gives -53, stored as 203.
        const auto written = [&](int x, int y, int k) { return uint8_t(x * 7 + y * 13 + k * 29); };
        // Fills the whole output rectangle, even where it lies outside the image; the write-back
        // has to clip those samples.
        for (int y = c.out.top; y < c.out.bottom; ++y)
            for (int x = c.out.left; x < c.out.right; ++x)
                for (int k = 0; k < column; ++k)
                    static_cast<uint8_t*>(rec.outData)[(y - c.out.top) * rec.outRowBytes + (x - c.out.left) * column +
                                                       k] = written(x, y, k);
        // Nothing reaches the picture before the buffer is let go.
        EXPECT_EQ(dst.pixels, before.pixels);
        // Emptying the output rectangle makes the next call write the buffer to the picture and
        // then release it.
        rec.outRect = R(0, 0, 0, 0);
        ASSERT_EQ(AdvanceState(rec, ctx), noErr);
        EXPECT_EQ(rec.outData, nullptr);

        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint32_t old = before.At(x, y);
                // A pixel changes only if it passes all three tests: inside the filter rectangle,
                // inside the output rectangle and, when a mask is used, selected. Otherwise its
                // old value must survive.
                const bool inFilter = x >= c.filter.left && x < c.filter.right && y >= c.filter.top &&
                                      y < c.filter.bottom;
                const bool inOut = x >= c.out.left && x < c.out.right && y >= c.out.top && y < c.out.bottom;
                const bool open = !c.masked || (old & kSelected);
                uint32_t want = old;
                if (inFilter && inOut && open)
                    for (int p = c.lo; p <= c.hi; ++p) {
                        const int shift = 16 - 8 * p;
                        // Replaces one colour byte and leaves the planes not requested and the tag
                        // byte alone. With green only and one leading dummy, plane 1 comes from
                        // byte 1 + 1 - 1 = 1 of the column and goes to shift 8.
                        want = (want & ~(0xFFu << shift)) | uint32_t(written(x, y, c.pre + p - c.lo)) << shift;
                    }
                ASSERT_EQ(dst.At(x, y), want) << "x " << x << " y " << y;
            }
    }
}

TEST(AdobeAdvanceTest, MaskBytesFollowFilterRectangleSelectionAndRate) {
    struct MaskCase {
        const char* what;
        Rect16 mask;
        Fixed rate;
        Rect16 filter;
        bool masked;
    } cases[] = {
        {"no selection", R(0, 0, 10, 12), 0x10000, R(0, 0, 10, 12), false},
        {"filter rectangle inside", R(-1, -1, 11, 13), 0x10000, R(2, 3, 8, 9), false},
        {"selection", R(0, 0, 10, 12), 0x10000, R(0, 0, 10, 12), true},
        {"rate 2 with selection", R(0, 0, 5, 6), 0x20000, R(1, 1, 9, 11), true},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        Image src(12, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                if ((x * y) % 4 == 1) src.At(x, y) |= kSelected;
        AdobeCaches caches;
        FilterRecord rec = Record(12, 10);
        rec.filterRect = c.filter;
        rec.haveMask = c.masked;
        rec.maskRect = c.mask;
        rec.maskRate = c.rate;
        rec.maskPadding = 99;  // not used
        ASSERT_EQ(AdvanceState(rec, AdvanceContext{src.View(), src.View(), c.masked ? kSelected : 0, &caches}), noErr);
        ASSERT_NE(rec.maskData, nullptr);
        EXPECT_EQ(rec.maskRowBytes, c.mask.right - c.mask.left);
        // The upper half of the fixed-point rate is the whole step: 0x20000 gives 2.
        const int rate = c.rate >> 16;
        for (int r = c.mask.top; r < c.mask.bottom; ++r)
            for (int col = c.mask.left; col < c.mask.right; ++col) {
                // The filter rectangle is in image pixels, so mask coordinates are scaled up
                // before the comparison. At rate 2, mask column 5 stands for x 10.
                const int x = col * rate, y = r * rate;
                const bool inFilter = x >= c.filter.left && x < c.filter.right && y >= c.filter.top &&
                                      y < c.filter.bottom;
                // Without a mask the pixel is not read, which lets that case's mask rectangle
                // reach outside the image. A case with a selection must stay within the image at
                // its rate, since At checks no bounds.
                const bool selected = !c.masked || (src.At(x, y) & kSelected);
                const int want = inFilter && selected ? 255 : 0;
                EXPECT_EQ(static_cast<const uint8_t*>(rec.maskData)[(r - c.mask.top) * rec.maskRowBytes + (col - c.mask.left)],
                          want)
                    << "row " << r << " col " << col;
            }
    }
}

TEST(AdobeAdvanceTest, RefusesPlanesTheHostLacksAndBuffersAboveTheBudget) {
    struct BadCase {
        const char* what;
        void (*apply)(FilterRecord&);
        OSErr error;
    } cases[] = {
        {"input plane 3", [](FilterRecord& r) { r.inHiPlane = 3; }, paramErr},
        {"negative input plane", [](FilterRecord& r) { r.inLoPlane = -1; }, paramErr},
        {"low above high", [](FilterRecord& r) { r.outLoPlane = 2, r.outHiPlane = 1; }, paramErr},
        {"negative dummy count", [](FilterRecord& r) { r.inPreDummyPlanes = -4; }, paramErr},
        {"input above maxSpace", [](FilterRecord& r) { r.maxSpace = 100; }, memFullErr},
        {"huge dummy count above maxSpace", [](FilterRecord& r) { r.outPostDummyPlanes = 32767; }, memFullErr},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Image img(64, 64);
        AdobeCaches caches;
        FilterRecord rec = Record(64, 64);
        // A three-plane buffer of this image takes 64 * 64 * 3 = 12288 bytes, below this limit of
        // 16384. Each row then breaks either a plane rule or the budget.
        rec.maxSpace = 64 * 64 * 4;
        rec.inRect = rec.outRect = R(0, 0, 64, 64);
        rec.inHiPlane = rec.outHiPlane = 2;
        // Applied last, over a valid request, so the expected error can come only from this one
        // change.
        c.apply(rec);
        EXPECT_EQ(AdvanceState(rec, AdvanceContext{img.View(), img.View(), 0, &caches}), c.error);
        // A refused buffer is not handed out.
        const bool inRefused = !caches.in.block && rec.inData == nullptr;
        const bool outRefused = !caches.out.block && rec.outData == nullptr;
        // Some rows spoil the input and others the output, so it is enough that one of the two has
        // neither a block nor a pointer.
        EXPECT_TRUE(inRefused || outRefused);
    }
}

TEST(AdobeAdvanceTest, CacheBytesAreCountedInSixtyFourBits) {
    // The widest rectangle 16-bit coordinates allow, 65535 each way, with the most dummies on both
    // sides: 3 + 2 * 32767 = 65537 bytes a sample. The total is about 2.8e14, which a 32-bit
    // product would wrap to a number that might pass the budget.
    PlaneRequest q{R(-32768, -32768, 32767, 32767), 0, 2, 32767, 32767, 1, 0, 0};
    const int64_t bytes = PlaneCacheBytes(q);
    EXPECT_EQ(bytes, int64_t(65535) * 65535 * (3 + 2 * 32767));
    AdobeCache cache;
    Image img(4, 4);
    // Even the largest 32-bit budget is too small, and the refusal must leave the cache without a
    // block.
    EXPECT_EQ(BuildPlaneCache(cache, q, img.View(), INT32_MAX), CacheResult::TooLarge);
    EXPECT_FALSE(cache.block);
}

}  // namespace
