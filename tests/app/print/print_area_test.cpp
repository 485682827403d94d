/*
 * Checks the print layout arithmetic with plain numbers, without a printer or a window. One table
 * feeds PrintableSize, which turns a sheet and its offsets into a printable width and height. The
 * other feeds ComputePrintArea, which places an image on such a sheet by zoom or by fit. Its
 * expected places build on the printable sizes, so a wrong subtraction shows in both tests.
 */
#include <gtest/gtest.h>

#include "print/print_area.h"

namespace {

// Printable 4800 x 6600.
constexpr PageGeometry kPortrait{5000, 6800, 100, 100, false};
// Printable 4800 x 6700: unequal offsets show which one goes where.
constexpr PageGeometry kPortraitUneven{5000, 6800, 100, 50, false};
// Landscape, portrait offsets 100 across and 50 down: printable 6700 x 4800.
constexpr PageGeometry kLandscape{6800, 5000, 100, 50, true};
// Printable 4800 x 9600: twice as high as wide.
constexpr PageGeometry kTall{5000, 9800, 100, 100, false};

// Start serves for left and top, End for right and bottom, so Zoomed(100, R, L) is right top.
constexpr PagePlace L = PagePlace::Start, C = PagePlace::Center, R = PagePlace::End;

PrintChoice Zoomed(double percent, PagePlace h = C, PagePlace v = C) { return {false, percent, h, v}; }
// The 100 has no effect on a fit; one row below passes 7 instead and expects the same area.
PrintChoice Fitted(PagePlace h = C, PagePlace v = C) { return {true, 100, h, v}; }

// Each offset counts on both edges: 5000 - 2 x 100 = 4800. Landscape swaps them, so the width
// loses 2 x 50, giving 6700, and the height loses 2 x 100, giving 4800.
TEST(PrintableSize, SubtractsTheOffsetsTheWayTheSheetLies) {
    struct Case {
        const char* what;
        PageGeometry page;
        int width, height;
    } cases[] = {
        {"portrait", kPortrait, 4800, 6600},
        {"portrait, uneven offsets", kPortraitUneven, 4800, 6700},
        {"landscape takes the portrait offsets crosswise", kLandscape, 6700, 4800},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a result that is not written cannot pass.
        int width = -1, height = -1;
        PrintableSize(c.page, width, height);
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(height, c.height) << c.what;
    }
}

// Expected sizes are one less than the full size: 100 pixels at 100 % give 300, entered as 299.
// The place uses the reduced size, so right is 4800 - 299 = 4501 and centre is 4501 / 2, cut to
// 2250. At 33 % 50 pixels give 49.5, cut to 49 and entered as 48. A fit of 200 x 100 compares 4800
// / 200 = 24 with 6600 / 100 = 66 and takes 24.
TEST(ComputePrintArea, PlacesSizesAndFits) {
    struct Case {
        const char* what;
        PageGeometry page;
        int imageWidth, imageHeight;
        PrintChoice choice;
        PrintArea expected;
    } cases[] = {
        // The 3 x 3 positions of a 100 x 50 image at 100 % (299 x 149).
        {"left top", kPortrait, 100, 50, Zoomed(100, L, L), {0, 0, 299, 149}},
        {"centre top", kPortrait, 100, 50, Zoomed(100, C, L), {2250, 0, 299, 149}},
        {"right top", kPortrait, 100, 50, Zoomed(100, R, L), {4501, 0, 299, 149}},
        {"left centre", kPortrait, 100, 50, Zoomed(100, L, C), {0, 3225, 299, 149}},
        {"centre centre", kPortrait, 100, 50, Zoomed(100, C, C), {2250, 3225, 299, 149}},
        {"right centre", kPortrait, 100, 50, Zoomed(100, R, C), {4501, 3225, 299, 149}},
        {"left bottom", kPortrait, 100, 50, Zoomed(100, L, R), {0, 6451, 299, 149}},
        {"centre bottom", kPortrait, 100, 50, Zoomed(100, C, R), {2250, 6451, 299, 149}},
        {"right bottom", kPortrait, 100, 50, Zoomed(100, R, R), {4501, 6451, 299, 149}},
        // Offsets.
        {"uneven portrait offsets", kPortraitUneven, 100, 50, Zoomed(100), {2250, 3275, 299, 149}},
        {"landscape centred", kLandscape, 100, 50, Zoomed(100), {3200, 2325, 299, 149}},
        {"landscape right bottom", kLandscape, 100, 50, Zoomed(100, R, R), {6401, 4651, 299, 149}},
        // Zoom: three printer pixels per image pixel at 100 %.
        {"half size", kPortrait, 100, 50, Zoomed(50, L, L), {0, 0, 149, 74}},
        {"double size", kPortrait, 100, 50, Zoomed(200, L, L), {0, 0, 599, 299}},
        {"sizes truncate", kPortrait, 100, 50, Zoomed(33, L, L), {0, 0, 98, 48}},
        // Fit: the smaller scale of the two sides; the zoom plays no part.
        {"square on a tall page fits the width", kTall, 100, 100, Fitted(), {0, 2400, 4799, 4799}},
        {"wide image fits the width", kPortrait, 200, 100, Fitted(), {0, 2100, 4799, 2399}},
        {"tall image fits the height", kPortrait, 100, 300, Fitted(), {1300, 0, 2199, 6599}},
        {"fit ignores the zoom", kPortrait, 100, 300, {true, 7, C, C}, {1300, 0, 2199, 6599}},
        {"landscape fit", kLandscape, 100, 100, Fitted(), {950, 0, 4799, 4799}},
        {"fit at the right bottom", kPortrait, 200, 100, Fitted(R, R), {1, 4201, 4799, 2399}},
        // Nothing to place.
        {"no width", kPortrait, 0, 50, Zoomed(100), {0, 0, 0, 0}},
        {"no height, fitted", kPortrait, 100, 0, Fitted(), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PrintArea got = ComputePrintArea(c.page, c.imageWidth, c.imageHeight, c.choice);
        EXPECT_EQ(got, c.expected) << c.what << ": got " << got.x << ", " << got.y << ", " << got.w << ", " << got.h;
    }
}

}  // namespace
