// The state of a stroke that is saved as the stroke changes the picture:
// after narrowing it must be the state a whole-image push narrowed the same
// way leaves, and until then it must read and roll back as that state would.
#include "app/document/undo_fixture.h"

#include <algorithm>
#include <climits>

#include "tools/language_scope.h"

namespace {

// One state as the history keeps it.
struct Kept {
    // Inclusive on all four sides, which is why widths and heights are taken as difference + 1.
    Rect area;
    bool whole = false;
    bool onDisk = false;
    // Stays empty when a swap file cannot be read back, so the comparison with a readable state
    // fails instead of passing unnoticed.
    std::vector<uint32_t> pixels;
    friend bool operator==(const Kept&, const Kept&) = default;
};

std::vector<uint32_t> PixelsOf(const Buffer& b) {
    std::vector<uint32_t> out;
    // Empty() is part of the loop condition so that the inclusive bounds of an empty buffer are
    // never walked.
    for (int y = b.bounds.top; y <= b.bounds.bottom && !b.Empty(); ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) out.push_back(*b.At(x, y));
    return out;
}

// The walk starts at the newest state and follows older, so index 0 is the one an undo would use
// first. Pixels come from the swap file or from the snapshot, whichever holds the state, so states
// kept in different places can be compared by content.
std::vector<Kept> UndoStates(UDBuffer& d) {
    std::vector<Kept> out;
    for (UndoEntry* e = d.undoList; e != nullptr; e = e->older) {
        Kept k{Rect{e->left, e->top, e->right, e->bottom}, e->whole, e->onDisk, {}};
        Buffer read;
        if (e->onDisk && undo_swap::ReadSwapFile(e->swapName, e->right - e->left + 1, e->bottom - e->top + 1, read))
            k.pixels = PixelsOf(read);
        else if (!e->onDisk)
            k.pixels = PixelsOf(e->snapshot);
        out.push_back(k);
    }
    return out;
}

// A stamp: the rectangle a brush is about to cover, painted with a value.
struct Stamp {
    Rect area;
    uint32_t value;
};

void Paint(UDBuffer& d, const Stamp& s) {
    // Stamps may hang over the picture, such as 125, 60 to 140, 75 on one of 131 x 67, and only
    // the part inside is painted. The value is mixed with x * 31 + y so that neighbouring pixels
    // differ and a state put back one pixel off would not compare equal.
    const Rect r = s.area.Intersect(d.bounds);
    for (int y = r.top; y <= r.bottom && !r.IsEmpty(); ++y)
        for (int x = r.left; x <= r.right; ++x) *d.At(x, y) = s.value ^ uint32_t(x * 31 + y);
}

// The same stroke on two copies of one picture: `whole` pushed the whole
// picture at the press, `stroke` saves as it goes.
class StrokeUndoTest : public UndoTest {
protected:
    // SaveBeforeChange has to run before Paint, because afterwards the old pixels under the stamp
    // are gone. It gets the unclipped stamp, so it has to cope with areas that reach past the
    // picture. The -1 passed to PushUndo as the left edge asks for the whole picture.
    void Stroke(UDBuffer& whole, UDBuffer& stroke, const std::vector<Stamp>& stamps) {
        ASSERT_TRUE(PushUndo(whole, "Pen", nullptr, -1, 0, 0, 0));
        ASSERT_TRUE(PushStrokeUndo(stroke, "Pen"));
        for (const Stamp& s : stamps) {
            ASSERT_TRUE(SaveBeforeChange(stroke, s.area));
            Paint(whole, s);
            Paint(stroke, s);
        }
    }
};

TEST_F(StrokeUndoTest, NarrowedItIsTheStateOfAWholeImagePushAndUndoesAlike) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<Stamp> stamps;
        Rect narrowed;
    };
    // Tiles are 64 x 64 pixels. The dab from 10 to 22 stays in one, while the one from 58 to 70
    // crosses the corner at (64, 64) and touches four. Where the narrowed area is wider than the
    // painted one, the remaining pixels have no saved tile and must come from the picture, which
    // still has its old values there.
    const Case cases[] = {
        {"one dab inside a tile", 300, 200, {{{10, 10, 22, 22}, 0x1111}}, {10, 10, 22, 22}},
        {"dabs across tile corners", 300, 200,
         {{{58, 58, 70, 70}, 0x2222}, {{120, 60, 132, 72}, 0x3333}, {{60, 125, 72, 137}, 0x4444}},
         {58, 58, 132, 137}},
        {"past the right and bottom edges of an odd size", 131, 67,
         {{{125, 60, 140, 75}, 0x5555}, {{-6, -6, 3, 3}, 0x6666}}, {-6, -6, 140, 75}},
        {"narrowed wider than what was painted", 200, 150, {{{100, 100, 104, 104}, 0x7777}}, {0, 90, 199, 120}},
        {"the whole picture", 70, 70, {{{0, 0, 69, 69}, 0x8888}}, {0, 0, 69, 69}},
        {"a long stroke", 400, 300,
         {{{0, 0, 12, 12}, 1}, {{40, 30, 52, 42}, 2}, {{80, 60, 92, 72}, 3}, {{120, 90, 132, 102}, 4},
          {{160, 120, 172, 132}, 5}, {{200, 150, 212, 162}, 6}, {{387, 287, 399, 299}, 7}},
         {0, 0, 399, 299}},
    };
    for (bool onDisk : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (onDisk ? ", to disk" : ", in memory"));
            // A budget of 0 sends the narrowed state to disk; 1 << 30 keeps it in memory.
            UndoMem = onDisk ? 0 : 1 << 30;
            // Both documents use the same fill argument, so they start with equal pixels and their
            // histories can be compared directly.
            UDBuffer& whole = AddDocument(c.w, c.h, 21);
            UDBuffer& stroke = AddDocument(c.w, c.h, 21);
            const auto before = Pixels(stroke);
            Stroke(whole, stroke, c.stamps);
            ExtendUndo(whole, c.narrowed.left, c.narrowed.top, c.narrowed.right, c.narrowed.bottom);
            ExtendUndo(stroke, c.narrowed.left, c.narrowed.top, c.narrowed.right, c.narrowed.bottom);
            const std::vector<Kept> kept = UndoStates(stroke);
            ASSERT_EQ(kept.size(), 1u);
            // Compared with the other history and not with c.narrowed, because that rectangle may
            // reach past the picture.
            EXPECT_EQ(kept[0].area, UndoStates(whole)[0].area);
            EXPECT_FALSE(kept[0].whole);
            // Where the state goes follows the budget for the narrowed size.
            EXPECT_EQ(kept[0].onDisk, onDisk);
            EXPECT_EQ(kept, UndoStates(whole));
            EXPECT_EQ(stroke.undoMemKB + stroke.undoDiskKB, whole.undoMemKB + whole.undoDiskKB);
            ExpectConsistent();
            const auto painted = Pixels(stroke);
            // Passing true keeps a state for redo, which RedoStep needs below. Passing false, as
            // the next test does, leaves the redo list empty.
            ASSERT_TRUE(UndoStep(whole, true));
            ASSERT_TRUE(UndoStep(stroke, true));
            EXPECT_EQ(Pixels(stroke), before);
            EXPECT_EQ(Pixels(whole), before);
            ASSERT_TRUE(RedoStep(stroke));
            EXPECT_EQ(Pixels(stroke), painted);
            ExpectConsistent();
            docs.clear();
        }
    }
}

