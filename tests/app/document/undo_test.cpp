/*
 * Pushes undo states of small pictures, narrows, undoes and redoes them, and checks the pixels,
 * the lists, the kilobyte counters and the swap files that result. The budgets UndoMem and
 * UndoDisk are shared by all open documents, so a test sets them before the push they are meant to
 * steer: 0 for UndoMem sends a state to disk, 1 << 30 leaves it in memory. A push saves the pixels
 * as they stand, so it comes before the change it guards. Replaceable swap functions make chosen
 * file operations fail and fix the tick count and random numbers behind file names. Clearing docs
 * closes the documents, and references to them end there.
 */
#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/document/undo_fixture.h"
#include "document/swap_owner.h"
#include "tools/language_scope.h"

namespace {

// Gives the file's raw bytes. Binary mode keeps Windows from translating line ends or stopping at
// a 0x1A byte, either of which would shift the header offsets the tests rely on. A file that can't
// be opened gives an empty vector, not an error, so callers check the size.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(Utf8ToWide(path).c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content, so a shortened vector also shortens the file. The stream closes on
// return, which puts the bytes on disk before the undo or redo step that reads them.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(Utf8ToWide(path).c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(UndoKBTest, RoundsUpToWholeKilobytes) {
    struct Case {
        int left, top, right, bottom;
        int64_t kb;
    };
    // Edges are inclusive and a pixel takes 4 bytes: 0 to 99 both ways is 100 x 100 x 4 = 40,000
    // bytes, or 39.06 KB, counted as 40. 256 pixels are exactly 1 KB and 257 are already 2. A
    // right edge left of the left one counts 0. The last case covers 2^34 bytes, so the byte count
    // must not be held in 32 bits even though the result in KB would fit.
    const Case cases[] = {
        {0, 0, 99, 99, 40},       {0, 0, 0, 0, 1},       {0, 0, 511, 511, 1024}, {5, 5, 4, 9, 0},
        {0, 0, 255, 0, 1},        {0, 0, 256, 0, 2},     {10, 10, 19, 19, 1},    {0, 0, 639, 479, 1200},
        {0, 0, 16383, 16383, 1048576}, {0, 0, 65535, 65535, 16777216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.right) + " x " + std::to_string(c.bottom));
        EXPECT_EQ(UndoKB(c.left, c.top, c.right, c.bottom), c.kb);
    }
}

// The state must carry the old size as well as the pixels, because the buffer has another size by
// the time it is undone. The redo state made by the undo is measured on the picture it replaces:
// 320 x 240 x 4 bytes are 300 KB, against 1200 KB for the state undone.
TEST_F(UndoTest, WholePushRestoresTheOldSizeAfterAResize) {
    UDBuffer& d = AddDocument(640, 480, 1);
    const auto before = Pixels(d);
    // A left edge of -1 with zeros for the rest asks for the whole picture. Clipped like an
    // ordinary rectangle it would be the single pixel 0,0, so the entry's edges and its whole flag
    // are both checked below.
    ASSERT_TRUE(PushUndo(d, "Resize", nullptr, -1, 0, 0, 0));
    UndoEntry* e = d.undoList;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ((Rect{e->left, e->top, e->right, e->bottom}), (Rect{0, 0, 639, 479}));
    EXPECT_TRUE(e->whole);
    EXPECT_EQ(e->key, "Resize");
    EXPECT_EQ(d.undoMemKB, 1200);
    ASSERT_TRUE(d.Alloc(Pair<int>{320, 240}));
    Fill(d, 2);
    const auto resized = Pixels(d);
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(d.Width(), 640);
    EXPECT_EQ(d.Height(), 480);
    EXPECT_EQ(Pixels(d), before);
    ASSERT_NE(d.redoList, nullptr);
    EXPECT_EQ(UndoKB(*d.redoList), 300);
    ASSERT_TRUE(RedoStep(d));
    EXPECT_EQ(d.Width(), 320);
    EXPECT_EQ(Pixels(d), resized);
    ExpectConsistent();
}

