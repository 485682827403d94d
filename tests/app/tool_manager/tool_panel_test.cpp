// The tool panel's buttons, the variants pop-up and the main window's tool
// timers, on the real main window with the registered tools. Selections are
// recorded instead of made, so the panel is tested on its own.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "app/main_form_fixture.h"
#include "bitmap.h"
#include "panel.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_panel.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"
#include "brush_presets.h"
#include "brush_size.h"
#include "tool_objects.h"
#include "pens.h"

namespace {

// The arguments of one selection made by the panel, with the state of a global at that moment.
struct Selection {
    P_icon* tool;
    bool hidePreview;
    int variant;
    bool autoClose;  // IconPanelAutoClose while selecting
    // Lets whole lists of selections be compared at once, which checks their number and order too.
    bool operator==(const Selection&) const = default;
};

// Gives readable failure messages; the key is read only when the tool is not null.
std::ostream& operator<<(std::ostream& os, const Selection& s) {
    return os << "{" << (s.tool ? s.tool->key : "null") << ", " << s.hidePreview << ", " << s.variant << ", "
              << s.autoClose << "}";
}


// Puts a recorder in the place of the panel's selection function, so that presses, clicks and
// picks leave a list and CurrentTool stays as it is.
class ToolPanel : public MainFormTest {
protected:
    ToolPanel() {
        // Fills the tool tables for this form; Button and the tests read ToolGroups, so this has
        // to come first.
        RegisterTools(form);
        previous_ = SetPanelSelectFunc([this](P_icon* tool, bool hide, int variant) {
            // IconPanelAutoClose is copied during the call because the panel may change it just
            // for the selection and set it back afterwards.
            selections.push_back({tool, hide, variant, IconPanelAutoClose});
        });
    }
    void TearDown() override {
        // The recorder captures this fixture, so it has to be taken out before the fixture goes
        // away.
        SetPanelSelectFunc(previous_);
        CloseIconPanel();
        Application->FreeReleasedForms();
        // Comes after the pop-up is closed and freed and before the base class takes the main
        // window down.
        ClearToolTables();
        MainFormTest::TearDown();
    }

    TToolbarButton97* Button(int g) { return ToolGroups[g].button; }
    // mouseButton is 0 for the left and 1 for the right button; the position (4, 4) lies within
    // the button.
    void Press(int g, TMouseButton mouseButton) { form->IconMouseDown(Button(g), mouseButton, 0, 4, 4); }
    // Holds the left button on a group until the pop-up opens.
    void OpenPopup(int g) {
        Press(g, 0);
        ASSERT_TRUE(form->IconTimer->Enabled());
        // Calls the timer's handler directly, so the test does not wait for the interval. The
        // handler finds the group through the timer's Tag, set by the press.
        form->ShowIconPanel(form->IconTimer);
        ASSERT_NE(IconPanel, nullptr);
        ASSERT_TRUE(IconPanelShown);
    }