TEST_F(StrokeUndoTest, DuringTheStrokeItReadsAndRollsBackAsTheWholePictureWould) {
    UDBuffer& whole = AddDocument(260, 190, 31);
    UDBuffer& stroke = AddDocument(260, 190, 31);
    const auto before = Pixels(stroke);
    Stroke(whole, stroke, {{{30, 30, 90, 50}, 0xAA}, {{60, 40, 70, 150}, 0xBB}, {{250, 180, 270, 200}, 0xCC}});
    // What the picture was, over an area painted, unpainted and off the picture.
    const Rect reads[] = {{0, 0, 259, 189}, {55, 35, 75, 160}, {200, 100, 280, 210}, {-10, -10, 5, 5}};
    for (const Rect& r : reads) {
        Buffer a, b;
        ReadUndoImage(whole, a, r.left, r.top, r.right, r.bottom);
        ReadUndoImage(stroke, b, r.left, r.top, r.right, r.bottom);
        const Rect inside = r.Intersect(stroke.bounds);
        // The buffer has the requested size even where the request leaves the picture: 200 to 280
        // gives 81 columns, of which 200 to 259 are compared. Its pixels count from (0, 0), hence
        // the subtraction of r.left and r.top.
        ASSERT_EQ(b.Width(), int(r.Width()));
        for (int y = inside.top; y <= inside.bottom; ++y)
            for (int x = inside.left; x <= inside.right; ++x)
                ASSERT_EQ(*b.At(x - r.left, y - r.top), *a.At(x - r.left, y - r.top)) << x << "," << y;
    }
    // A stroke given up before its end takes back only what it touched.
    ASSERT_TRUE(UndoStep(stroke, false));
    EXPECT_EQ(Pixels(stroke), before);
    EXPECT_EQ(stroke.undoList, nullptr);
    EXPECT_EQ(stroke.redoList, nullptr);
    DropUndo(whole);
    ExpectConsistent();
}

