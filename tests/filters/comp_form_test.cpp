// The component dialog's frame: size and place from the rows and the
// options, the buttons shown, the instant preview's box, and the keys.
#include <gtest/gtest.h>

#include "button.h"
#include "check_box.h"
#include "comp_support.h"
#include "label.h"
#include "menu.h"
#include "view/view_control.h"
#include "windows/image_forms.h"

namespace {

class CompFormTest : public CompDialogTest {};

// The tighter side sets the scale, and small pictures are enlarged. 400x100 scales by 0.3 to
// 120x30; 100x400 scales by 0.225, and its width of 22.5 gives 22. 1000x1 would be 0.12 high, so
// the height is raised to 1, and an empty picture gives 1x1.
TEST(CompInstantPreview, FitsThePictureInto120By90InSinglePrecision) {
    const struct {
        int w, h, pw, ph;
    } cases[] = {{400, 100, 120, 30}, {100, 400, 22, 90}, {1, 1, 90, 90},   {1000, 1, 120, 1},
                 {1, 1000, 1, 90},    {120, 90, 120, 90}, {7, 3, 120, 51}, {0, 5, 1, 1}};
    for (const auto& c : cases) {
        const CompPreviewSize s = CompInstantPreviewSize(c.w, c.h);
        EXPECT_EQ(s.width, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.ph) << c.w << "x" << c.h;
    }
}

TEST_F(CompFormTest, InstantPreviewWidensTheDialog) {
    NewImageWindow(400, 100, "");
    MakeComponentEntry({"S,Amount,0,255,10"}, "W");
    OpenDialog();
    BuildCompDialog(CompForm, true);
    // The box starts at 266 and is 120 wide, which leaves 10 up to the width of 396. Without the
    // preview the dialog is 264 wide.
    EXPECT_EQ(CompForm->Width(), 396);
    EXPECT_EQ(CompForm->InstPreviewBuf->Left(), 266);
    EXPECT_EQ(CompForm->InstPreviewBuf->Width(), 120);
    EXPECT_EQ(CompForm->InstPreviewBuf->Height(), 30);
    EXPECT_TRUE(CompForm->InstPreview->Visible());
    EXPECT_TRUE(CompForm->InstPreviewBuf->Visible());
    EXPECT_EQ(PreviewSource.Width(), 120);
    EXPECT_EQ(PreviewDest.Height(), 30);
    const int frame = CompForm->Frame();
    // Rows 22 + 2 + 65 for the buttons; the preview needs 30 + 38 only.
    EXPECT_EQ(CompForm->Height(), frame + 22 + 2 + 65);
    // With one row the height inside the frame is 89, so the box sits at (89 - 30 - 21) / 2 = 19.
    EXPECT_EQ(CompForm->InstPreviewBuf->Top(), (CompForm->Height() - frame - 30 - 21) / 2);
}

TEST_F(CompFormTest, ButtonsFollowTheRowsAndTheOptions) {
    NewImageWindow(50, 50, "");
    const struct {
        const char* options;
        bool preview;
    } cases[] = {{"", false}, {"P", true}, {"UP", true}, {"W", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        MakeComponentEntry({"I,Radius,0,100,5", "C,Soft,1"}, c.options);
        OpenDialog();
        BuildCompDialog(CompForm, true);
        const int frame = CompForm->Frame();
        const int height = CompForm->Height();
        const int y0 = height - frame - 48;
        EXPECT_EQ(CompForm->PreviewBtn->Visible(), c.preview);
        EXPECT_TRUE(CompForm->OkBtn->Visible());
        EXPECT_TRUE(CompForm->CancelBtn->Visible());
        EXPECT_TRUE(CompForm->PresetBtn->Visible());
        EXPECT_EQ(CompForm->PresetBtn->Top(), y0);
        EXPECT_EQ(CompForm->OkBtn->Top(), y0 + 24);
        EXPECT_EQ(CompForm->CopyrightMessage->Top(), y0 - 15);
        EXPECT_EQ(CompForm->OkBtn->Left(), 2);
        EXPECT_EQ(CompForm->CancelBtn->Left(), 184);
        // Each round closes its dialog before the next entry is made and opened.
        CloseDialog();
    }
}

TEST_F(CompFormTest, ANoviceSeesAShorterDialogWithTheSameValues) {
    NewImageWindow(50, 50, "");
    int heights[2] = {};
    for (int level = 0; level < 2; ++level) {
        Level = level;
        // The level 2 parameter comes first on purpose: if hiding it dropped its value, the
        // slider's 10 would move from offset 4 to offset 0.
        QXCDSTR& e = MakeComponentEntry({"I2,Expert,0,100,33", "S,Amount,0,255,10"});
        OpenDialog();
        BuildCompDialog(CompForm, true);
        heights[level] = CompForm->Height();
        EXPECT_EQ(e.paramControls[0].first->Visible(), level == 1);
        // Collects the controls' values into CompValues, including the one whose row is hidden at
        // level 0.
        ReadCompControls();
        EXPECT_EQ(GetInt(CompValues), 33);
        EXPECT_EQ(GetInt(CompValues + 4), 10);
        CloseDialog();
    }
    // Hiding one row takes exactly 25 off the height.
    EXPECT_EQ(heights[1] - heights[0], 25);
}

TEST_F(CompFormTest, TheBrushDialogHasOnlyTheRows) {
    NewImageWindow(50, 50, "");
    // The options ask for both previews, yet building with false must show neither.
    MakeComponentEntry({"S,Amount,0,255,10"}, "PW");
    OpenDialog();
    BuildCompDialog(CompForm, false);
    // One row and its margin only; the 65 for the button area is left out.
    EXPECT_EQ(CompForm->Height(), CompForm->Frame() + 22 + 2);
    EXPECT_EQ(CompForm->Width(), 264);
    // The casts give the list one element type, since the controls are of different classes.
    for (TControl* c : {static_cast<TControl*>(CompForm->OkBtn), static_cast<TControl*>(CompForm->PreviewBtn),
                        static_cast<TControl*>(CompForm->InstPreviewBuf), static_cast<TControl*>(CompForm->BrowseBtn)})
        EXPECT_FALSE(c->Visible()) << c->Name;
    // Placed next to the image window once, then left where it is.
    EXPECT_EQ(CompDialogAutoPlace, 0);
}

TEST_F(CompFormTest, BrowseIsHiddenForAComponentDirectlyInTheImageMenu) {
    NewImageWindow(50, 50, "");
    TMenuItem* image = MainForm->Find<TMenuItem>("Image1");
    // The menu item owns and receives the test items below, so going on without it would
    // dereference null.
    ASSERT_NE(image, nullptr);
    const struct {
        int tag;
        bool browse;
    } cases[] = {{0, false}, {5, true}, {-1, true}};
    // Only tag 0 hides Browse; a positive and a negative tag both show it.
    for (const auto& c : cases) {
        auto* item = new TMenuItem(image);
        item->Name = "CompItemTest";
        item->Tag = c.tag;
        image->Add(item);
        MakeComponentEntry({"S,Amount,0,255,10"});
        OpenDialog();
        BuildCompDialog(CompForm, true);
        EXPECT_EQ(CompForm->BrowseBtn->Visible(), c.browse) << c.tag;
        CloseDialog();
        // Taken out of the menu before deletion, so the menu keeps no pointer to a dead item and
        // the next round starts with the same menu.
        image->Remove(item);
        delete item;
    }
}

}  // namespace
