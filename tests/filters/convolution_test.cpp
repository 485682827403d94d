// The custom filter's convolution on tiny images.
#include "convolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs Convolution over images a few pixels wide and compares the results with values worked out
// by hand or by ReferencePixel. The table cases reach the code by two paths, FilterPixel for one
// pixel and FilterRow by way of Filter, and both must give the same answer. Colours sit in the low
// three bytes of a pixel and tags in the top byte, which filtering has to leave alone. The keyed
// tests at the end pass Convolution a fourth argument, a colour whose pixels count as holes, and
// check how the remaining neighbours are weighted.
constexpr uint32_t kSelected = 0x04000000u;

// Rows lie back to back without padding, so pixel (x, y) is at y * width + x. At does no range
// check.
struct Image {
    int width, height;
    std::vector<uint32_t> pixels;
    // Points into pixels, so the result is good only while this Image lives and its vector is not
    // resized.
    ConvolutionSource Source() const { return {pixels.data(), width, width, height}; }
    uint32_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Image Filled(int w, int h, uint32_t value) { return {w, h, std::vector<uint32_t>(size_t(w) * size_t(h), value)}; }

// Copies v into all three colour bytes: 5 gives 0x050505. v must be 0 to 255, since a larger value
// would carry into the next channel and at last into the tag byte.
uint32_t Grey(int v) { return uint32_t(v) * 0x010101u; }

// The index is 5 * row + column, so 12 is the centre, 6 the cell up and left of it and 24 the
// bottom right corner. Cells that are not listed stay 0.
KernelValues Cells(std::initializer_list<std::pair<int, int>> set) {
    KernelValues cells{};
    for (auto [index, value] : set) cells[size_t(index)] = int16_t(value);
    return cells;
}

const KernelValues kStart = Cells({{6, 1}, {7, 1}, {8, 1}, {11, 1}, {12, 1}, {13, 1}, {16, 1}, {17, 1}, {18, 1}});
const KernelValues kIdentity = Cells({{12, 1}});

// The output starts as a copy of the source, so tags and skipped pixels are already in place
// before FilterRow writes. Reading from source and writing to out keeps the sums free of pixels
// filtered a moment before. The last column passed is inclusive, hence width - 1.
Image Filter(const Convolution& conv, const Image& source, bool selectedOnly = false) {
    Image out = source;
    for (int y = 0; y < source.height; ++y)
        conv.FilterRow(source.Source(), out.pixels.data() + size_t(y) * size_t(source.width), y, 0, source.width - 1,
                       selectedOnly);
    return out;
}

struct PixelCase {
    const char* name;
    KernelValues cells;
    int divisor, bias;
    Image image;
    int x, y;
    uint32_t expected;
    // True when the whole matrix fits inside the image around (x, y). This decides between
    // rounding and truncation, so it is checked along with the colour.
    bool inner;
};

// Images whose pixel (x, y) is grey (1 + x + 3y) for sums that differ by place.
Image Ramp(int w, int h) {
    // In a 3 x 3 image the values run from 1 to 9 without a repeat. Wider images do repeat some:
    // (3, 0) and (0, 1) are both 4.
    Image im = Filled(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.At(x, y) = Grey(1 + x + 3 * y);
    return im;
}

// A 5 x 5 ramp (centre 9) whose top-left pixel is white: 255/256 of it tips
// the centre to 10.
Image BrightCorner() {
    Image im = Ramp(5, 5);
    im.At(0, 0) = Grey(255);
    return im;
}

TEST(Convolution, PixelsFromTable) {
    // Places outside the image take the nearest edge pixel. At (1, 3) of the 4 x 6 ramp, cell 0
    // asks for (-1, 1), gets (0, 1) with value 4, and adds the centre's 11 to make 15. The
    // negative case computes 5 * -1 / 2 + 3 = 0.5, which truncates to 0.
    const PixelCase cases[] = {
        // 254.6 rounds up inside and is truncated on the edge.
        {"weighted 254.6 inner", Cells({{12, 2546}}), 10, 0, Filled(3, 3, Grey(1)), 1, 1, Grey(255), true},
        {"weighted 254.6 edge", Cells({{12, 2546}}), 10, 0, Filled(3, 3, Grey(1)), 0, 0, Grey(254), false},
        // Halves go to the even neighbour inside.
        {"half to even down", Cells({{12, 1}}), 2, 0, Filled(3, 3, Grey(5)), 1, 1, Grey(2), true},
        {"half to even up", Cells({{12, 1}}), 2, 0, Filled(3, 3, Grey(3)), 1, 1, Grey(2), true},
        {"half on the edge truncates", Cells({{12, 1}}), 2, 0, Filled(3, 3, Grey(3)), 2, 2, Grey(1), false},
        // The start matrix sums nine neighbours, limited to 255.
        {"start matrix sums", kStart, 1, 0, Filled(3, 3, Grey(20)), 1, 1, Grey(180), true},
        {"start matrix limits", kStart, 1, 0, Filled(3, 3, Grey(30)), 1, 1, Grey(255), true},
        {"start matrix edge repeats", kStart, 1, 0, Ramp(3, 3), 0, 0,
         Grey(1 + 1 + 2 + 1 + 1 + 2 + 4 + 4 + 5), false},
        // The matrix lies over the image as typed: the top-left cell takes
        // the pixel up and left.
        {"not mirrored", Cells({{6, 1}}), 1, 0, Ramp(3, 3), 1, 1, Grey(1), true},
        {"not mirrored 5x5", Cells({{24, 1}}), 1, 0, Ramp(5, 5), 2, 2, Grey(1 + 4 + 12), true},
        // The bias: added before rounding inside, as a whole number on the edge.
        {"bias inner", kIdentity, 1, 7, Filled(3, 3, Grey(10)), 1, 1, Grey(17), true},
        {"negative bias edge", kIdentity, 1, -20, Filled(3, 3, Grey(10)), 0, 1, Grey(0), false},
        {"negative result edge truncates toward zero", Cells({{12, -1}}), 2, 3, Filled(3, 3, Grey(5)), 0, 0,
         Grey(0), false},
        // An outer weight of 1/256 selects the 5 x 5 matrix, 1/257 not.
        {"outer 1/256 counts", Cells({{0, 1}, {12, 256}}), 256, 0, BrightCorner(), 2, 2, Grey(10), true},
        {"outer 1/257 ignored", Cells({{0, 1}, {12, 257}}), 257, 0, BrightCorner(), 2, 2, Grey(9), true},
        // One pixel wide: all edge, the column repeats sideways.
        {"one pixel wide", kStart, 1, 0, Ramp(1, 3), 0, 1, Grey(3 * (1 + 4 + 7)), false},
        {"narrower than five", Cells({{0, 1}, {12, 1}}), 1, 0, Ramp(4, 6), 1, 3, Grey(1 + 3 + 11), false},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Convolution conv(c.cells, c.divisor, c.bias);
        EXPECT_EQ(conv.IsInner(c.image.Source(), c.x, c.y), c.inner);
        EXPECT_EQ(conv.FilterPixel(c.image.Source(), c.x, c.y), c.expected);
        // Filtering the whole image runs the row path across edge and inner pixels alike, so a row
        // that handles them in separate stretches must still match FilterPixel.
        const Image out = Filter(conv, c.image);
        EXPECT_EQ(out.pixels[size_t(c.y) * size_t(c.image.width) + size_t(c.x)], c.expected);
    }
}

TEST(Convolution, MatrixSizeFromOuterRing) {
    // The 5 x 5 matrix is used once the size of some outer weight, cell / divisor, reaches 1/256,
    // whatever its sign. Inner cells have no say, even at 999.
    const struct {
        const char* name;
        KernelValues cells;
        int divisor;
        int size;
    } cases[] = {
        {"start matrix", kStart, 1, 3},
        {"corner 1/256", Cells({{0, 1}}), 256, 5},
        {"corner 1/257", Cells({{0, 1}}), 257, 3},
        {"negative edge -1/256", Cells({{14, -1}}), 256, 5},
        {"middle of right column", Cells({{14, 1}}), 1, 5},
        {"bottom row", Cells({{22, 1}}), 1, 5},
        {"inner cells only", Cells({{6, 999}, {18, -999}}), 1, 3},
        {"divisor 0 counts as 1", Cells({{4, 1}}), 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UsesFiveByFive(c.cells, c.divisor), c.size == 5);
        EXPECT_EQ(Convolution(c.cells, c.divisor, 0).Size(), c.size);
    }
}

TEST(Convolution, IdentityKeepsColoursAndTags) {
    Image im = Ramp(4, 4);
    // Tags go on one inner and one edge pixel, because the two kinds are computed by different
    // rules. Comparing the whole vectors then covers colours and tags together.
    im.At(1, 1) |= kSelected | 0x01000000u;
    im.At(0, 3) |= 0x02000000u;
    const Image out = Filter(Convolution(kIdentity, 1, 0), im);
    EXPECT_EQ(out.pixels, im.pixels);
}

TEST(Convolution, SelectionChangesOnlySelectedPixelsAndKeepsTags) {
    Image im = Filled(5, 4, Grey(10));
    // Two corners and two inner pixels. The picture is flat, so repeated edge pixels are 10 as
    // well and all four must become 9 * 10 = 90. Their unselected neighbours still count in the
    // sums.
    const std::pair<int, int> selected[] = {{0, 0}, {2, 1}, {4, 3}, {3, 2}};
    for (auto [x, y] : selected) im.At(x, y) |= kSelected;
    im.At(1, 1) |= 0x01000000u;  // transparent but not selected
    const Image out = Filter(Convolution(kStart, 1, 0), im, true);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
            const uint32_t before = im.At(x, y);
            const uint32_t after = out.pixels[size_t(y) * 5 + size_t(x)];
            EXPECT_EQ(after & 0xFF000000u, before & 0xFF000000u);
            if (before & kSelected)
                EXPECT_EQ(after & 0xFFFFFFu, Grey(90));
            else
                EXPECT_EQ(after, before);
        }
}

TEST(Convolution, RowPartLeavesTheRestAlone) {
    const Image im = Ramp(6, 6);
    // The target starts with a colour and a tag byte the source does not have. A stray write would
    // show, and so would a tag copied from the source.
    Image out = Filled(6, 6, 0xAB123456u);
    const Convolution conv(kStart, 1, 0);
    // The pointer is to the start of row 2, not to the first column written. Columns 1 to 4 are
    // both inclusive.
    conv.FilterRow(im.Source(), out.pixels.data() + 2 * 6, 2, 1, 4, false);
    for (int x = 0; x < 6; ++x) {
        SCOPED_TRACE(x);
        const uint32_t got = out.pixels[size_t(2 * 6 + x)];
        if (x >= 1 && x <= 4)
            EXPECT_EQ(got, 0xAB000000u | conv.FilterPixel(im.Source(), x, 2));
        else
            EXPECT_EQ(got, 0xAB123456u);
    }
}

// The rules written out slowly: extended sums inside, rounded single sums on
// the edge.
uint32_t ReferencePixel(const KernelValues& cells, int divisor, int bias, const Image& im, int x, int y) {
    // k is how far the matrix reaches from its centre. For 3 x 3, skip moves past the outer ring
    // of the 5 x 5 grid, so r = c = 0 reads cell 5 * 1 + 1 = 6. The divisor is used as it stands
    // and must not be 0.
    const int size = UsesFiveByFive(cells, divisor) ? 5 : 3, k = size / 2, skip = size == 5 ? 0 : 1;
    const bool inner = x >= k && x < im.width - k && y >= k && y < im.height - k;
    int out[3];
    for (int ch = 0; ch < 3; ++ch) {
        long double extended = 0;
        float single = 0;
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) {
                // The weight is rounded to float once, before any multiplication. Keeping more
                // digits here could change results that lie close to a half or a whole number.
                const float w = float((long double)cells[size_t(5 * (r + skip) + c + skip)] / divisor);
                const int u = std::clamp(x + c - k, 0, im.width - 1), v = std::clamp(y + r - k, 0, im.height - 1);
                const int value = int((im.pixels[size_t(v) * size_t(im.width) + size_t(u)] >> (16 - 8 * ch)) & 0xFF);
                extended += (long double)w * value;
                // Rounds back to float after every addition, so the order of the cells matters:
                // row by row, left to right.
                single = float((long double)single + (long double)w * value);
            }
        // nearbyint follows the current rounding mode, which by default sends halves to the even
        // neighbour. Inside, the bias joins the sum before rounding; on the edge the total is cut
        // toward zero.
        const long double v = inner ? std::nearbyint(extended + (long double)float(bias))
                                    : std::trunc((long double)bias + single);
        out[ch] = v < 0 ? 0 : (v > 255 ? 255 : int(v));
    }
    return uint32_t(out[0] << 16 | out[1] << 8 | out[2]);
}

