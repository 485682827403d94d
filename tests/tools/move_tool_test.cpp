// The selection move tool, driven through the tool host: the tag bytes move,
// the colours stay, and every move undoes on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "app/tool_support/event_script.h"
#include "history_tool_host.h"
#include "move_tool.h"
#include "settings/settings.h"
#include "tool_objects.h"

namespace {

// A pixel holds its tag bits in the top byte and its colour in the low 24 bits, and the tests look
// at the two apart: tags must shift, colours must stay. Random selections are moved both by
// calling MoveMarks directly and by scripted mouse drags through the host, then compared with a
// simple reference shift. Drags are also undone, and the pixels and the selection box must both
// come back.
constexpr uint32_t kSel = PixelTag::Selected;
constexpr uint32_t kTrans = PixelTag::Transparent;
constexpr uint32_t kTags = 0xFF000000u;

// One value for each pixel, row after row: in a plane 60 wide, (3, 2) is element 2 * 60 + 3 = 123.
struct Plane {
    int w, h;
    std::vector<uint32_t> v;
    uint32_t& at(int x, int y) { return v[size_t(y) * w + x]; }
};

// Keeps the whole tag byte, not only the selected bit, so a transparent mark that fails to move
// along is noticed too.
Plane TagsOf(const UDBuffer& d) {
    Plane p{d.Width(), d.Height(), {}};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.v.push_back(*d.At(x, y) & kTags);
    return p;
}
std::vector<uint32_t> ColoursOf(const UDBuffer& d) {
    std::vector<uint32_t> c;
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) c.push_back(*d.At(x, y) & PixelTag::ColorMask);
    return c;
}

// The document's selection box as a rectangle, to compare.
Rect BoxOf(const UDBuffer& d) { return Rect{d.selLeft, d.selTop, d.selRight, d.selBottom}; }

// All four edges belong to the rectangle, so the whole 60 x 40 picture is 0,0-59,39.
bool Inside(const Rect& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// The reference: within the view the tag plane shifts by (dx, dy); what
// comes in from outside the view is empty; outside the view nothing changes.
Plane ShiftWithinView(Plane before, const Rect& view, int dx, int dy) {
    // Starting from a copy keeps everything outside the view as it was. Values are read from the
    // untouched plane, so the order of the loops does not matter. With dx = 10 and a view from
    // column 0, column 12 takes its tags from column 2, while column 5 would read column -5 and
    // becomes 0.
    Plane after = before;
    for (int y = view.top; y <= view.bottom; ++y)
        for (int x = view.left; x <= view.right; ++x)
            after.at(x, y) = Inside(view, x - dx, y - dy) ? before.at(x - dx, y - dy) : 0;
    return after;
}

// Random colours everywhere; selected (and some transparent) pixels only
// within `box`, at least one selected; the box as the document's.
void MakeSelection(UDBuffer& d, const Rect& box, std::mt19937& rng) {
    // Plain assignment also clears the tags of an earlier selection, so the same document can be
    // used again.
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) *d.At(x, y) = rng() & PixelTag::ColorMask;
    std::bernoulli_distribution selected(0.5), transparent(0.2);
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            *d.At(x, y) |= (selected(rng) ? kSel : 0) | (transparent(rng) ? kTrans : 0);
    *d.At(box.left, box.top) |= kSel;
    // Only the top left pixel is sure to be selected, so this box can be wider than the marks in
    // it.
    d.selLeft = box.left, d.selTop = box.top, d.selRight = box.right, d.selBottom = box.bottom;
    // The outline is traced once tags and box are in place. MoveMarks does nothing without an
    // outline, so a selection lacking one would make the tests meaningless.
    TraceSelection(d, false);
    ASSERT_NE(d.outline, nullptr);
}

Rect SelectedBounds(const UDBuffer& d) {
    // The bounds start inside out, so the first mark sets all four sides. With no mark right stays
    // -1, which callers use as the sign of an empty selection.
    Rect r{65535, 65535, -1, -1};
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x)
            if (*d.At(x, y) & kSel)
                r = Rect{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
    return r;
}

class MoveToolTest : public MainFormTest {
protected:
    // The members are built before this body runs, so the host with its document is there when the
    // tool is selected. Clipping is a global that one test turns on, hence the reset for every
    // test.
    MoveToolTest() {
        Clipping = false;
        SelectTool(&MoveTool, true, -1);
    }
    EventScript Drag(int x, int y, int dx, int dy, bool release = true) {
        EventScript s(host);
        // The button is held for 400 before the move, well over the 50 of the quick click test, so
        // this counts as a drag.
        s.Press(x, y).Wait(400).Move(x + dx, y + dy);
        // Without the release the drag stays open, and a test can read the offset shown in the
        // status bar.
        if (release) s.Release();
        return s;
    }
    HistoryToolHost host{60, 40};
    // The fixed seed repeats the same selections and moves on each run, so a failing round can be
    // run again.
    std::mt19937 rng{2612};
};

