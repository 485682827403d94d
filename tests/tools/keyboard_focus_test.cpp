// The keyboard after a tool's option bar goes away, and Alt+letter from the
// program's windows: driven through the program's message loop on the real
// main window and image window.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/loop_keys.h"
#include "button.h"
#include "form.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/logging_tool.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "language_scope.h"
#include "menu.h"
#include "picture_transform.h"
#include "spin_edit.h"
#include "tool_manager/option_bar.h"
#include "toolbar.h"
#include "toolbar_button.h"

namespace {

bool Usable(HWND h) { return h && IsWindowVisible(h) && IsWindowEnabled(h); }

// The main window with a picture, both shown; the menus the keyboard opens
// are recorded and shut again as soon as they wait for input.
class KeyboardFocus : public MainFormTest {
protected:
    void SetUp() override {
        // OK keeps the turned picture with an undo state, in memory.
        environment_ = SetUndoEnvironment({[] { return int64_t(1) << 30; }, {}});
        form->Show();
        NewImageWindow(160, 120, "");
        ActiveImageForm->Show();
        SelectTool(&plain, true, -1);
        form->HandleMessageNumber(WM_INITMENUPOPUP, [this](TMessage& msg) {
            opened.push_back(reinterpret_cast<HMENU>(msg.WParam));
            form->DefaultHandler(msg);
        });
        form->HandleMessageNumber(WM_ENTERIDLE, [this](TMessage& msg) {
            if (msg.WParam == MSGF_MENU) EndMenu();
            form->DefaultHandler(msg);
        });
        keys.Settle("showing the windows");
    }
    void TearDown() override {
        SelectTool(&plain, true, -1);
        CloseAllImageWindows();
        SetUndoEnvironment(environment_);
        MainFormTest::TearDown();
    }

    // The drop-down menu of the main window's menu bar item `name`.
    HMENU MenuOf(const char* name) {
        TMenuItem* item = form->Find<TMenuItem>(name);
        return item ? item->SubMenuHandle() : nullptr;
    }
    // Clicks a control in its middle, through the loop.
    void ClickOn(HWND h, const std::string& what) {
        RECT r;
        GetClientRect(h, &r);
        keys.Click(h, r.right / 2, r.bottom / 2, what);
    }

