/*
 * Tests the Open and Brush commands and the recent files through the main form, with scripted
 * answers in place of the system's file dialogs. A test queues an answer with Accept or Cancel,
 * clicks the menu item, then checks the recorded request and the window or brush that results. The
 * answer must be queued before the click, and the base TearDown fails the test if one is left
 * over. Folders, filter index, preview and brush are globals that outlive a test, so several are
 * set to known values first. Two further groups check the splitting of recent entries and file
 * names without a form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "brush_state.h"
#include "document/undo.h"
#include "files/file_menu.h"
#include "tool_manager/tool_base.h"

namespace {

// Gives each test a 40 by 30 PNG on disk and keeps its pixels in memory for comparison. The
// gradient has 1200 different colours, so a palette or a mixed-up picture would show.
class FileMenu : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        // Kept before the first ASSERT, so that TearDown restores the right value even if SetUp
        // stops early.
        openFilterIndex_ = OpenFilterIndex;
        // Stands for no type chosen yet; Open then starts with the entry whose number
        // BuildFormatFilter returns.
        OpenFilterIndex = -1;
        ASSERT_TRUE(source_.Alloc({40, 30}));
        PaintGradient(source_);
        picture = folder + "source.png";
        WritePicture(picture, source_);
    }
    void TearDown() override {
        OpenFilterIndex = openFilterIndex_;
        // The preview is global; what one test leaves in it could be taken for a loaded picture by
        // the next.
        PreviewImage.Free();
        PreviewThumb.Free();
        PreviewReady = 0;
        FileCommandTest::TearDown();
    }
    std::vector<uint32_t> SourceColours() const { return ColoursOf(source_); }

    std::string picture;

private:
    Buffer source_;
    int openFilterIndex_ = -1;
};

TEST_F(FileMenu, OpenLoadsTheChosenFileIntoANewWindow) {
    const int windows = ImageFormCount;
    std::string filter;
    const int allEntry = BuildFormatFilter(&filter, false);
    const int pngEntry = allEntry - 1 >= 1 ? 2 : 1;  // any entry but "All"
    dialogs.Accept(picture, pngEntry);
    // Differs from the folder of the picture, so the test can tell the folder offered to the
    // dialog from the one remembered after the load.
    ImageDir = "C:\\before\\";

    Click("OpenImage");

    ASSERT_EQ(dialogs.requests.size(), 1u);
    const FileDialogRequest& r = dialogs.requests[0];
    EXPECT_FALSE(r.forSave);
    EXPECT_EQ(r.title, LangText("Open Image"));
    EXPECT_EQ(r.initialDir, "C:\\before\\");
    EXPECT_EQ(r.filter, filter);
    EXPECT_EQ(FormatFilter, filter);
    EXPECT_EQ(r.filterIndex, allEntry);
    EXPECT_EQ(r.fileName, "");
    EXPECT_EQ(r.defaultExt, DefaultExtension(GFXFile::Formats()));

    ASSERT_EQ(ImageFormCount, windows + 1);
    ASSERT_NE(ActiveImage, nullptr);
    EXPECT_EQ(ActiveImage->fileName, picture);
    EXPECT_EQ(ColoursOf(*ActiveImage), SourceColours());
    EXPECT_EQ(ImageDir, folder);
    EXPECT_EQ(OpenFilterIndex, pngEntry);

    // The next Open starts with the type chosen last.
    dialogs.Cancel();
    Click("OpenImage");
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].filterIndex, pngEntry);
    EXPECT_EQ(ImageFormCount, windows + 1);
}

// Whatever the open dialog ends with, no later load may take over its preview.
TEST_F(FileMenu, TheOpenDialogsPreviewIsForgottenWhenItCloses) {
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        // Plants a finished preview of another file. Its 3 by 3 pixels belong neither to the
        // accepted picture nor to a cancelled dialog, so it must be gone in both cases.
        ASSERT_TRUE(PreviewImage.Alloc({3, 3}));
        ASSERT_TRUE(PreviewThumb.Alloc({2, 2}));
        PreviewReady = 1;
        PreviewFileName = folder + "other.png";
        if (accept) dialogs.Accept(picture);
        else dialogs.Cancel();

        Click("OpenImage");

        EXPECT_EQ(PreviewReady, 0);
        EXPECT_TRUE(PreviewImage.Empty());
        EXPECT_TRUE(PreviewThumb.Empty());
    }
}

TEST_F(FileMenu, CancelledOpenChangesNothing) {
    const int windows = ImageFormCount;
    ImageDir = "C:\\kept\\";
    dialogs.Cancel();
    Click("OpenImage");
    EXPECT_EQ(ImageFormCount, windows);
    EXPECT_EQ(ImageDir, "C:\\kept\\");
    // Still the value from SetUp: a cancelled dialog does not count as a choice of type.
    EXPECT_EQ(OpenFilterIndex, -1);
}

TEST_F(FileMenu, BrushOpenLoadsIntoTheBrush) {
    // Moves the present brush away and puts it back when the test ends, also when an ASSERT leaves
    // early. The move takes the pixels along.
    BrushScope keptBrush;
    // The brush there was is kept for a failed load: it needs pixels.
    ASSERT_TRUE(BrushImage.Alloc({2, 2}));
    const int windows = ImageFormCount;
    BrushDir = "C:\\brushes\\";
    // Images and brushes remember separate folders; loading a brush may move BrushDir alone.
    const std::string imageDir = ImageDir;
    dialogs.Accept(picture);

    Click("LoadBrush");

    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, LangText("Open Brush"));
    EXPECT_EQ(dialogs.requests[0].initialDir, "C:\\brushes\\");
    EXPECT_EQ(ImageFormCount, windows);
    EXPECT_EQ(BrushDir, folder);
    EXPECT_EQ(ImageDir, imageDir);
    ASSERT_EQ(BrushImage.Width(), 40);
    ASSERT_EQ(BrushImage.Height(), 30);
    EXPECT_EQ(ColoursOf(BrushImage), SourceColours());
    EXPECT_EQ(BrushState.custom, 1);
    EXPECT_TRUE(boxes.empty());
}

// Brush > Open twice, then Brush > Undo and Redo: each brush comes back with
// the name of the file it came from, and Brush > Save offers that file.
TEST_F(FileMenu, TheBrushsFileNameGoesBackAndForthWithBrushUndoAndRedo) {
    BrushScope keptBrush;
    // BrushScope does not carry the undo and redo lists, so they are emptied here, before the test
    // and after it. Declared after keptBrush, this object is destroyed first: the test's entries
    // are gone by the time the former brush returns.
    struct BrushHistoryEmptied {
        BrushHistoryEmptied() { Empty(); }
        ~BrushHistoryEmptied() { Empty(); }
        static void Empty() {
            while (BrushImage.undoList) DropUndo(BrushImage);
            while (BrushImage.redoList) DropRedo(BrushImage);
        }
    } history;
    Buffer other;
    // Size and colours both differ from the first picture, so the two brushes cannot be confused.
    ASSERT_TRUE(other.Alloc({20, 10}));
    other.Box(other.bounds, 0x00336699);
    other.Box(Rect{2, 2, 9, 6}, 0x00CC3300);
    const std::string second = folder + "second.png";
    WritePicture(second, other);
    // A brush of no file: the reset brush.
    ASSERT_TRUE(BrushImage.Alloc({1, 1}));
    *BrushImage.At(0, 0) = 0x00102030;
    BrushImage.fileName.clear();
    // Taken before the loads, because the second undo has to bring back exactly this brush.
    const std::vector<uint32_t> first = ColoursOf(BrushImage);

    dialogs.Accept(picture);
    Click("LoadBrush");
    ASSERT_EQ(BrushImage.fileName, picture);
    dialogs.Accept(second);
    Click("LoadBrush");
    ASSERT_EQ(BrushImage.fileName, second);
    ASSERT_EQ(ColoursOf(BrushImage), ColoursOf(other));

    // What Brush > Save offers now.
    const auto offered = [&] {
        // The save is cancelled, so asking for the name writes no file and the steps below can go
        // on from the same brush.
        dialogs.Cancel();
        Click("SaveBrush");
        // Cleared so that the cancelled save has no effect on what follows.
        CloseCancelled = false;
        return dialogs.requests.back().fileName;
    };
    // The order matters, as each step starts where the one before ended: from the second picture
    // back to the first, back to the brush of no file, then forward through both again.
    struct Step {
        const char* item;
        std::vector<uint32_t> colours;
        std::string name;
    } steps[] = {
        {"UndoBrush1", SourceColours(), picture}, {"UndoBrush1", first, ""},
        {"RedoBrush1", SourceColours(), picture}, {"RedoBrush1", ColoursOf(other), second},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.item) + " to " + (step.name.empty() ? "the brush of no file" : step.name));
        // Opens the Brush menu's handler by hand so that the undo and redo items are brought up to
        // date before their state and caption are read.
        form->Brush1Click(nullptr);
        const TMenuItem* item = form->Find<TMenuItem>(step.item);
        ASSERT_TRUE(item->Enabled());
        // A load has no description: the item is named by itself.
        EXPECT_EQ(item->Caption(), LangText(step.item[0] == 'U' ? "UndoMenu" : "RedoMenu"));
        Click(step.item);
        EXPECT_EQ(ColoursOf(BrushImage), step.colours);
        EXPECT_EQ(BrushImage.fileName, step.name);
        EXPECT_EQ(offered(), step.name);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST(RecentEntry, SplitsAtTheFirstColonAndBlank) {
    struct Case {
        const char* entry;
        const char* name;
        int index;
    };
    // The colon after a drive letter is followed by a backslash and so does not split. What
    // follows the split counts just when it is a number from 0 up: " 12" gives 12, while "x", "-4"
    // and nothing give 0.
    const Case cases[] = {
        {"C:\\pics\\anim.gif: 2", "C:\\pics\\anim.gif", 2},
        {"C:\\pics\\anim.gif", "C:\\pics\\anim.gif", 0},
        {"C:\\pics\\a: b.gif: 3", "C:\\pics\\a", 0},  // the first ": " splits; "b.gif: 3" is no number
        {"C:\\pics\\anim.gif: ", "C:\\pics\\anim.gif", 0},
        {"C:\\pics\\anim.gif: x", "C:\\pics\\anim.gif", 0},
        {"C:\\pics\\anim.gif: -4", "C:\\pics\\anim.gif", 0},
        {"C:\\pics\\anim.gif: 12", "C:\\pics\\anim.gif", 12},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const RecentEntry r = SplitRecentEntry(c.entry);
        EXPECT_EQ(r.fileName, c.name);
        EXPECT_EQ(r.imageIndex, c.index);
    }
}

// A recent-files entry opens its file in a new window, as the menu item does.
TEST_F(FileMenu, RecentFileEntryOpensTheFile) {
    const int windows = ImageFormCount;
    // With the list emptied first, the added entry is number 0, the one clicked below.
    form->MRUFileList1->Clear();
    form->MRUFileList1->AddItem(picture);
    form->MRUFileList1->ClickItem(0);
    ASSERT_EQ(ImageFormCount, windows + 1);
    EXPECT_EQ(ActiveImage->fileName, picture);
    EXPECT_EQ(ColoursOf(*ActiveImage), SourceColours());
    // The entry has no ": " and number after the name, which means the first image.
    EXPECT_EQ(ActiveImage->imageIndex, 0);
    form->MRUFileList1->Clear();
}

TEST(FileNames, ExtensionIsTakenFromTheNamePartOnly) {
    struct Case {
        const char* name;
        const char* extension;
        const char* replaced;  // with ".BMP"
    };
    // A dot in a folder name starts no extension, and of several dots in the name the last one
    // counts. A closing dot is an extension by itself and is replaced, so "pic." does not become
    // "pic..BMP". Without an extension the new one is appended, even to an empty name.
    const Case cases[] = {
        {"C:\\a\\pic.png", ".png", "C:\\a\\pic.BMP"},
        {"C:\\a.b\\pic", "", "C:\\a.b\\pic.BMP"},
        {"pic.tar.gz", ".gz", "pic.tar.BMP"},
        {"C:\\a\\pic.", ".", "C:\\a\\pic.BMP"},
        {"", "", ".BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExtension(c.name), c.extension);
        EXPECT_EQ(ReplaceExtension(c.name, ".BMP"), c.replaced);
    }
}

}  // namespace