TEST_F(StrokeUndoTest, APressOnAPictureBeyondTheMemoryBudgetCopiesAndWritesNothing) {
    // 2000 x 1500 is 11719 KB; the budget holds a tenth of it.
    UndoMem = 1200;
    UDBuffer& d = AddDocument(2000, 1500, 41);
    const auto before = Pixels(d);
    ASSERT_TRUE(PushStrokeUndo(d, "Pen"));
    EXPECT_TRUE(Files(folder_).empty());
    // Each stamp moves 3 right and 1 down, so the last covers 1047, 749 to 1059, 761, and together
    // they fill the box later given to ExtendUndo. That box lies in tile columns 14 to 16 and rows
    // 10 and 11: at most 6 tiles of 16 KB, 96 KB in all, well under the limit of 256 checked
    // below.
    for (int i = 0; i < 50; ++i) {
        const Stamp s{{900 + i * 3, 700 + i, 912 + i * 3, 712 + i}, uint32_t(i)};
        ASSERT_TRUE(SaveBeforeChange(d, s.area));
        Paint(d, s);
    }
    // Only the tiles under the stroke are held.
    EXPECT_LE(UndoMemTotal, 16 * 16);
    EXPECT_TRUE(Files(folder_).empty()) << "no swap file for a stroke that touches a small area";
    ExtendUndo(d, 900, 700, 1059, 761);
    ASSERT_NE(d.undoList, nullptr);
    EXPECT_FALSE(d.undoList->onDisk);
    // Narrowing replaces the tiles by the box alone: 160 x 62 pixels of 4 bytes are 39,680 bytes,
    // a little under 39 KB, so the state fits the budget and stays in memory.
    EXPECT_EQ(d.undoMemKB, UndoKB(900, 700, 1059, 761));
    EXPECT_TRUE(Files(folder_).empty());
    ExpectConsistent();
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(Pixels(d), before);
    ExpectConsistent();
}

TEST_F(StrokeUndoTest, AnythingElseThatChangesThePictureFindsAWholeState) {
    // A later push, an undo and a redo each turn a stroke's state that was
    // never narrowed into the whole picture as the press found it.
    enum class Next { Push, Undo, Redo };
    for (Next next : {Next::Push, Next::Undo, Next::Redo}) {
        SCOPED_TRACE(int(next));
        UDBuffer& d = AddDocument(150, 100, 51);
        // Puts an older state below the stroke's. A step that passed over the open stroke and
        // undid this one instead would leave pixels that the checks notice.
        ASSERT_TRUE(PushUndo(d, "Old", nullptr, 0, 0, 9, 9));
        Fill(d, 52);
        const auto before = Pixels(d);
        // An undo followed by a redo brings the picture back to what before holds, so the later
        // comparisons apply to this case as well.
        if (next == Next::Redo) {
            ASSERT_TRUE(UndoStep(d, true));
            ASSERT_TRUE(RedoStep(d));
        }
        ASSERT_TRUE(PushStrokeUndo(d, "Pen"));
        ASSERT_TRUE(SaveBeforeChange(d, Rect{70, 70, 80, 80}));
        Paint(d, Stamp{{70, 70, 80, 80}, 0xDD});
        const auto painted = Pixels(d);
        switch (next) {
        case Next::Push:
            ASSERT_TRUE(PushUndo(d, "Filter", nullptr, -1, 0, 0, 0));
            break;
        case Next::Undo:
            ASSERT_TRUE(UndoStep(d, true));
            EXPECT_EQ(Pixels(d), before);
            // The redo puts the stroke's state back on top of undoList, where the checks after the
            // switch look for it.
            ASSERT_TRUE(RedoStep(d));
            EXPECT_EQ(Pixels(d), painted);
            break;
        case Next::Redo:
            // The call fails and still has to close the stroke's state: the checks below expect it
            // to be whole here as well.
            EXPECT_FALSE(RedoStep(d)) << "the stroke's push emptied the redo list";
            break;
        }
        // After the push the filter's state is on top, and the stroke's is the next older one.
        UndoEntry* stroke = next == Next::Push ? d.undoList->older : d.undoList;
        ASSERT_NE(stroke, nullptr);
        // A null touched means that the state is no longer open and its tiles have been turned
        // into an ordinary snapshot.
        EXPECT_EQ(stroke->touched, nullptr);
        EXPECT_TRUE(stroke->whole);
        // The snapshot has to combine two sources: the saved tile under the stamp, and the current
        // picture where the stroke changed nothing.
        EXPECT_EQ(Pixels(stroke->snapshot), before);
        ExpectConsistent();
        docs.clear();
    }
}