TEST_F(UndoTest, PushedRectanglesAreClippedToTheImage) {
    struct Case {
        Rect asked, saved;
    };
    // One case for each way out of a 640 x 480 picture: over both sides at once, over the top
    // right corner, and over the bottom with a single pixel left. The last valid column and row
    // are 639 and 479.
    const Case cases[] = {
        {{-5, 10, 700, 20}, {0, 10, 639, 20}},
        {{600, -3, 650, 2}, {600, 0, 639, 2}},
        {{0, 479, 0, 500}, {0, 479, 0, 479}},
    };
    UDBuffer& d = AddDocument(640, 480, 3);
    for (const Case& c : cases) {
        ASSERT_TRUE(PushUndo(d, "Box", nullptr, c.asked.left, c.asked.top, c.asked.right, c.asked.bottom));
        UndoEntry* e = d.undoList;
        EXPECT_EQ((Rect{e->left, e->top, e->right, e->bottom}), c.saved);
        EXPECT_FALSE(e->whole);
    }
    // Nothing of the image inside: no state, nothing to do.
    EXPECT_FALSE(PushUndo(d, "Box", nullptr, 700, 10, 720, 20));
    // The refused push leaves the three earlier states in place and adds none.
    EXPECT_EQ(Count(d.undoList), 3);
    ExpectConsistent();
}

// A command that doesn't know beforehand what it will touch pushes the whole picture and narrows
// the state afterwards. The narrowed state has to give back its room in the same counter it was
// charged to, in memory or on disk.
TEST_F(UndoTest, NarrowingKeepsOnlyTheChangedPixels) {
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on disk" : "in memory");
        UndoMem = onDisk ? 0 : 1 << 30;
        UDBuffer& d = AddDocument(640, 480, 4);
        const auto before = Pixels(d);
        ASSERT_TRUE(PushUndo(d, "Pen", nullptr, -1, 0, 0, 0));
        ASSERT_EQ(d.undoList->onDisk, onDisk);
        // A reference, so that it follows the counter through ExtendUndo; wholeKB is a copy of the
        // value before narrowing.
        const int32_t& counter = onDisk ? d.undoDiskKB : d.undoMemKB;
        const int32_t wholeKB = counter;
        for (int y = 10; y <= 19; ++y)
            for (int x = 10; x <= 19; ++x) *d.At(x, y) = 0xFF;
        // The kept 10 x 10 pixels are 400 bytes, rounded up to 1 KB, so 1199 of the 1200 KB are
        // released. The painted square is exactly the kept one, which is why the undo can restore
        // the whole picture.
        ExtendUndo(d, 10, 10, 19, 19);
        UndoEntry* e = d.undoList;
        EXPECT_EQ((Rect{e->left, e->top, e->right, e->bottom}), (Rect{10, 10, 19, 19}));
        EXPECT_FALSE(e->whole);
        EXPECT_EQ(counter, 1);
        EXPECT_EQ(wholeKB - counter, 1199);
        ExpectConsistent();
        ASSERT_TRUE(UndoStep(d, true));
        EXPECT_EQ(Pixels(d), before);
        docs.clear();
    }
}

TEST_F(UndoTest, ASecondNarrowingIntersectsInDocumentCoordinates) {
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on disk" : "in memory");
        UndoMem = onDisk ? 0 : 1 << 30;
        UDBuffer& d = AddDocument(100, 80, 5);
        const auto before = Pixels(d);
        ASSERT_TRUE(PushUndo(d, "Move", nullptr, -1, 0, 0, 0));
        ExtendUndo(d, 10, 10, 59, 59);
        // Both rectangles count from the picture's corner, not from that of the already narrowed
        // state. The overlap of 10..59 with 40..80 is 40..59 across, and of 10..59 with 30..70 is
        // 30..59 down. Measured from the first narrowing's corner, the result would be shifted by
        // 10 each way.
        ExtendUndo(d, 40, 30, 80, 70);
        UndoEntry* e = d.undoList;
        EXPECT_EQ((Rect{e->left, e->top, e->right, e->bottom}), (Rect{40, 30, 59, 59}));
        ExpectConsistent();
        // Only the kept rectangle comes back; it must be the right pixels.
        Fill(d, 99);
        // Taken after the fill, since pixels outside the kept rectangle must stay as the fill left
        // them: the undo writes 40..59 by 30..59 and nothing else.
        const auto changed = Pixels(d);
        ASSERT_TRUE(UndoStep(d, true));
        const auto after = Pixels(d);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool kept = x >= 40 && x <= 59 && y >= 30 && y <= 59;
                const size_t at = size_t(y) * 100 + x;
                ASSERT_EQ(after[at], kept ? before[at] : changed[at]) << x << "," << y;
            }
        docs.clear();
    }
}

