// Mouse input meant for a dialog or a message box never reaches another
// window of the program beneath it.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "application.h"
#include "file_dialog.h"
#include "form.h"
#include "group_box.h"
#include "panel.h"
#include "pump.h"

namespace {

// A window beneath, and a form with a group box lying over it.
struct Stacked : ::testing::Test {
    std::unique_ptr<TForm> under{new TForm(nullptr)};
    std::unique_ptr<TForm> over{new TForm(nullptr)};
    TPanel* target = nullptr;
    TGroupBox* group = nullptr;

    Stacked() {
        under->SetBounds(100, 100, 400, 300);
        target = new TPanel(under.get());
        target->SetBounds(0, 0, 380, 260);
        target->SetParent(under.get());
        under->Show();
        over->SetBounds(150, 150, 240, 160);
        group = new TGroupBox(over.get());
        group->SetCaption("Options");
        group->SetBounds(8, 8, 200, 100);
        group->SetParent(over.get());
        over->Show();
        over->BringToFront();
        Application->ProcessMessages();
    }
    // A point of the group box's inside, on the screen.
    POINT InsideGroup() const {
        RECT r{};
        GetWindowRect(group->Handle(), &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST_F(Stacked, AGroupBoxTakesTheHitTestForItsForm) {
    const POINT p = InsideGroup();
    EXPECT_EQ(WindowFromPoint(p), group->Handle()) << "not the window beneath the form";
    const LRESULT hit = SendMessageW(group->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    EXPECT_NE(hit, HTTRANSPARENT) << "a transparent hit sends the click to the window beneath";
    EXPECT_EQ(hit, HTCLIENT);
}

// While a message box or a file dialog is up every other window of the
// program is disabled, not its owner alone, and enabled again afterwards.
HWND stackedWindows[2];
std::vector<bool> enabledDuring;

// Once a window other than the two is active (the box or the dialog), notes
// whether the two take input and cancels it.
void CALLBACK CancelTheModalWindow(HWND, UINT, UINT_PTR id, DWORD) {
    HWND modal = GetActiveWindow();
    if (!modal || modal == stackedWindows[0] || modal == stackedWindows[1]) return;  // not up yet
    KillTimer(nullptr, id);
    for (HWND w : stackedWindows) enabledDuring.push_back(IsWindowEnabled(w) != FALSE);
    PostMessageW(modal, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Stacked, AMessageBoxOrAFileDialogDisablesEveryOtherWindowOfTheProgram) {
    struct Case {
        const char* what;
        std::function<bool()> run;  // true when it was cancelled
    } cases[] = {
        {"message box", [] { return Application->MessageBox("Save the changes?", "Test", MB_OKCANCEL) == IDCANCEL; }},
        {"file dialog",
         [this] {
             TOpenDialog dialog(nullptr);
             dialog.OwnerWindow = over->Handle();
             return !dialog.Execute();
         }},
    };
    stackedWindows[0] = under->Handle();
    stackedWindows[1] = over->Handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enabledDuring.clear();
        SetActiveWindow(over->Handle());
        SetTimer(nullptr, 0, 20, CancelTheModalWindow);
        EXPECT_TRUE(c.run());
        EXPECT_EQ(enabledDuring, (std::vector<bool>{false, false}));
        EXPECT_TRUE(IsWindowEnabled(under->Handle()));
        EXPECT_TRUE(IsWindowEnabled(over->Handle()));
    }
}

}  // namespace
