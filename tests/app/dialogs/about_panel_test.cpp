// The about panel: the splash while the program starts and Help > About.
#include <gtest/gtest.h>

#include "app/dialogs/dialog_test_support.h"
#include "dialogs/about_panel.h"
#include "menu.h"
#include "ui/pump.h"

namespace {

class AboutPanelTest : public DialogTest {
protected:
    // HelpAboutShowsThePanelWithTheLink ends with its panel still open, so it is deleted here.
    // Forms that were closed but not yet freed go next, and both happen before the base class
    // takes the main window down.
    void TearDown() override {
        if (AboutPanel) delete AboutPanel;
        Application->FreeReleasedForms();
        DialogTest::TearDown();
    }
    // Closing a panel only queues it for release. The condition therefore frees the queue on each
    // poll before it looks at the pointer; without that PumpUntil could wait in vain.
    static bool Gone() {
        Application->FreeReleasedForms();
        return AboutPanel == nullptr;
    }
    // The top byte of a pixel is masked off, so only its colour is compared.
    static uint32_t PixelAt(int x, int y) { return AboutPanel->Image1->Picture.ScanLine(y)[x] & 0xFFFFFF; }
    // True when every pixel of the home-page area has the colour of (0, 0).
    static bool HomePageAreaBlank() {
        // Both edges of the area belong to it, hence the <= in both loops. The columns also stop
        // at the picture's width, so no read runs past the end of a row.
        for (int y = kHomePageArea.top; y <= kHomePageArea.bottom; ++y)
            for (int x = kHomePageArea.left; x < kAboutPictureWidth && x <= kHomePageArea.right; ++x)
                if (PixelAt(x, y) != PixelAt(0, 0)) return false;
        return true;
    }
};

TEST(HomePageArea, EdgesAreInside) {
    struct Case {
        int x, y;
        // The first two points are opposite corners, so x runs from 314 to 437 and y from 4 to 17.
        // The next four lie one pixel outside the left, right, top and bottom edge in turn.
        bool inside;
    } cases[] = {{314, 4, true}, {437, 17, true}, {313, 10, false}, {438, 10, false},
                 {350, 3, false}, {350, 18, false}, {0, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(InHomePageArea(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(AboutPanelTest, SplashShowsCentredWithoutTheLinkAndAClickClosesIt) {
    startup::CreateAboutPanel();
    ASSERT_NE(AboutPanel, nullptr);
    EXPECT_EQ(AboutPanel->ClientWidth(), 441);
    EXPECT_EQ(AboutPanel->ClientHeight(), 341);
    EXPECT_EQ(AboutPanel->Left(), (GetSystemMetrics(SM_CXSCREEN) - AboutPanel->Width()) / 2);
    EXPECT_EQ(AboutPanel->Top(), (GetSystemMetrics(SM_CYSCREEN) - AboutPanel->Height()) / 2);
    EXPECT_TRUE(HomePageAreaBlank());
    startup::ShowSplash();
    EXPECT_TRUE(IsWindowVisible(AboutPanel->Handle()));
    EXPECT_EQ(GetWindowLongW(AboutPanel->Handle(), GWL_STYLE) & WS_CAPTION, 0) << "no caption bar";
    // The handle is kept now because AboutPanel is null once the click has been handled, and the
    // last check still needs a window to ask about.
    HWND picture = AboutPanel->Image1->Handle();
    PostMessageW(picture, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    PostMessageW(picture, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
    EXPECT_TRUE(PumpUntil(Gone)) << "a click closes and frees the panel";
    EXPECT_FALSE(IsWindow(picture));
}

TEST_F(AboutPanelTest, StartUpClosesTheSplash) {
    startup::CreateAboutPanel();
    startup::ShowSplash();
    startup::CloseSplash();
    EXPECT_TRUE(PumpUntil(Gone));
    startup::CloseSplash();  // nothing left to close
}

TEST_F(AboutPanelTest, HelpAboutShowsThePanelWithTheLink) {
    auto* item = form->Find<TMenuItem>("About1");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->Enabled());
    item->OnClick(item);
    ASSERT_NE(AboutPanel, nullptr);
    EXPECT_TRUE(AboutPanel->Visible());
    EXPECT_FALSE(HomePageAreaBlank()) << "the home page is offered";
    // The hand shows over the link only.
    AboutPanel->Image1MouseMove(AboutPanel->Image1, 0, 320, 10);
    EXPECT_EQ(AboutPanel->Image1->Cursor, -54);
    AboutPanel->Image1MouseMove(AboutPanel->Image1, 0, 200, 200);
    EXPECT_EQ(AboutPanel->Image1->Cursor, 0);
}

TEST_F(AboutPanelTest, APressOnTheLinkRunsTheHomePageCommand) {
    auto* link = form->Find<TMenuItem>("Homepage");
    ASSERT_NE(link, nullptr);
    TNotifyEvent saved = link->OnClick;
    int visits = 0;
    // The handler counts in a local variable, so the saved one must be back on the menu item
    // before this function returns.
    link->OnClick = [&](TObject*) { ++visits; };
    form->About1Click(nullptr);
    AboutPanel->Image1MouseDown(AboutPanel->Image1, 0, 0, 200, 200);
    EXPECT_EQ(visits, 0);
    AboutPanel->Image1MouseDown(AboutPanel->Image1, 0, 0, 400, 10);
    EXPECT_EQ(visits, 1);
    link->OnClick = saved;
}

TEST_F(AboutPanelTest, KeysAndLosingTheFocusClose) {
    // Each way closes the panel for good, so each round opens a new one.
    for (int way = 0; way < 2; ++way) {
        form->About1Click(nullptr);
        ASSERT_NE(AboutPanel, nullptr);
        if (way == 0) {
            wchar_t key = L'x';
            AboutPanel->FormKeyPress(AboutPanel, key);
        } else {
            AboutPanel->FormDeactivate(AboutPanel);
        }
        EXPECT_TRUE(PumpUntil(Gone)) << way;
    }
}

}  // namespace