TEST_F(UndoTest, NarrowingToNothingDropsTheState) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // Four ways to keep nothing of a 50 x 40 picture: left beyond right, top beyond bottom, wholly
    // to the right of it, and wholly above and left of it.
    const Case cases[] = {{20, 20, 10, 30}, {5, 9, 8, 3}, {200, 0, 300, 10}, {-30, -30, -1, -1}};
    for (bool onDisk : {false, true}) {
        UndoMem = onDisk ? 0 : 1 << 30;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + (onDisk ? " disk" : " memory"));
            UDBuffer& d = AddDocument(50, 40, 6);
            ASSERT_TRUE(PushUndo(d, "A", nullptr, -1, 0, 0, 0));
            // A second state lies on top of the first, so the test can tell that just the newest
            // is dropped and that the list is linked to the older one again.
            ASSERT_TRUE(PushUndo(d, "B", nullptr, -1, 0, 0, 0));
            ExtendUndo(d, c.x1, c.y1, c.x2, c.y2);
            ASSERT_EQ(Count(d.undoList), 1);
            EXPECT_EQ(d.undoList->key, "A");
            ExpectConsistent();
            docs.clear();
        }
    }
}

// A push normally clears the redo list, but may do so only once the new state is stored. Otherwise
// a failed push would cost the user the redo steps and give nothing in return.
TEST_F(UndoTest, AFailedPushKeepsTheRedoListAndChangesNothing) {
    UDBuffer& d = AddDocument(30, 20, 7);
    ASSERT_TRUE(PushUndo(d, "A", nullptr, -1, 0, 0, 0));
    Fill(d, 8);
    ASSERT_TRUE(UndoStep(d, true));
    ASSERT_EQ(Count(d.redoList), 1);
    // No memory left and no swap file can be written: the message says
    // where the state could not go.
    MessageTableScope texts{EnglishEntries({"UndoSwapFailed"})};
    UndoMem = 0;
    // The first function is asked before a file operation, and true makes that operation fail.
    // Here every write fails, and with UndoMem at 0 the state has nowhere else to go.
    undo_swap::SetSwapSystem({[](std::string_view op, const std::string&) { return op == "write"; }, {}, {}});
    const auto pixels = Pixels(d);
    EXPECT_FALSE(PushUndo(d, "B", nullptr, -1, 0, 0, 0));
    ASSERT_EQ(boxes.size(), 1u);
    std::string text = LangText("UndoSwapFailed");
    ASSERT_NE(text.find("%s"), std::string::npos);
    EXPECT_EQ(boxes[0], text.replace(text.find("%s"), 2, UndoDir));
    EXPECT_EQ(Count(d.redoList), 1);
    EXPECT_EQ(d.undoList, nullptr);
    EXPECT_EQ(Pixels(d), pixels);
    ExpectConsistent();
    // Empty functions bring back the ordinary file system. The same push now succeeds, and this
    // time the redo state goes, which shows that the failure alone had kept it.
    undo_swap::SetSwapSystem({});
    ASSERT_TRUE(PushUndo(d, "B", nullptr, -1, 0, 0, 0));
    EXPECT_EQ(d.redoList, nullptr);
    ExpectConsistent();
}

