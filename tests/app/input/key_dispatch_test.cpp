/*
 * Checks how a key press becomes a tool choice, a window switch, a cursor, a zoom or scroll step,
 * a colour change or a menu command. The first suites feed tables of codes to the matching
 * functions. The KeyDispatch fixture goes through the key handlers: SetUp opens an image window,
 * Press sends a key to the active one, and the tests read the outcome, the controls and the
 * globals that changed. Since tool, axis and colour-mode state is global, SavedToolState must be
 * built before a test puts fake tools in the tables, and restores them when destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "app/main_form_fixture.h"
#include "button.h"
#include "edit.h"
#include "input/colour_keys.h"
#include "input/dispatch_state.h"
#include "input/key_dispatch.h"
#include "label.h"
#include "menu.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_registry.h"
#include "ui/pump.h"

namespace {
// Modifiers are added to the key, so C + 'L' is the single code for Ctrl with L.
constexpr int S = keycode::Shift, C = keycode::Ctrl, A = keycode::Alt;

// The tool state and tables the key dispatch reads and changes, put back
// after each test.
struct SavedToolState {
    P_icon* currentTool = CurrentTool;
    P_icon* suspendedTool = SuspendedTool;  // the Edit keys suspend and resume the tool
    P_icon* lastTool = LastTool;            // a tool key leaves its fake tool here
    P_icon* returnTool = ReturnTool;
    int suspendCount = SuspendCount;
    int toolStep = ToolStep;
    bool outsidePicture = OutsidePicture;
    uint8_t mouseShift = MouseShift;
    bool axisLock = AxisLock;
    int axisDir = AxisDir, axisLockX = AxisLockX, axisLockY = AxisLockY;
    bool colourKeysRGB = ColourKeysRGB;
    int variantCount = ToolVariantCount, groupCount = ToolGroupCount;
    // Whole arrays are kept, not just the entries in use, because the fake tables overwrite the
    // first entries whatever the counts were.
    ToolVariant variants[kMaxToolVariants];
    ToolGroup groups[kMaxToolGroups];

    // The member initialisers have already copied the single values when this body runs; arrays
    // need std::copy.
    SavedToolState() {
        std::copy(std::begin(ToolVariants), std::end(ToolVariants), variants);
        std::copy(std::begin(ToolGroups), std::end(ToolGroups), groups);
    }
    ~SavedToolState() {
        CurrentTool = currentTool, ToolStep = toolStep, OutsidePicture = outsidePicture, MouseShift = mouseShift;
        SuspendedTool = suspendedTool, SuspendCount = suspendCount, LastTool = lastTool, ReturnTool = returnTool;
        AxisLock = axisLock, AxisDir = axisDir, AxisLockX = axisLockX, AxisLockY = axisLockY;
        ColourKeysRGB = colourKeysRGB;
        std::copy(std::begin(variants), std::end(variants), ToolVariants);
        std::copy(std::begin(groups), std::end(groups), ToolGroups);
        ToolVariantCount = variantCount, ToolGroupCount = groupCount;
    }
};

// Two small groups: a pen group of three variants with a right tool, and a
// line group of one that shares nothing with it; a third group repeats the
// line group's shortcut and must never win.
struct FakeToolTables {
    // The tests compare these by address. The outsider is in no variant or group, so it stands for
    // a current tool foreign to every group.
    P_icon pen, brush, spray, picker, line, other, outsider;
    FakeToolTables() {
        ToolVariants[0].tool = &pen, ToolVariants[1].tool = &brush, ToolVariants[2].tool = &spray;
        ToolVariants[3].tool = &line, ToolVariants[4].tool = &other;
        ToolVariantCount = 5;
        // The pen group covers variants 0 to 2; P picks it and Shift+P picks its right tool.
        ToolGroups[0] = ToolGroup{nullptr, 0, 0, 3, 4, 'P', &picker, S + 'P'};
        ToolGroups[1] = ToolGroup{nullptr, 3, 3, 1, 4, C + 'L', nullptr, 0};
        ToolGroups[2] = ToolGroup{nullptr, 4, 4, 1, 4, C + 'L', nullptr, 0};
        // ToolVariantCount is 5 for five entries, but this one holds the index of the last group:
        // three groups give 2, and -1 means none.
        ToolGroupCount = 2;
    }
};

// The order of the members matters: saved is built first, so it copies the real tables before the
// fake ones replace them, and it is destroyed last.
class ToolKeys : public ::testing::Test {
protected:
    SavedToolState saved;
    FakeToolTables tools;
};

// A shortcut moves on to the next variant only if the variant on the group's button is the current
// tool and no step is under way. With spray current and the group at variant 2, P wraps round to
// pen at 0; with ToolStep 1, pen stays pen.
TEST_F(ToolKeys, ShortcutsSelectTheGroupsToolAndCycleItsVariants) {
    struct Case {
        P_icon* current;
        int step;
        int groupCurrent;  // the pen group's current variant before the key
        int code;
        P_icon* selected;  // null: no match
        // -1 both for a right tool, which is no variant, and for no match; matched tells the two
        // apart.
        int variant;
        int groupCurrentAfter;
    } cases[] = {
        {&tools.outsider, 0, 0, 'P', &tools.pen, 0, 0},      // another tool: its current variant, no cycling
        {&tools.outsider, 0, 1, 'P', &tools.brush, 1, 1},
        {&tools.pen, 0, 0, 'P', &tools.brush, 1, 1},         // the group's tool is current: next variant
        {&tools.brush, 0, 1, 'P', &tools.spray, 2, 2},
        {&tools.spray, 0, 2, 'P', &tools.pen, 0, 0},         // after the last comes the first
        {&tools.pen, 1, 0, 'P', &tools.pen, 0, 0},           // between steps: no cycling
        {&tools.brush, 0, 0, 'P', &tools.pen, 0, 0},         // current but not the variant on the button
        {&tools.pen, 0, 0, S + 'P', &tools.picker, -1, 0},   // right shortcut: the right tool
        {&tools.pen, 0, 0, C + 'L', &tools.line, 3, 0},      // the first group with the shortcut wins
        {&tools.line, 0, 0, C + 'L', &tools.line, 3, 0},     // a group of one stays on its variant
        {&tools.pen, 0, 0, 'L', nullptr, -1, 0},             // modifiers count
        {&tools.pen, 0, 0, C + 'P', nullptr, -1, 0},
    };
    for (const Case& c : cases) {
        // A match writes the group's current variant, so each case sets its whole starting state
        // instead of relying on the row before.
        CurrentTool = c.current, ToolStep = c.step, ToolGroups[0].current = c.groupCurrent;
        ToolKeyMatch m = MatchToolKey(c.code);
        EXPECT_EQ(m.matched, c.selected != nullptr) << std::hex << c.code;
        EXPECT_EQ(m.tool, c.selected) << std::hex << c.code;
        EXPECT_EQ(m.variant, c.variant) << std::hex << c.code;
        EXPECT_EQ(ToolGroups[0].current, c.groupCurrentAfter) << std::hex << c.code;
    }
    ToolGroupCount = -1;
    EXPECT_FALSE(MatchToolKey('P').matched);  // no groups registered
}

// Alt with 1 to 9 gives index 0 to 8, and Alt+0 gives index 9, the tenth window. The answer is -1
// if that window does not exist, is already active, or Alt is not held: Alt+0 with nine windows
// gives -1, with ten it gives 9.
TEST(WindowKeys, AltDigitPicksAnExistingWindowThatIsNotActive) {
    struct Case {
        int code, count, active, index;
    } cases[] = {
        {A + '1', 2, 1, 0}, {A + '2', 2, 0, 1}, {A + '2', 2, 1, -1}, {A + '3', 2, 0, -1},
        {A + '0', 10, 0, 9}, {A + '0', 9, 0, -1}, {A + '0', 10, 9, -1}, {A + '9', 32, 3, 8},
        {'1', 2, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowToActivate(c.code, c.count, c.active), c.index) << std::hex << c.code << " of " << c.count;
}

// Ctrl wins when Alt is held too, and the key pressed with them does not matter: Ctrl+Alt+X over
// an outline still gives -58. The result is 0 when neither is held or the kind is None.
TEST(SelectionCursors, CtrlAddsAndAltSubtractsForTheSelectionTools) {
    using SK = SelectionKind;
    struct Case {
        SK kind;
        int code, cursor;
    } cases[] = {
        {SK::Outline, C + VK_CONTROL, -58}, {SK::Outline, A + VK_MENU, -57}, {SK::Outline, C + A + 'X', -58},
        {SK::Outline, S + C + 'Q', -58},    {SK::Wand, C + VK_CONTROL, -48}, {SK::Wand, A + VK_MENU, -47},
        {SK::Wand, C + A + VK_MENU, -48},   {SK::Outline, S + VK_SHIFT, 0},  {SK::Wand, 'W', 0},
        {SK::None, C + VK_CONTROL, 0},      {SK::None, A + VK_MENU, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionModifierCursor(c.kind, c.code), c.cursor) << int(c.kind) << std::hex << " code 0x" << c.code;
}

// The key handlers with the real main window and image windows.
class KeyDispatch : public MainFormTest {
protected:
    void SetUp() override {
        previousHost_ = SetImageWindowHost(&host_);
        // F1 must not start the help viewer.
        helpFile_ = Application->HelpFile;
        Application->HelpFile.clear();
        AlwaysDock = false;
        NewImageWindow(416, 312, "");
    }
    void TearDown() override {
        // The windows are closed while host_ is still installed. The old host must be back before
        // the fixture goes, because host_ is a member and dies with it.
        CloseAllImageWindows();
        SetImageWindowHost(previousHost_);
        Application->HelpFile = helpFile_;
        MainFormTest::TearDown();
    }
    // The handler takes the key by reference and stops it by setting it to 0, so lastKey ends up
    // as 0 for a stopped key and unchanged for one that goes on. The active window is looked up at
    // each press: after a key has switched windows, the next one goes to the new window.
    KeyOutcome Press(WORD key, TShiftState shift = 0) {
        WORD k = key;
        lastKey = k;
        KeyOutcome outcome = ImageFormKeyDown(ActiveImageForm, k, shift);
        lastKey = k;
        return outcome;
    }
    void Release(WORD key, TShiftState shift = 0) {
        WORD k = key;
        ImageFormKeyUp(ActiveImageForm, k, shift);
    }
    // A control of the main window with the focus, as an option-bar spin box.
    TEdit* FocusedControl(int tag) {
        auto* edit = new TEdit(form);
        edit->Name = "SpinEditForTest";
        edit->Tag = tag;
        edit->SetBounds(4, 4, 40, 20);
        edit->SetParent(form->P);
        form->Show();
        form->BringToFront();
        SetFocus(edit->Handle());
        // The focus tag is read from the focused window, so messages are pumped until the edit
        // really has the focus.
        PumpUntil([edit] { return GetFocus() == edit->Handle(); });
        return edit;
    }
    std::string ColourPanel() { return ActiveImageForm->StatusBar->Panels[2]->Text(); }
    // A swatch holds its colour in two parts, the Color and a Tag made from the same values.
    // ColourOfSwatch needs both to give the values back, so they must be set together.
    void SetDrawColour(const ColourValues& c) {
        form->DrawCol->SetColor(ColorOfPixel(PixelOfValues(c)));
        form->DrawCol->Tag = TagOfValues(c);
    }
    ColourValues DrawColour() { return ColourOfSwatch(PixelOfColor(form->DrawCol->Color()), form->DrawCol->Tag); }

    // Built before SetUp and destroyed after TearDown, so it keeps the state from before the first
    // image window and any fake tools.
    SavedToolState saved;
    WORD lastKey = 0;

private:
    ImageWindowHost host_;
    ImageWindowHost* previousHost_ = nullptr;
    std::string helpFile_;
};

TEST_F(KeyDispatch, AToolLetterSelectsTheToolWhileASpinBoxHasTheFocus) {
    FakeToolTables tools;
    // With a tool from outside the pen group current, P gives the group's own variant 0 without
    // cycling.
    CurrentTool = &tools.outsider;
    TEdit* spin = FocusedControl(5);
    ASSERT_EQ(MainWindowFocusTag(), FocusTag(5));

    KeyOutcome outcome = Press('P');
    EXPECT_EQ(outcome.kind, KeyOutcome::Kind::Tool);
    EXPECT_EQ(outcome.tool, &tools.pen);
    EXPECT_EQ(outcome.variant, 0);

    // Its digits and editing keys stay with the control; a digit with Shift does not.
    EXPECT_EQ(Press('5').kind, KeyOutcome::Kind::Reserved);
    EXPECT_EQ(Press(VK_HOME).kind, KeyOutcome::Kind::Reserved);
    EXPECT_EQ(Press('5', ssShift).kind, KeyOutcome::Kind::None);

    // Editing keys leave a focused control alone; Esc takes the focus away.
    int copies = 0;
    // Replaces the menu item's handler with a counter, which shows that Ctrl+C did not reach the
    // Copy command while the edit had the focus.
    form->Find<TMenuItem>("Copy1")->OnClick = [&copies](TObject*) { ++copies; };
    EXPECT_EQ(Press('C', ssCtrl).kind, KeyOutcome::Kind::None);
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(Press(VK_ESCAPE).action.command, KeyCommand::Unfocus);
    EXPECT_NE(GetFocus(), spin->Handle());
    EXPECT_FALSE(MainWindowFocusTag().has_value());
}

TEST_F(KeyDispatch, OnlyControlsOfTheMainWindowAndItsBarsLendTheirTag) {
    // Puts a new edit on the given parent, moves the focus to it and reports whether the focus
    // arrived. Each call takes the focus from the edit before it.
    auto focusOn = [](TControl* parent, int tag) {
        auto* edit = new TEdit(parent->Owner());
        edit->Tag = tag;
        edit->SetBounds(2, 2, 30, 20);
        edit->SetParent(parent);
        SetFocus(edit->Handle());
        return PumpUntil([edit] { return GetFocus() == edit->Handle(); });
    };
    form->Show();
    form->Toolbar->Show();
    ASSERT_TRUE(focusOn(form->ToolPanel, 6));
    EXPECT_EQ(MainWindowFocusTag(), FocusTag(6));
    ASSERT_TRUE(focusOn(form->P, 0));
    // A tag of 0 is still a tag: the optional holds 0, which differs from the empty one given when
    // no control of the main window has the focus.
    EXPECT_EQ(MainWindowFocusTag(), FocusTag(0));

    TImageForm* image = ActiveImageForm;
    image->Show();
    // This edit has the focus and a tag of its own, but it sits in an image window, so no tag is
    // reported.
    ASSERT_TRUE(focusOn(image->ImagePanel, 7));
    EXPECT_FALSE(MainWindowFocusTag().has_value());
}

TEST_F(KeyDispatch, EnterTakesTheFocusFromTheMainWindowsControl) {
    TEdit* spin = FocusedControl(1);
    // Enter gives the same command as Esc does while a control has the focus, and the tag is empty
    // afterwards.
    EXPECT_EQ(Press(VK_RETURN).action.command, KeyCommand::Unfocus);
    EXPECT_NE(GetFocus(), spin->Handle());
    EXPECT_FALSE(MainWindowFocusTag().has_value());
}

TEST_F(KeyDispatch, EscapeWithoutAFocusedControlReturnsToThePreviousTool) {
    // Esc depends on the focus: with a focused control it would give Unfocus instead of
    // PreviousTool.
    ASSERT_FALSE(MainWindowFocusTag().has_value());
    KeyOutcome outcome = Press(VK_ESCAPE);
    EXPECT_EQ(outcome.kind, KeyOutcome::Kind::Command);
    EXPECT_EQ(outcome.action.command, KeyCommand::PreviousTool);
}

TEST_F(KeyDispatch, AltDigitsActivateExistingWindowsAndAreAlwaysConsumed) {
    // SetUp opened the first window, so this is the second, and a new window becomes the active
    // one.
    NewImageWindow(416, 312, "");
    ASSERT_EQ(ImageFormCount, 2);
    ASSERT_EQ(ActiveImageForm, ImageForms[1]);

    // There is no third window. The outcome is still of kind Window, with index -1, so the key is
    // used up and not tried as a tool shortcut.
    KeyOutcome outcome = Press('3', ssAlt);
    EXPECT_EQ(outcome.kind, KeyOutcome::Kind::Window);
    EXPECT_EQ(outcome.window, -1);
    EXPECT_EQ(ActiveImageForm, ImageForms[1]);

    outcome = Press('1', ssAlt);
    EXPECT_EQ(outcome.window, 0);
    EXPECT_EQ(ActiveImageForm, ImageForms[0]);
    EXPECT_EQ(Press('1', ssAlt).window, -1);
}

// A step is 1, or 2 with Shift, and the result is held between -8 and 32: 31 with Shift+Plus would
// be 33 and stops at 32, while 3 with Shift+Minus gives 1.
TEST_F(KeyDispatch, NumericPadPlusAndMinusMoveTheZoomWithinItsLimits) {
    struct Case {
        int start;
        WORD key;
        TShiftState shift;
        int expected;
    } cases[] = {
        {31, VK_ADD, ssShift, 32}, {30, VK_ADD, ssShift, 32}, {32, VK_ADD, 0, 32}, {1, VK_ADD, 0, 2},
        {-7, VK_SUBTRACT, ssShift, -8}, {-8, VK_SUBTRACT, 0, -8}, {3, VK_SUBTRACT, 0, 2}, {3, VK_SUBTRACT, ssShift, 1},
    };
    for (const Case& c : cases) {
        form->Zoom->SetPosition(c.start);
        Press(c.key, c.shift);
        EXPECT_EQ(form->Zoom->Position(), c.expected) << c.start << " key " << c.key;
        // The zoom was applied to the window.
        EXPECT_EQ(ActiveImageForm->zoomPos, c.expected) << c.start << " key " << c.key;
    }
}

TEST_F(KeyDispatch, ArrowAndPageKeysScrollTheView) {
    // The window from SetUp is replaced by one with a picture large enough to scroll both ways.
    CloseAllImageWindows();
    NewImageWindow(3000, 2500, "");
    form->Zoom->SetPosition(1);
    ApplyZoom();
    TScrollBox* box = ActiveImageForm->MaxSize;
    const int maxX = box->HorzScrollBar.MaxPosition(), maxY = box->VertScrollBar.MaxPosition();
    // Two steps to the right reach 32, so a range above 64 makes sure that the 16-pixel steps are
    // not cut short by the end of the bar.
    ASSERT_GT(maxX, 64);
    ASSERT_GT(maxY, 64);
    box->HorzScrollBar.SetPosition(0);
    box->VertScrollBar.SetPosition(0);
    // The steps build on each other: each row expects the position left by all rows before it.
    // Arrows move by 16, End and Home go to the horizontal ends, Page Down and Page Up to the
    // vertical ones, and a step past an end stays there.
    struct Step {
        WORD key;
        int x, y;
    } steps[] = {
        {VK_RIGHT, 16, 0}, {VK_RIGHT, 32, 0}, {VK_LEFT, 16, 0}, {VK_DOWN, 16, 16}, {VK_UP, 16, 0},
        {VK_UP, 16, 0},    {VK_END, maxX, 0}, {VK_RIGHT, maxX, 0}, {VK_NEXT, maxX, maxY}, {VK_HOME, 0, maxY},
        {VK_LEFT, 0, maxY}, {VK_PRIOR, 0, 0},
    };
    for (const Step& s : steps) {
        Press(s.key);
        EXPECT_EQ(box->HorzScrollBar.Position(), s.x) << "key " << s.key;
        EXPECT_EQ(box->VertScrollBar.Position(), s.y) << "key " << s.key;
    }
}

TEST_F(KeyDispatch, RedKeysAfterTheModeKeyRaiseRedStoppingAt255) {
    ColourValues start{253, 40, 0};
    RGBToHSV(253, 40, 0, &start.h, &start.s, &start.v);
    SetDrawColour(start);
    ColourKeysRGB = false;
    ColorInHex = false;  // the panel shows decimals

    // Shift+Down is the mode key; it starts from false here and turns the colour keys to red,
    // green and blue.
    Press(VK_DOWN, ssShift);
    EXPECT_TRUE(ColourKeysRGB);
    EXPECT_EQ(ColourPanel(), "r:253 g:40 b:0");
    // Four presses from 253 would reach 257; red stops at 255 and does not wrap.
    for (int i = 0; i < 4; ++i) Press(VK_PRIOR, ssShift);

    ColourValues expected{255, 40, 0};
    // Hue, saturation and value must follow the new red, so they are worked out again from 255,
    // 40, 0.
    RGBToHSV(255, 40, 0, &expected.h, &expected.s, &expected.v);
    EXPECT_EQ(DrawColour(), expected);
    EXPECT_EQ(ColourPanel(), "r:255 g:40 b:0");
}

TEST_F(KeyDispatch, WithoutTheModeKeyTheSameKeysRaiseTheHueWrappingAt359) {
    ColourValues start{};
    start.h = 357, start.s = 255, start.v = 255;
    HSVToRGB(357, 255, 255, &start.r, &start.g, &start.b);
    SetDrawColour(start);
    ColourKeysRGB = false;
    ColorInHex = true;

    // The hue goes 358, 359, 0, 1: after 359 comes 0. Saturation and value stay at 255, and red,
    // green and blue follow the hue.
    for (int i = 0; i < 4; ++i) Press(VK_PRIOR, ssShift);

    ColourValues expected{};
    expected.h = 1, expected.s = 255, expected.v = 255;
    HSVToRGB(1, 255, 255, &expected.r, &expected.g, &expected.b);
    EXPECT_EQ(DrawColour(), expected);
    EXPECT_EQ(ColourPanel(), "h:001 s:FF v:FF");
}

TEST_F(KeyDispatch, ShiftUpSwapsTheColoursWithTheirTags) {
    // The last three numbers are hue, saturation and value fitting the first three; for 10, 20, 30
    // the saturation is (30 - 10) / 30 * 255 = 170. Had the swap left the tags behind, these would
    // not match.
    const ColourValues draw{10, 20, 30, 210, 170, 30}, back{200, 0, 100, 330, 255, 200};
    SetDrawColour(draw);
    form->BackCol->SetColor(ColorOfPixel(PixelOfValues(back)));
    form->BackCol->Tag = TagOfValues(back);

    Press(VK_UP, ssShift);

    EXPECT_EQ(DrawColour(), back);
    EXPECT_EQ(ColourOfSwatch(PixelOfColor(form->BackCol->Color()), form->BackCol->Tag), draw);
}

TEST_F(KeyDispatch, CtrlLAndCtrlTFlipClippingAndAntiAlias) {
    // With two windows open, the loop below can show that Ctrl+T updates the button of each
    // window, not just the active one.
    NewImageWindow(416, 312, "");
    // Both starting values are tried, so a key that merely set the flag would fail.
    for (bool clipping : {false, true}) {
        Clipping = clipping;
        Press('L', ssCtrl);
        EXPECT_EQ(Clipping, !clipping);
    }
    for (bool antiAlias : {false, true}) {
        AntiAlias = antiAlias;
        for (int i = 0; i < ImageFormCount; ++i) ImageForms[i]->AntiAliasBtn->SetDown(antiAlias);
        Press('T', ssCtrl);
        EXPECT_EQ(AntiAlias, !antiAlias);
        for (int i = 0; i < ImageFormCount; ++i) EXPECT_EQ(ImageForms[i]->AntiAliasBtn->Down(), !antiAlias) << i;
    }
}

TEST_F(KeyDispatch, EditingKeysRunTheEditMenusCommands) {
    struct Item {
        const char* name;
        int clicks = 0;
    } items[] = {{"Cut1"}, {"Copy1"}, {"Paste1"}, {"Delete1"}, {"Undo1"}};
    for (Item& item : items) {
        TMenuItem* menuItem = form->Find<TMenuItem>(item.name);
        ASSERT_NE(menuItem, nullptr) << item.name;
        menuItem->OnClick = [&item, menuItem](TObject* sender) {
            // The handler must get the menu item itself as sender, as it would from a click in the
            // menu.
            EXPECT_EQ(sender, menuItem);
            ++item.clicks;
        };
    }
    // Cut, copy and paste have two shortcuts each, delete and undo one each: eight of the ten keys
    // click something. Plain Delete and plain X click nothing.
    struct Key {
        WORD key;
        TShiftState shift;
    } keys[] = {{VK_DELETE, ssShift}, {'X', ssCtrl}, {VK_INSERT, ssCtrl}, {'C', ssCtrl}, {VK_INSERT, ssShift},
                {'V', ssCtrl},        {VK_DELETE, ssCtrl}, {'Z', ssCtrl}, {VK_DELETE, 0}, {'X', 0}};
    for (const Key& k : keys) Press(k.key, k.shift);
    EXPECT_EQ(items[0].clicks, 2);
    EXPECT_EQ(items[1].clicks, 2);
    EXPECT_EQ(items[2].clicks, 2);
    EXPECT_EQ(items[3].clicks, 1);
    EXPECT_EQ(items[4].clicks, 1);
}

TEST_F(KeyDispatch, OnlyTheAltKeyAltF4AndF1StopTheKey) {
    Press(VK_MENU, ssAlt);
    EXPECT_EQ(lastKey, 0);
    Press(VK_F1);
    EXPECT_EQ(lastKey, 0);
    // The Alt key is in this list without ssAlt in the shift state, and then it passes through
    // unchanged.
    for (WORD key : {WORD(VK_ADD), WORD('Z'), WORD(VK_RIGHT), WORD('Q'), WORD(VK_MENU)}) {
        Press(key);
        EXPECT_EQ(lastKey, key);
    }
    MSG msg;
    // Takes out any WM_CLOSE already waiting, so that the one found at the end can only come from
    // Alt+F4.
    while (PeekMessageW(&msg, form->Handle(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
    }
    Press(VK_F4, ssAlt);
    EXPECT_EQ(lastKey, 0);
    // The close is posted, not carried out during the key press. PM_REMOVE takes it off the queue,
    // so the main window stays open.
    EXPECT_TRUE(PeekMessageW(&msg, form->Handle(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

TEST_F(KeyDispatch, ShiftOverThePictureStartsTheAxisLockAndKeyUpEndsIt) {
    struct Case {
        bool outside;
        // -1 while no direction is decided.
        int dir;
        TShiftState shift;
        bool lock;
        int anchorX;
    } cases[] = {
        {false, -1, ssShift, true, 30},           // the anchor is the pointer
        {false, -1, ssShift | ssCtrl, true, 30},
        {true, -1, ssShift, false, 5},            // not over the picture
        {false, 1, ssShift, false, 5},            // direction already decided: the anchor stays
        {false, -1, ssCtrl, false, 5},
    };
    for (const Case& c : cases) {
        // The old anchor 5, 6 differs from the pointer at 30, 40, so an anchor that moved can be
        // told from one left alone.
        OutsidePicture = c.outside, AxisDir = c.dir, AxisLock = false, AxisLockX = 5, AxisLockY = 6;
        ViewMouseX = 30, ViewMouseY = 40;
        Press(VK_SHIFT, c.shift);
        EXPECT_EQ(AxisLock, c.lock);
        EXPECT_EQ(AxisLockX, c.anchorX);
        EXPECT_EQ(AxisLockY, c.lock ? 40 : 6);
        // The shift state of the key is stored for the mouse code whether or not the lock starts.
        EXPECT_EQ(MouseShift, c.shift);
        Release(VK_SHIFT);
        EXPECT_FALSE(AxisLock);
    }
}

TEST_F(KeyDispatch, ALabelClickClicksItsFocusControl) {
    auto* check = new TButton(form);
    check->Name = "CheckForTest";
    check->SetBounds(4, 4, 60, 20);
    check->SetParent(form->P);
    int clicks = 0;
    check->OnClick = [&clicks](TObject*) { ++clicks; };
    auto* label = new TLabel(form);
    label->Name = "LabelForTest";
    label->SetParent(form->P);
    form->LabelClick(label);
    // Without a FocusControl the click on the label does nothing.
    EXPECT_EQ(clicks, 0);
    label->FocusControl = check;
    form->LabelClick(label);
    EXPECT_EQ(clicks, 1);
}

}  // namespace

namespace {

TEST_F(KeyDispatch, MainWindowKeysGoToTheActiveImageWindowWhenThereIsOne) {
    WORD key = VK_MENU;
    form->HotKeys(form, key, ssAlt);
    EXPECT_EQ(key, 0);
    AxisLock = true;
    // The key was set to 0 above, so it is given a value again before the next handler gets it.
    key = VK_SHIFT;
    form->FormKeyUp(form, key, 0);
    EXPECT_FALSE(AxisLock);

    // With no image window left there is nothing to pass keys on to: the key keeps its value and
    // the axis lock stays on.
    CloseAllImageWindows();
    key = VK_MENU;
    form->HotKeys(form, key, ssAlt);
    EXPECT_EQ(key, VK_MENU);
    AxisLock = true;
    form->FormKeyUp(form, key, 0);
    EXPECT_TRUE(AxisLock);
}

}  // namespace
