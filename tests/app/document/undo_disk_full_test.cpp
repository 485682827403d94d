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

    // Three pictures of 64 x 64 with three states each: the first made from
    // `seed` and filled from `fill` on between its states, the others from
    // the next numbers.
    void AddThreePictures(std::vector<UDBuffer*>& docs, uint32_t seed, uint32_t fill) {
        for (uint32_t i = 0; i < 3; ++i) {
            UDBuffer& d = AddDocument(64, 64, seed + i);
            docs.push_back(&d);
            for (uint32_t k = 0; k < 3; ++k) {
                ASSERT_TRUE(PushUndo(d, "Pen", nullptr, -1, 0, 0, 0));
                Fill(d, fill + 10 * i + k);
            }
        }
    }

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

// A state on disk frees its file's room for its own redo state. A state held
// in memory frees none on the disk, so its redo state may find no room.
TEST_F(UndoDiskFullTest, UndoStepsBackWhenItsRedoStateHasNoRoomAndSaysSoOnce) {
    UDBuffer& d = AddDocument(kSide, kSide, 80);
    const auto first = Pixels(d);
    // The first two states stay in memory; memory refuses the third, which
    // goes to the disk.
    UndoMem = 1 << 30;
    ASSERT_TRUE(PushUndo(d, "A", nullptr, -1, 0, 0, 0));
    Fill(d, 81);
    const auto second = Pixels(d);
    ASSERT_TRUE(PushUndo(d, "B", nullptr, -1, 0, 0, 0));
    Fill(d, 82);
    const auto third = Pixels(d);
    {
        RefusedMemory memory(kSide * kSide * 4);
        ASSERT_TRUE(PushUndo(d, "C", nullptr, -1, 0, 0, 0));
    }
    UndoMem = 0;
    ASSERT_TRUE(d.undoList->onDisk);
    ASSERT_FALSE(d.undoList->older->onDisk);
    ASSERT_FALSE(d.undoList->older->older->onDisk);
    Fill(d, 83);
    const auto fourth = Pixels(d);
    ASSERT_TRUE(drive_.Fill(0));

    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), third);
    ASSERT_EQ(Count(d.redoList), 1) << "the redo state took the room of the undone state's file";
    EXPECT_TRUE(d.redoList->onDisk);
    EXPECT_TRUE(boxes.empty());
    ExpectConsistent();

    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), second);
    EXPECT_EQ(d.redoList, nullptr) << "this step's redo was given up";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], WithFolder("RedoDiskFull"));
    ExpectConsistent();

    // The redo list that was given up made room; taken again by another program.
    ASSERT_TRUE(drive_.Fill(0));
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), first);
    EXPECT_EQ(d.redoList, nullptr);
    EXPECT_EQ(boxes.size(), 1u) << "the user is told once";
    EXPECT_FALSE(RedoStep(d));
    ExpectConsistent();

    // Room again: the next undo keeps its redo, and a loss after it is told again.
    drive_.Unfill();
    UndoMem = 1 << 30;
    ASSERT_TRUE(PushUndo(d, "D", nullptr, -1, 0, 0, 0));
    Fill(d, 84);
    const auto fifth = Pixels(d);
    ASSERT_TRUE(UndoStep(d, true));
    ASSERT_EQ(Count(d.redoList), 1);
    ASSERT_TRUE(RedoStep(d));
    EXPECT_EQ(Pixels(d), fifth);
    ASSERT_FALSE(d.undoList->onDisk);
    UndoMem = 0;
    ASSERT_TRUE(drive_.Fill(0));
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), first);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_NE(fourth, fifth);
    ExpectConsistent();
}