    std::vector<Selection> selections;

private:
    PanelSelectFunc previous_;
};

// The size is 32 pixels per button plus 4, with as many columns as are used and the rows rounded
// up: 10 buttons in 5 columns give 5 * 32 + 4 = 164 by 2 * 32 + 4 = 68. The panel goes to the
// right of the button if it fits, else to its left, else flush with the screen's right edge, but
// not beyond the left edge. A 132 wide panel beside a button ending at 1149 would reach 1281, so
// it moves to 1121 - 132 = 989.
TEST(IconPanelBounds, SizeFromCountAndColumnsBesideTheButtonNeverPastTheRightEdge) {
    struct Case {
        const char* what;
        RECT button;
        int count, columns, screenWidth;
        RECT expected;
    };
    const Case cases[] = {
        {"rectangles: 4 x 1 to the right", {100, 200, 128, 228}, 4, 4, 1280, {128, 200, 260, 236}},
        {"brushes: 5 x 2", {100, 200, 128, 228}, 10, 5, 1280, {128, 200, 292, 268}},
        {"selection tools: 5 x 1", {0, 0, 28, 28}, 5, 5, 1280, {28, 0, 192, 36}},
        {"components: 8 x 4", {0, 0, 28, 28}, 32, 8, 1280, {28, 0, 288, 132}},
        {"a row of 3 of 8 columns", {0, 0, 28, 28}, 3, 8, 1280, {28, 0, 128, 36}},
        {"just fits on the right", {1120, 50, 1148, 78}, 4, 4, 1280, {1148, 50, 1280, 86}},
        {"one pixel too wide: goes left", {1121, 50, 1149, 78}, 4, 4, 1280, {989, 50, 1121, 86}},
        {"at the right edge: goes left", {1252, 50, 1280, 78}, 10, 5, 1280, {1088, 50, 1252, 118}},
        {"fits on neither side: flush right", {100, 0, 128, 28}, 32, 8, 300, {40, 0, 300, 132}},
        {"wider than the screen: from its left edge", {100, 0, 128, 28}, 32, 8, 200, {0, 0, 260, 132}},
    };
    for (const Case& c : cases) {
        RECT r = IconPanelBounds(c.button, c.count, c.columns, c.screenWidth);
        EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom),
                  std::tie(c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
            << c.what;
        // The last row's panel is 260 wide on a screen of 200 and has to stick out, so the check
        // is limited to panels that fit.
        if (r.right - r.left <= c.screenWidth) EXPECT_LE(r.right, c.screenWidth) << c.what;
    }
}

TEST_F(ToolPanel, HoldingAGroupButtonOpensItsVariantsBesideIt) {
    struct Case {
        int group;
        int width, height;
    };
    // A single row of four, two rows of five and a single row of five.
    for (Case c : {Case{4, 132, 36}, Case{0, 164, 68}, Case{10, 164, 36}}) {
        OpenPopup(c.group);
        TIconPanel* panel = IconPanel;
        // Opening the pop-up also stops the timer, otherwise it would fire again while the pop-up
        // is open.
        EXPECT_FALSE(form->IconTimer->Enabled());
        RECT button{};
        GetWindowRect(Button(c.group)->Handle(), &button);
        EXPECT_EQ(panel->Width(), c.width) << c.group;
        EXPECT_EQ(panel->Height(), c.height) << c.group;
        EXPECT_EQ(panel->Top(), button.top) << c.group;
        // Group buttons are 28 pixels wide, so the pop-up starts at the button's right edge.
        EXPECT_EQ(panel->Left(), button.left + 28) << c.group;
        EXPECT_EQ(panel->IconBevel->Width(), c.width);
        EXPECT_EQ(panel->IconBevel->Height(), c.height);
        // The Tag holds the group, which a pick needs to turn a button's index into a variant.
        EXPECT_EQ(panel->Tag, c.group);
        const ToolGroup& g = ToolGroups[c.group];
        // The panel has a fixed set of buttons and shows the first g.count of them; the rest exist
        // but are hidden.
        for (int i = 0; i < TIconPanel::kButtons; ++i) {
            TToolbarButton97* b = panel->Buttons[i];
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->Visible(), i < g.count) << c.group << " button " << i;
            if (i >= g.count) continue;
            // The variants of the groups share one table, where a group's own begin at first.
            EXPECT_EQ(b->Glyph, ToolVariants[g.first + i].glyph) << i;
            // Buttons fill row by row with a margin of 2. In five columns, button 7 is in column 2
            // and row 1, so it sits at left 66 and top 34.
            EXPECT_EQ(b->Left(), (i % g.columns) * 32 + 2) << i;
            EXPECT_EQ(b->Top(), (i / g.columns) * 32 + 2) << i;
            EXPECT_EQ(b->Width(), 32);
        }
        // Esc closes it.
        wchar_t esc = 27;
        panel->CloseForm2(panel, esc);
        EXPECT_FALSE(IconPanelShown);
        // The global is cleared at once, while the form itself is freed later by
        // FreeReleasedForms.
        EXPECT_EQ(IconPanel, nullptr);
        Application->FreeReleasedForms();
    }
}

TEST_F(ToolPanel, APickInThePopupPutsItsGlyphOnTheGroupAndSelectsIt) {
    OpenPopup(4);
    const int first = ToolGroups[4].first;
    // Button 2 of the group stands for variant first + 2; the group remembers it as current and
    // takes over its glyph.
    IconPanel->IconSelected(IconPanel->Buttons[2]);
    EXPECT_EQ(selections, (std::vector<Selection>{{&BoxSqrfTool, true, first + 2, true}}));
    EXPECT_EQ(ToolGroups[4].current, first + 2);
    EXPECT_EQ(Button(4)->Glyph, ToolVariants[first + 2].glyph);
    EXPECT_FALSE(IconPanelShown);
    EXPECT_EQ(IconPanel, nullptr);
    // A click on the group button now selects the picked variant.
    Application->FreeReleasedForms();
    // Empties the list so that the next check sees just the click on the group button.
    selections.clear();
    form->IconMouseClick(Button(4));
    // This time the flag is false during the selection, so a focus change caused by it cannot
    // close a pop-up. The next line checks that the flag is set back.
    EXPECT_EQ(selections, (std::vector<Selection>{{&BoxSqrfTool, true, first + 2, false}}));
    EXPECT_TRUE(IconPanelAutoClose);
}

