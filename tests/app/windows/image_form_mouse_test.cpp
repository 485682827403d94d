// The image window's view passes presses, moves, releases and the pointer
// leaving to the current tool through the real window host.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <windowsx.h>

#include "app/main_form_fixture.h"
#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "input/mouse_dispatch.h"
#include "tool_manager/tool_base.h"
#include "ui/pump.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

using Log = std::vector<std::string>;

// Gives each test a 64 x 48 image window with the logging tool line selected and an empty log.
// Tests send mouse messages straight to the view's handle; SendMessageW returns after the view has
// handled them, so the results can be checked on the next line.
class ImageFormMouseTest : public MainFormTest {
protected:
    ToolStateScope state;
    // Declared before line, which is built from it and so has to be destroyed first.
    ToolLog log;
    LoggingTool line{"line", log};
    TImageForm* window = nullptr;
    HWND view = nullptr;

    void SetUp() override {
        NewImageWindow(64, 48, "");
        window = ActiveImageForm;
        window->Show();
        // While this timer is enabled the view drops presses, as
        // PressWhileTheWindowActivatesIsDropped shows, so it is stopped before a test clicks.
        form->ImageChangeTimer->SetEnabled(false);
        view = window->ShowBuf->Handle();
        SelectTool(&line, true, -1);
        // Discards what selecting the tool has logged.
        log.Take();
    }
    void TearDown() override {
        // A test that stops between press and release would otherwise leave the capture on the
        // view while it is torn down.
        ReleaseCapture();
        MainFormTest::TearDown();
    }

    // The view pixel that shows an image point.
    static LPARAM At(int x, int y) {
        // Rounding up keeps the point from slipping to the pixel before it: at 0.75, 10 becomes 8,
        // which lies at 10.67 in the image, while 7 would lie at 9.33.
        const double z = GetZoomFactor();
        return MAKELPARAM(int(std::ceil(x * z)), int(std::ceil(y * z)));
    }
    // Keeps the clicks and leaves out the other events, so tests need not count moves. In an entry
    // such as line.Click@3(40,30) the number after @ matches the ToolStep in force when the click
    // arrived.
    Log Clicks() const {
        Log clicks;
        for (const std::string& e : log.entries)
            if (e.find(".Click") != std::string::npos) clicks.push_back(e);
        return clicks;
    }
};

TEST_F(ImageFormMouseTest, DragReachesTheToolWithCapture) {
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    EXPECT_EQ(GetCapture(), view);
    // The press alone sets step 3; a release somewhere else then counts as the second click, so
    // one drag delivers both points.
    EXPECT_EQ(ToolStep, 3);
    EXPECT_TRUE(form->DragTimer->Enabled());
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, At(40, 30));
    // The panel shows image coordinates, whatever view pixel the zoom made of them.
    EXPECT_EQ(window->StatusBar->Panels[1]->Text(), "40,30");
    SendMessageW(view, WM_LBUTTONUP, 0, At(40, 30));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Clicks(), (Log{"line.Click@0(10,10)", "line.Click@3(40,30)"}));
    EXPECT_EQ(ToolStep, 0);
}

TEST_F(ImageFormMouseTest, QuickSecondClickCountsAsAPress) {
    // The window class takes double clicks: the second press arrives as one.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    // No messages are pumped between press and release, so DragTimer cannot fire. The release at
    // the same point is then a plain click: it logs nothing and leaves step 1, waiting for the
    // second press.
    SendMessageW(view, WM_LBUTTONUP, 0, At(10, 10));
    ASSERT_EQ(ToolStep, 1);
    SendMessageW(view, WM_LBUTTONDBLCLK, MK_LBUTTON, At(20, 20));
    SendMessageW(view, WM_LBUTTONUP, 0, At(20, 20));
    EXPECT_EQ(Clicks(), (Log{"line.Click@0(10,10)", "line.Click@1(20,20)"}));
    EXPECT_EQ(ToolStep, 0);
}