    LoopDriver keys;
    std::vector<HMENU> opened;
    ToolLog log;
    LoggingTool plain{"plainTool", log};

private:
    MessageTableScope bars_{EnglishEntries({"ROTATEBAR", "STRETCHBAR"})};
    UndoHistoryScope undoHistory_;
    UndoEnvironment environment_;
};

// Image > Rotate or Stretch / Mirror, a click into the bar's first number
// box, OK: the bar goes with the focus in it. Alt+letter then opens the menu
// of that letter, and the loop comes back from it.
TEST_F(KeyboardFocus, AltLetterAfterABarWithTheFocusWentOpensTheMenu) {
    const struct Case {
        const char* command;  // Image menu item that shows the bar
        int numberBox;        // option index of a number box of the bar
        WORD letter;
        const char* menu;     // the menu the letter opens
    } cases[] = {
        {"Rotate1", 1, 'H', "Help1"},
        {"Rotate1", 1, 'F', "File1"},
        {"StretchMirror1", 0, 'H', "Help1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " then Alt+" + char(c.letter));
        SelectTool(&plain, true, -1);
        keys.Settle("choosing a tool");
        form->Find<TMenuItem>(c.command)->Click();
        keys.Settle(c.command);
        auto* box = dynamic_cast<TRxSpinEdit*>(OptionControls[c.numberBox]);
        ASSERT_NE(box, nullptr);
        ClickOn(box->EditHandle(), "a click into the number box");
        ASSERT_EQ(GetFocus(), box->EditHandle()) << "the click put the focus into the box";
        // OK is the bar's last button.
        TToolbarButton97* okButton = nullptr;
        for (int i = 0; i < OptionCount; ++i)
            if (auto* b = dynamic_cast<TToolbarButton97*>(OptionControls[i])) okButton = b;
        ASSERT_NE(okButton, nullptr);
        ClickOn(okButton->Handle(), "OK on the bar");
        ASSERT_EQ(CurrentTool, &plain) << "OK ended the tool";
        ASSERT_FALSE(IsWindowVisible(form->Toolbar97->Handle())) << "the bar went";
        EXPECT_TRUE(Usable(GetFocus())) << "the focus is in a shown, enabled window";

        opened.clear();
        keys.Press(c.letter, ssAlt, std::string("Alt+") + char(c.letter));
        ASSERT_FALSE(opened.empty()) << "a menu opened";
        EXPECT_EQ(opened.front(), MenuOf(c.menu));
        // And the loop goes on handling what comes next.
        keys.Settle("a message after the menu");
    }
}

// The focus in a control of the main window that is hidden, or disabled, goes
// to the main window; a floating bar that goes gives it to the picture's
// window.
TEST_F(KeyboardFocus, AWindowThatGoesWithTheFocusHandsItOn) {
    struct Case {
        const char* what;
        std::function<HWND()> focusIn;   // puts the focus somewhere, returns where
        std::function<void()> takeAway;  // hides, disables or floats it away
        std::function<HWND()> expected;
    };
    TRxSpinEdit* gridBox = form->GridDx;
    const Case cases[] = {
        {"a bar of the main window hides",
         [&] {
             form->GridBar->Show();
             ::SetFocus(gridBox->EditHandle());
             return gridBox->EditHandle();
         },
         [&] { form->GridBar->Hide(); }, [&] { return form->Handle(); }},
        {"a box of the main window is disabled",
         [&] {
             form->GridBar->Show();
             ::SetFocus(gridBox->EditHandle());
             return gridBox->EditHandle();
         },
         [&] { gridBox->SetEnabled(false); }, [&] { return form->Handle(); }},
        {"a floating bar hides",
         [&] {
             form->GridBar->Float(200, 200);
             form->GridBar->Show();
             ::SetFocus(gridBox->EditHandle());
             return gridBox->EditHandle();
         },
         [&] { form->GridBar->Hide(); }, [&] { return ActiveImageForm->Handle(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HWND in = c.focusIn();
        keys.Settle("the focus put in place");
        ASSERT_EQ(GetFocus(), in);
        c.takeAway();
        keys.Settle(c.what);
        EXPECT_EQ(GetAncestor(GetFocus(), GA_ROOT), c.expected());
        EXPECT_TRUE(Usable(GetFocus()));
        gridBox->SetEnabled(true);
        form->GridBar->Hide();
        form->GridBar->DockTo(form->Dock, 1, 0);
    }
}

// A dialog of the program without a menu of its own, with a button whose
// caption shows B.
struct DialogWithoutMenu : TForm {
    explicit DialogWithoutMenu(TComponent* owner) : TForm(owner) {
        SetCaption("Dialog");
        MakeToolDialog(0, true);
        SetBounds(300, 300, 200, 100);
        Bold = new TButton(this);
        Bold->SetParent(this);
        Bold->SetBounds(10, 10, 80, 25);
        Bold->SetCaption("&Bold");
        Bold->OnClick = [this](TObject*) { ++boldClicks; };
    }
    TButton* Bold;
    int boldClicks = 0;
};

// Alt+letter opens the main window's menu of that letter from the main
// window, the picture, a floating bar and a dialog; a letter a dialog's own
// control shows stays the dialog's.
TEST_F(KeyboardFocus, AltLetterOpensTheMainMenuFromEveryWindow) {
    auto* dialog = new DialogWithoutMenu(form);
    struct Case {
        const char* where;
        std::function<HWND()> focus;  // the window that gets the focus
        WORD letter;
        const char* menu;  // nullptr: no menu opens
        int boldClicks;
    };
    const Case cases[] = {
        {"the main window", [&] { return form->Handle(); }, 'F', "File1", 0},
        {"the picture", [&] { return ActiveImageForm->ShowBuf->Handle(); }, 'F', "File1", 0},
        {"the picture", [&] { return ActiveImageForm->ShowBuf->Handle(); }, 'I', "Image1", 0},
        {"a floating bar",
         [&] {
             form->Toolbar->Float(0, 300);
             form->Toolbar->Show();
             return form->Toolbar->Handle();
         },
         'W', "Window1", 0},
        {"a dialog", [&] {
             dialog->Show();
             return dialog->Bold->Handle();
         }, 'O', "Options1", 0},
        {"a dialog", [&] {
             dialog->Show();
             return dialog->Bold->Handle();
         }, 'B', nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + ", Alt+" + char(c.letter));
        dialog->boldClicks = 0;
        const HWND target = c.focus();
        SetForegroundWindow(GetAncestor(target, GA_ROOT));
        ::SetFocus(target);
        keys.Settle("the focus put in place");
        ASSERT_EQ(GetFocus(), target);
        opened.clear();
        keys.Press(c.letter, ssAlt, std::string("Alt+") + char(c.letter));
        if (c.menu) {
            ASSERT_FALSE(opened.empty()) << "a menu opened";
            EXPECT_EQ(opened.front(), MenuOf(c.menu));
        } else {
            EXPECT_TRUE(opened.empty()) << "no menu opened";
        }
        EXPECT_EQ(dialog->boldClicks, c.boldClicks);
        dialog->Hide();
    }
}

// Runs an action from inside the next modal loop, once.
class InModalLoop {
public:
    explicit InModalLoop(std::function<void()> action) {
        Action() = std::move(action);
        SetTimer(nullptr, 0, 10, Fire);
    }
    ~InModalLoop() { Action() = nullptr; }

private:
    static std::function<void()>& Action() {
        static std::function<void()> action;
        return action;
    }
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        if (Action()) std::exchange(Action(), nullptr)();
    }
};

// While a modal dialog runs, the main window is disabled: Alt+letter in the
// dialog leaves its menu shut, and the dialog's own letters still work.
TEST_F(KeyboardFocus, AltLetterInAModalDialogLeavesTheMainMenuShut) {
    auto* dialog = new DialogWithoutMenu(form);
    bool ran = false;
    InModalLoop during([&] {
        ran = true;
        ::SetFocus(dialog->Bold->Handle());
        keys.Settle("the focus put in place");
        EXPECT_EQ(GetFocus(), dialog->Bold->Handle());
        keys.Press('F', ssAlt, "Alt+F in a modal dialog");
        EXPECT_TRUE(opened.empty()) << "no menu opened";
        keys.Press('B', ssAlt, "Alt+B in a modal dialog");
        EXPECT_EQ(dialog->boldClicks, 1);
        dialog->ModalResult = mrCancel;
    });
    opened.clear();
    dialog->ShowModal();
    EXPECT_TRUE(ran);
}

}  // namespace