TEST_F(ToolPanel, LosingTheFocusClosesThePopupUnlessAPanelClickHoldsItOpen) {
    OpenPopup(1);
    IconPanelAutoClose = false;
    // This handler runs when the pop-up loses the focus. It obeys IconPanelAutoClose, unlike
    // CloseOpenPopups.
    IconPanel->CloseForm(IconPanel);
    EXPECT_TRUE(IconPanelShown);
    IconPanelAutoClose = true;
    IconPanel->CloseForm(IconPanel);
    EXPECT_FALSE(IconPanelShown);
    Application->FreeReleasedForms();
    OpenPopup(1);
    CloseOpenPopups();
    EXPECT_FALSE(IconPanelShown);
    EXPECT_EQ(IconPanel, nullptr);
}

TEST_F(ToolPanel, APressStartsTheTimerOnlyOnGroupsOfSeveralVariants) {
    // ToolGroupCount is itself a valid index, so the loop includes it.
    for (int g = 0; g <= ToolGroupCount; ++g) {
        Press(g, 0);
        EXPECT_EQ(form->IconTimer->Enabled(), ToolGroups[g].count >= 2) << g;
        // The Tag tells the timer's handler which group was pressed.
        if (form->IconTimer->Enabled()) EXPECT_EQ(form->IconTimer->Tag, g);
        form->IconMouseUp(Button(g), 0, 0, 4, 4);
        EXPECT_FALSE(form->IconTimer->Enabled()) << g;
    }
    // Press and release on their own select nothing; the selection belongs to the click.
    EXPECT_TRUE(selections.empty());
    // A click on a one-variant group selects its tool at once.
    form->IconMouseClick(Button(9));
    EXPECT_EQ(selections, (std::vector<Selection>{{&TextTool, true, ToolGroups[9].first, false}}));
}

TEST_F(ToolPanel, ARightClickSelectsTheBrushGroupsResizeToolAndKeepsItsGlyph) {
    // Starts at 1 because group 0 is the one that reacts to a right click.
    for (int g = 1; g <= ToolGroupCount; ++g) {
        Press(g, 1);
        EXPECT_FALSE(form->IconTimer->Enabled()) << g;
    }
    EXPECT_TRUE(selections.empty()) << "a right click elsewhere does nothing";
    TBitmap* glyph = Button(0)->Glyph;
    const int current = ToolGroups[0].current;
    // Switched on by hand, so that the test can see the right press switch it off.
    form->IconTimer->SetEnabled(true);
    Press(0, 1);
    // The resize tool is selected without a variant, hence -1. As it is not one of the group's
    // variants, the glyph and the current variant must stay as they were.
    EXPECT_EQ(selections, (std::vector<Selection>{{&BrushResizeTool, true, -1, true}}));
    EXPECT_FALSE(form->IconTimer->Enabled());
    EXPECT_EQ(Button(0)->Glyph, glyph);
    EXPECT_EQ(ToolGroups[0].current, current);
}

TEST_F(ToolPanel, APressElsewhereClosesAnOpenPopup) {
    OpenPopup(5);
    // Group 9 has a single variant, so its press starts no timer and the closed pop-up is the
    // whole effect.
    Press(9, 0);
    EXPECT_FALSE(IconPanelShown);
    EXPECT_FALSE(form->IconTimer->Enabled());
}

TEST_F(ToolPanel, DragAndImageChangeTimersRunOnce) {
    for (TRxTimerEvent* timer : {form->DragTimer, form->ImageChangeTimer}) {
        timer->SetEnabled(true);
        // Each handler is called directly with its own timer and must switch it off, so the action
        // does not repeat.
        if (timer == form->DragTimer) form->DragIsSure(timer);
        else form->ImageChangeTimerTimer(timer);
        EXPECT_FALSE(timer->Enabled()) << timer->Name;
    }
    // Milliseconds: the heartbeat runs twenty times a second, and a button has to be held for half
    // a second to open its variants.
    EXPECT_EQ(form->ActivityTimer->Interval(), 50u);
    EXPECT_EQ(form->IconTimer->Interval(), 500u);
}

