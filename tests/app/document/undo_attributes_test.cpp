// What a step back or forward brings with the pixels: the size and the
// selection box, and whether the picture shows what its file holds; never
// the file it is bound to.
#include "app/document/undo_fixture.h"

namespace {

struct Binding {
    std::string fileName;
    uint8_t noFile;
    int32_t imageIndex;
};

Binding BindingOf(const UDBuffer& d) { return {d.fileName, d.noFile, d.imageIndex}; }

void ExpectBinding(const UDBuffer& d, const Binding& b) {
    EXPECT_EQ(d.fileName, b.fileName);
    EXPECT_EQ(d.noFile, b.noFile);
    EXPECT_EQ(d.imageIndex, b.imageIndex);
}

// In memory and in swap files alike: the states were made while the
// picture was bound to another file (or to none).
TEST_F(UndoTest, StepsKeepTheFileBindingAndBringBackTheSelectionBox) {
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "swap files" : "memory");
        UndoMem = onDisk ? 0 : 1 << 30;
        UDBuffer& d = AddDocument(30, 20, onDisk ? 7 : 8);
        d.fileName = "C:\\pics\\old.gif";
        d.noFile = 1;
        d.imageIndex = 3;
        d.selLeft = 2, d.selTop = 3, d.selRight = 9, d.selBottom = 8;
        const auto small = Pixels(d);
        ASSERT_TRUE(PushUndo(d, "Resize", nullptr, -1, 0, 0, 0));
        ASSERT_EQ(d.undoList->onDisk, onDisk);
        ASSERT_TRUE(d.Alloc(Pair<int>{40, 25}));
        Fill(d, 9);
        const auto large = Pixels(d);
        d.ResetBox();
        // Saved elsewhere meanwhile.
        d.fileName = "C:\\pics\\new.bmp";
        d.noFile = 0;
        d.imageIndex = 0;
        const Binding saved = BindingOf(d);

        ASSERT_TRUE(UndoStep(d, true));
        EXPECT_EQ(d.Width(), 30);
        EXPECT_EQ(Pixels(d), small);
        EXPECT_EQ((Rect{d.selLeft, d.selTop, d.selRight, d.selBottom}), (Rect{2, 3, 9, 8}));
        ExpectBinding(d, saved);

        ASSERT_TRUE(RedoStep(d));
        EXPECT_EQ(d.Width(), 40);
        EXPECT_EQ(Pixels(d), large);
        EXPECT_FALSE(d.HasSelectionBox());
        ExpectBinding(d, saved);
        while (d.undoList) DropUndo(d);
        ExpectConsistent();
    }
}

// The change counter follows the states; a save or load makes the current
// pixels the only unchanged ones, wherever the others are in the history.
TEST_F(UndoTest, OnlyTheStateLastSavedCountsAsUnchanged) {
    UDBuffer& d = AddDocument(8, 8, 11);
    d.changes = 0;  // as loaded
    ASSERT_TRUE(PushUndo(d, "a", nullptr, -1, 0, 0, 0));
    ++d.changes;
    ASSERT_TRUE(PushUndo(d, "b", nullptr, -1, 0, 0, 0));
    ++d.changes;
    ASSERT_TRUE(UndoStep(d, true));  // back to after "a": redo holds the state after "b"
    EXPECT_EQ(d.changes, 1);
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(d.changes, 0) << "the loaded pixels again";
    ASSERT_TRUE(RedoStep(d));

    MarkStatesChanged(d);  // saved after "a"
    d.changes = 0;
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_NE(d.changes, 0) << "the loaded pixels are not what the file holds now";
    ASSERT_TRUE(RedoStep(d));
    EXPECT_EQ(d.changes, 0);
    ASSERT_TRUE(RedoStep(d));
    EXPECT_NE(d.changes, 0);
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(d.changes, 0);

    // A new command from the saved state, undone: saved again.
    ASSERT_TRUE(PushUndo(d, "c", nullptr, -1, 0, 0, 0));
    ++d.changes;
    EXPECT_EQ(d.redoList, nullptr);
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(d.changes, 0);
    while (d.undoList) DropUndo(d);
    while (d.redoList) DropRedo(d);
    ExpectConsistent();
}

}  // namespace