TEST_F(UndoTest, ReadUndoImageGivesTheSavedPixelsWhereTheStateCoversThem) {
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on disk" : "in memory");
        UndoMem = onDisk ? 0 : 1 << 30;
        UDBuffer& d = AddDocument(40, 30, 9);
        // A separate copy, because the fill below overwrites the document and the saved pixels
        // must be compared with what was there at the push.
        Buffer before;
        ASSERT_TRUE(before.Alloc(Pair<int>{40, 30}));
        before.Copy(d, Pair<int>{0, 0}, 0xFFFFFFFFu);
        ASSERT_TRUE(PushUndo(d, "Clone", nullptr, 5, 5, 24, 19));
        ASSERT_EQ(d.undoList->onDisk, onDisk);
        Fill(d, 10);
        Buffer target;
        // The rectangle asked for is 30 x 20 pixels and only partly overlaps the state, which
        // holds 5..24 by 5..19. They share columns 5..24 and rows 10..19, and those alone are
        // compared. Row 10 of the picture is row 0 of the target, hence y - 10; columns need no
        // shift as the left edge is 0.
        ReadUndoImage(d, target, 0, 10, 29, 29);
        ASSERT_EQ(target.Width(), 30);
        ASSERT_EQ(target.Height(), 20);
        for (int y = 10; y <= 19; ++y)
            for (int x = 5; x <= 24; ++x) ASSERT_EQ(*target.At(x, y - 10), *before.At(x, y)) << x << "," << y;
        docs.clear();
    }
}

// Three 400 KB states fill a budget of 1200 KB; each push of 400 KB in the
// third window moves one state to disk: the other windows' first, in table
// order, redo before undo, then the working window's oldest.
TEST_F(UndoTest, MemoryRoomIsMadeInTheOrderOfGivingWay) {
    UndoMem = 1200;
    UDBuffer& a = AddDocument(320, 320, 11);  // 320 x 320 pixels = 400 KB
    UDBuffer& b = AddDocument(320, 320, 12);
    UDBuffer& c = AddDocument(320, 320, 13);
    ASSERT_TRUE(PushUndo(a, "a4", nullptr, -1, 0, 0, 0));
    ASSERT_TRUE(PushUndo(a, "a5", nullptr, -1, 0, 0, 0));
    ASSERT_TRUE(UndoStep(a, true));  // a: undo a4, redo a5
    ASSERT_TRUE(PushUndo(b, "b1", nullptr, -1, 0, 0, 0));
    ExpectConsistent();
    ASSERT_EQ(UndoMemTotal + RedoMemTotal, 1200);
    ASSERT_EQ(UndoDiskTotal + RedoDiskTotal, 0);

    // Lists the swapped states in document order, the redo list before the undo list, each from
    // newest to oldest. The suffix r or u tells the lists apart, since undoing a5 gives a redo
    // state with the same key.
    auto onDiskKeys = [&] {
        std::vector<std::string> keys;
        for (auto& d : docs)
            for (UndoEntry* head : {d->redoList, d->undoList})
                for (UndoEntry* e = head; e != nullptr; e = e->older)
                    if (e->onDisk) keys.push_back(e->key + (e->redo ? "r" : "u"));
        return keys;
    };
    const std::vector<std::vector<std::string>> expected = {
        {"a5r"},                       // a's redo state first
        {"a5r", "a4u"},                // then a's undo state
        {"a5r", "a4u", "b1u"},         // then the next window
        {"a5r", "a4u", "b1u", "c1u"},  // then c's own oldest, never its newest
    };
    // Each push brings the total to 1600 KB against a budget of 1200, so exactly one state of 400
    // KB has to leave memory. By the fourth push the other windows have nothing left there, and c1
    // goes while c2, c3 and c4 stay.
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(PushUndo(c, "c" + std::to_string(i + 1), nullptr, -1, 0, 0, 0));
        EXPECT_FALSE(c.undoList->onDisk);
        EXPECT_EQ(onDiskKeys(), expected[i]);
        ExpectConsistent();
    }
}