// What undo asks of the view.
class ViewRecorder : public DocumentHost {
public:
    // Repaint requests in the order they arrive. A rectangle is noted as left,top-right,bottom, so
    // "40,30-59,44" is 20 x 15 pixels.
    std::vector<std::string> calls;
    float ZoomFactor() override { return 1.0f; }
    void InvalidateActiveView() override { calls.push_back("whole view"); }
    void InvalidateImageRect(int l, int t, int r, int b) override {
        calls.push_back(std::to_string(l) + "," + std::to_string(t) + "-" + std::to_string(r) + "," +
                        std::to_string(b));
    }
    void DrawAntsOnView(UDBuffer&, bool) override {}
    void SetActivityTimer(bool) override {}
    void SetHourglass(bool) override {}
    bool ConfirmPartialPreview() override { return true; }
};

// A stroke that has ended is narrowed to its box, so just that box is restored and repainted. One
// given up early still holds whole tiles: the box from 40, 30 to 59, 44 lies in the first tile, so
// 0, 0 to 63, 63 is repainted. In none of the cases may the whole view be asked for.
TEST_F(StrokeUndoTest, UndoOfAStrokeRepaintsOnlyWhatItRestored) {
    ViewRecorder view;
    // The host and InstBrush outlive the test, and view is a local object, so both are put back at
    // the end.
    DocumentHost* previous = SetDocumentHost(&view);
    const bool instBrush = InstBrush;
    InstBrush = false;
    struct Case {
        const char* what;
        bool stroke;  // saved as it paints, else a push of the rectangle itself
        bool undoneBeforeItEnds;
        std::vector<std::string> calls;
    } cases[] = {
        {"a stroke", true, false, {"40,30-59,44"}},
        {"a rectangle's state", false, false, {"40,30-59,44"}},
        {"a stroke given up before it ends", true, true, {"0,0-63,63"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UDBuffer& d = AddDocument(300, 200, 91);
        ActiveImage = &d;
        if (c.stroke) ASSERT_TRUE(PushStrokeUndo(d, "Pen"));
        else ASSERT_TRUE(PushUndo(d, "Box", nullptr, 40, 30, 59, 44));
        // For the plain rectangle push no stroke is open, and the call still has to succeed so
        // that painting code can make it in either case.
        ASSERT_TRUE(SaveBeforeChange(d, Rect{40, 30, 59, 44}));
        Paint(d, Stamp{{40, 30, 59, 44}, 0xEE});
        if (c.stroke && !c.undoneBeforeItEnds) ExtendUndo(d, 40, 30, 59, 44);
        // Requests made while pushing and narrowing are dropped here, so the comparison sees those
        // of the undo alone.
        view.calls.clear();
        ASSERT_TRUE(UndoStep(d, !c.undoneBeforeItEnds));
        EXPECT_EQ(view.calls, c.calls);
        // Reset before docs.clear() so that it does not go on pointing at a document of the
        // finished case.
        ActiveImage = nullptr;
        docs.clear();
    }
    InstBrush = instBrush;
    SetDocumentHost(previous);
}

// Swap files cannot be created for as long as it lives, unless Lift is
// called first.
class NoSwapFiles {
public:
    explicit NoSwapFiles(bool on) {
        // The first function is asked about each operation by name, and answering true makes that
        // operation fail. Only "create" is refused; other operations go through.
        if (on) undo_swap::SetSwapSystem({[](std::string_view op, const std::string&) { return op == "create"; }, {}, {}});
    }
    ~NoSwapFiles() { Lift(); }
    // May run twice, since the destructor calls it again after an explicit Lift. It sets the
    // default system and does not bring back one that was set earlier.
    void Lift() { undo_swap::SetSwapSystem({}); }
    // A copy's destructor would end the refusal while the original still relies on it.
    NoSwapFiles(const NoSwapFiles&) = delete;
    NoSwapFiles& operator=(const NoSwapFiles&) = delete;
};

// The messages shown, each with the picture as it was while it was shown.
class ToldWhile : public StrokeUndoTest {
protected:
    // The base fixture is set up first and torn down last. The function installed here captures
    // this, so TearDown has to replace it before the object goes away.
    void SetUp() override {
        StrokeUndoTest::SetUp();
        previous_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            told.push_back(text);
            // Copies the picture at the moment of the message, which lets a test prove that the
            // message came before the stroke was taken back. An empty entry is added when no
            // picture is watched, so shown and told keep the same length.
            shown.push_back(watched ? Pixels(*watched) : std::vector<uint32_t>{});
            return IDOK;
        });
    }
    void TearDown() override {
        SetLangMessageBoxFunc(previous_);
        StrokeUndoTest::TearDown();
    }
    // Builds the text a message should have by putting UndoDir in place of the two characters %s.
    // A text without %s would make find return npos and replace throw std::out_of_range.
    std::string WithFolder(const char* key) const {
        std::string text = LangText(key);
        text.replace(text.find("%s"), 2, UndoDir);
        return text;
    }

    UDBuffer* watched = nullptr;
    std::vector<std::string> told;
    std::vector<std::vector<uint32_t>> shown;

private:
    LangMessageBoxFunc previous_;
    MessageTableScope texts_{EnglishEntries({"Err", "NoMem", "StrokeNoRoom", "StrokeNoSwap", "StrokeStopped"})};
};

