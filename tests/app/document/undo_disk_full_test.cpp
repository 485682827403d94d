// The undo folder on a real small disk that fills up: swap files make room by
// dropping the oldest swapped states, a state that cannot fit says that the
// undo folder's disk is full (not that memory is short), and Undo still steps
// back when its redo state has no room.
#include "app/document/undo_fixture.h"
#include "app/small_drive.h"
#include "tools/language_scope.h"

namespace {

// 160 x 160 pixels: a swap file of 100 KB and its header.
constexpr int kSide = 160;

class UndoDiskFullTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        if (!drive_.Ready()) GTEST_SKIP() << "no small drive could be mounted (needs the super-user)";
        // The swap folder is the drive; the fixture's own folder stays empty.
        mainFolder_ = folder_;
        folder_ = UndoDir = drive_.Folder();
        UndoMem = 0;  // every state goes to a swap file
    }
    void TearDown() override {
        docs.clear();
        drive_.Unfill();
        if (!mainFolder_.empty()) RemoveDirectoryW(Utf8ToWide(mainFolder_).c_str());
        UndoTest::TearDown();  // no swap file may be left on the drive
    }

    // The text of a key with the undo folder in it.
    std::string WithFolder(const char* key) const {
        std::string text = LangText(key);
        const size_t at = text.find("%s");
        EXPECT_NE(at, std::string::npos) << key;
        if (at != std::string::npos) text.replace(at, 2, drive_.Folder());
        return text;
    }

    // Swap files on the drive.
    int FilesOnDisk() const { return int(Files(drive_.Folder()).size()); }

    SmallDrive drive_{1024};
    std::string mainFolder_;
    MessageTableScope texts_{
        EnglishEntries({"Err", "NoMem", "UndoDiskFull", "RedoDiskFull", "RedoNoMem", "StrokeNoRoom"})};
};

TEST_F(UndoDiskFullTest, AFullDiskGivesRoomByDroppingTheOldestSwappedStates) {
    // Two pictures: the other window's states give way first, then the
    // working picture's oldest; the disk takes about nine states.
    UDBuffer& other = AddDocument(kSide, kSide, 60);
    UDBuffer& d = AddDocument(kSide, kSide, 61);
    ASSERT_TRUE(PushUndo(other, "Other", nullptr, -1, 0, 0, 0));
    std::vector<std::vector<uint32_t>> history;  // the picture before each push
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("push " + std::to_string(i));
        history.push_back(Pixels(d));
        ASSERT_TRUE(PushUndo(d, "Pen", nullptr, -1, 0, 0, 0)) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(d.undoList->onDisk);
        Fill(d, 100 + uint32_t(i));
        ExpectConsistent();
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(other.undoList, nullptr) << "the other picture's state went first";
    const int kept = Count(d.undoList);
    EXPECT_GE(kept, 5);
    EXPECT_LT(kept, 20);
    EXPECT_EQ(FilesOnDisk(), kept);
    // The states that could be kept come back exactly, newest first.
    for (int i = 0; i < kept; ++i) {
        ASSERT_TRUE(UndoStep(d, false));
        EXPECT_EQ(Pixels(d), history[history.size() - 1 - size_t(i)]) << "undo " << i;
    }
    EXPECT_EQ(d.undoList, nullptr);
    ExpectConsistent();
}

TEST_F(UndoDiskFullTest, AStateTheDiskCannotHoldSaysTheUndoFoldersDiskIsFull) {
    struct Case {
        const char* what;
        int side;         // of the picture
        LONGLONG leave;   // bytes left free by a filler; -1 none
    } cases[] = {
        {"larger than the whole disk", 600, -1},
        {"the disk filled by another program", kSide, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        UDBuffer& d = AddDocument(c.side, c.side, 70);
        ASSERT_TRUE(PushUndo(d, "A", nullptr, 0, 0, 9, 9));
        Fill(d, 71);
        ASSERT_TRUE(UndoStep(d, true));
        ASSERT_EQ(Count(d.redoList), 1);
        if (c.leave >= 0) ASSERT_TRUE(drive_.Fill(c.leave));
        const auto pixels = Pixels(d);
        EXPECT_FALSE(PushUndo(d, "B", nullptr, -1, 0, 0, 0));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], WithFolder("UndoDiskFull"));
        EXPECT_NE(boxes[0], LangText("NoMem"));
        // Nothing changed: the redo state is still there and nothing was left on the disk.
        EXPECT_EQ(Count(d.redoList), 1);
        EXPECT_EQ(d.undoList, nullptr);
        EXPECT_EQ(Pixels(d), pixels);
        EXPECT_EQ(FilesOnDisk(), 1) << "the small redo state's only";
        ExpectConsistent();
        drive_.Unfill();
        docs.clear();
    }
}

