#include <gtest/gtest.h>

#include <algorithm>

#include "windows/window_geometry.h"

namespace {

const RECT kWork{0, 0, 1280, 994};
constexpr int kMainBottom = 79;  // main window at top 0, 80 high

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

TEST(ImageWindowGeometry, DraggedWindowSnaps) {
    // The other window: left 100, top 200, 300 x 150: last column 399, last row 349.
    const WindowBox other{100, 200, 300, 150};
    struct Case {
        const char* what;
        RECT proposed;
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

TEST(ImageWindowGeometry, SnappingKeepsTheSize) {
    for (LONG x = -20; x <= 1300; x += 37)
        for (LONG y = -20; y <= 1000; y += 41) {
            RECT r = Snapped({x, y, x + 333, y + 222}, {{100, 200, 300, 150}, {700, 80, 200, 500}});
            ASSERT_EQ(r.right - r.left, 333);
            ASSERT_EQ(r.bottom - r.top, 222);
        }
}

std::vector<Neighbour> Sorted(std::vector<Neighbour> v) {
    std::sort(v.begin(), v.end(), [](const Neighbour& a, const Neighbour& b) { return a.index < b.index; });
    return v;
}

::testing::AssertionResult SameList(const std::vector<Neighbour>& got, std::vector<Neighbour> expected) {
    std::vector<Neighbour> g = Sorted(got);
    expected = Sorted(expected);
    bool same = g.size() == expected.size();
    for (size_t i = 0; same && i < g.size(); ++i) same = g[i].index == expected[i].index && g[i].side == expected[i].side;
    if (same) return ::testing::AssertionSuccess();
    auto text = [](const std::vector<Neighbour>& v) {
        std::string s;
        for (const Neighbour& n : v) s += "(" + std::to_string(n.side) + "," + std::to_string(n.index) + ")";
        return s;
    };
    return ::testing::AssertionFailure() << "got " << text(g) << " expected " << text(expected);
}

TEST(ImageWindowGeometry, NeighboursByTouchingEdges) {
    struct Case {
        const char* what;
        std::vector<NeighbourCandidate> windows;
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
        ASSERT_EQ(lists.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < lists.size(); ++i) EXPECT_TRUE(SameList(lists[i], c.expected[i])) << c.what << " #" << i;
    }
}

std::vector<LinkedWindow> Linked(const std::vector<WindowBox>& boxes) {
    std::vector<NeighbourCandidate> candidates;
    for (const WindowBox& b : boxes) candidates.push_back({b, false});
    auto lists = FindNeighbours(candidates);
    std::vector<LinkedWindow> windows;
    for (size_t i = 0; i < boxes.size(); ++i) windows.push_back({boxes[i], lists[i], 0});
    return windows;
}

RECT Proposed(const WindowBox& b) { return RECT{b.left, b.top, b.left + b.width, b.top + b.height}; }

TEST(ImageWindowGeometry, LinkedResizeMovesTouchingEdges) {
    struct Case {
        const char* what;
        std::vector<WindowBox> boxes;  // window 0 is sized
        int edge;
        int delta;                     // how far the sizing edge moves right or down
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
        RECT expected = r;
        switch (c.edge) {
        case WMSZ_RIGHT: r.right += c.delta; expected.right += c.expectedDelta; break;
        case WMSZ_LEFT: r.left += c.delta; expected.left += c.expectedDelta; break;
        case WMSZ_BOTTOM: r.bottom += c.delta; expected.bottom += c.expectedDelta; break;
        case WMSZ_TOP: r.top += c.delta; expected.top += c.expectedDelta; break;
        }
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
    RECT r{0, 100, 430, 420};
    LinkedResize(windows, 0, WMSZ_BOTTOMRIGHT, r);
    EXPECT_TRUE(Same(r, {0, 100, 430, 420}));
    EXPECT_EQ(windows[1].box.left, 430);
    EXPECT_EQ(windows[1].box.width, 270);
    EXPECT_EQ(windows[2].box.top, 420);
    EXPECT_EQ(windows[2].box.height, 180);
    // Window 1's bottom row ends where window 2's top begins: a link too.
    EXPECT_EQ(windows[1].box.top, 100);
    EXPECT_EQ(windows[1].box.height, 320);
}

TEST(ImageWindowGeometry, WidthChangeOnATopEdgeDragIsLeftToTheSystem) {
    std::vector<LinkedWindow> windows = Linked({{0, 100, 400, 300}, {400, 100, 300, 300}});
    RECT r{0, 100, 450, 400};  // wider, but by the top edge: no horizontal edge is sized
    LinkedResize(windows, 0, WMSZ_TOP, r);
    EXPECT_TRUE(Same(r, {0, 100, 450, 400}));
    EXPECT_EQ(windows[1].box.left, 400);
    EXPECT_EQ(windows[1].box.width, 300);
}

}  // namespace