// A 200 x 150 picture (118 KB) and a stroke over 100 x 100 pixels (40 KB)
// across four tiles.
constexpr int kW = 200, kH = 150;
// The first stamp, 20 to 70, already crosses 64 in both directions and so needs all four tiles;
// the second lies within the same four and adds none.
const Stamp kStrokeStamps[] = {{{20, 20, 70, 70}, 0x1234}, {{60, 60, 119, 119}, 0x5678}};
constexpr Rect kStrokeBox{20, 20, 119, 119};

void PaintStroke(UDBuffer& d) {
    for (const Stamp& s : kStrokeStamps) {
        ASSERT_TRUE(SaveBeforeChange(d, s.area));
        Paint(d, s);
    }
}

// Uses kW as the row length, so picture must be a row-ordered copy of a document that is kW pixels
// wide.
std::vector<uint32_t> PixelsIn(const std::vector<uint32_t>& picture, Rect area) {
    std::vector<uint32_t> out;
    for (int y = area.top; y <= area.bottom; ++y)
        for (int x = area.left; x <= area.right; ++x) out.push_back(picture[size_t(y) * kW + x]);
    return out;
}

TEST_F(ToldWhile, AStrokeThatMemoryCannotHoldGoesToItsSwapFileAndIsTakenBackOnlyWhenNoFileCan) {
    // Narrowed ends the stroke with ExtendUndo and keeps its box. SealedByAPush calls
    // SealStrokeUndo directly, the closing without a box, and keeps the whole picture.
    enum class Close { Narrowed, SealedByAPush };
    struct Case {
        const char* what;
        int budgetKB;
        size_t refuseFrom;  // pixel blocks refused from this many bytes up
        bool noSwap;
        Close close;
        bool onDisk;      // where the state is kept
        bool takenBack;   // neither could keep it
    };
    // Tiles are 16 KB blocks: the refusals spare them and refuse the state.
    constexpr size_t kState = 20 * 1024;
    // The 20 KB limit lies between the block sizes: a tile takes 64 * 64 * 4 = 16,384 bytes and
    // passes, while the narrowed state, 100 * 100 * 4 = 40,000, and the whole picture, 200 * 150 *
    // 4 = 120,000, are refused. A budget of 0 is weaker than a refusal: with no swap file the
    // state stays in memory beyond it. The stroke is lost only when memory and file both fail.
    const Case cases[] = {
        {"budget 0, narrowed", 0, SIZE_MAX, false, Close::Narrowed, true, false},
        {"budget 0, sealed", 0, SIZE_MAX, false, Close::SealedByAPush, true, false},
        {"memory refused, narrowed", 1 << 30, kState, false, Close::Narrowed, true, false},
        {"memory refused, sealed", 1 << 30, kState, false, Close::SealedByAPush, true, false},
        {"budget 0 and no swap file: memory beyond the budget", 0, SIZE_MAX, true, Close::Narrowed, false, false},
        {"memory refused and no swap file, narrowed", 1 << 30, kState, true, Close::Narrowed, false, true},
        {"memory refused and no swap file, sealed", 1 << 30, kState, true, Close::SealedByAPush, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UndoMem = c.budgetKB;
        UDBuffer& d = AddDocument(kW, kH, 61);
        watched = &d;
        told.clear();
        shown.clear();
        const auto before = Pixels(d);
        ASSERT_TRUE(PushStrokeUndo(d, "Pen"));
        // Painted before the refusals begin, so that they affect the closing of the state and not
        // the saving of tiles.
        PaintStroke(d);
        const auto painted = Pixels(d);
        {
            // Both refusals end with this block, because UndoStates, undo and redo below need
            // buffers or swap files of their own.
            RefusedMemory memory(c.refuseFrom);
            NoSwapFiles swap(c.noSwap);
            if (c.close == Close::Narrowed) {
                ExtendUndo(d, kStrokeBox.left, kStrokeBox.top, kStrokeBox.right, kStrokeBox.bottom);
            } else {
                SealStrokeUndo(d);
            }
        }
        if (c.takenBack) {
            // Told first, with the stroke still on screen, and in words that
            // name memory and the undo folder.
            ASSERT_EQ(told, std::vector<std::string>{WithFolder("StrokeNoSwap")});
            // The picture recorded with the message still shows the stroke, so the user was told
            // before anything was taken back.
            EXPECT_EQ(shown[0], painted);
            EXPECT_EQ(Pixels(d), before);
            EXPECT_EQ(d.undoList, nullptr);
        } else {
            // The streamed told[0] is evaluated only if the expectation fails, so it is not read
            // from an empty list.
            EXPECT_TRUE(told.empty()) << told[0];
            EXPECT_EQ(Pixels(d), painted) << "the stroke stays on screen";
            const std::vector<Kept> kept = UndoStates(d);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].onDisk, c.onDisk);
            // A sealed state has no box to shrink to and covers 0, 0 to 199, 149.
            const Rect area = c.close == Close::Narrowed ? kStrokeBox : Rect{0, 0, kW - 1, kH - 1};
            EXPECT_EQ(kept[0].area, area);
            EXPECT_EQ(kept[0].whole, c.close == Close::SealedByAPush);
            EXPECT_EQ(kept[0].pixels, PixelsIn(before, area)) << "the state holds what the press found";
            ExpectConsistent();
            ASSERT_TRUE(UndoStep(d, true));
            EXPECT_EQ(Pixels(d), before);
            ASSERT_TRUE(RedoStep(d));
            EXPECT_EQ(Pixels(d), painted);
        }
        ExpectConsistent();
        watched = nullptr;
        docs.clear();
    }
}

