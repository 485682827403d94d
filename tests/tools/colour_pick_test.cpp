// Colour pick and colour replace through the tool host.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/logging_tool.h"
#include "colour_pick.h"
#include "history_tool_host.h"
#include "language_scope.h"
#include "input/colour_keys.h"
#include "settings/settings.h"
#include "types.h"
#include "tool_objects.h"

namespace {

constexpr uint32_t kSel = PixelTag::Selected;
constexpr uint32_t kTrans = PixelTag::Transparent;
constexpr uint32_t kMark = PixelTag::Mark;
// The two colours differ, so a result shows whether the left or the right button's swatch was
// used.
constexpr uint32_t kDraw = 0x112233, kBack = 0x445566;

// The replace tool is global, so its tolerance is saved and put back around each test. A plain
// tool is current before each pick or replace, which gives the tools under test something harmless
// to hand back to.
class ColourToolsTest : public MainFormTest {
protected:
    // A tool that paints nothing and shows no preview, to hand back to.
    ToolLog toolLog_;
    // Takes the log declared above it, so the two must stay in this order.
    LoggingTool plainTool{"plain", toolLog_};

    ColourToolsTest() {
        tolerance_ = ChColTool.tolerance;
        Clipping = false;
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        form->BackCol->SetColor(ColorOfPixel(kBack));
        SelectTool(&plainTool, true, -1);
    }
    ~ColourToolsTest() override { ChColTool.tolerance = tolerance_; }

    // Row 0 of a 6 x 2 picture, the rest white.
    void Paint(const std::vector<uint32_t>& row) {
        for (size_t x = 0; x < row.size(); ++x) *host.document.At(int(x), 0) = row[x];
    }
    // Clicks (x, y) with the replace tool. The left button replaces with the drawing colour, the
    // right one with the background colour.
    void Replace(int x, int y, int tolerance, bool right = false) {
        // Leaving the tool keeps its option as the tolerance: set it after.
        SelectTool(&plainTool, true, -1);
        ChColTool.tolerance = tolerance;
        SelectTool(&ChColTool, true, -1);
        EventScript(host).Press(x, y, right ? mouseshift::Right : mouseshift::Left).Release();
    }
    std::vector<uint32_t> Row() {
        std::vector<uint32_t> r;
        for (int x = 0; x < 6; ++x) r.push_back(*host.document.At(x, 0));
        return r;
    }