TEST_F(MoveToolTest, MoveMarksShiftsTheSelectionPlaneWithinTheView) {
    // Moves of up to 70 exceed both sides of the 60 x 40 picture, so some rounds push the marks
    // out completely.
    std::uniform_int_distribution<int> cx(0, 59), cy(0, 39), move(-70, 70), small(-6, 6);
    for (int round = 0; round < 150; ++round) {
        UDBuffer& d = host.document;
        int l = cx(rng), r = cx(rng), t = cy(rng), b = cy(rng);
        const Rect box{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
        MakeSelection(d, box, rng);
        // Half the rounds see the whole picture, the rest a part of it.
        Rect view{0, 0, 59, 39};
        if (round % 2) {
            l = cx(rng), r = cx(rng), t = cy(rng), b = cy(rng);
            view = Rect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
        }
        const std::vector<uint32_t> colours = ColoursOf(d);
        int32_t lastX = cx(rng), lastY = cy(rng);
        for (int step = 0; step < 3; ++step) {
            // Only the first step may be large; the small ones after it move what is left,
            // including marks already cut off at an edge of the view.
            const int dx = step == 0 ? move(rng) : small(rng), dy = step == 0 ? move(rng) : small(rng);
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " box " +
                         std::to_string(box.left) + "," + std::to_string(box.top) + "-" + std::to_string(box.right) +
                         "," + std::to_string(box.bottom) + " view " + std::to_string(view.left) + "," +
                         std::to_string(view.top) + "-" + std::to_string(view.right) + "," +
                         std::to_string(view.bottom) + " move " + std::to_string(dx) + "," + std::to_string(dy));
            // The reference is taken before MoveMarks changes the document in place.
            const Plane expected = ShiftWithinView(TagsOf(d), view, dx, dy);
            const int toX = lastX + dx, toY = lastY + dy;
            MoveMarks(d, view, lastX, lastY, toX, toY);
            ASSERT_EQ(TagsOf(d).v, expected.v);
            ASSERT_EQ(ColoursOf(d), colours) << "colours never move";
            if (dx || dy) {
                // MoveMarks moves the last point on through its reference parameters, so the next
                // step starts where this one ended.
                EXPECT_EQ(lastX, toX);
                EXPECT_EQ(lastY, toY);
            }
            const Rect marks = SelectedBounds(d);
            // Transparent bits may outlive the last selected one. The reference would still shift
            // them, while MoveMarks stands still without an outline, so the round ends here.
            if (marks.right < 0) {
                EXPECT_EQ(d.outline, nullptr) << "no mark is left";
                break;
            }
            ASSERT_NE(d.outline, nullptr);
            const Rect box{d.selLeft, d.selTop, d.selRight, d.selBottom};
            // Here the box only has to contain the marks; the exact fit is checked where a
            // finished drag trims it.
            EXPECT_TRUE(Inside(box, marks.left, marks.top) && Inside(box, marks.right, marks.bottom))
                << "the box holds every mark";
        }
    }
}

TEST_F(MoveToolTest, NoMoveOrNoSelectionChangesNothing) {
    UDBuffer& d = host.document;
    MakeSelection(d, Rect{5, 5, 9, 9}, rng);
    const std::vector<uint32_t> before = host.Pixels();
    int32_t lastX = 7, lastY = 7;
    MoveMarks(d, Rect{0, 0, 59, 39}, lastX, lastY, 7, 7);
    EXPECT_EQ(host.Pixels(), before);
    // The marks stay in the pixels and only the outline goes: it is the outline that tells
    // MoveMarks whether there is a selection.
    d.outline.reset();
    MoveMarks(d, Rect{0, 0, 59, 39}, lastX, lastY, 17, 9);
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(lastX, 7) << "without a selection the marks do not follow";
}

