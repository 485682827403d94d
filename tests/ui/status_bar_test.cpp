/*
 * Checks the status bar, progress bar and speed button against the native windows behind them, not
 * just against the values the controls remember. Edges, texts, positions and visibility are read
 * back through Win32 calls or the Shown methods and compared with what was set. Some values are
 * set before a window exists and others after, since both have to end up in the window. Controls
 * get their parent first, and the form's Handle or Show then brings up the windows.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "exception.h"
#include "form.h"
#include "progress_bar.h"
#include "pump.h"
#include "speed_button.h"
#include "status_bar.h"

namespace {

struct StatusBarFixture : ::testing::Test {
    TForm* form = new TForm(nullptr);
    TStatusBar* bar = new TStatusBar(form);
    StatusBarFixture() {
        form->SetBounds(0, 0, 400, 200);
        bar->SetParent(form);
        form->Handle();
    }
    // The bar was created with the form as its owner, so only the form is deleted.
    ~StatusBarFixture() override { delete form; }

    std::vector<int> SystemEdges() {
        int edges[16]{};
        // SB_GETPARTS returns the number of parts and fills in at most 16 right edges, so for a
        // bar of up to 16 panels the result has one number for each part in the window.
        int n = int(SendMessageW(bar->Handle(), SB_GETPARTS, 16, reinterpret_cast<LPARAM>(edges)));
        return std::vector<int>(edges, edges + n);
    }
    void AddPanels(const std::vector<int>& widths) {
        for (int w : widths) bar->Panels.Add()->SetWidth(w);
    }
};

// The last panel's edge is the bar's right end, given as a number that
// follows the bar's width (the system window keeps a -1 edge where it was).
TEST_F(StatusBarFixture, PanelWidthsBecomeEdgesAndTheLastRunsToTheEnd) {
    struct Case {
        std::vector<int> widths;
        std::vector<int> edges;  // kEnd: the bar's right end
    };
    constexpr int kEnd = -1;
    auto end = [this] {
        RECT r;
        GetClientRect(bar->Handle(), &r);
        return int(r.right);
    };
    // Edges are running sums of the widths: 44, 44 + 72 = 116, 116 + 110 = 226. The last width,
    // 50, has no effect because that panel runs to the bar's end; with a single panel even the 30
    // is ignored. A first panel of width 0 still gets its own edge, at 0.
    for (const Case& c : {Case{{44, 72, 110, 50}, {44, 116, 226, kEnd}}, Case{{30}, {kEnd}}, Case{{0, 10}, {0, kEnd}}}) {
        TStatusBar* fresh = new TStatusBar(form);
        fresh->SetParent(form);
        // The helpers work on bar, so the fresh bar takes its place for one case. It is swapped
        // back before the delete, which leaves the fixture's own bar alive and still without
        // panels.
        std::swap(fresh, bar);
        AddPanels(c.widths);
        std::vector<int> want = c.edges;
        for (int& e : want)
            if (e == kEnd) e = end();
        EXPECT_EQ(SystemEdges(), want);
        std::swap(fresh, bar);
        delete fresh;
    }
    AddPanels({44, 72});
    bar->Panels[0]->SetWidth(60);
    EXPECT_EQ(SystemEdges(), (std::vector<int>{60, end()})) << "a width change moves the edges at once";
    const int before = end();
    form->SetWidth(form->Width() + 90);
    ASSERT_EQ(end(), before + 90);
    EXPECT_EQ(SystemEdges(), (std::vector<int>{60, before + 90})) << "the last panel follows the bar's width";
    RECT last{};
    SendMessageW(bar->Handle(), SB_GETRECT, 1, reinterpret_cast<LPARAM>(&last));
    EXPECT_GE(last.right, before + 90 - 4);
}

TEST_F(StatusBarFixture, TextsShowBeforeAndAfterTheWindowIsMade) {
    TForm* late = new TForm(nullptr);
    auto* lateBar = new TStatusBar(late);
    lateBar->Panels.Add()->SetText("early");
    lateBar->Panels.Add();
    EXPECT_FALSE(lateBar->HandleAllocated());
    lateBar->SetParent(late);
    late->Handle();
    EXPECT_EQ(lateBar->ShownText(0), "early") << "texts set without a window appear when it is made";
    lateBar->Panels[1]->SetText("later");
    EXPECT_EQ(lateBar->ShownText(1), "later");
    EXPECT_EQ(lateBar->Panels[1]->Text(), "later");
    delete late;
}

TEST_F(StatusBarFixture, AlignmentIsPassedToTheSystemWindow) {
    AddPanels({40, 40, 40});
    struct Case {
        TAlignment alignment;
        const char* shown;
    };
    // A status bar window reads leading tabs as alignment: none is left, one is centred, two is
    // right. They belong to the text the window holds and must not turn up in the panel's Text.
    for (const Case& c : {Case{taLeftJustify, "x"}, Case{taCenter, "\tx"}, Case{taRightJustify, "\t\tx"}}) {
        bar->Panels[1]->SetAlignment(c.alignment);
        bar->Panels[1]->SetText("x");
        EXPECT_EQ(bar->ShownText(1), c.shown) << int(c.alignment);
        EXPECT_EQ(bar->Panels[1]->Text(), "x") << "the panel keeps the plain text";
    }
}

TEST_F(StatusBarFixture, PanelIndexOutsideTheListThrows) {
    AddPanels({10, 10});
    for (int index : {-1, 2, 100}) EXPECT_THROW(bar->Panels[index], EListError) << index;
    EXPECT_NO_THROW(bar->Panels[1]);
}

TEST_F(StatusBarFixture, BarSitsAtTheBottomOfItsParent) {
    form->Show();
    EXPECT_EQ(bar->Top() + bar->Height(), form->ClientHeight());
    EXPECT_EQ(bar->Width(), form->ClientWidth());
    EXPECT_EQ(bar->Height(), 19) << "the system window keeps the height it was given";
}

TEST(ProgressBar, PositionStaysWithinZeroAndMax) {
    TForm form(nullptr);
    auto* progress = new TDSProgress(&form);
    progress->SetParent(&form);
    form.Handle();
    ASSERT_TRUE(progress->HandleAllocated());
    struct Case {
        int max, position, kept;
    };
    // The position is clamped to 0..max: -5 becomes 0 and 150 becomes 100. A maximum of 0 or -3
    // leaves 0 as the only position, and the window then has 0 as its maximum. One control serves
    // all the cases, so the new maximum is set before the position that is judged against it.
    for (const Case& c : {Case{100, 50, 50}, Case{100, -5, 0}, Case{100, 150, 100}, Case{100, 100, 100},
                          Case{7, 3, 3}, Case{0, 1, 0}, Case{-3, 1, 0}}) {
        progress->SetMax(c.max);
        progress->SetPosition(c.position);
        EXPECT_EQ(progress->Position(), c.kept) << c.max << " " << c.position;
        EXPECT_EQ(progress->ShownPosition(), c.kept) << "the window agrees";
        EXPECT_EQ(progress->ShownMax(), std::max(c.max, 0));
    }
    progress->SetMax(100);
    progress->SetPosition(80);
    progress->SetMax(40);
    EXPECT_EQ(progress->Position(), 40) << "a smaller maximum pulls the position down";
    EXPECT_EQ(progress->ShownPosition(), 40);
}

TEST(ProgressBar, ValuesSetBeforeTheWindowReachIt) {
    TForm form(nullptr);
    auto* progress = new TDSProgress(&form);
    progress->SetPosition(0);
    progress->SetMax(250);
    progress->SetPosition(125);
    progress->SetBarColor(clGray);
    progress->SetParent(&form);
    form.Handle();
    ASSERT_TRUE(progress->HandleAllocated());
    EXPECT_EQ(progress->ShownMax(), 250);
    EXPECT_EQ(progress->ShownPosition(), 125);
    EXPECT_EQ(progress->BarColor(), clGray);
}

TEST(ProgressBar, LiesOverAStatusBarAndHides) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 200);
    auto* bar = new TStatusBar(&form);
    bar->SetParent(&form);
    auto* progress = new TDSProgress(&form);
    progress->SetParent(bar);
    progress->Tag = 44;
    progress->SetVisible(false);
    form.Show();
    EXPECT_FALSE(IsWindowVisible(progress->Handle()));
    // The parent is the status bar, so Left counts from the bar's left end. Starting at 44 with a
    // width of the bar's width - 44, the right edge falls on the bar's own.
    progress->SetLeft(progress->Tag);
    progress->SetWidth(bar->Width() - progress->Left());
    progress->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(progress->Handle()));
    RECT r;
    GetWindowRect(progress->Handle(), &r);
    MapWindowPoints(nullptr, bar->Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 44);
    EXPECT_EQ(r.right, bar->Width());
}

TEST(SpeedButton, ClickRunsItsEventAndHiddenIsHidden) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* button = new TSpeedButton(&form);
    button->SetParent(&form);
    button->SetCaption("Cancel");
    int clicks = 0;
    button->OnClick = [&](TObject* sender) { clicks += sender == button ? 1 : 100; };
    form.Show();
    EXPECT_TRUE(IsWindowVisible(button->Handle()));
    EXPECT_FALSE(button->Flat()) << "a speed button is raised";
    PostMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // Posted messages run only when the queue is pumped. A wrong sender adds 100, and waiting for
    // any change ends the wait in that case too, so the next line reports the number.
    ASSERT_TRUE(PumpUntil([&] { return clicks != 0; }));
    EXPECT_EQ(clicks, 1);
    // A release outside the button is no click.
    PostMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(-20, -20));
    // The condition can't come true, so the pump uses up its time and the posted messages are
    // handled before the count is read.
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(clicks, 1);
    button->Hide();
    EXPECT_FALSE(IsWindowVisible(button->Handle()));
    wchar_t text[32]{};
    GetWindowTextW(button->Handle(), text, 32);
    EXPECT_STREQ(text, L"Cancel");
}

}  // namespace