TEST_F(ImageFormMouseTest, RightButtonDragEndsOnItsRelease) {
    unsigned shiftAtClick = 0;
    line.onClick = [&] { shiftAtClick = MouseShift; };
    SendMessageW(view, WM_RBUTTONDOWN, MK_RBUTTON, At(10, 10));
    // Checked before the release, because the second click overwrites the value.
    EXPECT_EQ(shiftAtClick & mouseshift::Right, mouseshift::Right);
    SendMessageW(view, WM_MOUSEMOVE, MK_RBUTTON, At(40, 10));
    SendMessageW(view, WM_RBUTTONUP, 0, At(40, 10));
    EXPECT_EQ(Clicks(), (Log{"line.Click@0(10,10)", "line.Click@3(40,10)"}));
}

TEST_F(ImageFormMouseTest, PressWhileTheWindowActivatesIsDropped) {
    form->ImageChangeTimer->SetEnabled(true);
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    // Stopped before the release, so the release is handled normally and must still not click
    // without its press.
    form->ImageChangeTimer->SetEnabled(false);
    SendMessageW(view, WM_LBUTTONUP, 0, At(10, 10));
    EXPECT_EQ(Clicks(), Log{});
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ImageFormMouseTest, DragTimerRunsOnceForTheClickTime) {
    // Messages are pumped while the button is held: the system pointer stays
    // where the press was, so whatever move it reports is no move.
    const LPARAM at = At(10, 10);
    POINT screen{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    ClientToScreen(view, &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ASSERT_TRUE(form->DragTimer->Enabled());
    EXPECT_EQ(form->DragTimer->Interval(), 300u);
    // Timer messages arrive only while messages are pumped. The timer switches itself off when it
    // runs, which ends the wait.
    EXPECT_TRUE(PumpUntil([&] { return !form->DragTimer->Enabled(); }));
    SendMessageW(view, WM_LBUTTONUP, 0, At(10, 10));
    // The same release without movement gives no click in QuickSecondClickCountsAsAPress; here the
    // timer has run, so it completes the drag at step 3.
    EXPECT_EQ(Clicks(), (Log{"line.Click@0(10,10)", "line.Click@3(10,10)"})) << "held past the click time: a drag";
}

TEST_F(ImageFormMouseTest, PointerLeavingTheViewIsSeen) {
    POINT inside{5, 5};
    ClientToScreen(view, &inside);
    SetCursorPos(inside.x, inside.y);
    // Puts the pointer inside first, so that the later change of OutsidePicture can be put down to
    // its leaving.
    SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ASSERT_FALSE(OutsidePicture);
    RECT frame;
    GetWindowRect(window->Handle(), &frame);
    SetCursorPos(frame.right + 40, frame.bottom + 40);
    // The view learns of the leaving through a message, so it has to be pumped for.
    EXPECT_TRUE(PumpUntil([] { return OutsidePicture; }));
    EXPECT_EQ(ViewMouseX, -1);
    EXPECT_EQ(MouseX, -32768);
}

TEST_F(ImageFormMouseTest, ViewsTakeTheToolCursor) {
    line.cursor = -47;
    LoggingTool pen{"pen", log};
    // SetUp selected line before its cursor was changed, so another tool goes in between and line
    // is selected anew. That also means pen is no longer the current tool when it goes out of
    // scope.
    SelectTool(&pen, true, -1);
    SelectTool(&line, true, -1);
    EXPECT_EQ(window->ShowBuf->Cursor, -47);
    NewImageWindow(32, 32, "");
    EXPECT_EQ(ActiveImageForm->ShowBuf->Cursor, -47) << "a new window shows the current tool's cursor";
}

}  // namespace

namespace {

using WindowToolHostTest = ImageFormMouseTest;

// Outside the view's paint a mark only marks its place for the paint that
// follows; inside it the mark is drawn with the view's mark pen in
// exclusive-or mode, so drawing it twice removes it.
TEST_F(WindowToolHostTest, XorMarksAreDrawnInTheViewsPaintOnly) {
    ToolHost& host = CurrentToolHost();
    const RECT mark{10, 10, 30, 20};
    int times = 0;
    // The handler draws the mark as often as times says, so the same paint can show none, one or
    // two marks.
    window->ShowBuf->OnPaint = [&](TObject*) {
        for (int i = 0; i < times; ++i) host.XorRect(mark);
    };
    InvalidateRect(view, nullptr, FALSE);
    host.RepaintView();
    HDC dc = GetDC(view);
    // One pixel lies on the outline's corner and one inside it, to tell an outline from a filled
    // rectangle.
    const COLORREF before = GetPixel(dc, 10, 10) & 0xFFFFFF, inside = GetPixel(dc, 15, 15) & 0xFFFFFF;
    host.XorRect(mark);
    EXPECT_EQ(GetPixel(dc, 10, 10) & 0xFFFFFF, before) << "nothing is drawn outside the paint";
    RECT invalid{};
    EXPECT_TRUE(GetUpdateRect(view, &invalid, FALSE));
    EXPECT_TRUE(invalid.left <= 10 && invalid.top <= 10 && invalid.right >= 30 && invalid.bottom >= 20);
    times = 1;
    // No InvalidateRect is needed here: the XorRect call outside the paint has already marked the
    // area.
    host.RepaintView();
    // On white, 0xFFFFFF would become 0x707070; a second pass with the same mask brings white
    // back.
    EXPECT_EQ(GetPixel(dc, 10, 10) & 0xFFFFFF, before ^ 0x8F8F8Fu);
    // Right and bottom are exclusive, so the outline ends at (29, 19). Its neighbour (28, 18) is
    // inside and unmarked, and serves as the background colour.
    EXPECT_EQ(GetPixel(dc, 29, 19) & 0xFFFFFF, (GetPixel(dc, 28, 18) & 0xFFFFFF) ^ 0x8F8F8Fu)
        << "the corner the outline ends in";
    EXPECT_EQ(GetPixel(dc, 15, 15) & 0xFFFFFF, inside) << "not filled";
    times = 2;
    // The last paint left nothing invalid, so the view has to be marked again for the handler to
    // run.
    InvalidateRect(view, nullptr, FALSE);
    host.RepaintView();
    EXPECT_EQ(GetPixel(dc, 10, 10) & 0xFFFFFF, before);
    ReleaseDC(view, dc);
}

TEST_F(WindowToolHostTest, StatusPanelsAndSizesOfTheActiveWindow) {
    ToolHost& host = CurrentToolHost();
    host.SetStatusText(3, "Second point");
    // An index without a panel has to be ignored; the call just needs to return.
    host.SetStatusText(7, "no such panel");
    EXPECT_EQ(window->StatusBar->Panels[3]->Text(), "Second point");
    EXPECT_EQ(host.ActiveDocument(), &window->document);
    EXPECT_EQ(host.ViewSize().cx, window->ShowBuf->Width());
    // Taken from MaxSize, not from ShowBuf as the view size is.
    EXPECT_EQ(host.ClientSize().cy, window->MaxSize->ClientHeight());
    host.SetHelpContext(4711);
    EXPECT_EQ(form->HelpContext, 4711);
}

TEST_F(WindowToolHostTest, PointerWarpsToTheViewPoint) {
    ToolHost& host = CurrentToolHost();
    // Unequal coordinates would reveal swapped axes, and reading the pointer back checks both
    // conversions between view and screen.
    host.WarpPointer(7, 9);
    POINT p = host.PointerInView();
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
}

TEST_F(WindowToolHostTest, LastWindowClosedLeavesNoClipView) {
    SetClipView();
    // Without this, a clip view that was empty from the start would pass the check after closing.
    ASSERT_FALSE(ViewClip.Empty());
    CloseAllImageWindows();
    EXPECT_TRUE(ViewClip.Empty());
}

}  // namespace
