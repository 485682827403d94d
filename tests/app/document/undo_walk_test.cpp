// Walking the whole history back and forward again as the user does it,
// where the undo folder has room for no more than the history holds: long
// lines drawn with the line tool on a shown picture whose states all go to
// swap files, then Ctrl+Z until Undo is greyed and the redo key until Redo
// is, through the program's message loop. Every step gives the picture as it
// was when that step was made, pixel by pixel, and none is lost.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/files/image_io_support.h"
#include "app/loop_keys.h"
#include "app/small_drive.h"
#include "app/tool_support/line_chain.h"
#include "tools/test_brushes.h"

namespace {

class UndoWalk : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        form->DrawCol->SetColor(ColorOfPixel(0x00C01020));
        SetOnePixelDrawingBrush();
        form->Show();
    }
    void TearDown() override {
        HideToolPreview();
        CloseAllImageWindows();
        FileCommandTest::TearDown();
    }

    // The Edit menu as the user opens it: is its item enabled?
    bool MenuEnabled(const char* item) {
        form->Edit1Click(form->MainMenu);
        return form->Find<TMenuItem>(item)->Enabled();
    }

    // A line from one click to the next, as the line tool draws it.
    void Line(int x1, int y1, int x2, int y2) {
        ClickOnPicture(x1, y1);
        ClickOnPicture(x2, y2);
        HideToolPreview();
        keys.Settle("a line");
    }

    static int Count(const UndoEntry* e) {
        int n = 0;
        for (; e != nullptr; e = e->older) ++n;
        return n;
    }

    LoopDriver keys;

private:
    BrushScope brush_;
};

// Five lines whose states are 578 to 669 KB on a picture of 500 x 400: any
// three fit in 2,000 KB, no four do.
struct LineEnds {
    int x1, y1, x2, y2;
} constexpr kLines[] = {
    {10, 10, 470, 380}, {480, 20, 40, 360}, {20, 390, 490, 30}, {30, 40, 450, 390}, {495, 395, 60, 15},
};

TEST_F(UndoWalk, EveryStepBackAndForwardWhereOnlyTheHistoryFitsGivesThePictureAsItWas) {
    struct Case {
        const char* what;
        bool smallDisk;  // else the disk budget sets the room on a large disk
        bool filledUp;   // another file takes what the history leaves free
    } const cases[] = {
        {"the disk budget on a large disk", false, false},
        {"a disk of 2 MB", true, false},
        {"a disk of 2 MB filled to the last byte", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SmallDrive> drive;
        if (c.smallDisk) {
            drive = std::make_unique<SmallDrive>(2048);
            if (!drive->Ready()) GTEST_SKIP() << "no small drive could be mounted (needs the super-user)";
        }
        UndoDir = drive ? drive->Folder() : folder;
        UndoMem = 0;
        UndoDisk = drive ? 100000 : 2000;
        NewImageWindow(500, 400, "");
        ShowActiveForTheMouse(form);
        ::SetFocus(ActiveImageForm->ShowBuf->Handle());
        keys.Settle("showing the picture");
        SelectTool(&LineTool, true, -1);
        UDBuffer& doc = *ActiveImage;

        // shots[i]: the picture after the i-th line (0: before the first).
        std::vector<PictureShot> shots{Shot(doc)};
        for (const LineEnds& l : kLines) {
            Line(l.x1, l.y1, l.x2, l.y2);
            shots.push_back(Shot(doc));
            ASSERT_NE(shots.back(), shots[shots.size() - 2]) << "the line was drawn";
        }
        ASSERT_EQ(Count(doc.undoList), 3) << "the two oldest states made room for the newest";
        ASSERT_EQ(doc.redoList, nullptr);
        for (const UndoEntry* e = doc.undoList; e != nullptr; e = e->older) {
            ASSERT_TRUE(e->onDisk);
            EXPECT_GE(UndoKB(*e), 530);
            EXPECT_LE(UndoKB(*e), 700);
        }
        if (c.filledUp) {
            ASSERT_TRUE(drive->Fill(0));
        }

        size_t at = shots.size() - 1;
        while (MenuEnabled("Undo1")) {
            ASSERT_GT(at, 0u);
            keys.Press('Z', ssCtrl, "Ctrl+Z");
            --at;
            ASSERT_EQ(Shot(doc), shots[at]) << "Ctrl+Z back to after line " << at;
        }
        EXPECT_EQ(at, 2u) << "every step back the list held";
        EXPECT_EQ(Count(doc.redoList), 3);
        while (MenuEnabled("Redo1")) {
            ASSERT_LT(at, shots.size() - 1);
            keys.Press(VK_BACK, TShiftState(ssShift | ssAlt), "Shift+Alt+BkSp");
            ++at;
            ASSERT_EQ(Shot(doc), shots[at]) << "redo forward to after line " << at;
        }
        EXPECT_EQ(at, shots.size() - 1) << "every step forward";
        EXPECT_EQ(Count(doc.undoList), 3);
        EXPECT_EQ(FileCountIn(UndoDir), 3);
        EXPECT_TRUE(boxes.empty()) << boxes.front();

        CloseAllImageWindows();
        if (drive) {
            drive->Unfill();
            EXPECT_EQ(FileCountIn(drive->Folder()), 0) << "the closed picture's swap files went with it";
        }
        boxes.clear();
    }
}

}  // namespace