TEST_F(UndoTest, OtherWindowsGiveWayWithinTheBudgetOfTheStatement) {
    UndoMem = 1000;
    UDBuffer& a = AddDocument(320, 320, 21);
    UDBuffer& b = AddDocument(320, 320, 22);
    UDBuffer& c = AddDocument(320, 320, 23);
    ASSERT_TRUE(PushUndo(a, "a", nullptr, -1, 0, 0, 0));
    ASSERT_TRUE(PushUndo(b, "b", nullptr, -1, 0, 0, 0));
    // The third state would make 1200 KB against 1000. Moving one state out is enough, so a's goes
    // to disk and b's stays: 800 KB in memory and 400 on disk.
    ASSERT_TRUE(PushUndo(c, "c", nullptr, -1, 0, 0, 0));
    EXPECT_TRUE(a.undoList->onDisk);
    EXPECT_FALSE(b.undoList->onDisk);
    EXPECT_FALSE(c.undoList->onDisk);
    EXPECT_EQ(UndoMemTotal, 800);
    EXPECT_EQ(UndoDiskTotal, 400);
    ExpectConsistent();
}

TEST_F(UndoTest, WithNoDiskBudgetAStateThatDoesNotFitGoesToDiskAnyway) {
    UndoMem = 500;
    UndoDisk = 0;
    UDBuffer& d = AddDocument(320, 320, 31);
    const auto first = Pixels(d);
    ASSERT_TRUE(PushUndo(d, "1", nullptr, -1, 0, 0, 0));
    EXPECT_FALSE(d.undoList->onDisk);
    Fill(d, 32);
    const auto second = Pixels(d);
    // Together the two states need 800 KB against 500. The older one can't move out, as the disk
    // budget is 0, so the new state itself is written to disk in spite of that budget rather than
    // being refused.
    ASSERT_TRUE(PushUndo(d, "2", nullptr, -1, 0, 0, 0));
    EXPECT_TRUE(d.undoList->onDisk);
    EXPECT_FALSE(d.undoList->older->onDisk);  // nothing moves to a disk without room
    EXPECT_EQ(UndoDiskTotal, 400);
    ExpectConsistent();
    Fill(d, 33);
    // The newest state is read from disk and the older one from memory, so this also shows that a
    // history split between the two undoes in the right order.
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), second);
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), first);
    ExpectConsistent();
}

// The disk budget of 1000 KB holds two states of 400 KB, so each push from the third on must drop
// one for good. Another window's states go before the pushing window's own, even its newest: a
// ends with no undo at all while b keeps b2 and b3.
TEST_F(UndoTest, DiskRoomDropsTheOldestSwappedStatesOfOtherWindowsFirst) {
    UndoMem = 0;
    UndoDisk = 1000;
    UDBuffer& a = AddDocument(320, 320, 41);
    UDBuffer& b = AddDocument(320, 320, 42);
    ASSERT_TRUE(PushUndo(a, "a1", nullptr, -1, 0, 0, 0));
    ASSERT_TRUE(PushUndo(a, "a2", nullptr, -1, 0, 0, 0));
    ASSERT_TRUE(PushUndo(b, "b1", nullptr, -1, 0, 0, 0));  // a1 gives way
    EXPECT_EQ(Count(a.undoList), 1);
    EXPECT_EQ(a.undoList->key, "a2");
    ASSERT_TRUE(PushUndo(b, "b2", nullptr, -1, 0, 0, 0));  // a2 goes too
    EXPECT_EQ(a.undoList, nullptr);
    ASSERT_TRUE(PushUndo(b, "b3", nullptr, -1, 0, 0, 0));  // b's own oldest
    EXPECT_EQ(Count(b.undoList), 2);
    EXPECT_EQ(b.undoList->older->key, "b2");
    ExpectConsistent();
}