// The trimmed box is at least two pixels wide and high where the picture allows it. It grows right
// and down, so (5, 5) gives 5,5-6,6, but in the last row and column it grows back, so (19, 9) in
// 20 x 10 gives 18,8-19,9. An empty selection ends up in that same corner.
TEST_F(MoveToolTest, TrimSelectionBoxTable) {
    struct Case {
        const char* name;
        int w, h;
        std::vector<std::pair<int, int>> selected;
        Rect box;  // left, top, right, bottom
    } cases[] = {
        {"a block", 20, 10, {{3, 4}, {7, 6}}, {3, 4, 7, 6}},
        {"one row gets a box two rows high", 20, 10, {{3, 4}, {9, 4}}, {3, 4, 9, 5}},
        {"one pixel", 20, 10, {{5, 5}}, {5, 5, 6, 6}},
        {"the last row and column", 20, 10, {{19, 9}}, {18, 8, 19, 9}},
        {"nothing selected", 20, 10, {}, {18, 8, 19, 9}},
        {"an image one row high", 20, 1, {{4, 0}, {6, 0}}, {4, 0, 6, 0}},
        {"an image one column wide", 1, 10, {{0, 2}}, {0, 2, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UDBuffer d;
        ASSERT_TRUE(d.Alloc({c.w, c.h}));
        // The fill colour has an empty top byte, so the marks set below are the only tags.
        d.Buffer::Box(Rect{0, 0, c.w - 1, c.h - 1}, 0x102030);
        *d.At(0, 0) |= kTrans;  // other tag bits do not count
        for (auto [x, y] : c.selected) *d.At(x, y) |= kSel;
        TrimSelectionBox(d);
        EXPECT_EQ((Rect{d.selLeft, d.selTop, d.selRight, d.selBottom}), c.box);
    }
}

TEST_F(MoveToolTest, ADragMovesTheMarksShowsTheOffsetAndUndoesInOneStep) {
    UDBuffer& d = host.document;
    MakeSelection(d, Rect{10, 10, 19, 19}, rng);
    const std::vector<uint32_t> before = host.Pixels();
    const Rect boxBefore = BoxOf(d);
    const Plane tags = TagsOf(d);
    const int changes = d.changes;

    Drag(15, 15, 10, 0, false);
    EXPECT_EQ(host.status[2], "[10,0]");
    // A new script on the same host carries on with the button still down from the drag above.
    EventScript(host).Release();
    EXPECT_EQ(host.status[2], "");
    EXPECT_EQ(TagsOf(d).v, ShiftWithinView(tags, Rect{0, 0, 59, 39}, 10, 0).v);
    EXPECT_EQ(ColoursOf(d), [&] {
        std::vector<uint32_t> c;
        for (uint32_t p : before) c.push_back(p & PixelTag::ColorMask);
        return c;
    }());
    EXPECT_EQ((Rect{d.selLeft, d.selTop, d.selRight, d.selBottom}), SelectedBounds(d)) << "trimmed";
    EXPECT_EQ(d.changes, changes + 1);
    ASSERT_EQ(host.UndoStates(), 1);
    // The marks were in columns 10..19 and are now in 20..29. Both together span 10..29, and 29 -
    // 10 = 19.
    EXPECT_LE(d.undoList->right - d.undoList->left, 19) << "the state keeps the moved rectangle only";

    ASSERT_TRUE(host.Undo());
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(BoxOf(d), boxBefore);
}

TEST_F(MoveToolTest, EveryMoveUndoesOnItsOwn) {
    UDBuffer& d = host.document;
    MakeSelection(d, Rect{20, 10, 29, 19}, rng);
    std::vector<std::vector<uint32_t>> pixels{host.Pixels()};
    std::vector<Rect> boxes{BoxOf(d)};
    // The columns go from 20..29 to 17..26, then 24..33, then -6..3. The last move therefore loses
    // marks at the left edge, which undo can only bring back from its saved state.
    const int moves[][2] = {{-3, 0}, {0, -4}, {7, 5}, {-30, 2}};
    for (auto [dx, dy] : moves) {
        Drag(25, 15, dx, dy);
        pixels.push_back(host.Pixels());
        boxes.push_back(BoxOf(d));
    }
    EXPECT_EQ(host.UndoStates(), 4);
    EXPECT_EQ(host.pushes, std::vector<std::string>(4, "MoveSelIcon"));
    // Entry i was taken before move i, so the walk starts at 3 and leaves out the fifth entry, the
    // picture after the last move.
    for (int i = 3; i >= 0; --i) {
        SCOPED_TRACE("undo to before move " + std::to_string(i));
        ASSERT_TRUE(host.Undo());
        EXPECT_EQ(host.Pixels(), pixels[size_t(i)]);
        EXPECT_EQ(BoxOf(d), boxes[size_t(i)]);
    }
}

TEST_F(MoveToolTest, AMoveWhosePushFailsIsNotMade) {
    UDBuffer& d = host.document;
    MakeSelection(d, Rect{10, 10, 19, 19}, rng);
    const std::vector<uint32_t> before = host.Pixels();
    const int changes = d.changes;
    host.failNextPush = true;
    Drag(15, 15, 6, 3);
    EXPECT_EQ(host.failedPushes, 1);
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(d.changes, changes);
    EXPECT_EQ(host.UndoStates(), 0);
    // The tool must be back at rest, or the next press would continue the failed move.
    EXPECT_EQ(ToolStep, 0);
    // The next move works again.
    Drag(15, 15, 6, 3);
    EXPECT_NE(host.Pixels(), before);
    EXPECT_EQ(host.UndoStates(), 1);
}

TEST_F(MoveToolTest, WithoutASelectionADragChangesNothingButShowsTheOffset) {
    const std::vector<uint32_t> before = host.Pixels();
    // The drag goes from (15, 15) to (11, 22), and the offset is shown with its sign.
    Drag(15, 15, -4, 7, false);
    EXPECT_EQ(host.status[2], "[-4,7]");
    EventScript(host).Release();
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(host.UndoStates(), 0);
    EXPECT_TRUE(host.pushes.empty());
    EXPECT_EQ(host.document.changes, 0);
}

TEST_F(MoveToolTest, AQuickClickCountsAsAFinishedMove) {
    UDBuffer& d = host.document;
    MakeSelection(d, Rect{10, 10, 19, 19}, rng);
    const std::vector<uint32_t> before = host.Pixels();
    const int changes = d.changes;
    EventScript(host).Press(12, 12).Wait(50).Release();
    EXPECT_EQ(ToolStep, 0) << "the tool does not wait for a second click";
    EXPECT_EQ(host.Pixels(), before);
    // Even a move by nothing counts as a change and leaves an undo state, though the pixels are
    // the same before and after.
    EXPECT_EQ(d.changes, changes + 1);
    ASSERT_TRUE(host.Undo());
    EXPECT_EQ(host.Pixels(), before);
}

TEST_F(MoveToolTest, DraggingPastTheLeftEdgeDropsTheMarksThatLeft) {
    UDBuffer& d = host.document;
    MakeSelection(d, Rect{2, 10, 9, 15}, rng);
    // MakeSelection marks only about half the pixels, so a column could be empty. Filling the
    // block makes the expected bounds exact.
    for (int y = 10; y <= 15; ++y)
        for (int x = 2; x <= 9; ++x) *d.At(x, y) |= kSel;
    // The outline still follows the random marks and has to be traced again for the full block.
    TraceSelection(d, false);
    Drag(5, 12, -6, 0);
    // Columns 2..9 moved to -4..3: 0..3 are left, 4 columns.
    EXPECT_EQ((Rect{d.selLeft, d.selTop, d.selRight, d.selBottom}), (Rect{0, 10, 3, 15}));
    EXPECT_EQ(SelectedBounds(d), (Rect{0, 10, 3, 15}));
}

TEST_F(MoveToolTest, WithClippingOnlyTheVisibleMarksMove) {
    Clipping = true;
    host.client = SIZE{30, 40};  // columns 0..29 are visible
    UDBuffer& d = host.document;
    // The selection lies across the edge of the view: columns 20..29 are visible, 30..39 are not
    // and must keep their tags.
    MakeSelection(d, Rect{20, 10, 39, 19}, rng);
    const Plane tags = TagsOf(d);
    Drag(25, 15, 0, 5);
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 60; ++x) ASSERT_EQ(*d.At(x, y) & kTags, tags.v[size_t(y) * 60 + x]) << x << "," << y;
    Plane after = TagsOf(d);
    // The view ends at column 29, so the reference shifts the tags only up to there.
    const Plane expected = ShiftWithinView(tags, Rect{0, 0, 29, 39}, 0, 5);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(after.at(x, y), expected.v[size_t(y) * 60 + x]) << x << "," << y;
}

TEST_F(MoveToolTest, RandomDragsAllUndoToTheStart) {
    UDBuffer& d = host.document;
    MakeSelection(d, Rect{15, 8, 34, 25}, rng);
    const std::vector<uint32_t> start = host.Pixels();
    const Rect startBox = BoxOf(d);
    // Waits from 0 to 500 mix short presses with long ones.
    std::uniform_int_distribution<int> px(0, 59), py(0, 39), wait(0, 500);
    for (int i = 0; i < 12; ++i) {
        EventScript s(host);
        s.Press(px(rng), py(rng));
        for (int k = 0; k < 3; ++k) s.Wait(wait(rng)).Move(px(rng), py(rng));
        s.Release();
        // If the release leaves the tool in the middle of a move, one more press and release
        // finishes it, so each round starts from step 0.
        if (ToolStep != 0) EventScript(host).Press(px(rng), py(rng)).Release();
        ASSERT_EQ(ToolStep, 0);
    }
    // Undo returns false once no state is left, so this takes back every move however many states
    // the drags pushed.
    while (host.Undo()) {
    }
    EXPECT_EQ(host.Pixels(), start);
    EXPECT_EQ(BoxOf(d), startBox);
}

}  // namespace
