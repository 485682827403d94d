// The grid: snapping, the toggle with its bar, the bar's buttons and the
// origin tool, driven through the tool host.
#include <gtest/gtest.h>

#include <string>

#include "app/files/file_test_support.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/recording_tool_host.h"
#include "brush_engine.h"
#include "grid.h"
#include "input/mouse_dispatch.h"
#include "pens.h"
#include "settings/settings.h"
#include "shell/grid_bar.h"
#include "spin_edit.h"
#include "text_fit.h"
#include "types.h"

namespace {

// Checks grid snapping first as plain arithmetic on SnapPoint, then through the program's controls
// and tools. The GridTools fixture selects a pen with a one-pixel brush, writes the grid into the
// bar's spin edits, and plays mouse scripts into a recording host. CurrentGrid and SnapToGrid work
// from those controls. Selecting GridTool flips it, so a test that switches it on must select it
// again to switch it off, and the fixture's destructor does so when a test leaves it on.
struct SnapCase {
    int w, origin, x, snapped;
};

TEST(SnapPoint, MovesToTheNearestGridPointHalfwayGoingUp) {
    // With spacing 8 and origin 5 the grid points are 5, 13 and so on, and 9 lies halfway and goes
    // up to 13. An origin of 13 leaves the remainder 5 and gives the same result.
    const SnapCase cases[] = {
        {8, 0, 3, 0},   {8, 0, 4, 8},   {8, 0, 12, 16}, {8, 0, 11, 8},  {8, 0, 0, 0},
        {8, 5, 9, 13},  {8, 5, 0, 5},   // cut toward zero: not the nearer -3
        {8, 13, 9, 13}, // an origin beyond the spacing acts as its remainder
        {1, 0, 37, 37}, {1, 7, 0, 0},   {3, 0, 4, 3},   {3, 1, 2, 1},   {16384, 0, 8192, 16384},
    };
    for (const SnapCase& c : cases) {
        int x = c.x, y = c.x;
        SnapPoint(x, y, GridSpec{c.w, c.w, c.origin, c.origin});
        EXPECT_EQ(x, c.snapped) << "w " << c.w << " origin " << c.origin << " x " << c.x;
        EXPECT_EQ(y, c.snapped) << "the vertical axis alike";
    }
    // The axes keep their own spacing and origin.
    int x = 10, y = 10;
    // Across, the points are 1, 5, 9, 13, so 10 goes to 9; down, they are 2, 8, 14, so 10 goes to
    // 8.
    SnapPoint(x, y, GridSpec{4, 6, 1, 2});
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 8);
}

// The custom brush is a single pixel of a colour not otherwise in the picture, so a dab shows
// exactly which point the pen received.
class GridTools : public MainFormTest {
protected:
    GridTools() {
        SelectTool(&PenContTool, true, -1);
        BrushState = BrushStateRec{};
        EXPECT_TRUE(BrushImage.Alloc({1, 1}));
        *BrushImage.At(0, 0) = 0x00AA0000;
        BrushState.custom = 1;
        ColorizeBrush(false);
    }
    ~GridTools() override {
        // Selecting toggles, so this must happen only while the grid is on; otherwise it would
        // switch it on for the next test.
        if (GridTool.IsOn()) SelectTool(&GridTool, false, -1);
        Level = level_;
        SaveUnderBuf.Free();
    }
    // Each call makes a new script on the same host, so a later call carries on from the pointer
    // and tool state of an earlier one.
    void Run(const std::string& script) { EventScript(host).ImagePoints().Run(script); }
    void SetGrid(int w, int h, int ox, int oy) {
        form->GridDx->SetValue(w);
        form->GridDy->SetValue(h);
        form->GridPx->SetValue(ox);
        form->GridPy->SetValue(oy);
    }

    BrushScope brush_;
    RecordingToolHost host{100, 80};

private:
    // Read before the constructor's body runs, so it keeps the level from before the test.
    int level_ = Level;
};

TEST_F(GridTools, TheBarStartsAtItsValuesAndKeepsItsLimits) {
    EXPECT_EQ(form->GridDx->Value(), 8);
    EXPECT_EQ(form->GridDy->Value(), 8);
    EXPECT_EQ(form->GridPx->Value(), 0);
    EXPECT_EQ(form->GridPy->Value(), 0);
    // Every value is out of range: spacings are held to 1 through 16384, origins to 0 through
    // 16384.
    SetGrid(0, 20000, -4, 16385);
    const GridSpec g = CurrentGrid();
    EXPECT_EQ(g.w, 1);
    EXPECT_EQ(g.h, 16384);
    EXPECT_EQ(g.ox, 0);
    EXPECT_EQ(g.oy, 16384);
}