    // The limit of 765 is 3 x 255, the distance from black to white. A marked pixel lies beyond
    // it, at 1024 or more.
    MessageTableScope bars_{{{"CHBAR", "Replace,S,I,Tolerance,0,765,0,Largest distance"}}};
    HistoryToolHost host{6, 2};

private:
    int32_t tolerance_;
};

// The two reds differ by 2, 1 and 2 in their channels, which makes 5: tolerance 5 takes both and
// tolerance 4 only the exact one. A replaced pixel loses its transparent tag but keeps its
// selected tag, so red with both tags becomes the drawing colour with the selected tag alone.
TEST_F(ColourToolsTest, ReplaceTable) {
    const uint32_t red = 0xFF0000, nearRed = 0xFD0102;  // distance 5
    struct Case {
        const char* name;
        std::vector<uint32_t> row;
        bool selection;
        int tolerance;
        bool right;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"tolerance 0: the exact colour anywhere, tags ignored",
         {red, nearRed, red | kTrans, 0x00FF00, red, 0xFFFFFF},
         false, 0, false,
         {kDraw, nearRed, kDraw, 0x00FF00, kDraw, 0xFFFFFF}},
        {"tolerance 5 takes the near colour too",
         {red, nearRed, red | kTrans, 0x00FF00, red, 0xFFFFFF},
         false, 5, false,
         {kDraw, kDraw, kDraw, 0x00FF00, kDraw, 0xFFFFFF}},
        {"tolerance 4 does not",
         {red, nearRed, red, 0x00FF00, red, 0xFFFFFF},
         false, 4, true,
         {kBack, nearRed, kBack, 0x00FF00, kBack, 0xFFFFFF}},
        {"a marked pixel never matches",
         {red, red | kMark, red, 0, 0, 0},
         false, 765, false,
         {kDraw, red | kMark, kDraw, kDraw, kDraw, kDraw}},
        {"with a selection only selected pixels change, and stay selected",
         {red | kSel, red, red | kTrans, red | kSel | kTrans, nearRed | kSel, red | kMark | kSel},
         true, 0, false,
         {kDraw | kSel, red, red | kTrans, kDraw | kSel, nearRed | kSel, red | kMark | kSel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both corners of the box are inclusive, so (0, 0) to (5, 1) covers all of the 6 x 2
        // picture and clears what the case before left.
        host.document.Buffer::Box(Rect{0, 0, 5, 1}, 0xFFFFFF);
        Paint(c.row);
        // The outline is what marks a selection as present, so one left over would limit the next
        // case to selected pixels.
        host.document.outline.reset();
        if (c.selection) {
            host.document.selLeft = 0, host.document.selTop = 0;
            host.document.selRight = 5, host.document.selBottom = 1;
            TraceSelection(host.document, false);
            ASSERT_NE(host.document.outline, nullptr);
            Paint(c.row);  // tracing uses the mark bit for itself
        }
        const std::vector<uint32_t> before = host.Pixels();
        // One host serves all the cases, so the new state is counted from here and not from zero.
        const int states = host.UndoStates();
        Replace(0, 0, c.tolerance, c.right);
        EXPECT_EQ(Row(), c.expected);
        ASSERT_EQ(host.UndoStates(), states + 1);
        ASSERT_TRUE(host.Undo());
        EXPECT_EQ(host.Pixels(), before) << "one undo restores the picture";
    }
}

// The clicked pixel carries the mark, which puts it at least 1024 from each unmarked pixel, and a
// marked pixel does not match either. Even the widest tolerance then changes nothing, and no undo
// state may remain.
TEST_F(ColourToolsTest, AReplaceThatFindsNothingLeavesNoState) {
    Paint({kMark | 0x10, 0, 0, 0, 0, 0});
    const std::vector<uint32_t> before = host.Pixels();
    Replace(0, 0, 765);
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(host.UndoStates(), 0);
    EXPECT_EQ(host.document.changes, 0);
}

TEST_F(ColourToolsTest, WithClippingOnlyTheVisiblePartIsSearched) {
    Clipping = true;
    // The view is narrower than the 6-pixel picture. All pixels have the clicked colour, so only
    // the clipping can keep columns 3 to 5 from changing.
    host.client = SIZE{3, 2};  // columns 0..2
    host.document.Buffer::Box(Rect{0, 0, 5, 1}, 0x777777);
    Replace(1, 1, 0);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(*host.document.At(x, 1), x < 3 ? kDraw : 0x777777) << x;
}

// The left case picks a selected pixel, to show that its tag does not reach the swatch. The other
// swatch must keep its colour in both cases.
TEST_F(ColourToolsTest, PickSetsTheSwatchAndItsTagAndHandsBack) {
    struct Case {
        bool right;
        uint32_t pixel;
    } cases[] = {{false, 0xFF1000 | kSel}, {true, 0x0080FF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right ? "right" : "left");
        Paint({0, 0, 0, c.pixel, 0, 0});
        SelectTool(&GetColTool, true, -1);
        EventScript(host).Press(3, 0, c.right ? mouseshift::Right : mouseshift::Left).Release();
        TPanel* swatch = c.right ? form->BackCol : form->DrawCol;
        TPanel* other = c.right ? form->DrawCol : form->BackCol;
        EXPECT_EQ(PixelOfColor(swatch->Color()), c.pixel & PixelTag::ColorMask);
        EXPECT_EQ(PixelOfColor(other->Color()), c.right ? kDraw : kBack);
        int h, s, v;
        const uint32_t p = c.pixel & PixelTag::ColorMask;
        RGBToHSV(int(p >> 16), int(p >> 8 & 0xFF), int(p & 0xFF), &h, &s, &v);
        // The swatch's Tag packs the same colour as hue, saturation and value, with hue from bit
        // 16 up, saturation from bit 8 and value lowest.
        EXPECT_EQ(swatch->Tag, h << 16 | s << 8 | v);
        EXPECT_EQ(CurrentTool, &plainTool) << "back to the tool before";
        // The swatches go back to the starting colours, which the next case expects to find in the
        // one it does not pick into.
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        form->BackCol->SetColor(ColorOfPixel(kBack));
    }
}

// Decimal values are written without padding and hex ones with two digits, so a zero channel reads
// 0 or 00. Tag bits are left out.
TEST_F(ColourToolsTest, ReadoutInDecimalOrHex) {
    EXPECT_EQ(ColourReadout(0xFF1000, false), "r:255 g:16 b:0");
    EXPECT_EQ(ColourReadout(0xFF1000 | kSel, true), "r:FF g:10 b:00");
    Paint({0x0A0B0C, 0, 0, 0, 0, 0});
    for (bool hex : {false, true}) {
        ColorInHex = hex;
        SelectTool(&ChColTool, true, -1);
        // The pointer comes to (0, 0) from its neighbour, so each pass ends with a real change of
        // position, and the status shows the last pixel reached.
        EventScript(host).Move(1, 0).Move(0, 0);
        EXPECT_EQ(host.status[2], hex ? "r:0A g:0B b:0C" : "r:10 g:11 b:12");
    }
}

// The distance is the sum of the three channel differences, here 1 + 2 + 1 = 4. Selected and
// transparent tags add nothing. A mark on either side adds 1024, more than the 765 that the
// channels can reach together, so no tolerance the option allows can match it.
TEST_F(ColourToolsTest, DistanceCountsChannelsAndTheMark) {
    EXPECT_EQ(ColourDistance(0x102030, 0x0F2231), 1 + 2 + 1);
    EXPECT_EQ(ColourDistance(0xFFFFFF, 0x000000), 765);
    EXPECT_EQ(ColourDistance(0x102030 | kSel | kTrans, 0x102030), 0);
    EXPECT_EQ(ColourDistance(0x102030 | kMark, 0x102030), 1024);
    EXPECT_EQ(ColourDistance(0x102030, 0x102030 | kMark), 1024);
}

}  // namespace
