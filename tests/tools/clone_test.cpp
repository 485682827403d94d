// The clone tool through the tool host: offsets, the two sources, the
// Alt-click that only sets the source, and undo.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/event_script.h"
#include "brush_engine.h"
#include "clone.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "language_scope.h"
#include "test_brushes.h"
#include "tool_manager/option_bar.h"
#include "tool_objects.h"

namespace {

constexpr uint32_t kT = PixelTag::Transparent;
// The left button has to be in the shift state along with Alt, since the script passes this value
// as the whole state of the press.
constexpr unsigned kAlt = mouseshift::Left | mouseshift::Alt;

// A colour that tells every pixel from every other.
uint32_t ColourAt(int x, int y) { return uint32_t(x) << 12 | uint32_t(y); }

// The clone tool is a global object, so the fixture saves its offset, pending flag and mode,
// starts each test with them at zero and puts them back afterwards. The page holds a different
// colour in each pixel, so a copied pixel tells where it came from: ColourAt(100, 100) found at
// (10, 10) means an offset of (90, 90).
class CloneToolTest : public MainFormTest {
protected:
    CloneToolTest() {
        offset_[0] = CloneTool.sourceX, offset_[1] = CloneTool.sourceY;
        pending_ = CloneTool.sourcePending, mode_ = CloneTool.cloneMode;
        CloneTool.sourceX = CloneTool.sourceY = 0;
        CloneTool.sourcePending = 0;
        CloneTool.cloneMode = 0;
        Clipping = false;
        // One opaque pixel, so that a stroke along a row copies one pixel per step and leaves the
        // rows beside it alone.
        SetBrush(1, 1, {0x00AA0000});
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x) *host.document.At(x, y) = ColourAt(x, y);
        // Chosen last, once the tool's fields, the brush and the page are ready.
        SelectTool(&CloneTool, true, -1);
    }
    ~CloneToolTest() override {
        CloneTool.sourceX = offset_[0], CloneTool.sourceY = offset_[1];
        CloneTool.sourcePending = pending_, CloneTool.cloneMode = mode_;
    }

    // A custom brush on a fresh brush state.
    static void SetBrush(int w, int h, const std::vector<uint32_t>& pixels) {
        BrushState = BrushStateRec{};
        SetCustomBrush(w, h, pixels);
    }
    // Option 0 picks the source: 1 is live, 0 the picture before the stroke. It is read back so
    // that a bar without the list fails here instead of testing the wrong mode. The ASSERT returns
    // from this helper only, not from the calling test.
    void Live(bool live) {
        SetOptionValue(0, live ? 1 : 0);
        ASSERT_EQ(GetOptionValue(0), live ? 1 : 0) << "the bar has its source list";
    }
    void AltClick(int x, int y) { EventScript(host).Press(x, y, kAlt).Wait(20).Release().Leave(); }
    // A slow stroke through the points, one pixel at a time along a row.
    void StrokeAlongRow(int fromX, int toX, int y) {
        EventScript s(host);
        s.Press(fromX, y).Wait(400);
        // From 50 to 40 the step is -1 and the moves run 49, 48 and so on to 40, stopping before
        // 39. With equal ends there is no move, only the press.
        const int step = toX >= fromX ? 1 : -1;
        for (int x = fromX + step; x != toX + step; x += step) s.Move(x, y);
        // Off the picture the brush preview is taken back.
        s.Release().Leave();
    }
    uint32_t At(int x, int y) { return *host.document.At(x, y); }

    // As a member this is built before the constructor body runs, so the bar's texts exist when
    // the tool is chosen there.
    MessageTableScope bars_{{{"CLONEBAR", "Clone,S,L,Source,2,Before the stroke,Live,Where from"}}};
    BrushScope brush_;
    HistoryToolHost host{160, 120};

private:
    int32_t offset_[2];
    uint8_t pending_, mode_;
};