// Each label shows its text whole in the font in use, also after a
// language with longer texts is put in place, and the bar's next control
// starts after it.
TEST_F(GridTools, TheBarsLabelsShowTheirTextsWhole) {
    struct Case {
        const char* what;
        const char* text;
    } cases[] = {{"as built", nullptr}, {"a longer text", "Position horizontale de l'origine"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text) {
            form->Label3->SetCaption(c.text);
            // Changing the caption alone is not enough; this call fits the bar to the new text.
            FitGridBarTexts(*form);
        }
        for (TLabel* label : {form->Label1, form->Label2, form->Label3, form->Label4}) {
            SCOPED_TRACE(label->Caption());
            EXPECT_GE(label->Width(), LabelWidthFor(label->Caption()));
        }
        EXPECT_LE(form->Label3->Left() + form->Label3->Width(), form->GridPx->Left());
    }
}

TEST_F(GridTools, TheToggleShowsTheBarAndSnapsOnlyWhileOn) {
    SetGrid(8, 8, 0, 0);
    int x = 11, y = 4;
    SnapToGrid(x, y);
    EXPECT_EQ(x, 11) << "off: the point stays";
    EXPECT_FALSE(form->GridBar->Visible());

    SelectTool(&GridTool, true, -1);
    EXPECT_TRUE(GridTool.IsOn());
    EXPECT_EQ(CurrentTool, &PenContTool) << "a toggle leaves the current tool";
    EXPECT_TRUE(form->GridBar->Visible());
    EXPECT_TRUE(form->GridBar->Enabled());
    SnapToGrid(x, y);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 8);

    SelectTool(&GridTool, true, -1);
    EXPECT_FALSE(GridTool.IsOn());
    EXPECT_FALSE(form->GridBar->Visible());
    EXPECT_FALSE(form->GridDx->Enabled());
    // Back to a point off the grid, since the snapped 8 would stay put whether the grid is on or
    // not.
    x = 11;
    SnapToGrid(x, y);
    EXPECT_EQ(x, 11);
}

TEST_F(GridTools, TheExpertControlsShowFromLevelOne) {
    for (int level : {0, 1}) {
        Level = level;
        SelectTool(&GridTool, true, -1);
        EXPECT_EQ(form->BrushSizeBtn->Visible(), level == 1) << level;
        EXPECT_EQ(form->GridOrigBtn->Visible(), level == 1) << level;
        EXPECT_TRUE(form->GridDx->Visible()) << level;
        // Switches the grid off again, so the next level is applied by a fresh switch-on.
        SelectTool(&GridTool, true, -1);
    }
}

TEST_F(GridTools, ToolsWithTheGridFlagGetSnappedPointsAndTheOthersRawOnes) {
    SetGrid(8, 8, 0, 0);
    SelectTool(&GridTool, true, -1);
    Run("move 11 4; press 11 4; wait 50; release; leave");
    // Spacing 8 takes 11 down to 8 and the halfway 4 up to 8.
    EXPECT_EQ(*host.document.At(8, 8), 0x00AA0000u) << "the pen's dab on the grid point";
    EXPECT_EQ(*host.document.At(11, 4), 0xFFFFFFu);

    // The origin tool takes the raw point and hands back.
    form->SetGridOrigin(nullptr);
    ASSERT_EQ(CurrentTool, &GridposTool);
    Run("move 13 7; press 13 7; wait 50; release");
    // Snapped, the point would have been (16,8), so 13 and 7 show that the tool got the raw one.
    EXPECT_EQ(form->GridPx->Value(), 13);
    EXPECT_EQ(form->GridPy->Value(), 7);
    EXPECT_EQ(CurrentTool, &PenContTool);
    Run("leave");
    int x = 22, y = 2;
    SnapToGrid(x, y);
    // Origin 13 leaves 5, giving 5, 13, 21, and 22 goes to 21. Downwards the first point is 7,
    // which 2 takes although -1 is nearer.
    EXPECT_EQ(x, 21);
    EXPECT_EQ(y, 7);
}

TEST_F(GridTools, SwitchingTheGridOnMovesThePointerOntoTheSnappedPoint) {
    SetGrid(10, 10, 0, 0);
    Run("move 23 37");
    // Forgets earlier warps, so what is found below comes from switching the grid on.
    host.warps.clear();
    SelectTool(&GridTool, true, -1);
    ASSERT_FALSE(host.warps.empty());
    // With spacing 10, 23 goes down to 20 and 37 up to 40.
    EXPECT_EQ(host.warps.back().x, 20);
    EXPECT_EQ(host.warps.back().y, 40);
    // Off the picture the pointer stays.
    SelectTool(&GridTool, true, -1);
    Run("leave");
    host.warps.clear();
    SelectTool(&GridTool, true, -1);
    EXPECT_TRUE(host.warps.empty());
}

TEST_F(GridTools, BrushSizeTakesTheBrushsWidthAndHeight) {
    // Unequal sides, so swapped axes would show.
    ASSERT_TRUE(BrushImage.Alloc({5, 3}));
    form->SetGridDeltaFromBrush(nullptr);
    EXPECT_EQ(form->GridDx->Value(), 5);
    EXPECT_EQ(form->GridDy->Value(), 3);
}

}  // namespace