TEST_F(ToldWhile, ATileMemoryRefusesSendsTheStateToDiskWithoutAskingForTheWholePicture) {
    for (bool swapWorks : {true, false}) {
        SCOPED_TRACE(swapWorks ? "a swap file can be written" : "no swap file can be written");
        UDBuffer& d = AddDocument(kW, kH, 71);
        watched = &d;
        told.clear();
        const auto before = Pixels(d);
        ASSERT_TRUE(PushStrokeUndo(d, "Pen"));
        // The first stamp saves one tile; the second needs three more.
        const Stamp first{{20, 20, 40, 40}, 0x4321}, second{{50, 50, 100, 100}, 0x8765};
        // The union of both stamps: the first begins at 20 and the second ends at 100.
        constexpr Rect kBox{20, 20, 100, 100};
        ASSERT_TRUE(SaveBeforeChange(d, first.area));
        Paint(d, first);
        const auto afterFirst = Pixels(d);
        RefusedMemory memory(16 * 1024);  // one tile
        NoSwapFiles swap(!swapWorks);
        // The second stamp needs tiles that memory refuses.
        EXPECT_EQ(SaveBeforeChange(d, second.area), swapWorks);
        EXPECT_TRUE(RefusingHeap::refused);
        EXPECT_LT(RefusingHeap::largestAfterRefusal, size_t(16 * 1024)) << "memory was asked for more after a tile was refused";
        if (swapWorks) {
            Paint(d, second);
            EXPECT_TRUE(told.empty());
            // The file has to hold the picture as the press found it, with the area of the first
            // stamp taken from its saved tile. It must be complete before the second stamp is
            // painted, since no tile protects those pixels.
            ASSERT_NE(d.undoList, nullptr);
            EXPECT_TRUE(d.undoList->onDisk);
            EXPECT_TRUE(d.undoList->whole);
            EXPECT_EQ(d.undoList->touched, nullptr);
            // The end of the stroke narrows the swap file.
            ExtendUndo(d, kBox.left, kBox.top, kBox.right, kBox.bottom);
            // Narrowing the file has to manage with small blocks too: the box alone would need 81
            // * 81 * 4 = 26,244 bytes, which is above the refusal limit.
            EXPECT_LT(RefusingHeap::largestAfterRefusal, size_t(16 * 1024));
            memory.Lift();  // reading the state back needs a block of its size
            const std::vector<Kept> kept = UndoStates(d);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_TRUE(kept[0].onDisk);
            EXPECT_EQ(kept[0].area, kBox);
            EXPECT_EQ(kept[0].pixels, PixelsIn(before, kBox));
        } else {
            // The change is refused, once told; what was painted so far stays undoable.
            EXPECT_FALSE(SaveBeforeChange(d, second.area));
            // Two calls were refused but one message was shown: repeated attempts within the same
            // stroke stay silent.
            EXPECT_EQ(told, std::vector<std::string>{WithFolder("StrokeStopped")});
            EXPECT_EQ(Pixels(d), afterFirst);
            ASSERT_NE(d.undoList, nullptr);
            // The state is still open and holds the tile of the first stamp, so it can be narrowed
            // below once memory is back.
            EXPECT_NE(d.undoList->touched, nullptr);
        }
        memory.Lift();
        swap.Lift();
        // With a swap file the state was already narrowed above. Without one this is the end of
        // the stroke, and the part of the box that was never painted is read from the picture.
        if (!swapWorks) ExtendUndo(d, kBox.left, kBox.top, kBox.right, kBox.bottom);
        ExpectConsistent();
        ASSERT_TRUE(UndoStep(d, true));
        EXPECT_EQ(Pixels(d), before);
        ExpectConsistent();
        watched = nullptr;
        docs.clear();
    }
}

