/*
 * Drives a dialog of standard controls with posted keys and clicks, and checks focus, button
 * presses and control state. Posted input waits in the queue until a loop runs: PumpUntil runs one
 * until its condition holds or it gives up, while ShowModal runs its own, so input for a modal run
 * must be queued before the call. Most tests show the dialog first, as keys are aimed at the
 * window with the focus. The rest send messages directly and read the result at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application.h"
#include "button.h"
#include "check_box.h"
#include "edit.h"
#include "form.h"
#include "list_box.h"
#include "make.h"
#include "radio_button.h"
#include "scroll_bar.h"
#include "ui/pump.h"

namespace {

// A small dialog built in code, its controls in the order Tab walks them.
struct TestDialog : TForm {
    // The order of creation is the tab order that TabOrder lists, so a control added here must be
    // added there in the same place. The letters after & are B, S, L, N and H, each used once, so
    // Alt with a letter can mean one control.
    explicit TestDialog(TComponent* owner) : TForm(owner) {
        Name = "TestDialog";
        SetCaption("Keyboard test");
        SetBorderStyle(bsDialog);
        SetBounds(120, 120, 330, 250);
        NameEdit = Make<TEdit>(this, this, "NameEdit", 10, 10, 200, 21);
        BoldCheck = Make<TCheckBox>(this, this, "BoldCheck", 10, 40, 100, 17);
        BoldCheck->SetCaption("&Bold");
        SmallRadio = Make<TRadioButton>(this, this, "SmallRadio", 10, 62, 100, 17);
        SmallRadio->SetCaption("&Small");
        SmallRadio->SetChecked(true);
        LargeRadio = Make<TRadioButton>(this, this, "LargeRadio", 10, 84, 100, 17);
        LargeRadio->SetCaption("&Large");
        SizeList = Make<TListBox>(this, this, "SizeList", 120, 40, 90, 70);
        SizeList->SetItems({"8", "10", "12", "14"});
        // A RECT holds left, top, right and bottom, unlike the x, y, width and height of the other
        // calls: this bar is 200 wide and 17 high.
        AmountBar = Make<TScrollBar>(this, this, "AmountBar", RECT{10, 120, 210, 137});
        // The range and the two step sizes give the positions that the scroll bar test expects.
        AmountBar->SetRange(0, 50);
        AmountBar->SmallChange = 2;
        AmountBar->LargeChange = 10;
        OkBtn = Make<TButton>(this, this, "OkBtn", 230, 10, 80, 25);
        OkBtn->SetCaption("OK");
        OkBtn->SetDefault(true);
        OkBtn->ModalResult = mrOk;
        NoBtn = Make<TButton>(this, this, "NoBtn", 230, 40, 80, 25);
        NoBtn->SetCaption("&No");
        NoBtn->ModalResult = mrNo;
        CancelBtn = Make<TButton>(this, this, "CancelBtn", 230, 70, 80, 25);
        CancelBtn->SetCaption("Cancel");
        CancelBtn->Cancel = true;
        CancelBtn->ModalResult = mrCancel;
        HelpBtn = Make<TButton>(this, this, "HelpBtn", 230, 100, 80, 25);
        HelpBtn->SetCaption("&Help");
        // Help has no ModalResult here, so pressing it counts a click without ending a modal run;
        // a test that needs it to end one sets the result itself.
        HelpBtn->OnClick = [this](TObject*) { ++helpClicks; };
    }

    // A group of radio buttons is one stop, at its checked button.
    std::vector<TControl*> TabOrder() const {
        // Read at the moment of the call, so the radio buttons must be set before. Ten controls
        // make nine stops.
        TControl* radio = LargeRadio->Checked() ? LargeRadio : SmallRadio;
        return {NameEdit, BoldCheck, radio, SizeList, AmountBar, OkBtn, NoBtn, CancelBtn, HelpBtn};
    }
    // Shown and active, the focus where activation puts it.
    void ShowActive() {
        Show();
        BringToFront();
    }

    TEdit* NameEdit;
    TCheckBox* BoldCheck;
    TRadioButton* SmallRadio;
    TRadioButton* LargeRadio;
    TListBox* SizeList;
    TScrollBar* AmountBar;
    TButton* OkBtn;
    TButton* NoBtn;
    TButton* CancelBtn;
    TButton* HelpBtn;
    int helpClicks = 0;
};

// The low word of lParam is the repeat count; on release, bit 30 says the key was down and bit 31
// that it is going up. Both messages are needed, since a button acts on Space at the release.
void PostKey(HWND target, WORD key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

// Alt held down with a letter, as the keyboard sends it.
void PostAltKey(HWND target, wchar_t letter) {
    // Bit 29 says that Alt is down. The virtual key of a letter is its capital: 'n' must become
    // 'N' (0x4E), as 0x6E is the decimal key of the number pad.
    PostMessageW(target, WM_SYSKEYDOWN, WPARAM(towupper(letter)), 1 | (1u << 29));
}

// Press and release both land at client point (4, 4), inside the control, which is what makes them
// a click. MK_LBUTTON is set for the press and gone at the release.
void PostClick(TControl* c) {
    PostMessageW(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageW(c->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

// Shift held for the dialog manager, which asks the key state; released on
// leaving.
struct ShiftHeld {
    BYTE saved[256];
    // The high bit, 0x80, marks a key as down. The table belongs to the calling thread, so this
    // must be created on the thread that pumps the messages. The destructor puts the whole saved
    // table back, not just the Shift entries.
    ShiftHeld() {
        GetKeyboardState(saved);
        BYTE state[256];
        GetKeyboardState(state);
        state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
        SetKeyboardState(state);
    }
    ~ShiftHeld() { SetKeyboardState(saved); }
};

// Names a window for failure messages, also when it is null or does not belong to a control.
std::string NameOf(HWND h) {
    TControl* c = TControl::FromHandle(h);
    return c ? c->Name : h ? "(other window)" : "(none)";
}

struct DialogKeys : ::testing::Test {
    TestDialog dialog{Application};
};

// The start values 1 and 0 cannot be a full selection, so an unanswered message fails. EM_GETSEL
// gives the end as the position after the last selected character: "Untitled" gives 0 and 8. The
// text must be plain ASCII for its size to match that count.
void ExpectAllSelected(TEdit* edit) {
    DWORD from = 1, to = 0;
    SendMessageW(edit->Handle(), EM_GETSEL, WPARAM(&from), LPARAM(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, edit->Text().size());
}

TEST_F(DialogKeys, ActivationFocusesTheFirstControlTabStopsAt) {
    dialog.NameEdit->SetText("Untitled");
    dialog.ShowActive();
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() == dialog.NameEdit->Handle(); })) << NameOf(GetFocus());
    ExpectAllSelected(dialog.NameEdit);
    // With this style the dialog manager looks among the window's children for the next tab stop.
    EXPECT_NE(GetWindowLongW(dialog.Handle(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
}

// One Tab at a time from the focused control, each waited for before the
// next, so a key that moved the focus twice shows.
void WalkTabs(TestDialog& dialog, bool backwards, const char* what) {
    // The focus must be on the first control of the order when this is called. An ASSERT here
    // leaves this helper, not the test that called it.
    std::vector<TControl*> order = dialog.TabOrder();
    size_t n = order.size();
    // Round the whole dialog and back to the start.
    for (size_t i = 1; i <= n; ++i) {
        // With nine stops, going forwards visits 1, 2 up to 8 and then 0; going backwards visits
        // 8, 7 down to 1 and then 0.
        TControl* expected = order[backwards ? (n - i) % n : i % n];
        PostKey(GetFocus(), VK_TAB);
        EXPECT_TRUE(PumpUntil([&] { return GetFocus() == expected->Handle(); }))
            << what << " " << i << ": wanted " << expected->Name << ", focus on " << NameOf(GetFocus());
        // The condition is never true, so messages are pumped for the full wait.
        PumpUntil([] { return false; }, 20);  // room for a second, wrong move
        ASSERT_EQ(GetFocus(), expected->Handle()) << what << " " << i << " moved on to " << NameOf(GetFocus());
    }
}

TEST_F(DialogKeys, TabWalksTheControlsInCreationOrderAndShiftTabBack) {
    for (bool large : {false, true}) {
        // The second round needs another radio button checked before the form is shown, so each
        // round builds its own form.
        TestDialog form(Application);
        form.LargeRadio->SetChecked(large);
        form.ShowActive();
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == form.NameEdit->Handle(); }));
        WalkTabs(form, false, large ? "Tab, second radio checked" : "Tab");
        // Made after the forward walk, which needs Shift up, and released at the end of the round,
        // before the form is destroyed.
        ShiftHeld shift;
        WalkTabs(form, true, large ? "Shift+Tab, second radio checked" : "Shift+Tab");
    }
}

TEST_F(DialogKeys, TabIntoATextBoxSelectsItsText) {
    dialog.NameEdit->SetText("Untitled");
    dialog.ShowActive();
    HWND edit = dialog.NameEdit->Handle();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
    {
        // The inner block ends the hold on Shift before the next Tab, which would otherwise go
        // backwards from Help to Cancel.
        ShiftHeld shift;
        PostKey(edit, VK_TAB);
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == dialog.HelpBtn->Handle(); }));
    }
    // Puts the caret after the second character with nothing selected, so the full selection
    // checked below must come from the Tab.
    SendMessageW(edit, EM_SETSEL, 2, 2);
    PostKey(GetFocus(), VK_TAB);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
    ExpectAllSelected(dialog.NameEdit);
}

// Keys that end the modal run, each as the user presses it with the focus
// where the case puts it.
TEST_F(DialogKeys, KeysPressTheirButtonsAndEndTheModalRun) {
    enum Press { Key, AltKey };
    struct Case {
        const char* what;
        const char* focus;  // the control with the focus when the key comes
        Press press;
        // A virtual key code for Key, a letter for AltKey.
        WORD key;
        int result;
    } cases[] = {
        {"Enter presses the default button", "NameEdit", Key, VK_RETURN, mrOk},
        {"Esc presses the cancel button", "NameEdit", Key, VK_ESCAPE, mrCancel},
        {"Esc on a button still presses cancel", "NoBtn", Key, VK_ESCAPE, mrCancel},
        {"Enter on a button presses that button", "NoBtn", Key, VK_RETURN, mrNo},
        {"Alt+mnemonic presses its button", "NameEdit", AltKey, 'n', mrNo},
        {"Space presses the focused button", "NoBtn", Key, VK_SPACE, mrNo},
    };
    // One dialog for every case (a window made and destroyed costs Wine
    // seconds); each case puts the focus where it wants it.
    for (const Case& c : cases) {
        HWND focus = dialog.Find<TControl>(c.focus)->Handle();
        // With TRUE as the last argument, wParam is the handle of the control to focus. It is
        // posted, not sent, so that it waits for the loop of ShowModal and is handled just before
        // the key queued behind it.
        PostMessageW(dialog.Handle(), WM_NEXTDLGCTL, WPARAM(focus), TRUE);
        if (c.press == Key) PostKey(focus, c.key);
        else PostAltKey(focus, wchar_t(c.key));
        // Blocks until a button ends the run, so a key that presses nothing would leave it
        // waiting.
        EXPECT_EQ(dialog.ShowModal(), c.result) << c.what;
        EXPECT_FALSE(dialog.Visible()) << c.what;
    }
}

TEST_F(DialogKeys, DisabledOrMissingButtonsAreNotPressed) {
    struct Case {
        const char* what;
        WORD key;
        // A pointer to a member, so that each case can pick the same button in its own fresh form;
        // disabling or hiding it then cannot affect the next case.
        TButton* TestDialog::*button;
    } cases[] = {{"Enter with the default disabled", VK_RETURN, &TestDialog::OkBtn},
                 {"Esc with the cancel button hidden", VK_ESCAPE, &TestDialog::CancelBtn}};
    for (const Case& c : cases) {
        TestDialog form(Application);
        TButton* button = form.*c.button;
        if (c.key == VK_RETURN) button->SetEnabled(false);
        else button->Hide();
        // The Help button, pressed after the key, ends the run.
        form.HelpBtn->ModalResult = mrAbort;
        HWND edit = form.NameEdit->Handle();
        PostKey(edit, c.key);
        // Queued behind the key under test. Had that key pressed its button, the run would have
        // ended with mrOk or mrCancel before this one counted.
        PostAltKey(edit, 'h');
        EXPECT_EQ(form.ShowModal(), mrAbort) << c.what << ": the key pressed nothing";
        EXPECT_EQ(form.helpClicks, 1) << c.what;
    }
}

TEST_F(DialogKeys, TheDefaultButtonMovesWithTheDialogManagersRequest) {
    dialog.Handle();
    // DM_GETDEFID answers with the button's id in the low word and DC_HASDEFID in the high word,
    // or 0 when there is no default button.
    auto defId = [&] { return SendMessageW(dialog.Handle(), DM_GETDEFID, 0, 0); };
    EXPECT_EQ(defId(), MAKELRESULT(dialog.OkBtn->ControlId(), DC_HASDEFID));
    SendMessageW(dialog.Handle(), DM_SETDEFID, dialog.HelpBtn->ControlId(), 0);
    EXPECT_EQ(defId(), MAKELRESULT(dialog.HelpBtn->ControlId(), DC_HASDEFID));
    EXPECT_FALSE(dialog.OkBtn->Default());
    EXPECT_NE(GetWindowLongW(dialog.HelpBtn->Handle(), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
    dialog.HelpBtn->SetDefault(false);
    EXPECT_EQ(defId(), 0) << "no default button left";
}

TEST_F(DialogKeys, TheFocusedButtonWearsTheDefaultBorder) {
    dialog.ShowActive();
    // The low four bits of a button's style are a type number, not separate flags, so they are
    // compared whole: a style ending in 9 also has bit 0 set but is a radio button.
    auto bold = [](TButton* b) { return (GetWindowLongW(b->Handle(), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON; };
    struct Step {
        const char* focus;
        const char* bold;
    } steps[] = {{"NoBtn", "NoBtn"}, {"HelpBtn", "HelpBtn"}, {"NameEdit", "OkBtn"}, {"CancelBtn", "CancelBtn"}};
    for (const Step& s : steps) {
        HWND focus = dialog.Find<TControl>(s.focus)->Handle();
        PostMessageW(dialog.Handle(), WM_NEXTDLGCTL, WPARAM(focus), TRUE);
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == focus; }));
        // Checking the four buttons together proves that the border is on one and has left the
        // button that had it before.
        for (TButton* b : {dialog.OkBtn, dialog.NoBtn, dialog.CancelBtn, dialog.HelpBtn})
            EXPECT_EQ(bold(b), b->Name == s.bold) << b->Name << " with the focus on " << s.focus;
    }
}

TEST_F(DialogKeys, TypingIntoATextBoxRaisesOnChange) {
    std::vector<std::string> seen;
    dialog.NameEdit->OnChange = [&](TObject* s) { seen.push_back(static_cast<TEdit*>(s)->Text()); };
    dialog.ShowActive();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == dialog.NameEdit->Handle(); }));
    // Letters are posted as characters. Backspace goes as a key press, which the message loop has
    // to translate into the character that the text box acts on.
    for (wchar_t ch : std::string("ab")) PostMessageW(GetFocus(), WM_CHAR, ch, 1);
    PostKey(GetFocus(), VK_BACK);
    EXPECT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
    // One event for each change, with the text already updated: "a", "ab", then "a" after the
    // Backspace.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "a"}));
    EXPECT_EQ(dialog.NameEdit->Text(), "a");
}

TEST_F(DialogKeys, TextBoxKeepsItsLimitsAndTextAcrossItsWindow) {
    TEdit* edit = dialog.NameEdit;
    // Set before the dialog is shown; the checks below read them back from the window itself.
    edit->SetMaxLength(3);
    edit->SetReadOnly(true);
    edit->SetText("abcdef");  // set by code, past the limit for typing
    dialog.ShowActive();
    EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 3);
    EXPECT_NE(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_READONLY, 0);
    wchar_t text[16] = {};
    GetWindowTextW(edit->Handle(), text, 16);
    EXPECT_STREQ(text, L"abcdef");
    edit->SetReadOnly(false);
    // Selects the whole text, so 'x' replaces it. Without this the six characters already exceed
    // the limit of 3 and the box would refuse the key.
    SendMessageW(edit->Handle(), EM_SETSEL, 0, -1);
    PostMessageW(edit->Handle(), WM_CHAR, 'x', 1);
    EXPECT_TRUE(PumpUntil([&] { return edit->Text() == "x"; })) << edit->Text();
}

TEST_F(DialogKeys, ClicksAndMnemonicsToggleCheckBoxAndRadioButtons) {
    int boldClicks = 0;
    dialog.BoldCheck->OnClick = [&](TObject*) { ++boldClicks; };
    dialog.ShowActive();
    struct Step {
        const char* what;
        void (*act)(TestDialog&);
        bool bold, small, large;
    } steps[] = {
        {"click the check box", [](TestDialog& d) { PostClick(d.BoldCheck); }, true, true, false},
        {"Alt+B unticks it", [](TestDialog& d) { PostAltKey(d.NameEdit->Handle(), 'b'); }, false, true, false},
        {"click the other radio button", [](TestDialog& d) { PostClick(d.LargeRadio); }, false, false, true},
        {"Alt+S picks the first again", [](TestDialog& d) { PostAltKey(d.NameEdit->Handle(), 's'); }, false, true, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        s.act(dialog);
        ++n;
        // Waits for the three states together, since picking one radio button must also clear the
        // other.
        EXPECT_TRUE(PumpUntil([&] {
            return dialog.BoldCheck->Checked() == s.bold && dialog.SmallRadio->Checked() == s.small &&
                   dialog.LargeRadio->Checked() == s.large;
        })) << s.what;
    }
    // The click and Alt+B; the two radio button steps add nothing.
    EXPECT_EQ(boldClicks, 2);
    // Set by code, the window and the group follow.
    dialog.LargeRadio->SetChecked(true);
    EXPECT_FALSE(dialog.SmallRadio->Checked());
    // Asks the window, as the control's own Checked could be right while the screen shows
    // something else.
    EXPECT_EQ(SendMessageW(dialog.SmallRadio->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(dialog.LargeRadio->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(DialogKeys, ListBoxReportsTheSelectionTheKeysMake) {
    int clicks = 0;
    dialog.SizeList->OnClick = [&](TObject*) { ++clicks; };
    dialog.SizeList->SetItemIndex(1);
    dialog.ShowActive();
    HWND list = dialog.SizeList->Handle();
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    PostMessageW(dialog.Handle(), WM_NEXTDLGCTL, WPARAM(list), TRUE);
    PostKey(list, VK_DOWN);
    EXPECT_TRUE(PumpUntil([&] { return dialog.SizeList->ItemIndex() == 2; }));
    PostKey(list, VK_END);
    EXPECT_TRUE(PumpUntil([&] { return dialog.SizeList->ItemIndex() == 3; }));
    // Down moves from 1 to 2 and End to 3. Setting index 1 in code raised no click.
    EXPECT_EQ(clicks, 2);
    dialog.SizeList->SetItems({"a"});
    // New items drop the old selection, and -1 means that nothing is selected.
    EXPECT_EQ(dialog.SizeList->ItemIndex(), -1);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
}

TEST_F(DialogKeys, ScrollBarStepsItsPositionWithinItsRange) {
    std::vector<int> changes;
    dialog.AmountBar->OnChange = [&](TObject* s) { changes.push_back(static_cast<TScrollBar*>(s)->Position()); };
    dialog.AmountBar->SetPosition(45);
    dialog.ShowActive();
    HWND bar = dialog.AmountBar->Handle();
    PostMessageW(dialog.Handle(), WM_NEXTDLGCTL, WPARAM(bar), TRUE);
    struct Step {
        WORD key;
        int position;
    } steps[] = {{VK_RIGHT, 47}, {VK_NEXT, 50}, {VK_RIGHT, 50}, {VK_LEFT, 48}, {VK_PRIOR, 38}, {VK_HOME, 0}};
    for (const Step& s : steps) {
        PostKey(bar, s.key);
        EXPECT_TRUE(PumpUntil([&] { return dialog.AmountBar->Position() == s.position; }))
            << "key " << s.key << ": " << dialog.AmountBar->Position();
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), s.position);
    }
    // Unlike a list box click, OnChange also reports the 45 set in code. The step that stayed at
    // 50 reports nothing, so 50 appears once.
    EXPECT_EQ(changes, (std::vector<int>{45, 47, 50, 48, 38, 0}));
}

TEST_F(DialogKeys, OnScrollMayChangeWhereAStepLeads) {
    // The position comes by reference, and what the handler leaves in it is where the bar goes,
    // here 30 instead of one small step.
    dialog.AmountBar->OnScroll = [](TObject*, TScrollCode code, int& position) {
        if (code == scLineDown) position = 30;
    };
    dialog.ShowActive();
    // A scroll bar tells its parent about a step by WM_HSCROLL with its own handle in lParam.
    // Sending that directly needs no pumping.
    SendMessageW(dialog.Handle(), WM_HSCROLL, SB_LINEDOWN, LPARAM(dialog.AmountBar->Handle()));
    EXPECT_EQ(dialog.AmountBar->Position(), 30);
}

TEST(Make, NamesPlacesAndParentsTheControl) {
    TForm form(nullptr);
    auto* a = Make<TButton>(&form, &form, "A", 5, 6, 70, 20);
    // The first argument owns the control and the second is its parent. Without a parent the
    // button is still found by name through the form. The RECT describes the same place as the
    // other call: 5 + 70 = 75 and 6 + 20 = 26.
    auto* b = Make<TButton>(&form, nullptr, "B", RECT{5, 6, 75, 26});
    EXPECT_EQ(form.Find<TButton>("A"), a);
    EXPECT_EQ(form.Find<TButton>("B"), b);
    EXPECT_EQ(a->Parent(), &form);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(a->BoundsRect().left, b->BoundsRect().left);
    EXPECT_EQ(a->BoundsRect().right, b->BoundsRect().right);
    EXPECT_EQ(a->BoundsRect().bottom, 26);
}

}  // namespace
