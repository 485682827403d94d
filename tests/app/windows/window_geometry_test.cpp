/*
 * Checks the placement arithmetic for image windows on plain rectangles, without creating a
 * window: snapping, links between touching windows, linked sizing, minimum and fitted sizes, and
 * following the main window's strip. Most tests run a table of cases through one function and name
 * the failing case. Some feed one function's result to another: the links found by FindNeighbours
 * drive LinkedResize, and the computed minimum sizes go into FitImageWindow. A change in one
 * function can therefore fail the tests of another.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "windows/window_geometry.h"

namespace {

// Right and bottom are exclusive, as usual for a RECT: the last usable column is 1279 and the last
// row 993.
const RECT kWork{0, 0, 1280, 994};
// This is the last row itself, not the row after it, so a window parked here overlaps the main
// window by one row.
constexpr int kMainBottom = 79;  // main window at top 0, 80 high

// The snapping edits its rectangle in place; taking it by value lets a case pass a literal and get
// the result back.
RECT Snapped(RECT r, std::vector<WindowBox> others = {}) {
    SnapImageWindowMoving(r, kWork, kMainBottom, others);
    return r;
}

::testing::AssertionResult Same(const RECT& a, const RECT& b) {
    if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << a.left << "," << a.top << "," << a.right << "," << a.bottom
                                         << ") expected (" << b.left << "," << b.top << "," << b.right << ","
                                         << b.bottom << ")";
}

// An edge snaps from up to 3 pixels away and stays put at 4. The distance to another window is
// measured from its last column or row, but the dragged window lands one pixel further: left 401
// is 2 from column 399 and goes to 400, while 403 is 4 away and stays. The main window differs,
// since there the top lands on row 79 itself. The dragged window shares no rows with the other in
// the left and right cases, so overlap is not needed.
TEST(ImageWindowGeometry, DraggedWindowSnaps) {
    // The other window: left 100, top 200, 300 x 150: last column 399, last row 349.
    const WindowBox other{100, 200, 300, 150};
    struct Case {
        const char* what;
        RECT proposed;
        // Order matters: in the last case 401 is near both column 399 and column 402, and the
        // later window decides, giving 403 rather than 400.
        std::vector<WindowBox> others;
        RECT expected;
    } cases[] = {
        {"2 px left of the work area's left edge goes to the edge", {-2, 500, 298, 700}, {}, {0, 500, 300, 700}},
        {"3 px right of the left edge snaps", {3, 500, 303, 700}, {}, {0, 500, 300, 700}},
        {"4 px right of the left edge stays", {4, 500, 304, 700}, {}, {4, 500, 304, 700}},
        {"far left of the work area is pulled in", {-500, 500, -200, 700}, {}, {0, 500, 300, 700}},
        {"3 px short of the right edge snaps", {977, 500, 1277, 700}, {}, {980, 500, 1280, 700}},
        {"past the right edge is pulled in", {1100, 500, 1400, 700}, {}, {980, 500, 1280, 700}},
        {"4 px short of the right edge stays", {976, 500, 1276, 700}, {}, {976, 500, 1276, 700}},
        {"above the work area is pulled down", {500, -30, 800, 170}, {}, {500, 0, 800, 200}},
        {"past the bottom is pulled up", {500, 900, 800, 1100}, {}, {500, 794, 800, 994}},
        {"3 px below the main window's last row parks on it", {500, 82, 800, 282}, {}, {500, 79, 800, 279}},
        {"3 px above it parks on it", {500, 76, 800, 276}, {}, {500, 79, 800, 279}},
        {"4 px from it stays", {500, 83, 800, 283}, {}, {500, 83, 800, 283}},
        {"left edge 2 px right of the other's last column goes beside it",
         {401, 600, 601, 700}, {other}, {400, 600, 600, 700}},
        {"left edge 3 px left of the other's last column goes beside it",
         {396, 600, 596, 700}, {other}, {400, 600, 600, 700}},
        {"right edge near the other's left goes against it", {22, 600, 102, 700}, {other}, {20, 600, 100, 700}},
        {"top near the other's last row goes below it", {600, 352, 700, 452}, {other}, {600, 350, 700, 450}},
        {"bottom near the other's top goes above it", {600, 103, 700, 198}, {other}, {600, 105, 700, 200}},
        {"4 px off stays", {403, 600, 603, 700}, {other}, {403, 600, 603, 700}},
        {"a later window overrides an earlier one",
         {401, 600, 601, 700}, {other, WindowBox{0, 0, 403, 10}}, {403, 600, 603, 700}},
    };
    for (const Case& c : cases) EXPECT_TRUE(Same(Snapped(c.proposed, c.others), c.expected)) << c.what;
}

// Moving only the edge that snaps would turn a drag into a resize. The grid starts off the work
// area's top left and runs past its right and bottom, so pulling in and snapping to either window
// both come into play.
TEST(ImageWindowGeometry, SnappingKeepsTheSize) {
    for (LONG x = -20; x <= 1300; x += 37)
        for (LONG y = -20; y <= 1000; y += 41) {
            // The rectangle is 333 x 222 at each position, so the two checks below need no other
            // reference.
            RECT r = Snapped({x, y, x + 333, y + 222}, {{100, 200, 300, 150}, {700, 80, 200, 500}});
            ASSERT_EQ(r.right - r.left, 333);
            ASSERT_EQ(r.bottom - r.top, 222);
        }
}

// The order within a neighbour list is not part of what is tested. The index is enough as a key
// because a pair of windows has at most one link, so no index occurs twice in a list.
std::vector<Neighbour> Sorted(std::vector<Neighbour> v) {
    std::sort(v.begin(), v.end(), [](const Neighbour& a, const Neighbour& b) { return a.index < b.index; });
    return v;
}

::testing::AssertionResult SameList(const std::vector<Neighbour>& got, std::vector<Neighbour> expected) {
    std::vector<Neighbour> g = Sorted(got);
    expected = Sorted(expected);
    bool same = g.size() == expected.size();
    // Starting from the size comparison keeps the loop from reading past the shorter list.
    for (size_t i = 0; same && i < g.size(); ++i) same = g[i].index == expected[i].index && g[i].side == expected[i].side;
    if (same) return ::testing::AssertionSuccess();
    auto text = [](const std::vector<Neighbour>& v) {
        std::string s;
        for (const Neighbour& n : v) s += "(" + std::to_string(n.side) + "," + std::to_string(n.index) + ")";
        return s;
    };
    return ::testing::AssertionFailure() << "got " << text(g) << " expected " << text(expected);
}

// Windows touch when one's left plus width equals the other's left, or likewise with top and
// height: 0 + 300 meets 300, but not 301. Each link is entered in both lists with opposite sides.
// In the pair that meets only at the corner (300, 200) both tests hold, and just the left-right
// link is recorded.
TEST(ImageWindowGeometry, NeighboursByTouchingEdges) {
    struct Case {
        const char* what;
        std::vector<NeighbourCandidate> windows;
        // One list per window in input order, and an index in a list is a position in that same
        // order. A minimised window still has its list, an empty one.
        std::vector<std::vector<Neighbour>> expected;
    } cases[] = {
        {"side by side",
         {{{0, 100, 300, 200}, false}, {{300, 100, 200, 200}, false}},
         {{{nsRight, 1}}, {{nsLeft, 0}}}},
        {"second window to the left of the first",
         {{{300, 100, 200, 200}, false}, {{0, 100, 300, 200}, false}},
         {{{nsLeft, 1}}, {{nsRight, 0}}}},
        {"one above the other",
         {{{0, 100, 300, 200}, false}, {{0, 300, 300, 100}, false}},
         {{{nsBelow, 1}}, {{nsAbove, 0}}}},
        {"second above the first",
         {{{0, 300, 300, 100}, false}, {{0, 100, 300, 200}, false}},
         {{{nsAbove, 1}}, {{nsBelow, 0}}}},
        {"edges compared without overlap along them",
         {{{0, 0, 300, 200}, false}, {{300, 800, 100, 100}, false}},
         {{{nsRight, 1}}, {{nsLeft, 0}}}},
        {"one pixel gap is no link",
         {{{0, 100, 300, 200}, false}, {{301, 100, 200, 200}, false}},
         {{}, {}}},
        {"minimised windows take no part",
         {{{0, 100, 300, 200}, true}, {{300, 100, 200, 200}, false}},
         {{}, {}}},
        {"at most one link per pair: left-right wins over above-below",
         {{{0, 0, 300, 200}, false}, {{300, 200, 100, 100}, false}},
         {{{nsRight, 1}}, {{nsLeft, 0}}}},
        {"a row of three",
         {{{0, 100, 200, 200}, false}, {{200, 100, 200, 200}, false}, {{400, 100, 200, 200}, false}},
         {{{nsRight, 1}}, {{nsLeft, 0}, {nsRight, 2}}, {{nsLeft, 1}}}},
    };
    for (const Case& c : cases) {
        auto lists = FindNeighbours(c.windows);
        // Must stop the test on failure, as the loop below indexes the expected lists with the
        // same counter.
        ASSERT_EQ(lists.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < lists.size(); ++i) EXPECT_TRUE(SameList(lists[i], c.expected[i])) << c.what << " #" << i;
    }
}

// Links the boxes as they stand before any sizing. The vector keeps the order of the boxes because
// the neighbour lists refer to windows by position.
std::vector<LinkedWindow> Linked(const std::vector<WindowBox>& boxes) {
    std::vector<NeighbourCandidate> candidates;
    for (const WindowBox& b : boxes) candidates.push_back({b, false});
    auto lists = FindNeighbours(candidates);
    std::vector<LinkedWindow> windows;
    for (size_t i = 0; i < boxes.size(); ++i) windows.push_back({boxes[i], lists[i], 0});
    return windows;
}

// Turns left, top, width and height into a rectangle with exclusive right and bottom, the form in
// which a sizing proposal is given.
RECT Proposed(const WindowBox& b) { return RECT{b.left, b.top, b.left + b.width, b.top + b.height}; }

// A neighbour keeps its far edge and gives or takes the difference: with +50, the one at 400 and
// 300 wide becomes 450 and 250, still ending at 700. The move is cut to what each window involved
// can bear, with a minimum of 192 x 96: a neighbour 200 high can give 104, so +150 becomes +104. A
// neighbour already under the minimum gives nothing, and the edge stays where it was.
TEST(ImageWindowGeometry, LinkedResizeMovesTouchingEdges) {
    struct Case {
        const char* what;
        std::vector<WindowBox> boxes;  // window 0 is sized
        int edge;
        int delta;                     // how far the sizing edge moves right or down
        // Leaves out window 0, so entry i belongs to window i + 1. Window 0's result is read from
        // the rectangle instead.
        std::vector<WindowBox> expectedOthers;
        int expectedDelta;             // where the sizing edge really goes
    } cases[] = {
        {"right edge +50 with a 300 wide right neighbour", {{0, 100, 400, 300}, {400, 100, 300, 300}},
         WMSZ_RIGHT, 50, {{450, 100, 250, 300}}, 50},
        {"right edge beyond the neighbour's minimum stops at 192", {{0, 100, 400, 300}, {400, 100, 200, 300}},
         WMSZ_RIGHT, 18, {{408, 100, 192, 300}}, 8},
        {"right edge inwards pulls the neighbour along", {{0, 100, 400, 300}, {400, 100, 300, 300}},
         WMSZ_RIGHT, -100, {{300, 100, 400, 300}}, -100},
        {"own minimum limits the whole group", {{0, 100, 200, 300}, {200, 100, 300, 300}},
         WMSZ_RIGHT, -30, {{192, 100, 308, 300}}, -8},
        {"left edge with a left neighbour", {{300, 100, 400, 300}, {0, 100, 300, 300}},
         WMSZ_LEFT, -40, {{0, 100, 260, 300}}, -40},
        {"bottom edge with a neighbour below", {{0, 100, 400, 300}, {0, 400, 400, 200}},
         WMSZ_BOTTOM, 150, {{0, 504, 400, 96}}, 104},
        {"top edge with a neighbour above", {{0, 300, 400, 300}, {0, 100, 400, 200}},
         WMSZ_TOP, 20, {{0, 100, 400, 220}}, 20},
        {"a neighbour on the other side stays", {{300, 100, 400, 300}, {0, 100, 300, 300}},
         WMSZ_RIGHT, 50, {{0, 100, 300, 300}}, 50},
        {"the neighbour's own other neighbour is not moved",
         {{0, 100, 400, 300}, {400, 100, 300, 300}, {700, 100, 300, 300}},
         WMSZ_RIGHT, 50, {{450, 100, 250, 300}, {700, 100, 300, 300}}, 50},
        {"every window whose left edge is on the moving edge follows, overlapping or not",
         {{0, 100, 400, 300}, {400, 100, 300, 300}, {400, 0, 250, 100}},
         WMSZ_RIGHT, 40, {{440, 100, 260, 300}, {440, 0, 210, 100}}, 40},
        {"a neighbour already below the minimum is not made to grow the other way",
         {{0, 100, 400, 300}, {400, 100, 150, 300}},
         WMSZ_RIGHT, 30, {{400, 100, 150, 300}}, 0},
        {"no neighbour: the edge moves freely", {{0, 100, 400, 300}},
         WMSZ_RIGHT, 70, {}, 70},
    };
    for (const Case& c : cases) {
        std::vector<LinkedWindow> windows = Linked(c.boxes);
        RECT r = Proposed(c.boxes[0]);
        // Starts as the unsized rectangle, so the comparison also proves that the three edges not
        // being dragged stay put.
        RECT expected = r;
        // Positive deltas go right or down for each edge, so +20 on the top edge makes window 0
        // smaller, not larger.
        switch (c.edge) {
        case WMSZ_RIGHT: r.right += c.delta; expected.right += c.expectedDelta; break;
        case WMSZ_LEFT: r.left += c.delta; expected.left += c.expectedDelta; break;
        case WMSZ_BOTTOM: r.bottom += c.delta; expected.bottom += c.expectedDelta; break;
        case WMSZ_TOP: r.top += c.delta; expected.top += c.expectedDelta; break;
        }
        // The boxes still hold the placement before the drag, while the rectangle holds the
        // proposal. The call trims the rectangle and moves the neighbours' boxes in place.
        LinkedResize(windows, 0, c.edge, r);
        EXPECT_TRUE(Same(r, expected)) << c.what;
        for (size_t i = 0; i < c.expectedOthers.size(); ++i) {
            const WindowBox& got = windows[i + 1].box;
            const WindowBox& want = c.expectedOthers[i];
            EXPECT_TRUE(got.left == want.left && got.top == want.top && got.width == want.width &&
                        got.height == want.height)
                << c.what << " #" << i + 1 << ": " << got.left << "," << got.top << " " << got.width << "x" << got.height;
        }
    }
}

TEST(ImageWindowGeometry, CornerDragLinksBothWays) {
    // Right neighbour and a neighbour below; the bottom-right corner moves.
    std::vector<LinkedWindow> windows =
        Linked({{0, 100, 400, 300}, {400, 100, 300, 300}, {0, 400, 400, 200}});
    // The right edge goes from 400 to 430 and the bottom from 400 to 420; neither neighbour comes
    // near its minimum, so the proposal must come back unchanged.
    RECT r{0, 100, 430, 420};
    LinkedResize(windows, 0, WMSZ_BOTTOMRIGHT, r);
    EXPECT_TRUE(Same(r, {0, 100, 430, 420}));
    EXPECT_EQ(windows[1].box.left, 430);
    // 300 - 30, which leaves the right neighbour's far edge at 700; the one below likewise keeps
    // its bottom at 600.
    EXPECT_EQ(windows[1].box.width, 270);
    EXPECT_EQ(windows[2].box.top, 420);
    EXPECT_EQ(windows[2].box.height, 180);
    // Window 1's bottom row ends where window 2's top begins: a link too.
    EXPECT_EQ(windows[1].box.top, 100);
    // Its bottom moves from 400 to 420 with the shared line, so the height grows by 20 while the
    // top stays.
    EXPECT_EQ(windows[1].box.height, 320);
}

TEST(ImageWindowGeometry, WidthChangeOnATopEdgeDragIsLeftToTheSystem) {
    std::vector<LinkedWindow> windows = Linked({{0, 100, 400, 300}, {400, 100, 300, 300}});
    RECT r{0, 100, 450, 400};  // wider, but by the top edge: no horizontal edge is sized
    // The edge code decides which sides are handled, not a comparison of the rectangles. The right
    // side differs by 50 here, yet it is neither trimmed nor passed on to the neighbour that
    // begins at 400.
    LinkedResize(windows, 0, WMSZ_TOP, r);
    EXPECT_TRUE(Same(r, {0, 100, 450, 400}));
    EXPECT_EQ(windows[1].box.left, 400);
    EXPECT_EQ(windows[1].box.width, 300);
}


::testing::AssertionResult SameBox(const WindowBox& a, const WindowBox& b) {
    if (a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << a.left << "," << a.top << " " << a.width << "x" << a.height
                                         << ") expected (" << b.left << "," << b.top << " " << b.width << "x"
                                         << b.height << ")";
}

// The width is 192 plus the docks' width. The height is the larger of 96 and the non-dock height
// plus the bars' depth: 50 + 330 gives 380, and 46 + 50 just reaches 96. With a depth of 0 the
// non-dock height is left out, so 400 still gives 96.
TEST(ImageWindowGeometry, MinimumKeepsThePictureAreaAndShowsDockedBarsWhole) {
    struct Case {
        const char* what;
        int docksWidth, nonDockHeight, barsDepth;
        SIZE expected;
    } cases[] = {
        {"no bars: the plain minimum", 0, 50, 0, {192, 96}},
        {"the Tools and Palette bars beside the picture area", 120, 50, 330, {312, 380}},
        {"a short bar leaves the height at the minimum", 60, 50, 20, {252, 96}},
        {"a bar as deep as the minimum allows", 60, 46, 50, {252, 96}},
        {"one pixel deeper than that", 60, 46, 51, {252, 97}},
        {"an empty dock adds no height, whatever the frame", 0, 400, 0, {192, 96}},
    };
    for (const Case& c : cases) {
        SIZE got = MinimumImageWindowSize(c.docksWidth, c.nonDockHeight, c.barsDepth);
        EXPECT_EQ(got.cx, c.expected.cx) << c.what;
        EXPECT_EQ(got.cy, c.expected.cy) << c.what;
    }
}

// The window is the zoomed picture plus the frame plus 2 pixels each way, but no smaller than the
// minimum: 2000 / 3 + 50 + 2 rounds to 719. The zoom drops to a level at which the window fits
// between its position and the screen's far edges: from left 480 there are 800 columns, and half
// of 1500 needs 760. It rises while the result stays within the minimum: a height of 10 at zoom 4
// needs 92 of 96, and at zoom 5 it would need 102.
TEST(ImageWindowGeometry, FittingAWindowToItsPicture) {
    // A plain frame: 8 pixels of borders, 50 of caption, status bar and
    // borders. The Tools bar is 60 wide and 330 deep, the Palette bar 60 and 200.
    const SIZE screen{1280, 1024};
    const SIZE plainFrame{8, 50}, dockedFrame{8 + 120, 50};
    // Computed rather than written out, to give the fit the same minimum the other function
    // yields: 192 x 96 plain and 312 x 380 docked.
    const SIZE plainMin = MinimumImageWindowSize(0, 50, 0);
    const SIZE dockedMin = MinimumImageWindowSize(120, 50, 330);
    struct Case {
        const char* what;
        SIZE picture;
        double zoom;
        SIZE frame;
        POINT at;
        SIZE minimum;
        // Width still to be taken by bars that are not yet in the frame. A frame of 8 with room
        // 120 must give the same window as a docked frame of 128.
        int barRoom;
        double expectedZoom;
        SIZE expected;
    } cases[] = {
        {"a small picture at 1:1 in the plain minimum window", {70, 46}, 1, plainFrame, {0, 79}, plainMin, 0,
         1, {192, 98}},
        {"a small picture with both bars docked shows them whole", {70, 46}, 1, dockedFrame, {0, 79}, dockedMin, 0,
         2, {312, 380}},
        {"the same with the bars still to dock", {70, 46}, 1, plainFrame, {0, 79}, dockedMin, 120, 2, {312, 380}},
        {"a tiny crop gets the minimum window", {32, 23}, 1, plainFrame, {0, 79}, plainMin, 0, 1, {192, 96}},
        {"a tinier picture is enlarged to fill it", {20, 10}, 1, plainFrame, {0, 79}, plainMin, 0, 4, {192, 96}},
        {"a large picture is reduced to the level that fits the screen", {3000, 2000}, 1, plainFrame, {0, 79},
         plainMin, 0, 1.0 / 3, {1010, 719}},
        {"a wide flat picture keeps the docked bar's height", {2000, 20}, 1, {68, 50}, {0, 79},
         MinimumImageWindowSize(60, 50, 330), 0, 0.5, {1070, 380}},
        {"a window further right has less screen", {1500, 100}, 1, plainFrame, {480, 79}, plainMin, 0, 0.5,
         {760, 102}},
    };
    for (const Case& c : cases) {
        ImageWindowFitRequest request{c.picture, c.zoom, c.frame, c.at, screen, c.minimum, c.barRoom};
        ImageWindowFit fit = FitImageWindow(request);
        // A tolerant comparison, since a level such as 1/3 has no exact binary value.
        EXPECT_DOUBLE_EQ(fit.zoom, c.expectedZoom) << c.what;
        EXPECT_EQ(fit.size.cx, c.expected.cx) << c.what;
        EXPECT_EQ(fit.size.cy, c.expected.cy) << c.what;
        EXPECT_GE(fit.size.cx, c.minimum.cx) << c.what;
        EXPECT_GE(fit.size.cy, c.minimum.cy) << c.what;
    }
}

// The top lies on the strip's last row, 20 + 69 - 1 = 88 for the third strip, and not below it.
// The left edge and the width come from the work area alone: the strip at left 100 still gives -4
// and 1290.
TEST(ImageWindowGeometry, MaximisedWindowFillsTheWorkAreaBelowTheStrip) {
    struct Case {
        WindowBox strip;
        WindowBox expected;
    } cases[] = {
        {{0, 0, 640, 43}, {-4, 42, 1290, 994 - 43 + 7}},
        {{0, 0, 640, 94}, {-4, 93, 1290, 994 - 94 + 7}},
        {{100, 20, 640, 69}, {-4, 88, 1290, 994 - 69 + 7}},
    };
    for (const Case& c : cases) EXPECT_TRUE(SameBox(MaximizedImageWindow(kWork, c.strip), c.expected));
}

// The strip as the option bars make it: 43 pixels high, 69 with an option
// bar, 94 with the grid bar too; its last rows are 42, 68 and 93.
const WindowBox kStrip43{0, 0, 640, 43}, kStrip69{0, 0, 640, 69}, kStrip94{0, 0, 640, 94};

// Growing from 43 to 69 moves the strip's last row from 42 to 68. A window that shares columns
// with the strip and starts above row 68 is put there, and its old top is remembered. Shrinking
// takes it back to the lower on screen of its remembered top and the new last row: 42 on a strip
// of 69 gives 68, with 42 still remembered. A top that is no longer on the old last row means that
// the window was moved, so it stays and its memory is cleared.
TEST(ImageWindowGeometry, StripGrowingPushesTheWindowsItWouldCover) {
    struct Case {
        const char* what;
        StripFollower window;
        WindowBox before, after;
        // The remembered top, or kNotPushed when the strip is not holding the window away from its
        // place.
        int expectedTop, expectedRestTop;
    } cases[] = {
        {"parked on the strip's last row", {{0, 42, 300, 200}, false, kNotPushed}, kStrip43, kStrip69, 68, 42},
        {"inside the new rows", {{200, 50, 300, 200}, false, kNotPushed}, kStrip43, kStrip69, 68, 50},
        {"its top on the strip's new last row already", {{200, 68, 300, 200}, false, kNotPushed}, kStrip43,
         kStrip69, 68, kNotPushed},
        {"beside the strip, not under it", {{700, 50, 300, 200}, false, kNotPushed}, kStrip43, kStrip69, 50,
         kNotPushed},
        {"reaching under the strip from its right", {{639, 50, 300, 200}, false, kNotPushed}, kStrip43, kStrip69,
         68, 50},
        {"far below", {{0, 300, 300, 200}, false, kNotPushed}, kStrip43, kStrip69, 300, kNotPushed},
        {"pushed once, pushed again keeps where it came from", {{0, 68, 300, 200}, false, 42}, kStrip69, kStrip94,
         93, 42},
        {"shrinking brings a pushed window back", {{0, 68, 300, 200}, false, 42}, kStrip69, kStrip43, 42,
         kNotPushed},
        {"no higher than where it was", {{0, 68, 300, 200}, false, 50}, kStrip69, kStrip43, 50, kNotPushed},
        {"part of the way while the strip stays deeper", {{0, 93, 300, 200}, false, 42}, kStrip94, kStrip69, 68,
         42},
        {"a window parked on a deep strip follows it up", {{0, 93, 300, 200}, false, kNotPushed}, kStrip94,
         kStrip43, 42, kNotPushed},
        {"a window the user moved since stays", {{0, 80, 300, 200}, false, 42}, kStrip69, kStrip43, 80, kNotPushed},
        {"a window further down stays when the strip shrinks", {{0, 300, 300, 200}, false, kNotPushed}, kStrip69,
         kStrip43, 300, kNotPushed},
    };
    for (const Case& c : cases) {
        // A copy, because FollowStrip changes the windows in place and the case still serves as
        // the reference for the fields that must not change.
        std::vector<StripFollower> windows{c.window};
        FollowStrip(windows, c.before, c.after, kWork);
        EXPECT_EQ(windows[0].box.top, c.expectedTop) << c.what;
        EXPECT_EQ(windows[0].restTop, c.expectedRestTop) << c.what;
        // Only the top moves.
        EXPECT_EQ(windows[0].box.left, c.window.box.left) << c.what;
        EXPECT_EQ(windows[0].box.width, c.window.box.width) << c.what;
        EXPECT_EQ(windows[0].box.height, c.window.box.height) << c.what;
    }
}

// A maximised window is placed afresh from the new strip instead of being pushed, so nothing is
// remembered for it. The first round keeps the strip at 69 and checks that an unchanged strip
// leaves the placement alone.
TEST(ImageWindowGeometry, MaximisedWindowsTakeTheNewMaximisedPlacement) {
    for (const WindowBox* after : {&kStrip69, &kStrip94, &kStrip43}) {
        std::vector<StripFollower> windows{{MaximizedImageWindow(kWork, kStrip69), true, kNotPushed}};
        FollowStrip(windows, kStrip69, *after, kWork);
        EXPECT_TRUE(SameBox(windows[0].box, MaximizedImageWindow(kWork, *after))) << after->height;
    }
}

TEST(ImageWindowGeometry, StripGrowingAndShrinkingBackLeavesEveryWindowWhereItWas) {
    // The tops cover the different paths. 42 and 50 are pushed at the first growth, 80 only at the
    // second, when the last row reaches 93. The window at left 800 is beside the strip, and the
    // one at top 400 is below its deepest row.
    const std::vector<StripFollower> start{
        {{0, 42, 300, 200}, false, kNotPushed},   {{300, 50, 300, 200}, false, kNotPushed},
        {{200, 80, 300, 200}, false, kNotPushed}, {{800, 42, 300, 200}, false, kNotPushed},
        {{0, 400, 300, 200}, false, kNotPushed},
    };
    std::vector<StripFollower> windows = start;
    const WindowBox steps[] = {kStrip43, kStrip69, kStrip94, kStrip69, kStrip43};
    // Starts at 1 because each step needs the strip before it. The windows carry over from step to
    // step, so the remembered tops have to survive two pushes in a row: 50 goes to 68, 93, 68 and
    // back to 50.
    for (size_t i = 1; i < std::size(steps); ++i) {
        FollowStrip(windows, steps[i - 1], steps[i], kWork);
        // A window may start on this row, which it then shares with the strip, but on no earlier
        // row of it.
        const int lastRow = steps[i].top + steps[i].height - 1;
        // No window beside the strip starts inside it.
        for (const StripFollower& w : windows)
            if (w.box.left < steps[i].left + steps[i].width)
                EXPECT_TRUE(w.box.top >= lastRow || w.box.top < steps[i].top) << "step " << i;
    }
    for (size_t i = 0; i < start.size(); ++i) {
        EXPECT_TRUE(SameBox(windows[i].box, start[i].box)) << "window " << i;
        // A remembered top left behind here could move the window at a later change of the strip,
        // even though its box looks right now.
        EXPECT_EQ(windows[i].restTop, kNotPushed) << "window " << i;
    }
}

}  // namespace