// An undo that meets an open stroke has to close it first, and the closing may use up the step. An
// empty stroke is no step, so the undo goes on to the box. A stroke that cannot be kept is taken
// back, which already is one step, so the box has to stay.
TEST_F(ToldWhile, OneUndoUndoesOneStepWhateverBecomesOfAnOpenStroke) {
    enum class Open { Empty, CannotBeKept };
    for (Open open : {Open::Empty, Open::CannotBeKept}) {
        SCOPED_TRACE(open == Open::Empty ? "an open stroke that changed nothing" : "an open stroke nothing can keep");
        UDBuffer& d = AddDocument(kW, kH, 81);
        watched = &d;
        told.clear();
        const auto original = Pixels(d);
        ASSERT_TRUE(PushUndo(d, "Box", nullptr, 0, 0, 9, 9));
        Paint(d, Stamp{{0, 0, 9, 9}, 0x99});
        const auto boxed = Pixels(d);
        ASSERT_TRUE(PushStrokeUndo(d, "Pen"));
        if (open == Open::CannotBeKept) PaintStroke(d);
        {
            // For the empty one a whole-picture block is refused, for the
            // other anything past a tile.
            RefusedMemory memory(open == Open::Empty ? size_t(kW) * kH * 4 : 20 * 1024);
            NoSwapFiles swap(open == Open::CannotBeKept);
            // Returns true in both cases, since something was undone either way; which step it was
            // shows in the lists and the pixels.
            ASSERT_TRUE(UndoStep(d, true));
            if (open == Open::Empty) {
                // Nothing to copy: the empty state goes, and the box is undone.
                EXPECT_FALSE(RefusingHeap::refused) << "memory was asked for an empty stroke's state";
                memory.Lift();
                EXPECT_EQ(Pixels(d), original);
                EXPECT_EQ(Count(d.undoList), 0);
                // The box can be redone, while the empty stroke leaves no entry in either list.
                EXPECT_EQ(Count(d.redoList), 1);
            } else {
                // The stroke is taken back, told first; the box stays.
                EXPECT_EQ(told, std::vector<std::string>{WithFolder("StrokeNoSwap")});
                EXPECT_EQ(Pixels(d), boxed);
                EXPECT_EQ(Count(d.undoList), 1);
                EXPECT_EQ(d.undoList->key, "Box");
            }
        }
        ExpectConsistent();
        watched = nullptr;
        docs.clear();
    }
}