// The panel with the real tool selection, over a picture: what the user meets.
class ToolPanelOverPicture : public MainFormTest {
protected:
    // No recorder is installed here, so a pick really changes CurrentTool. The image window has to
    // be open before a painting tool is selected over it.
    ToolPanelOverPicture() {
        RegisterTools(form);
        NewImageWindow(200, 150, "");
        ActiveImageForm->Show();
        SelectTool(&PenContTool, true, -1);
    }
    void TearDown() override {
        CloseIconPanel();
        Application->FreeReleasedForms();
        ClearToolTables();
        MainFormTest::TearDown();
    }

    // Returns screen coordinates, which is what WindowFromPoint and PtInRect need below.
    static POINT CentreOf(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Moves the image window so that its picture lies under the screen point.
    static void PutPictureUnder(POINT p) {
        // Shifts the window by the distance between the picture's centre and the point, keeping
        // its size.
        const POINT picture = CentreOf(ActiveImageForm->ShowBuf->Handle());
        ActiveImageForm->SetBounds(ActiveImageForm->Left() + p.x - picture.x, ActiveImageForm->Top() + p.y - picture.y,
                                   ActiveImageForm->Width(), ActiveImageForm->Height());
    }
    // A left click at a screen point, delivered where the system would.
    static void ClickAt(POINT p) {
        // Asks the system which window is on top at the point, so the click goes to the pop-up
        // while it is open and to the picture once it is gone.
        HWND target = WindowFromPoint(p);
        ASSERT_NE(target, nullptr);
        POINT c = p;
        // Mouse messages carry positions relative to the window that receives them.
        ScreenToClient(target, &c);
        SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
        // After the press the system sends the release to the window that captured the mouse, so
        // the position is worked out again for that window.
        if (HWND captured = GetCapture()) target = captured;
        c = p;
        ScreenToClient(target, &c);
        SendMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
        Application->ProcessMessages();  // what the click posted
    }
    // Copies the picture row by row, so that later painting cannot change the copy.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> p;
        for (int y = 0; y < ActiveImage->Height(); ++y)
            for (int x = 0; x < ActiveImage->Width(); ++x) p.push_back(*ActiveImage->At(x, y));
        return p;
    }
};

TEST_F(ToolPanelOverPicture, APickInThePopupOpenedByAClickLeavesThePictureAndItsUndoListAlone) {
    // Only what is painted counts, not a tool's preview of where it would paint.
    HideToolPreview();
    const std::vector<uint32_t> before = Pixels();
    ASSERT_EQ(ActiveImage->undoList, nullptr);
    // Held until the pop-up opens, then released on the group button: its
    // click selects the group's current variant.
    const int g = 4;  // the rectangles, a row of four
    TToolbarButton97* group = ToolGroups[g].button;
    // The order follows a real mouse: press, pop-up opens, release, and then the button's click,
    // which comes while the pop-up is already showing.
    form->IconMouseDown(group, 0, 0, 4, 4);
    form->ShowIconPanel(form->IconTimer);
    form->IconMouseUp(group, 0, 0, 4, 4);
    form->IconMouseClick(group);
    ASSERT_TRUE(IconPanelShown) << "the group button's click closed the pop-up";
    ASSERT_NE(IconPanel, nullptr);
    const int pick = 2;
    const POINT at = CentreOf(IconPanel->Buttons[pick]->Handle());
    // Brings the picture right under the variant to be clicked, the place where a click that got
    // through would paint.
    PutPictureUnder(at);
    RECT picture{};
    GetWindowRect(ActiveImageForm->ShowBuf->Handle(), &picture);
    // Guards the setup: if the picture were elsewhere, the checks for an untouched picture would
    // pass without proving anything.
    ASSERT_TRUE(PtInRect(&picture, at)) << "the picture lies beneath the pop-up's button";
    form->ImageChangeTimer->SetEnabled(false);  // the window has long been active

    ClickAt(at);
    EXPECT_EQ(ToolGroups[g].current, ToolGroups[g].first + pick) << "the click reached the pop-up";
    // Shows that the real selection ran, so the checks below are made with the new tool current.
    EXPECT_EQ(CurrentTool, ToolVariants[ToolGroups[g].first + pick].tool);
    EXPECT_FALSE(IconPanelShown);
    EXPECT_EQ(ActiveImage->undoList, nullptr);
    EXPECT_EQ(ActiveImage->changes, 0);
    // The new tool may have drawn a preview; it is hidden as it was for the first copy, so the two
    // can be compared.
    HideToolPreview();
    EXPECT_TRUE(Pixels() == before) << "the click painted on the picture";
}