// While the source is pending, sourceX and sourceY stand for a point; the next press turns them
// into an offset. Hovering at (4, 3) therefore shows 100 - 4 = 96 and 100 - 3 = 97, and the press
// at (10, 10) fixes the offset at 100 - 10 = 90 both ways.
TEST_F(CloneToolTest, AnAltClickSetsTheSourceAndTheNextPressTheOffset) {
    AltClick(100, 100);
    EXPECT_EQ(CloneTool.sourcePending, 1);
    EventScript(host).Move(4, 3);
    EXPECT_EQ(host.status[2], "[96,97]") << "the distance to the source";
    EventScript(host).Leave();
    StrokeAlongRow(10, 20, 10);
    EXPECT_EQ(CloneTool.sourceX, 90);
    EXPECT_EQ(CloneTool.sourceY, 90);
    for (int x = 10; x <= 20; ++x) EXPECT_EQ(At(x, 10), ColourAt(x + 90, 100)) << x;
    EXPECT_EQ(At(21, 10), ColourAt(21, 10));
    EXPECT_EQ(At(10, 11), ColourAt(10, 11));
    // The same pointer position as before now reads differently, because a fixed offset no longer
    // depends on where the pointer is.
    EventScript(host).Move(4, 3);
    EXPECT_EQ(host.status[2], "[90,90]") << "the offset";
    EventScript(host).Leave();

    // The next stroke keeps the offset.
    StrokeAlongRow(50, 52, 20);
    for (int x = 50; x <= 52; ++x) EXPECT_EQ(At(x, 20), ColourAt(x + 90, 110)) << x;
}

TEST_F(CloneToolTest, TheAltClickLeavesHistoryRedoListSelectionAndPicture) {
    UDBuffer& d = host.document;
    // One state to undo and one to redo.
    ASSERT_TRUE(::PushUndo(d, "K1", nullptr, -1, -1, -1, -1));
    ASSERT_TRUE(::PushUndo(d, "K2", nullptr, -1, -1, -1, -1));
    ASSERT_TRUE(host.Undo());
    // The list heads are compared as pointers, so a state that was pushed and happened to hold the
    // same pixels would still be noticed.
    UndoEntry* undoHead = d.undoList;
    UndoEntry* redoHead = d.redoList;
    ASSERT_NE(redoHead, nullptr);
    const std::vector<uint32_t> before = host.Pixels();

    AltClick(40, 30);
    EXPECT_EQ(d.undoList, undoHead);
    EXPECT_EQ(d.redoList, redoHead);
    EXPECT_EQ(host.deselects, 0);
    EXPECT_TRUE(host.pushes.empty());
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(ToolStep, 0);

    // A stroke after it takes its state and clears the selection as usual.
    StrokeAlongRow(10, 12, 5);
    // These counts cover the Alt-click as well, so exactly one deselection and one push prove that
    // both came from the stroke.
    EXPECT_EQ(host.deselects, 1);
    EXPECT_EQ(host.pushes, std::vector<std::string>{"CloneIcon"});
    EXPECT_EQ(d.redoList, nullptr);
}

// The source lies one pixel to the right and the stroke runs left, so each source pixel after the
// first has just been painted. Live, 50 takes the colour of 51, then 49 takes it from 50, and it
// spreads down to 40. From the snapshot, 49 gets what 50 held before the stroke.
TEST_F(CloneToolTest, LiveAndSnapshotSourcesAlongARowCopiedFromItsRightNeighbour) {
    struct Case {
        bool live;
        const char* name;
    } cases[] = {{true, "live"}, {false, "snapshot"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case has overwritten part of this row, so it is painted afresh for the second.
        for (int x = 0; x < 160; ++x) *host.document.At(x, 10) = ColourAt(x, 10);
        Live(c.live);
        AltClick(51, 10);
        StrokeAlongRow(50, 40, 10);
        for (int x = 40; x <= 50; ++x)
            EXPECT_EQ(At(x, 10), c.live ? ColourAt(51, 10) : ColourAt(x + 1, 10)) << x;
        EXPECT_EQ(At(39, 10), ColourAt(39, 10));
        EXPECT_EQ(At(51, 10), ColourAt(51, 10));
    }
}

// The stroke asks for x from 170 to 175 and y = -30 on a 160 x 120 page. Each coordinate is held
// to the nearest edge, which gives (159, 0) for all six pixels.
TEST_F(CloneToolTest, ASourcePastTheEdgeRepeatsTheEdgeInBothModes) {
    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "snapshot");
        Live(live);
        CloneTool.sourceX = 30;  // the offset
        CloneTool.sourceY = -50;
        // With the flag clear the press takes the two fields as an offset and does not work out a
        // new one.
        CloneTool.sourcePending = 0;
        StrokeAlongRow(140, 145, 20);
        for (int x = 140; x <= 145; ++x) EXPECT_EQ(At(x, 20), ColourAt(159, 0)) << x;
    }
}