TEST_F(ToldWhile, AnOpenStrokeStateThatHoldsNothingClosesToNothing) {
    enum class Next { Seal, Push, Narrow, AnotherStroke, PictureReplaced };
    for (Next next : {Next::Seal, Next::Push, Next::Narrow, Next::AnotherStroke, Next::PictureReplaced}) {
        SCOPED_TRACE(int(next));
        UDBuffer& d = AddDocument(kW, kH, 91);
        ASSERT_TRUE(PushStrokeUndo(d, "Line"));
        if (next == Next::PictureReplaced) {
            // A stroke's tiles, then the picture replaced by one of another
            // size behind its back: its state cannot be made true.
            PaintStroke(d);
            // 150 x 200 takes as many bytes as 200 x 150, so comparing the amount of memory would
            // not reveal the change; the tiles no longer match the picture's rows.
            ASSERT_TRUE(d.Alloc(Pair<int>{kH, kW}));
            Fill(d, 92);
        }
        const auto now = Pixels(d);
        {
            // A whole-picture block would be refused.
            RefusedMemory memory(size_t(kW) * kH * 4);
            switch (next) {
            // A seal must drop the state in both cases, once because it is empty and once because
            // its tiles belong to a picture of another shape.
            case Next::Seal:
            case Next::PictureReplaced: SealStrokeUndo(d); break;
            case Next::Push: ASSERT_TRUE(PushUndo(d, "Box", nullptr, 0, 0, 9, 9)); break;
            case Next::Narrow: ExtendUndo(d, 10, 10, 50, 50); break;
            case Next::AnotherStroke: ASSERT_TRUE(PushStrokeUndo(d, "Line")); break;
            }
            EXPECT_FALSE(RefusingHeap::refused) << "memory was asked for the whole picture";
        }
        // The replaced picture must not have old tiles written into it, and the other cases have
        // nothing to put back.
        EXPECT_EQ(Pixels(d), now);
        EXPECT_TRUE(told.empty());
        // Only what came next is left.
        switch (next) {
        case Next::Push:
            ASSERT_EQ(Count(d.undoList), 1);
            EXPECT_EQ(d.undoList->key, "Box");
            break;
        // The second stroke takes the place of the first one's empty state instead of stacking on
        // it, and it is itself still open and empty.
        case Next::AnotherStroke:
            ASSERT_EQ(Count(d.undoList), 1);
            ASSERT_NE(d.undoList->touched, nullptr);
            EXPECT_TRUE(d.undoList->touched->Empty());
            break;
        // Sealing, narrowing and the replaced picture add no state of their own, so the list has
        // to be empty.
        default: EXPECT_EQ(Count(d.undoList), 0);
        }
        EXPECT_TRUE(Files(folder_).empty());
        ExpectConsistent();
        docs.clear();
    }
}

}  // namespace