TEST_F(UndoTest, TheSwapHeaderIsWrittenFieldByField) {
    UndoMem = 0;
    UDBuffer& d = AddDocument(3, 2, 51);
    d.noFile = 1;
    // The bytes all differ, so a wrong byte order would show. The selection values do the same for
    // sign and width: -1 must fill all four bytes, and 0x10000 has its only set bit in the third.
    d.changes = 0x01020304;
    d.fileName = "C:\\pics\\a.bmp";
    d.imageIndex = 2;
    d.selLeft = 1;
    d.selRight = -1;
    d.selTop = 0x10000;
    d.selBottom = 7;
    ASSERT_TRUE(PushUndo(d, "H", nullptr, -1, 0, 0, 0));
    ASSERT_TRUE(d.undoList->onDisk);
    const std::vector<uint8_t> bytes = ReadFileBytes(d.undoList->swapName);
    ASSERT_EQ(bytes.size(), 296u + 3 * 2 * 4);
    // Starts as zeros, so the unused rest of the name field is checked too. Numbers are 4 bytes,
    // lowest byte first: width, height, noFile and changes up to 16, the name in 16..275, then
    // imageIndex and the selection's left, right, top and bottom.
    std::vector<uint8_t> expected(296, 0);
    auto put = [&](size_t at, std::initializer_list<uint8_t> v) { std::copy(v.begin(), v.end(), expected.begin() + at); };
    put(0, {3, 0, 0, 0});
    put(4, {2, 0, 0, 0});
    put(8, {1, 0, 0, 0});
    put(12, {4, 3, 2, 1});
    const std::string name = "C:\\pics\\a.bmp";
    std::copy(name.begin(), name.end(), expected.begin() + 16);
    put(276, {2, 0, 0, 0});
    put(280, {1, 0, 0, 0});
    put(284, {0xFF, 0xFF, 0xFF, 0xFF});
    put(288, {0, 0, 1, 0});
    put(292, {7, 0, 0, 0});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 296), expected);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The pixels follow the header directly, row by row from the top with no padding
            // between rows: pixel 1,1 is number 4 and starts at 296 + 16 = 312.
            const size_t at = 296 + size_t(y * 3 + x) * 4;
            const uint32_t v = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
            EXPECT_EQ(v, *d.At(x, y));
        }
}

TEST_F(UndoTest, ALongFileNameIsCutToFitItsField) {
    UndoMem = 0;
    UDBuffer& d = AddDocument(1, 1, 52);
    d.fileName = std::string(300, 'x');
    ASSERT_TRUE(PushUndo(d, "H", nullptr, -1, 0, 0, 0));
    const std::vector<uint8_t> bytes = ReadFileBytes(d.undoList->swapName);
    ASSERT_EQ(bytes.size(), 300u);
    // The field has 260 bytes, so 259 characters and a closing zero fit. Byte 276 belongs to
    // imageIndex, and a name running on past its field would leave an x there.
    EXPECT_EQ(bytes[16 + 258], 'x');
    EXPECT_EQ(bytes[16 + 259], 0);
    EXPECT_EQ(bytes[276], 0);
}

// The names begin with the run's tag, so that a later start can tell the
// files of a run that has ended from those of a copy that still runs.
TEST_F(UndoTest, SwapNamesFollowTheRunsTagTheTickCountAndTheLetterRule) {
    UndoMem = 0;
    // Each push starts again from the plain tick count and draws one number for each name already
    // taken, 0 standing for A. The second push draws 3 (D), the third 3 and 0 (D, A), the fourth
    // 3, 0 and 25 (D, A, Z): six numbers in all. The documents stay open, so their files keep the
    // earlier names taken.
    std::vector<int> randoms = {3, 3, 0, 3, 0, 25};
    size_t next = 0;
    undo_swap::SetSwapSystem({{}, [] { return uint32_t(123456); }, [&] { return randoms[next++ % randoms.size()]; }});
    const std::string tag = undo_swap::RunTag();
    char expectedTag[48];
    // The expected tag is worked out here from the process id and creation time. Windows can give
    // an ended process's id to a new one, so the id alone would not tell two runs apart.
    FILETIME created, exited, kernel, user;
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
    std::snprintf(expectedTag, sizeof expectedTag, "QX%lu-%08lX%08lX-", GetCurrentProcessId(), created.dwHighDateTime,
                  created.dwLowDateTime);
    EXPECT_EQ(tag, expectedTag);
    const std::vector<std::string> names = {"123456", "123456D", "123456DA", "123456DAZ"};
    for (size_t i = 0; i < names.size(); ++i) {
        UDBuffer& d = AddDocument(2, 2, 60 + uint32_t(i));
        ASSERT_TRUE(PushUndo(d, "N", nullptr, -1, 0, 0, 0));
        EXPECT_EQ(d.undoList->swapName, folder_ + tag + names[i]);
    }
    ExpectConsistent();
}