TEST(Convolution, AgreesWithTheRulesOnRandomInput) {
    // The fixed seed makes a failing round come back when the same build runs again.
    std::mt19937 random(2024);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        KernelValues cells{};
        // Even rounds fill all 25 cells and odd ones just the inner nine, so both matrix sizes are
        // met. With divisors up to 60, an outer cell of 1 is already above the 1/256 limit.
        const bool wide = round % 2 == 0;
        for (int i = 0; i < 25; ++i) {
            const bool outer = i / 5 == 0 || i / 5 == 4 || i % 5 == 0 || i % 5 == 4;
            if (!outer || wide) cells[size_t(i)] = int16_t(int(random() % 41) - 20);
        }
        const int divisor = 1 + int(random() % 60), bias = int(random() % 101) - 50;
        // Sides run from 2 to 10 pixels. The smallest images have no inner pixel at all, not even
        // for the 3 x 3 matrix.
        Image im = Filled(2 + int(random() % 9), 2 + int(random() % 9), 0);
        // The tag byte is cleared because ReferencePixel returns the colour alone.
        for (uint32_t& p : im.pixels) p = random() & 0x00FFFFFFu;
        const Image out = Filter(Convolution(cells, divisor, bias), im);
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x)
                ASSERT_EQ(out.pixels[size_t(y) * size_t(im.width) + size_t(x)],
                          ReferencePixel(cells, divisor, bias, im, x, y))
                    << "at " << x << "," << y;
    }
}

}  // namespace