TEST_F(CloneToolTest, OnlyTheBrushsOpaquePixelsCopyWhateverTheirColour) {
    // A plus shape with transparent corners. Its opaque pixels include black and white, to show
    // that only the transparent tag decides what copies and the brush's colour is not painted.
    SetBrush(3, 3, {kT, 0x123456, kT, 0x000000, 0xFFFFFF, 0x000001, kT, 0x00FF00, kT});
    CloneTool.sourceX = 7;
    CloneTool.sourceY = 3;
    EventScript(host).Press(60, 60).Wait(400).Release().Leave();
    // The stamp at (60, 60) covers 59..61 x 59..61; the corners stay.
    for (auto [x, y] : {std::pair{59, 59}, {61, 59}, {59, 61}, {61, 61}}) EXPECT_EQ(At(x, y), ColourAt(x, y));
    for (auto [x, y] : {std::pair{60, 59}, {59, 60}, {60, 60}, {61, 60}})
        EXPECT_EQ(At(x, y), ColourAt(x + 7, y + 3)) << x << "," << y;
}

// The zero offset comes first, while the history is still empty, so the count of 0 states and 0
// changes belongs to that stroke alone. The second stroke then has to raise both to exactly 1.
TEST_F(CloneToolTest, AStrokeUndoesInOneStepAndAStrokeThatChangedNothingLeavesNoState) {
    const std::vector<uint32_t> before = host.Pixels();
    CloneTool.sourceX = 0;
    CloneTool.sourceY = 0;
    StrokeAlongRow(10, 30, 15);
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(host.UndoStates(), 0) << "copying every pixel onto itself changes nothing";
    EXPECT_EQ(host.document.changes, 0);

    CloneTool.sourceX = 5;
    CloneTool.sourceY = 2;
    StrokeAlongRow(10, 30, 15);
    EXPECT_NE(host.Pixels(), before);
    EXPECT_EQ(host.UndoStates(), 1);
    EXPECT_EQ(host.document.changes, 1);
    ASSERT_TRUE(host.Undo());
    EXPECT_EQ(host.Pixels(), before);
}

// With the state saved as the brush paints, the picture as it was before the
// stroke is still what a snapshot source reads, also where the stroke has
// painted already and across the tiles it is saved in.
TEST_F(CloneToolTest, ASnapshotSourceReadsThePictureBeforeTheStrokeWhileItIsSavedAsItPaints) {
    HistoryToolHost strokes{160, 120, HistoryToolHost::Saves::AsItPaints};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) *strokes.document.At(x, y) = ColourAt(x, y);
    const std::vector<uint32_t> before = strokes.Pixels();
    SelectTool(&CloneTool, true, -1);  // with the new host
    SetBrush(9, 9, std::vector<uint32_t>(81, 0x00AA0000));
    Live(false);
    CloneTool.sourceX = 3;
    CloneTool.sourceY = 2;
    CloneTool.sourcePending = 0;
    // Leftwards, so that the source to the right has been painted already.
    EventScript s(strokes);
    s.Move(70, 60).Press(70, 60).Wait(400);
    for (int x = 69; x >= 56; --x) s.Move(x, 60);
    s.Release().Leave();
    int changed = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            // A pixel that still has its own colour counts as untouched. Any other must hold the
            // original colour at the offset: (60, 60) gets that of (63, 62). Had it read a pixel
            // already cloned, it would show (66, 64) instead.
            if (*strokes.document.At(x, y) == ColourAt(x, y)) continue;
            ++changed;
            ASSERT_EQ(*strokes.document.At(x, y), ColourAt(x + 3, y + 2)) << x << "," << y;
        }
    // The 14 moves from 69 to 56 each uncover a new column of 9 pixels, 126 in all, and the first
    // stamp comes on top of that.
    EXPECT_GT(changed, 9 * 14);
    ASSERT_EQ(strokes.UndoStates(), 1);
    // The entry is a partial one even after the release, and undoing it must still restore the
    // full picture.
    EXPECT_FALSE(strokes.document.undoList->whole);
    EXPECT_EQ(strokes.document.undoList->touched, nullptr);
    ASSERT_TRUE(strokes.Undo());
    EXPECT_EQ(strokes.Pixels(), before);
}