// The tag is never touched: a letter goes in place of one of the characters
// after it once they are 18.
TEST_F(UndoTest, ALongTickPartGetsALetterInPlaceOfOneOfItsCharacters) {
    struct Case {
        std::vector<int> randoms;
        std::string name, next;
    };
    const std::string t = "QX42-0123456789ABCDEF-";
    // The first number picks the letter. Up to 17 characters after the tag it is appended; at 18 a
    // second number picks the position to overwrite, counted from 0 just after the tag. So 1 and 5
    // put B in place of the 6 in 123456, and the length stays 18.
    const Case cases[] = {
        {{3}, t + "1234", t + "1234D"},
        {{3}, t + "123456ABCDEFGHIJK", t + "123456ABCDEFGHIJKD"},
        {{25, 0}, t + "123456ABCDEFGHIJKL", t + "Z23456ABCDEFGHIJKL"},
        {{0, 17}, t + "123456ABCDEFGHIJKL", t + "123456ABCDEFGHIJKA"},
        {{1, 5}, t + "123456ABCDEFGHIJKL", t + "12345BABCDEFGHIJKL"},
    };
    for (const Case& c : cases) {
        size_t i = 0;
        undo_swap::SetSwapSystem({{}, {}, [&] { return c.randoms[i++]; }});
        EXPECT_EQ(undo_swap::NextSwapName(c.name), c.next);
    }
}

TEST_F(UndoTest, ALostOrDamagedSwapFileLeavesTheDocumentAsItIs) {
    enum class Damage { Deleted, Truncated, WrongWidth, Longer, ReadFails };
    for (Damage damage : {Damage::Deleted, Damage::Truncated, Damage::WrongWidth, Damage::Longer, Damage::ReadFails}) {
        for (bool redo : {false, true}) {
            SCOPED_TRACE(int(damage) * 2 + redo);
            UndoMem = 0;
            UDBuffer& d = AddDocument(6, 5, 70);
            ASSERT_TRUE(PushUndo(d, "Older", nullptr, -1, 0, 0, 0));
            Fill(d, 71);
            // The newer state covers 4 x 3 pixels, not the whole picture, which gives the wrong
            // width case its numbers. The older one below it must outlive the loss.
            ASSERT_TRUE(PushUndo(d, "Newer", nullptr, 1, 1, 4, 3));
            Fill(d, 72);
            if (redo) {
                ASSERT_TRUE(UndoStep(d, true));
            }
            UndoEntry* e = redo ? d.redoList : d.undoList;
            ASSERT_TRUE(e->onDisk);
            const std::string path = e->swapName;
            std::vector<uint8_t> bytes = ReadFileBytes(path);
            switch (damage) {
            case Damage::Deleted: DeleteFileW(Utf8ToWide(path).c_str()); break;
            case Damage::Truncated: bytes.resize(bytes.size() - 1); WriteFileBytes(path, bytes); break;
            // 2 x 6 has as many pixels as 4 x 3, so the file's length still fits its header. Only
            // comparing the header's size with the state's own can reveal the damage.
            case Damage::WrongWidth: bytes[0] = 2; bytes[4] = 6; WriteFileBytes(path, bytes); break;
            case Damage::Longer: bytes.push_back(0); WriteFileBytes(path, bytes); break;
            case Damage::ReadFails:
                undo_swap::SetSwapSystem({[path](std::string_view op, const std::string& p) { return op == "read" && p == path; }, {}, {}});
                break;
            }
            const auto pixels = Pixels(d);
            const int undos = Count(d.undoList), redos = Count(d.redoList);
            // Cleared so that the comparison below proves that this step showed exactly one
            // message.
            boxes.clear();
            EXPECT_FALSE(redo ? RedoStep(d) : UndoStep(d, true));
            EXPECT_EQ(Pixels(d), pixels);
            EXPECT_EQ(boxes, std::vector<std::string>{LangText("UndoLost")});
            // The lost state goes; no opposite state is made.
            EXPECT_EQ(Count(d.undoList), undos - (redo ? 0 : 1));
            EXPECT_EQ(Count(d.redoList), redos - (redo ? 1 : 0));
            undo_swap::SetSwapSystem({});
            ExpectConsistent();
            docs.clear();
        }
    }
}