TEST_F(UndoDiskFullTest, UndoStepsBackWhenItsRedoStateHasNoRoomAndSaysSoOnce) {
    UDBuffer& d = AddDocument(kSide, kSide, 80);
    const auto first = Pixels(d);
    // The first state stays in memory, the second goes to the disk.
    UndoMem = 1 << 30;
    ASSERT_TRUE(PushUndo(d, "A", nullptr, -1, 0, 0, 0));
    Fill(d, 81);
    const auto second = Pixels(d);
    UndoMem = 0;
    ASSERT_TRUE(PushUndo(d, "B", nullptr, -1, 0, 0, 0));
    ASSERT_FALSE(d.undoList->onDisk == d.undoList->older->onDisk);
    Fill(d, 82);
    ASSERT_TRUE(drive_.Fill(0));

    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), second);
    EXPECT_EQ(d.redoList, nullptr) << "this step's redo was given up";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], WithFolder("RedoDiskFull"));
    ExpectConsistent();

    // The undone state's file made room; taken again by another program.
    ASSERT_TRUE(drive_.Fill(0));
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), first);
    EXPECT_EQ(d.redoList, nullptr);
    EXPECT_EQ(boxes.size(), 1u) << "the user is told once";
    EXPECT_FALSE(RedoStep(d));
    ExpectConsistent();

    // Room again: the next undo keeps its redo, and a loss after it is told again.
    drive_.Unfill();
    ASSERT_TRUE(PushUndo(d, "C", nullptr, -1, 0, 0, 0));
    Fill(d, 83);
    const auto third = Pixels(d);
    ASSERT_TRUE(UndoStep(d, true));
    ASSERT_EQ(Count(d.redoList), 1);
    ASSERT_TRUE(RedoStep(d));
    EXPECT_EQ(Pixels(d), third);
    ASSERT_TRUE(drive_.Fill(0));
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), first);
    EXPECT_EQ(boxes.size(), 2u);
    ExpectConsistent();
}

// A stroke whose state the budget sends to the full disk: memory beyond the
// budget keeps it, and only when memory refuses too is the stroke taken back,
// after the user was told that memory and the undo folder's disk are short.
TEST_F(UndoDiskFullTest, AStrokeTheFullDiskCannotHoldStaysInMemoryOrIsTakenBackAfterTheUserIsTold) {
    for (bool memoryRefuses : {false, true}) {
        SCOPED_TRACE(memoryRefuses ? "memory refuses too" : "memory can hold it");
        boxes.clear();
        UDBuffer& d = AddDocument(kSide, kSide, 90);
        const auto before = Pixels(d);
        ASSERT_TRUE(PushStrokeUndo(d, "Pen"));
        const Rect stroke{10, 10, 120, 120};  // 48 KB
        ASSERT_TRUE(SaveBeforeChange(d, stroke));
        d.Buffer::Box(stroke, 0x00FF00);
        const auto painted = Pixels(d);
        std::vector<std::vector<uint32_t>> shownWhileTold;
        const LangMessageBoxFunc previous = SetLangMessageBoxFunc([&](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            shownWhileTold.push_back(Pixels(d));
            return IDOK;
        });
        ASSERT_TRUE(drive_.Fill(0));
        {
            RefusedMemory memory(memoryRefuses ? 20 * 1024 : SIZE_MAX);  // the tiles are had already
            ExtendUndo(d, stroke.left, stroke.top, stroke.right, stroke.bottom);
        }
        SetLangMessageBoxFunc(previous);
        drive_.Unfill();
        if (memoryRefuses) {
            ASSERT_EQ(boxes, std::vector<std::string>{WithFolder("StrokeNoRoom")});
            EXPECT_EQ(shownWhileTold[0], painted) << "told before the stroke went";
            EXPECT_EQ(Pixels(d), before);
            EXPECT_EQ(d.undoList, nullptr);
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes[0];
            EXPECT_EQ(Pixels(d), painted);
            ASSERT_NE(d.undoList, nullptr);
            EXPECT_FALSE(d.undoList->onDisk);
            ASSERT_TRUE(UndoStep(d, true));
            EXPECT_EQ(Pixels(d), before);
        }
        EXPECT_EQ(FilesOnDisk(), memoryRefuses ? 0 : 1) << "only the redo state, written once there was room";
        ExpectConsistent();
        docs.clear();
    }
}

}  // namespace