TEST_F(CloneToolTest, AQuickClickClonesOneStampAndKeepsTheOption) {
    Live(true);
    CloneTool.sourceX = 3;
    CloneTool.sourceY = 0;
    // Released after 50 ms, against the 400 ms wait of the strokes, and still one stamp and one
    // undo state result.
    EventScript(host).Press(20, 20).Wait(50).Release().Leave();
    EXPECT_EQ(ToolStep, 0);
    EXPECT_EQ(At(20, 20), ColourAt(23, 20));
    EXPECT_EQ(At(21, 20), ColourAt(21, 20));
    EXPECT_EQ(GetOptionValue(0), 1);
    EXPECT_EQ(host.UndoStates(), 1);
}

TEST_F(CloneToolTest, TheMarkerShowsTheSourceAndIsTakenBackByRepainting) {
    AltClick(30, 40);
    EventScript(host).Move(5, 5);
    // Pending: the marker sits on the source point itself.
    const XorMark first{XorMark::Line, {26, 36, 35, 45}}, second{XorMark::Line, {34, 36, 25, 45}};
    // Guards the index below: the size is unsigned, so subtracting 2 from a shorter list would
    // wrap round.
    ASSERT_GE(host.marks.size(), 2u);
    // The last two marks are the diagonals of a cross on (30, 40): each starts 4 pixels from the
    // centre and ends 5 past it, as in 30 - 4 = 26 and 30 + 5 = 35.
    EXPECT_EQ(host.marks[host.marks.size() - 2], first);
    EXPECT_EQ(host.marks.back(), second);
    // Emptied so that only rectangles from the next move count. The source has not moved, yet the
    // old cross has to be repainted.
    host.invalidated.clear();
    EventScript(host).Move(6, 5);
    bool erased = false;
    for (const RECT& r : host.invalidated) erased |= r.left == 26 && r.top == 36 && r.right == 35 && r.bottom == 45;
    EXPECT_TRUE(erased) << "the old marker's rectangle is repainted";
}

// The fixed seed makes a failing script repeatable. About one script in ten is an Alt-click; the
// others wait up to 500 ms between moves, which mixes quick clicks with slow drags. The 2 x 2
// brush has one transparent pixel.
TEST_F(CloneToolTest, RandomScriptsLeaveNoPreviewAndUndoToTheStart) {
    std::mt19937 rng(105);
    std::uniform_int_distribution<int> px(0, 159), py(0, 119), wait(0, 500), kind(0, 9);
    SetBrush(2, 2, {0x10, kT, 0x20, 0x30});
    const std::vector<uint32_t> start = host.Pixels();
    for (int i = 0; i < 20; ++i) {
        Live(kind(rng) < 5);
        EventScript s(host);
        if (kind(rng) == 0) {
            s.Press(px(rng), py(rng), kAlt).Release().Leave();
        } else {
            s.Press(px(rng), py(rng));
            for (int k = 0; k < 3; ++k) s.Wait(wait(rng)).Move(px(rng), py(rng));
            s.Release().Leave();
        }
        // Hovering shows the brush in the picture; leaving takes it back.
        const std::vector<uint32_t> settled = host.Pixels();
        EventScript(host).Move(px(rng), py(rng)).Move(px(rng), py(rng)).Leave();
        ASSERT_EQ(host.Pixels(), settled) << "script " << i;
    }
    // Undo() returns false once no state is left, which ends the loop. A preview pixel saved into
    // any state would show in the final comparison.
    while (host.Undo()) {
    }
    EXPECT_EQ(host.Pixels(), start);
}

}  // namespace