namespace {

// The channels differ, so no pixel made by Grey can be taken for a hole.
constexpr uint32_t kKey = 0x0404FCu;

// Holes under the matrix: a hole stays a hole, an opaque pixel comes from
// its opaque neighbours with their weights renormalised to the matrix's
// sum, or, for a matrix summing to nothing, with each hole counting as the
// pixel being made.
TEST(KeyedConvolution, HolesAreAbsentFromEveryPixelBesideThem) {
    const uint32_t K = kKey;
    // In the sharpen case the opaque sum is 5 * 100 - 80 - 80 - 120 = 220 with weights adding to
    // 2. Scaled back to the matrix's sum of 1, that gives 110.
    const struct {
        const char* what;
        KernelValues cells;
        int divisor, bias;
        uint32_t source[9];
        uint32_t centre;
    } cases[] = {
        {"box blur: the mean of the opaque four", kStart, 9, 0,
         {K, Grey(10), K, Grey(20), Grey(40), K, K, K, Grey(60)}, Grey(33)},
        {"box blur with a bias", kStart, 9, 5, {K, Grey(10), K, Grey(20), Grey(40), K, K, K, Grey(60)}, Grey(38)},
        {"sharpen: renormalised to its sum of one", Cells({{7, -1}, {11, -1}, {12, 5}, {13, -1}, {17, -1}}), 1, 0,
         {Grey(9), K, Grey(9), Grey(80), Grey(100), Grey(80), Grey(9), Grey(120), Grey(9)}, Grey(110)},
        {"edges sum to nothing: a flat area beside holes shows none", 
         Cells({{6, -1}, {7, -1}, {8, -1}, {11, -1}, {12, 8}, {13, -1}, {16, -1}, {17, -1}, {18, -1}}), 1, 7,
         {K, Grey(100), K, Grey(100), Grey(100), K, Grey(100), K, Grey(100)}, Grey(7)},
        {"a hole stays a hole whatever the bias", kStart, 9, 90,
         {Grey(10), Grey(10), Grey(10), Grey(10), K, Grey(10), Grey(10), Grey(10), Grey(10)}, K},
        {"a hole's tag bits do not hide it", kStart, 9, 0,
         {kSelected | K, Grey(30), Grey(30), Grey(30), Grey(60), Grey(30), Grey(30), Grey(30), Grey(30)}, Grey(34)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image source{3, 3, std::vector<uint32_t>(c.source, c.source + 9)};
        const Convolution conv(c.cells, c.divisor, c.bias, holes::Key(kKey));
        EXPECT_EQ(conv.FilterPixel(source.Source(), 1, 1), c.centre);
        EXPECT_EQ(Filter(conv, source).At(1, 1), c.centre) << "through FilterRow";
    }
}

TEST(KeyedConvolution, AwayFromHolesAndAtTheBorderEveryPixelIsThePlainOne) {
    std::mt19937 rng(3);
    Image source = Filled(9, 7, 0);
    for (uint32_t& p : source.pixels) p = uint32_t(rng()) & 0xFFFFFFu;
    source.At(6, 5) = kKey;
    for (const KernelValues& cells : {kStart, Cells({{0, 3}, {12, 1}, {24, -2}})}) {
        const Convolution plain(cells, 7, 3), keyed(cells, 7, 3, holes::Key(kKey));
        Image a = Filter(plain, source), b = Filter(keyed, source);
        const int k = plain.Size() / 2;
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x) {
                // Clamping moves a read toward the pixel being made, never away from it. A hole
                // farther off than k therefore stays out of reach at the border too, and this
                // distance test is enough.
                if (std::abs(x - 6) <= k && std::abs(y - 5) <= k) continue;  // the hole under the matrix
                EXPECT_EQ(b.At(x, y), a.At(x, y)) << x << "," << y;
            }
        EXPECT_EQ(b.At(6, 5), kKey);
    }
}

TEST(KeyedConvolution, AHoleAtTheBorderIsReadThroughTheClampedEdgeAndOnlySelectedPixelsChange) {
    Image source = Filled(4, 3, Grey(200));
    source.At(0, 0) = kKey;
    source.At(1, 0) = kSelected | Grey(20);
    source.At(0, 1) = kSelected | Grey(200);
    const Convolution conv(kStart, 9, 0, holes::Key(kKey));
    Image out = Filter(conv, source, true);
    // The top row is read twice for (1, 0): the hole twice, 20 twice and
    // five 200s: 1040 / 7 rounds to 149. The left column is read twice for
    // (0, 1): the hole twice, one 20 and six 200s: 1220 / 7 is 174.
    EXPECT_EQ(out.At(1, 0), kSelected | Grey(149));
    EXPECT_EQ(out.At(0, 1), kSelected | Grey(174));
    EXPECT_EQ(out.At(0, 0), kKey);
    // Filtering would have made this pixel (8 * 200 + 20) / 9 = 180, so the check does notice a
    // run that ignores the selection.
    EXPECT_EQ(out.At(2, 1), Grey(200)) << "not selected";
}

}  // namespace