TEST_F(UndoTest, AFailedMoveToANewFolderKeepsTheState) {
    UndoMem = 0;
    UDBuffer& d = AddDocument(4, 4, 80);
    const auto first = Pixels(d);
    ASSERT_TRUE(PushUndo(d, "1", nullptr, -1, 0, 0, 0));
    Fill(d, 81);
    const auto second = Pixels(d);
    ASSERT_TRUE(PushUndo(d, "2", nullptr, -1, 0, 0, 0));
    Fill(d, 82);
    const auto third = Pixels(d);
    ASSERT_TRUE(UndoStep(d, true));  // one redo state on disk as well
    EXPECT_EQ(Pixels(d), second);
    // A sibling of the test's folder: the closing backslash is cut off, and b and a new backslash
    // are added.
    std::string newFolder = folder_.substr(0, folder_.size() - 1) + "b\\";
    ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(newFolder).c_str(), nullptr));
    const std::string failing = d.undoList->swapName;
    // Only the undo state's file fails to move. Its name is copied into the function, so the check
    // doesn't depend on the entry, which the later steps change.
    undo_swap::SetSwapSystem({[failing](std::string_view op, const std::string& p) { return op == "move" && p == failing; }, {}, {}});
    UndoDir = newFolder;
    MoveSwapFiles(d);
    EXPECT_EQ(d.undoList->swapName, failing);
    EXPECT_EQ(d.redoList->swapName.rfind(newFolder, 0), 0u);
    EXPECT_EQ(Files(newFolder).size(), 1u);
    // Undo reads the state left in the old folder, and the two redos then go through the moved
    // one, so the entries must hold full paths and not rely on UndoDir.
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), first);
    ASSERT_TRUE(RedoStep(d));
    EXPECT_EQ(Pixels(d), second);
    ASSERT_TRUE(RedoStep(d));
    EXPECT_EQ(Pixels(d), third);
    docs.clear();
    EXPECT_TRUE(Files(newFolder).empty());
    // RemoveDirectoryW removes only an empty folder, so closing the documents must first have
    // deleted their swap files.
    RemoveDirectoryW(Utf8ToWide(newFolder).c_str());
}

TEST_F(UndoTest, ClosingADocumentTakesItsStatesOffTheTotals) {
    UndoMem = 50;
    UDBuffer& keep = AddDocument(50, 50, 90);  // 10 KB a state
    ASSERT_TRUE(PushUndo(keep, "k", nullptr, -1, 0, 0, 0));
    auto closing = std::make_unique<UDBuffer>();
    ASSERT_TRUE(closing->Alloc(Pair<int>{100, 100}));  // 40 KB a state
    docs.push_back(std::move(closing));
    // The pointer was moved into docs and is null now, so the document is reached through the
    // list.
    UDBuffer& c = *docs.back();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PushUndo(c, "c", nullptr, -1, 0, 0, 0));
    ASSERT_TRUE(UndoStep(c, true));
    EXPECT_GT(UndoDiskTotal + RedoDiskTotal, 0);
    docs.pop_back();
    ExpectConsistent();
    // The remaining state of 10 KB may have been pushed to disk by the other document's states, so
    // the two totals are added instead of expecting it in one of them.
    EXPECT_EQ(UndoMemTotal + UndoDiskTotal, 10);
    EXPECT_EQ(RedoMemTotal + RedoDiskTotal, 0);
}

}  // namespace