// The heartbeat.
class Heartbeat : public ToolPanel {
protected:
    // Puts back the globals the heartbeat tests set directly, before the panel and the main window
    // are taken down.
    void TearDown() override {
        CurrentTool = &IdleTool;
        ToolStep = 0;
        OutsidePicture = true;
        if (ActiveImage) ActiveImage->undoList = ActiveImage->redoList = nullptr;
        ToolPanel::TearDown();
    }
    // Stands for an undo or redo list that is not empty; never followed.
    UndoEntry* NotEmpty() { return reinterpret_cast<UndoEntry*>(&marker_); }

private:
    // Only its address is used, as a pointer that is not null.
    char marker_ = 0;
};

TEST_F(Heartbeat, WithNoImageWindowOnlyTheUndoButtonsChangeAndTurnOff) {
    ASSERT_EQ(ImageFormCount, 0);
    // Both buttons start enabled, so that switching them off is a visible change.
    form->UndoBtn->SetEnabled(true);
    form->RedoBtn->SetEnabled(true);
    form->ActivityTicks = 1;
    NeighboursStale = true;
    form->ActivateIconFunc(form->ActivityTimer);
    EXPECT_FALSE(form->UndoBtn->Enabled());
    EXPECT_FALSE(form->RedoBtn->Enabled());
    // The tick count and the stale mark are unchanged, so without an image window the heartbeat
    // does nothing beyond the buttons.
    EXPECT_EQ(form->ActivityTicks, 1);
    EXPECT_TRUE(NeighboursStale);
    // Clears the global that the test set, so later tests do not start with it.
    NeighboursStale = false;
}

// A button is enabled when its list is not empty and ToolStep is 0. With both lists filled and
// step 1, both are off; back at step 0 they follow their lists again.
TEST_F(Heartbeat, UndoAndRedoFollowTheListsAndStayOffInTheMiddleOfASteps) {
    NewImageWindow(40, 30, "");
    ASSERT_NE(ActiveImage, nullptr);
    struct Case {
        bool undo, redo;
        int step;
    };
    const Case cases[] = {{true, false, 0}, {false, true, 0}, {true, true, 0}, {true, true, 1},
                          {true, true, 3},  {false, false, 0}, {true, false, 2}};
    for (const Case& c : cases) {
        ActiveImage->undoList = c.undo ? NotEmpty() : nullptr;
        ActiveImage->redoList = c.redo ? NotEmpty() : nullptr;
        ToolStep = c.step;
        // Calls the handler directly; one beat is enough to bring both buttons up to date.
        form->ActivateIconFunc(form->ActivityTimer);
        EXPECT_EQ(form->UndoBtn->Enabled(), c.undo && c.step == 0) << c.undo << c.redo << c.step;
        EXPECT_EQ(form->RedoBtn->Enabled(), c.redo && c.step == 0) << c.undo << c.redo << c.step;
    }
}

TEST_F(Heartbeat, TicksCountToThreeAndThePolygonToolsTakeTheirCursor) {
    NewImageWindow(40, 30, "");
    form->ActivityTicks = 0;
    // Starting from 0 the count goes 1, 2 and then back to 0, so it runs modulo three.
    for (int expected : {1, 2, 0, 1}) {
        form->ActivateIconFunc(form->ActivityTimer);
        EXPECT_EQ(form->ActivityTicks, expected);
    }
    struct Case {
        P_icon* tool;
        bool outside;
        int expected;  // the view's cursor afterwards, from 0
    };
    // The heartbeat sets the cursor for the two polygon tools while the pointer is in the picture.
    // Outside it, or with the pen tool, the view keeps the 0 it was given.
    const Case cases[] = {{&FillPolyTool, false, FillPolyTool.cursor},
                          {&CutPolyTool, false, CutPolyTool.cursor},
                          {&FillPolyTool, true, 0},
                          {&PenContTool, false, 0}};
    for (const Case& c : cases) {
        // Set back for each row, or the cursor left by the row before would hide a missing or
        // unwanted change.
        ActiveImageForm->ShowBuf->Cursor = 0;
        CurrentTool = c.tool;
        OutsidePicture = c.outside;
        form->ActivateIconFunc(form->ActivityTimer);
        EXPECT_EQ(ActiveImageForm->ShowBuf->Cursor, c.expected) << c.tool->key << " outside " << c.outside;
    }
}

}  // namespace