// A redo whose undo state finds no room on the full disk redoes nothing and
// loses nothing: the redo state stays, in its own file again when it had one,
// even after that file's room was offered to the undo state.
TEST_F(UndoDiskFullTest, ARedoWithoutRoomForItsUndoStateKeepsItsRedoState) {
    struct Case {
        const char* what;
        bool redoOnDisk;
    } const cases[] = {
        {"a redo state in memory", false},
        {"a redo state on disk, the picture grown since", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        UDBuffer& d = AddDocument(kSide, kSide, 110);
        UndoMem = c.redoOnDisk ? 0 : 1 << 30;
        ASSERT_TRUE(PushUndo(d, "A", nullptr, -1, 0, 0, 0));
        Fill(d, 111);
        const auto after = Pixels(d);
        ASSERT_TRUE(UndoStep(d, true));
        ASSERT_EQ(Count(d.redoList), 1);
        ASSERT_EQ(d.redoList->onDisk, c.redoOnDisk);
        // A whole picture larger than the redo state's: its undo state needs more room than the file frees.
        if (c.redoOnDisk) {
            ASSERT_TRUE(d.Alloc(Pair<int>{kSide + 40, kSide + 40}));
            Fill(d, 112);
        }
        UndoMem = 0;
        ASSERT_TRUE(drive_.Fill(0));
        const auto before = Pixels(d);
        EXPECT_FALSE(RedoStep(d));
        ASSERT_EQ(boxes, std::vector<std::string>{WithFolder("UndoDiskFull")});
        EXPECT_EQ(Pixels(d), before) << "nothing is redone";
        EXPECT_EQ(d.undoList, nullptr);
        ASSERT_EQ(Count(d.redoList), 1) << "the redo state stays";
        EXPECT_EQ(d.redoList->onDisk, c.redoOnDisk) << "where it was";
        ExpectConsistent();
        drive_.Unfill();
        ASSERT_TRUE(RedoStep(d));
        EXPECT_EQ(Pixels(d), after);
        ExpectConsistent();
        docs.clear();
    }
}

// Three pictures of 64 x 64 (states of 16 KB, swap files of 17 KB) with
// three states each on the drive; the working picture is the last.
struct ThreePictures {
    std::vector<UDBuffer*> docs;
    int States() const {
        int n = 0;
        for (UDBuffer* d : docs)
            for (UndoEntry* e = d->undoList; e != nullptr; e = e->older) ++n;
        return n;
    }
};

TEST_F(UndoDiskFullTest, AFullDiskGivesRoomForTheSizeNeededOnly) {
    struct Case {
        const char* what;
        int side;          // of the new state
        LONGLONG leave;    // bytes the filler leaves free
        int dropped;       // states that must go to make room
    } cases[] = {
        {"a small state", 64, 8 * 1024, 1},
        {"a state of four", 128, 8 * 1024, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreePictures p;
        ASSERT_NO_FATAL_FAILURE(AddThreePictures(p.docs, 90, 100));
        UDBuffer& d = AddDocument(c.side, c.side, 95);
        ASSERT_EQ(p.States(), 9);
        ASSERT_TRUE(drive_.Fill(c.leave));
        ASSERT_TRUE(PushUndo(d, "Big", nullptr, -1, 0, 0, 0)) << (boxes.empty() ? "" : boxes.back());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(p.States(), 9 - c.dropped) << "only the room the state lacks is made";
        EXPECT_EQ(Count(p.docs[0]->undoList), std::max(3 - c.dropped, 0))
            << "the first picture's oldest states went first";
        ExpectConsistent();
        drive_.Unfill();
        docs.clear();
        boxes.clear();
    }
}

// A disk whose writes keep failing as "full" although it has room (a short
// write, or stale free space of a network drive) costs at most the file's
// worth of the oldest states; a write that fails otherwise costs nothing and
// says that the swap file could not be written.
TEST_F(UndoDiskFullTest, AWriteThatKeepsFailingGivesUpAtOnceOrAfterTheFilesWorth) {
    struct Case {
        const char* what;
        const char* failing;  // operation of the swap files that fails
        const char* key;      // of the message
        int dropped;          // of the nine states
    } cases[] = {
        {"short writes on a disk with room", "short write", "UndoDiskFull", 2},
        {"writes refused", "write", "UndoSwapFailed", 0},
        {"a file that cannot be made", "create", "UndoSwapFailed", 0},
    };
    MessageTableScope texts{EnglishEntries({"Err", "UndoDiskFull", "UndoSwapFailed"})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreePictures p;
        ASSERT_NO_FATAL_FAILURE(AddThreePictures(p.docs, 40, 50));
        UDBuffer& d = *p.docs.back();
        const auto pixels = Pixels(d);
        const std::string failing = c.failing;
        undo_swap::SetSwapSystem({[failing](std::string_view op, const std::string&) { return op == failing; }, {}, {}});
        EXPECT_FALSE(PushUndo(d, "Pen", nullptr, -1, 0, 0, 0));
        undo_swap::SetSwapSystem({});
        ASSERT_EQ(boxes.size(), 1u) << "one message";
        EXPECT_EQ(boxes[0], WithFolder(c.key));
        EXPECT_EQ(p.States(), 9 - c.dropped);
        EXPECT_EQ(Count(d.undoList), 3) << "the working picture keeps its history";
        EXPECT_EQ(Pixels(d), pixels);
        ExpectConsistent();
        docs.clear();
        boxes.clear();
    }
}

// The end of a session: every state of every picture goes with its file,
// undo and redo alike, in memory or on disk.
TEST_F(UndoDiskFullTest, DroppingEveryStateLeavesNoSwapFile) {
    for (uint32_t i = 0; i < 3; ++i) {
        UDBuffer& d = AddDocument(64, 64, 20 + i);
        UndoMem = i == 2 ? 1 << 30 : 0;  // the last picture's states stay in memory
        for (uint32_t k = 0; k < 4; ++k) {
            ASSERT_TRUE(PushUndo(d, "Pen", nullptr, -1, 0, 0, 0));
            Fill(d, 30 + 10 * i + k);
        }
        ASSERT_TRUE(UndoStep(d, true));
    }
    ASSERT_GE(FilesOnDisk(), 6);
    DropEveryState();
    for (auto& d : docs) {
        EXPECT_EQ(d->undoList, nullptr);
        EXPECT_EQ(d->redoList, nullptr);
    }
    EXPECT_EQ(FilesOnDisk(), 0);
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
