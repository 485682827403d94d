/*
 * Checks the bar of colour cells: how a cell count becomes a grid, which colours a fresh build
 * puts in, and which pixels each cell owns. The grid functions work from the global Palette, so
 * some tests set that number directly, while others call BuildPaletteBar, which also sizes and
 * draws PaletteBuffer. Colours are kept in PaletteColors and pixels in PaletteBuffer, and the
 * drawing tests compare one with the other. One table of layouts serves both the layout test and
 * the hit test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "app/main_form_fixture.h"
#include "palette/palette_bar.h"
#include "settings/settings.h"
#include "shell/main_form.h"

namespace {

// The main window with the palette's colours put back afterwards ("Palette"
// itself is a setting and comes back with the others).
class PaletteBarTest : public MainFormTest {
protected:
    // The base fixture is built before this body runs and torn down after the destructor below, so
    // the colours are put back while it is still alive.
    PaletteBarTest() { std::copy(std::begin(PaletteColors), std::end(PaletteColors), saved_); }
    ~PaletteBarTest() override { std::copy(std::begin(saved_), std::end(saved_), PaletteColors); }

private:
    int saved_[256];
};

// One cell count and the grid expected for it. Sizes are in PaletteBuffer pixels, which the holder
// control shows at twice the size.
struct LayoutCase {
    int count;
    int perColumn, columnWidth, cellHeight;
    int barWidth;  // columns x column width
};
// In each row perColumn x cellHeight is 64, the height of the bar. The width is 28 divided by the
// number of columns, rounded up: 24 cells at 8 per column make 3 columns, 28 / 3 gives 10, and the
// bar is 30 wide. When the result is below 4 the cell height is used instead: 256 cells make 16
// columns, 28 / 16 gives 2, so the width is 4 and the bar 64.
const LayoutCase kLayouts[] = {
    {8, 4, 14, 16, 28},    // two columns of 14 x 16
    {16, 4, 7, 16, 28},
    {20, 4, 6, 16, 30},    // 20 is no multiple of 8
    {24, 8, 10, 8, 30},
    {32, 8, 7, 8, 28},     // 32 is not above 32
    {36, 4, 4, 16, 36},    // nine columns: 36 / 9 is exactly 4
    {40, 8, 6, 8, 30},     // above 32 but no multiple of 16
    {48, 16, 10, 4, 30},
    {64, 16, 7, 4, 28},
    {132, 4, 16, 16, 528}, // 33 columns: too narrow, so as wide as the cells are high
    {256, 16, 4, 4, 64},   // 28 / 16 is below 4
};

TEST_F(PaletteBarTest, LayoutFollowsTheCount) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.count);
        BuildPaletteBar(form, c.count, true);
        // The table holds only counts that BuildPaletteBar keeps as they are. An adjusted count
        // would make the geometry below belong to another layout.
        ASSERT_EQ(Palette, c.count);
        PaletteGeometry g = PaletteLayout();
        EXPECT_EQ(g.cellsPerColumn, c.perColumn);
        EXPECT_EQ(g.columnWidth, c.columnWidth);
        EXPECT_EQ(g.cellHeight, c.cellHeight);
        EXPECT_EQ(PaletteBuffer.Width(), c.barWidth);
        EXPECT_EQ(PaletteBuffer.Height(), 64);
        EXPECT_EQ(form->PaletteHolder->Width(), 2 * c.barWidth);
        EXPECT_EQ(form->PaletteHolder->Height(), 128);
    }
}

// The corner is the last pixel inside the cell at its bottom right. Cell 19 of 20 is in column 19
// / 4 = 4, row 3, with cells 6 wide and 16 high: x = 5 x 6 - 1 = 29 and y = 4 x 16 - 1 = 63.
TEST_F(PaletteBarTest, CellCornersRunDownThenAcross) {
    struct Case {
        int count, index, x, y;
    } cases[] = {
        {8, 0, 13, 15}, {8, 3, 13, 63}, {8, 4, 27, 15}, {8, 7, 27, 63},
        {20, 19, 29, 63}, {32, 9, 13, 15}, {256, 17, 7, 7}, {256, 255, 63, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " cells, cell " << c.index);
        Palette = c.count;
        int x = -1, y = -1;
        PaletteCellCorner(c.index, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST_F(PaletteBarTest, CellAtFindsEveryPixelsCell) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.count);
        // Setting the count is enough here: no pixels are read, and the functions under test take
        // the grid from this global.
        Palette = c.count;
        PaletteGeometry g = PaletteLayout();
        for (int i = 0; i < c.count; ++i) {
            int right, bottom;
            PaletteCellCorner(i, right, bottom);
            // Both corners are inclusive, so a cell 14 wide that ends at x = 27 starts at 14.
            int left = right - g.columnWidth + 1, top = bottom - g.cellHeight + 1;
            ASSERT_EQ(PaletteCellAt(left, top), i);
            ASSERT_EQ(PaletteCellAt(right, bottom), i);
            ASSERT_EQ(PaletteCellAt(left, bottom), i);
            ASSERT_EQ(PaletteCellAt(right, top), i);
            // The next pixel down belongs to the next cell, or the bar ends.
            ASSERT_EQ(PaletteCellAt(left, bottom + 1), bottom + 1 < 64 ? i + 1 : -1);
        }
        // Outside the bar there is no cell.
        EXPECT_EQ(PaletteCellAt(-1, 0), -1);
        EXPECT_EQ(PaletteCellAt(0, -1), -1);
        EXPECT_EQ(PaletteCellAt(0, 64), -1);
        EXPECT_EQ(PaletteCellAt(c.barWidth, 0), -1);
    }
}

TEST_F(PaletteBarTest, DefaultPaletteHoldsTheBasicColoursRampsAndBlends) {
    // A filler that matches none of the values expected below, so an entry that the build left
    // alone fails its check.
    std::fill(std::begin(PaletteColors), std::end(PaletteColors), 0x0BADBAD);
    BuildPaletteBar(form, 8, true);
    const int first16[16] = {0x000000, 0x00FFFF, 0x0000FF, 0xFF00FF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFFFFFF,
                             0x808080, 0x008080, 0x000080, 0x800080, 0x008000, 0x808000, 0x800000, 0xAAAAAA};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(PaletteColors[i], first16[i]) << i;
    struct Case {
        int index, colour;
    } cases[] = {
        // Ramps: first step 16, last the full colour.
        {16, 0x000010}, {17, 0x000020}, {30, 0x0000F0}, {31, 0x0000FF},
        {32, 0x001000}, {47, 0x00FF00}, {48, 0x001010}, {63, 0x00FFFF},
        {64, 0x100000}, {79, 0xFF0000}, {80, 0x100010}, {95, 0xFF00FF},
        {96, 0x101000}, {111, 0xFFFF00}, {112, 0x101010}, {120, 0x909090}, {127, 0xFFFFFF},
        // Blends, ends and a middle step (255 x 10 / 31 = 82, 255 x 21 / 31 = 172).
        {128, 0x0000FF}, {138, 0x5200AC}, {159, 0xFF0000},
        {160, 0xFF0000}, {170, 0xAC5200}, {191, 0x00FF00},
        {192, 0x00FF00}, {202, 0x52FF00}, {223, 0xFFFF00},
        {224, 0xFFFF00}, {234, 0xACAC52}, {255, 0x0000FF},
    };
    for (const Case& c : cases) EXPECT_EQ(PaletteColors[c.index], c.colour) << c.index;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(PaletteColors[i] & 0xFF000000, 0) << i;
}

// The count is held between 8 and 256 and rounded up to a multiple of 4: 9 gives 12, 253 gives
// 256, and 300 is cut to 256.
TEST_F(PaletteBarTest, CountIsRaisedToEightAndRoundedToFour) {
    struct Case {
        int asked, shown;
    } cases[] = {{5, 8}, {8, 8}, {9, 12}, {13, 16}, {0, 8}, {-3, 8}, {253, 256}, {256, 256}, {300, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        BuildPaletteBar(form, c.asked, true);
        EXPECT_EQ(Palette, c.shown);
        int right, bottom;
        // The last cell's right edge must be the buffer's last pixel column, which shows that the
        // bar was sized for the adjusted count and not for the one asked.
        PaletteCellCorner(Palette - 1, right, bottom);
        EXPECT_EQ(PaletteBuffer.Width(), right + 1);
    }
}

TEST_F(PaletteBarTest, BarPixelsShowEachCellsColour) {
    BuildPaletteBar(form, 8, true);
    // Cell 1 (cyan) is rows 16 to 31 of the first column; cell 5 (yellow)
    // the same rows of the second.
    EXPECT_EQ(*PaletteBuffer.At(0, 16) & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(*PaletteBuffer.At(13, 31) & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(*PaletteBuffer.At(14, 16) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(*PaletteBuffer.At(13, 32) & 0xFFFFFF, 0x0000FFu);
    // The expected colour is looked up through PaletteCellAt, so drawing and hit testing must
    // agree on each pixel.
    for (int y = 0; y < PaletteBuffer.Height(); ++y)
        for (int x = 0; x < PaletteBuffer.Width(); ++x)
            ASSERT_EQ(*PaletteBuffer.At(x, y) & 0xFFFFFF, uint32_t(PaletteColors[PaletteCellAt(x, y)]))
                << x << "," << y;
}

TEST_F(PaletteBarTest, KeepingTheColoursRedrawsThemAtTheNewLayout) {
    BuildPaletteBar(form, 8, true);
    // Written straight into the array, beyond the 8 cells shown now, so only the rebuild below can
    // bring it onto the bar.
    PaletteColors[20] = 0x123456;
    BuildPaletteBar(form, 32, false);
    EXPECT_EQ(PaletteColors[20], 0x123456);
    EXPECT_EQ(PaletteColors[3], 0xFF00FF);
    // 32 cells: 8 per column of 8 pixels, 7 wide; cell 20 is column 2, row 4.
    EXPECT_EQ(*PaletteBuffer.At(14, 32) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(*PaletteBuffer.At(20, 39) & 0xFFFFFF, 0x123456u);
    // x = 21 is where column 3 starts, so this pixel belongs to cell 28.
    EXPECT_NE(*PaletteBuffer.At(21, 32) & 0xFFFFFF, 0x123456u);
}

TEST_F(PaletteBarTest, SetCellStoresAndDrawsOnlyThatCell) {
    BuildPaletteBar(form, 16, true);
    Buffer before;
    ASSERT_TRUE(before.Alloc({PaletteBuffer.Width(), PaletteBuffer.Height()}));
    before.Copy(PaletteBuffer, {0, 0}, 0xFFFFFFFF);
    // Only a shown window collects a region to repaint.
    form->Palettebar->Float(400, 200);
    form->Palettebar->Show();
    HWND holder = form->PaletteHolder->Handle();
    ASSERT_TRUE(IsWindowVisible(holder));
    // Empties the region that showing the window left to repaint, so that a region found after
    // SetPaletteCell comes from that call.
    ValidateRect(holder, nullptr);
    SetPaletteCell(form, 6, 0xABCDEF);
    EXPECT_EQ(PaletteColors[6], 0xABCDEF);
    EXPECT_TRUE(GetUpdateRect(holder, nullptr, FALSE)) << "the bar is repainted";
    for (int y = 0; y < PaletteBuffer.Height(); ++y)
        for (int x = 0; x < PaletteBuffer.Width(); ++x) {
            uint32_t expected = PaletteCellAt(x, y) == 6 ? 0xABCDEFu : *before.At(x, y);
            ASSERT_EQ(*PaletteBuffer.At(x, y), expected) << x << "," << y;
        }
    // Indexes outside the 256 colours change nothing.
    int colours[256];
    std::copy(std::begin(PaletteColors), std::end(PaletteColors), colours);
    // Taken again because cell 6 has changed since the first copy.
    before.Copy(PaletteBuffer, {0, 0}, 0xFFFFFFFF);
    for (int index : {-1, 256, 100000}) SetPaletteCell(form, index, 0x111111);
    EXPECT_TRUE(std::equal(std::begin(colours), std::end(colours), PaletteColors));
    for (int y = 0; y < PaletteBuffer.Height(); ++y)
        for (int x = 0; x < PaletteBuffer.Width(); ++x) ASSERT_EQ(*PaletteBuffer.At(x, y), *before.At(x, y));
}

}  // namespace
