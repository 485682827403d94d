/*
 * Clicks the items of the Options and Help menus and the buttons of the Standard bar, then reads
 * back what changed: the brush mode, check marks, visible bars, the main window's height, opened
 * addresses and message boxes. The bar tests go through a full cycle of hiding and showing,
 * because an item's check and its bar must agree after each click. The help tests put a recording
 * function in place of the one that opens addresses, so no browser starts, and point the
 * application at a help file in a folder that is not there. Both replaced values are process-wide
 * and are put back at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/shell/shell_command_fixture.h"
#include "brush_state.h"
#include "shell/help_menu.h"
#include "toolbar_button.h"
#include "ui/pump.h"

namespace {

using OptionsMenu = ShellCommandTest;

// The three items act as one radio group. The rows return to Replace1 and Color1 after other
// modes, so that a check left behind by an earlier click would be found.
TEST_F(OptionsMenu, ColourModeItemsSetTheBrushModeAndMoveTheCheck) {
    BrushScope brush;
    BrushState.custom = 1;
    NewImageWindow(8, 8, "");
    struct Case {
        const char* item;
        int mode;
    } cases[] = {{"Color1", 1}, {"Replace1", 2}, {"Paint1", 0}, {"Replace1", 2}, {"Color1", 1}};
    for (const Case& c : cases) {
        Click(c.item);
        EXPECT_EQ(BrushState.mode, c.mode) << c.item;
        // Looks at all three items after each click: the clicked one must be checked and the other
        // two must not.
        for (const char* name : {"Paint1", "Color1", "Replace1"})
            EXPECT_EQ(Item(name)->Checked(), std::string(name) == c.item) << c.item << ": " << name;
    }
}

// The expected values are taken relative to the state found at the start, so the test holds
// whether a bar begins shown or hidden, and the second click leaves it as it was.
TEST_F(OptionsMenu, ToolAndPaletteBarsToggleWithTheirChecks) {
    struct Bar {
        const char* item;
        TToolbar97* bar;
    } bars[] = {{"ToolbarVisib", form->Toolbar}, {"PaletteVisib", form->Palettebar}};
    for (const Bar& b : bars) {
        const bool shown = b.bar->Visible();
        Click(b.item);
        EXPECT_EQ(b.bar->Visible(), !shown) << b.item;
        EXPECT_EQ(Item(b.item)->Checked(), !shown) << b.item;
        Click(b.item);
        EXPECT_EQ(b.bar->Visible(), shown) << b.item;
        EXPECT_EQ(Item(b.item)->Checked(), shown) << b.item;
    }
}

TEST_F(OptionsMenu, BarItemsMakeADockedBarFloatOnTheMainWindow) {
    NewImageWindow(64, 48, "");
    struct Bar {
        const char* item;
        TToolbar97* bar;
        TDock97* dock;
    } bars[] = {{"ToolbarVisib", form->Toolbar, ActiveImageForm->LeftDock},
                {"PaletteVisib", form->Palettebar, ActiveImageForm->RightDock}};
    for (const Bar& b : bars) {
        // A click toggles, so the bar has to be visible first; otherwise the click meant to hide
        // it would show it.
        if (!b.bar->Visible()) Click(b.item);
        ASSERT_TRUE(b.bar->DockTo(b.dock)) << b.item;
        ASSERT_FALSE(b.bar->Floating()) << b.item;
        // Hidden from the menu: it no longer sits in the image window.
        Click(b.item);
        EXPECT_FALSE(b.bar->Visible()) << b.item;
        EXPECT_TRUE(b.bar->Floating()) << b.item;
        EXPECT_TRUE(b.dock->Toolbars().empty()) << b.item;
        // Shown again: a floating bar owned by the main window.
        Click(b.item);
        EXPECT_TRUE(b.bar->Visible()) << b.item;
        EXPECT_TRUE(b.bar->Floating()) << b.item;
        ASSERT_TRUE(b.bar->HandleAllocated()) << b.item;
        // The system's owner is checked besides the bar's own state: an owned window stays above
        // its owner and is hidden when the owner is minimized.
        EXPECT_EQ(GetWindow(b.bar->Handle(), GW_OWNER), form->Handle()) << b.item;
        EXPECT_TRUE(IsWindowVisible(b.bar->Handle())) << b.item;
        // Docked and shown, the item hides it and it floats as well.
        ASSERT_TRUE(b.bar->DockTo(b.dock)) << b.item;
        Click(b.item);
        EXPECT_FALSE(b.bar->Visible()) << b.item;
        EXPECT_TRUE(b.bar->Floating()) << b.item;
        // The bar was just hidden, so this click leaves it shown.
        Click(b.item);
    }
}

// Closing is played by hand, the bar hidden first and OnClose called second with the bar as
// sender. The item's check must follow, or the next click would start from a wrong state; the last
// click proves that a single one brings the bar back.
TEST_F(OptionsMenu, ClosingABarUnchecksItsItem) {
    for (auto [item, bar] : {std::pair{"ToolbarVisib", form->Toolbar}, std::pair{"PaletteVisib", form->Palettebar}}) {
        if (!bar->Visible()) Click(item);
        ASSERT_TRUE(Item(item)->Checked()) << item;
        ASSERT_TRUE(bar->OnClose) << item;
        bar->SetVisible(false);
        bar->OnClose(bar);
        EXPECT_FALSE(Item(item)->Checked()) << item;
        Click(item);
        EXPECT_TRUE(bar->Visible()) << item << " comes back from its item";
    }
}

TEST_F(OptionsMenu, StandardFunctionsHideTheDockAndShrinkTheStrip) {
    form->FuncDock->SetVisible(true);
    form->Funcbar->SetVisible(true);
    // Fits the window with the bar showing, so that withBar is a true height to compare with. The
    // strip must be lower without the bar and exactly this high again afterwards.
    form->FitToToolbars();
    const int withBar = form->ClientHeight();
    Click("StdFuncVisib");
    EXPECT_FALSE(form->FuncDock->Visible());
    EXPECT_FALSE(form->Funcbar->Visible());
    EXPECT_FALSE(Item("StdFuncVisib")->Checked());
    EXPECT_LT(form->ClientHeight(), withBar);
    Click("StdFuncVisib");
    EXPECT_TRUE(form->FuncDock->Visible());
    EXPECT_TRUE(form->Funcbar->Visible());
    EXPECT_TRUE(Item("StdFuncVisib")->Checked());
    EXPECT_EQ(form->ClientHeight(), withBar);
}

// Records each address and owner window in place of opening anything, and answers with result,
// which a test may change between clicks.
class HelpMenu : public ShellCommandTest {
protected:
    void SetUp() override {
        ShellCommandTest::SetUp();
        // The function captures this fixture, so TearDown has to put the previous one back before
        // the fixture goes away.
        previous_ = SetShellOpenFunc([this](HWND owner, const std::string& address) {
            opened.push_back(address);
            owners.push_back(owner);
            return result;
        });
    }
    void TearDown() override {
        SetShellOpenFunc(previous_);
        ShellCommandTest::TearDown();
    }
    std::vector<std::string> opened;
    std::vector<HWND> owners;
    // Above 32, which the shell's open call uses for success; values up to 32 are errors.
    INT_PTR result = 42;

private:
    ShellOpenFunc previous_;
};

TEST_F(HelpMenu, TheHomePageOpensWithTheShellAndAFailureIsReported) {
    const std::string address = HomePageAddress();
    EXPECT_EQ(address.rfind("http", 0), 0u) << address;
    // The rows sit on both sides of the limit: 33 is still a success and 32 already a failure. One
    // address is opened in each case, and a box appears only for the failures.
    struct Case {
        INT_PTR result;
        bool reported;
    } cases[] = {{42, false}, {33, false}, {32, true}, {2, true}, {0, true}};
    for (const Case& c : cases) {
        result = c.result;
        opened.clear();
        boxes.clear();
        Click("Homepage");
        EXPECT_EQ(opened, std::vector<std::string>{address}) << c.result;
        EXPECT_EQ(boxes.size(), c.reported ? 1u : 0u) << c.result;
        // The size was only checked with EXPECT, which carries on after a failure, so the box is
        // read only if there is one.
        if (c.reported && !boxes.empty()) EXPECT_EQ(boxes[0], LangText("CantOpenBrowser"));
    }
    EXPECT_EQ(owners.back(), form->Handle()) << "owned by the main window";
}

// A press of each help button on the Standard bar, as the mouse gives it to
// the button's window, runs its help command: without a help file, the box
// that names the file comes.
TEST_F(HelpMenu, TheStandardBarsHelpButtonsHaveTheirCommands) {
    form->Handle();
    const std::string saved = Application->HelpFile;
    const std::string missing = "C:\\no such folder\\QUILLX.HLP";
    Application->HelpFile = missing;
    for (const char* name : {"HelpBtn", "Contents"}) {
        SCOPED_TRACE(name);
        auto* button = form->Find<TToolbarButton97>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->Enabled());
        boxes.clear();
        // The button's centre in its own client coordinates, used for both press and release,
        // because a click counts only if the release is still over the button.
        const LPARAM middle = MAKELPARAM(button->Width() / 2, button->Height() / 2);
        SendMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, middle);
        SendMessageW(button->Handle(), WM_LBUTTONUP, 0, middle);
        // The command need not have run when SendMessageW returns, so the box is waited for and
        // not expected at once.
        ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, 3000)) << "no help command ran";
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(missing), std::string::npos) << boxes[0];
    }
    Application->HelpFile = saved;
}


// No help file ships: every way into help says so, naming the file it looked
// for, instead of ending silently; closing help at exit says nothing.
TEST_F(HelpMenu, AMissingHelpFileIsNamedInAMessage) {
    ASSERT_EQ(Application->MainForm(), form);
    form->Handle();
    const std::string saved = Application->HelpFile;
    const std::string missing = "C:\\no such folder\\QUILLX.HLP";
    Application->HelpFile = missing;
    // The boxes field is the number of messages each way must give: one for each request for help,
    // none for HELP_QUIT, which would otherwise greet the user with an error on leaving.
    struct Case {
        const char* what;
        std::function<void()> ask;
        size_t boxes;
    } cases[] = {
        {"Help > Contents", [this] { Click("Contents1"); }, 1},
        {"the Contents button", [this] { form->Find<TToolbarButton97>("Contents")->OnClick(nullptr); }, 1},
        {"the help button", [this] { form->Find<TToolbarButton97>("HelpBtn")->OnClick(nullptr); }, 1},
        {"a dialog's help for its context", [] { Application->HelpCommand(HELP_CONTEXT, 1510); }, 1},
        {"closing help at exit", [] { Application->HelpCommand(HELP_QUIT, 0); }, 0},
    };
    for (const Case& c : cases) {
        boxes.clear();
        c.ask();
        ASSERT_EQ(boxes.size(), c.boxes) << c.what;
        if (c.boxes) {
            EXPECT_NE(boxes[0].find(missing), std::string::npos) << c.what << ": " << boxes[0];
            // A leftover placeholder would mean that the text was shown without the file's name
            // put in.
            EXPECT_EQ(boxes[0].find("%s"), std::string::npos) << c.what;
        }
    }
    Application->HelpFile = saved;
}


// The Standard bar's command buttons stand in the order of their menus, each
// with its hint, working, and Contents last.
TEST_F(HelpMenu, TheStandardBarsCommandButtonsInTheirOrder) {
    const char* const order[] = {"PrintBtn", "StretchBtn", "RotateBtn", "InfoBtn", "PrefsBtn",
                                 "CascadeBtn", "HomepageBtn", "HelpBtn", "Contents"};
    // One less than the lowest possible position, so that a first button at 0 passes the strict
    // comparison, which also rejects two buttons at the same place.
    int left = -1;
    for (const char* name : order) {
        auto* button = form->Find<TToolbarButton97>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GT(button->Left(), left) << name;
        left = button->Left();
        EXPECT_TRUE(button->Enabled()) << name;
        EXPECT_TRUE(button->OnClick) << name;
        EXPECT_FALSE(button->Hint.empty()) << name;
    }
    // After the loop left holds the position of Contents, the last name in order; no control on
    // the bar, listed or not, may start further right.
    for (TControl* c : form->Funcbar->Controls()) EXPECT_LE(c->Left(), left) << c->Name << " after Contents";
    // The home page button opens the home page, as its menu item does.
    opened.clear();
    form->Find<TToolbarButton97>("HomepageBtn")->OnClick(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{HomePageAddress()});
}

}  // namespace
