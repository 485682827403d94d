/*
 * Checks the Window menu's commands against real image windows: the numbered list, the previous
 * and next commands, cascading and fitting to the picture. Tests open windows, choose the active
 * one, click a menu item by name and read the result from ImageForms and ActiveImageForm. A
 * window's index in ImageForms ties the list together, since it gives the item's number, its Tag
 * and its place in the menu.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/shell_command_fixture.h"
#include "document/udbuffer.h"
#include "shell/window_menu.h"
#include "windows/image_form.h"

namespace {

class WindowMenu : public ShellCommandTest {
protected:
    void OpenWindows(int count) {
        for (int i = 0; i < count; ++i) NewImageWindow(8, 8, "");
    }
    // Gives -1 when no open window is the active one.
    int ActiveIndex() {
        for (int i = 0; i < ImageFormCount; ++i)
            if (ImageForms[i] == ActiveImageForm) return i;
        return -1;
    }
};

TEST_F(WindowMenu, CaptionsAreNumberedAndPaddedUpToNine) {
    OpenWindows(12);
    // Only this caption changes to the path. The window after it stays untitled 12, so naming a
    // document doesn't renumber the others.
    ImageForms[10]->document.fileName = "C:\\pictures\\beach.bmp";
    ActivateImage(4);
    // The document's name was set directly, so the menu is clicked before the captions and check
    // marks are read.
    Click("Window1");
    const std::string untitled = LangText("Untitled") + " ";
    struct Case {
        int index;
        std::string caption;
    } cases[] = {
        {0, "[ 1] " + untitled + "1"},  {8, "[ 9] " + untitled + "9"},
        {9, "[10] " + untitled + "10"}, {10, "[11] C:\\pictures\\beach.bmp"},
        {11, "[12] " + untitled + "12"},
    };
    for (const Case& c : cases) {
        TMenuItem* item = ImageForms[c.index]->windowMenuItem;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Caption(), c.caption);
        EXPECT_EQ(WindowMenuCaption(c.index, ImageForms[c.index]->document), c.caption);
    }
    for (int i = 0; i < ImageFormCount; ++i) {
        TMenuItem* item = ImageForms[i]->windowMenuItem;
        EXPECT_EQ(item->Checked(), i == 4) << i;
        EXPECT_EQ(item->Tag, i);
        EXPECT_EQ(item->MenuIndex(), i) << "the windows come first in the menu";
    }
}

TEST_F(WindowMenu, AnItemActivatesTheWindowOfItsTagAfterAnotherClosed) {
    OpenWindows(4);
    // Kept as a pointer because the indices move: once window 1 is gone, this one slides from
    // index 2 to 1.
    TImageForm* third = ImageForms[2];
    ImageForms[1]->Close();
    // The count is waited for with messages running, as the closed window need not have left the
    // list when Close returns.
    PumpUntil([] { return ImageFormCount == 3; });
    Click("Window1");
    ASSERT_EQ(ImageForms[1], third);
    third->windowMenuItem->Click();
    EXPECT_EQ(ActiveImageForm, third);
    Click("Window1");
    // The prefix "[ 2] " is five characters long, and the number is the new index plus one.
    EXPECT_EQ(third->windowMenuItem->Caption().substr(0, 5), "[ 2] ");
    EXPECT_TRUE(third->windowMenuItem->Checked());
    EXPECT_FALSE(ImageForms[0]->windowMenuItem->Checked());
}

TEST_F(WindowMenu, PrevAndNextWrapAround) {
    OpenWindows(3);
    struct Step {
        const char* item;
        // Indices in a ring of three: previous from 0 gives 2, and next from 2 gives 0.
        int from, to;
    } steps[] = {
        {"PrevImage1", 0, 2}, {"PrevImage1", 2, 1}, {"NextImage1", 2, 0}, {"NextImage1", 0, 1}, {"NextImage1", 1, 2},
    };
    for (const Step& s : steps) {
        ActivateImage(s.from);
        Click(s.item);
        EXPECT_EQ(ActiveIndex(), s.to) << s.item << " from " << s.from;
    }
}

TEST_F(WindowMenu, PrevAndNextWithoutWindowsDoNothing) {
    Click("PrevImage1");
    Click("NextImage1");
    EXPECT_EQ(ImageFormCount, 0);
    EXPECT_EQ(ActiveImageForm, nullptr);
}

TEST_F(WindowMenu, CascadeStepsByTheCaptionAndPutsTheActiveWindowLast) {
    OpenWindows(4);
    ImageForms[2]->SetWindowState(wsMinimized);
    ActivateImage(1);
    // The cascade starts on the last pixel row of the main window, hence the minus one.
    const POINT first{form->Left(), form->Top() + form->Height() - 1};
    const RECT minimisedWhere{ImageForms[2]->Left(), ImageForms[2]->Top(), 0, 0};
    Click("Cascade1");
    // Listed in cascade order: 0, then 3, then the active 1. The minimised window 2 takes no step,
    // so window 3 is just one caption height from the start.
    struct Place {
        int index;
        POINT at;
    } places[] = {
        {0, first},
        {3, {first.x + CaptionHeight, first.y + CaptionHeight}},
        {1, {first.x + 2 * CaptionHeight, first.y + 2 * CaptionHeight}},
    };
    for (const Place& p : places) {
        EXPECT_EQ(ImageForms[p.index]->Left(), p.at.x) << p.index;
        EXPECT_EQ(ImageForms[p.index]->Top(), p.at.y) << p.index;
    }
    EXPECT_EQ(ImageForms[2]->Left(), minimisedWhere.left) << "a minimised window stays where it is";
    EXPECT_EQ(ActiveImageForm, ImageForms[1]);
}

TEST_F(WindowMenu, CascadeStartsAgainAtTheWorkAreasEdge) {
    OpenWindows(3);
    // The last window is active, so the cascade order is simply 0, 1, 2.
    ActivateImage(2);
    const POINT first{form->Left(), form->Top() + form->Height() - 1};
    // Room for two steps to the right: the third goes back to the start.
    WorkArea.right = first.x + 2 * CaptionHeight + 96 - 1;
    // Far enough down that only the right edge can end the row of steps.
    WorkArea.bottom = first.y + 100 * CaptionHeight;
    Click("Cascade1");
    EXPECT_EQ(ImageForms[0]->Left(), first.x);
    EXPECT_EQ(ImageForms[1]->Left(), first.x + CaptionHeight);
    // A third step would start at first.x + 2 * CaptionHeight, and 96 more is one past
    // WorkArea.right, so both coordinates return to the start.
    EXPECT_EQ(ImageForms[2]->Left(), first.x);
    EXPECT_EQ(ImageForms[2]->Top(), first.y);
    EXPECT_EQ(ActiveImageForm, ImageForms[2]);
}

TEST_F(WindowMenu, FitToImageSizesTheWindowToItsPicture) {
    NewImageWindow(300, 200, "");
    TImageForm* w = ActiveImageForm;
    // The width the window opened with is the measure. It is then made 150 wider, so the command
    // has something to undo.
    const int fitted = w->Width();
    w->SetBounds(w->Left(), w->Top(), fitted + 150, w->Height() + 90);
    Click("FitToImage1");
    EXPECT_EQ(w->Width(), fitted);
}

}  // namespace
