// Mouse input meant for a dialog or a message box never reaches another
// window of the program beneath it.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "application.h"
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

// While a message box is up every other window of the program is disabled,
// not its owner alone, and enabled again afterwards.
TEST_F(Stacked, AMessageBoxDisablesEveryOtherWindowOfTheProgram) {
    static std::vector<bool> enabledDuring;
    static HWND windows[2];
    windows[0] = under->Handle();
    windows[1] = over->Handle();
    enabledDuring.clear();
    SetActiveWindow(over->Handle());
    SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND box = GetActiveWindow();
        if (box == windows[0] || box == windows[1] || !box) return;  // not up yet
        KillTimer(nullptr, id);
        for (HWND w : windows) enabledDuring.push_back(IsWindowEnabled(w) != FALSE);
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    });
    const int answer = Application->MessageBox("Save the changes?", "Test", MB_OKCANCEL);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(enabledDuring, (std::vector<bool>{false, false}));
    EXPECT_TRUE(IsWindowEnabled(under->Handle()));
    EXPECT_TRUE(IsWindowEnabled(over->Handle()));
}

}  // namespace
