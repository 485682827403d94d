// The open dialog's preview without the dialog: where a picture's preview
// goes, and what a selection change shows.
#include "files/open_plus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/dialogs/dialog_test_support.h"
#include "check_box.h"
#include "document/udbuffer.h"
#include "files/image_io.h"
#include "app/files/image_io_support.h"
#include "label.h"
#include "scroll_bar.h"
#include "view/view_control.h"

namespace {

// A picture size and the place its preview should get. The braces in the table list width, height,
// left and top in that order.
struct FitCase {
    int width, height;
    PreviewPlacement expected;
};

// Single-precision scaling, truncated: 10000 x 0.018f falls just short of 180.
TEST(FitPreview, FillsThe240By180AreaKeepingTheShape) {
    // The area starts at (4, 52) and the preview is centred in it. 100 x 1000 shrinks to 18 x 180,
    // so left is 4 + (240 - 18) / 2 = 115. 10000 x 1 would be 0 high and is raised to 1, so top is
    // 52 + 179 / 2 = 141. A size of zero or less gives an empty placement.
    const FitCase cases[] = {
        {640, 480, {240, 180, 4, 52}},     {100, 1000, {18, 180, 115, 52}}, {1, 1, {180, 180, 34, 52}},
        {10000, 1, {240, 1, 4, 141}},      {1, 10000, {1, 179, 123, 52}},   {240, 180, {240, 180, 4, 52}},
        {480, 90, {240, 45, 4, 119}},      {0, 10, {0, 0, 0, 0}},           {10, -1, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        const PreviewPlacement p = FitPreview(c.width, c.height);
        EXPECT_EQ(p.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(p.height, c.expected.height) << c.width << "x" << c.height;
        EXPECT_EQ(p.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(p.top, c.expected.top) << c.width << "x" << c.height;
    }
}

// Drives a TOpenPlus that is created but not shown. The preview lives in globals shared with the
// loader, so they are cleared before the dialog is made and again after it is gone.
class OpenPlusPreview : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        PreviewFileName.clear();
        OpenImageIndex = 0;
        PreviewImage.Free();
        PreviewThumb.Free();
        PreviewReady = 0;
        open = std::make_unique<TOpenPlus>(nullptr);
    }
    void TearDown() override {
        // Destroyed first, while the preview buffers and the base fixture it may use are still
        // there.
        open.reset();
        PreviewImage.Free();
        PreviewThumb.Free();
        PreviewReady = 0;
        PreviewFileName.clear();
        DialogTest::TearDown();
    }
    // A picture of that size, saved as a bitmap in the test's folder.
    std::string Picture(const std::string& name, int width, int height) {
        Buffer b;
        EXPECT_TRUE(b.Alloc({width, height}));
        FillQuarters(b);
        GFXSaveParams params;
        // Fixes the depth, so the properties shown for the file can be compared exactly.
        params.bpp = 24;
        EXPECT_TRUE(GFXFile::Save(b, folder / name, nullptr, &params));
        return folder / name;
    }
    // Does what a click on a file does: puts the name where the dialog keeps the selection, then
    // calls the handler directly.
    void Select(const std::string& name) {
        open->CustomOpenDialog1->Ext().SelFileName = name;
        open->LoadPreview(open->CustomOpenDialog1);
    }
    RECT PreviewBounds() const { return open->PreviewBuf->BoundsRect(); }

    TempFolder folder;
    std::unique_ptr<TOpenPlus> open;
};

TEST_F(OpenPlusPreview, ShowsThePictureAndItsProperties) {
    const std::string name = Picture("wide.bmp", 640, 480);
    Select(name);
    EXPECT_EQ(open->PicSize->Caption(), "Size: 640x480 pixels");
    EXPECT_EQ(open->PicColor->Caption(), "Colour Image ");
    EXPECT_EQ(open->PicBPP->Caption(), "Bits per pixel: 24");
    // rfind from position 0 tests for a beginning. The number or date after it depends on the
    // file, so it is not compared.
    EXPECT_EQ(open->PicBytes->Caption().rfind("Size in bytes: ", 0), 0u) << open->PicBytes->Caption();
    EXPECT_EQ(open->PicMod->Caption().rfind("Date: ", 0), 0u) << open->PicMod->Caption();
    EXPECT_EQ(open->ImgNumLab->Caption(), "Image 1");
    EXPECT_FALSE(open->ImgNum->Enabled()) << "one image: no image number";
    EXPECT_EQ(PreviewImageCount, 1);
    EXPECT_EQ(PreviewReady, 1);
    // 640 x 480 scales by 0.375 to 240 x 180 and fills the area exactly.
    EXPECT_EQ(PreviewThumb.Width(), 240);
    EXPECT_EQ(PreviewThumb.Height(), 180);
    const RECT r = PreviewBounds();
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.top, 52);
    EXPECT_EQ(r.right - r.left, 240);
    EXPECT_EQ(r.bottom - r.top, 180);

    const std::string tall = Picture("tall.bmp", 100, 1000);
    // A second selection must move and resize the preview, not just change its pixels.
    Select(tall);
    EXPECT_EQ(PreviewBounds().left, 115);
    EXPECT_EQ(PreviewBounds().right - PreviewBounds().left, 18);
    EXPECT_EQ(PreviewFileName, tall);
}

// Examined counts how often a file was really read. Selecting the same name again must not raise
// it, and neither must hiding the preview; ticking the box again has to read the file once more,
// although the name has not changed.
TEST_F(OpenPlusPreview, SameSelectionIsNotExaminedAgainUntilPreviewIsTicked) {
    const std::string name = Picture("a.bmp", 32, 16);
    Select(name);
    Select(name);
    EXPECT_EQ(open->Examined(), 1);
    open->ShowPreview->SetChecked(false);
    open->ShowPreviewClick(open->ShowPreview);
    EXPECT_EQ(open->PreviewBuf->Width(), 0);
    EXPECT_EQ(open->Examined(), 1);
    open->ShowPreview->SetChecked(true);
    open->ShowPreviewClick(open->ShowPreview);
    EXPECT_EQ(open->Examined(), 2);
    // 32 x 16 scales by 7.5 to 240 x 120, so the width is the full 240.
    EXPECT_EQ(open->PreviewBuf->Width(), 240);
}

TEST_F(OpenPlusPreview, UnknownOrMissingFileShowsNothing) {
    const std::string good = Picture("good.bmp", 20, 20);
    WriteBytes(folder / "notes.txt", "not a picture at all");
    for (const std::string& name : {folder / "notes.txt", folder / "missing.bmp", std::string()}) {
        // Each pass first shows a good picture. Otherwise the labels and the preview would be
        // empty from the start and the checks would pass without any clearing. The empty name
        // stands for no selection.
        Select(good);
        ASSERT_EQ(PreviewReady, 1);
        Select(name);
        for (TLabel* l : {open->PicSize, open->PicColor, open->PicBPP, open->PicBPC, open->PicBytes, open->PicMod})
            EXPECT_EQ(l->Caption(), "") << name << " " << l->Name;
        EXPECT_EQ(PreviewReady, 0) << name;
        EXPECT_EQ(open->PreviewBuf->Width(), 0) << name;
        EXPECT_EQ(PreviewImageCount, 0) << name;
    }
}

// The tick governs the picture alone: the size is still read and shown, but no image is decoded
// into the preview globals.
TEST_F(OpenPlusPreview, PreviewWithoutPictureWhenUnticked) {
    open->ShowPreview->SetChecked(false);
    Select(Picture("b.bmp", 64, 64));
    EXPECT_EQ(open->PicSize->Caption(), "Size: 64x64 pixels");
    EXPECT_EQ(PreviewReady, 0);
    EXPECT_TRUE(PreviewImage.Empty());
}

}  // namespace
