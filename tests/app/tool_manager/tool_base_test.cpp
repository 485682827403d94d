// The tool base's small operations: points, the dirty rectangle, the view
// rectangle of an image area, the clip view and the pointer warp.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "document/udbuffer.h"
#include "settings/settings.h"
#include "tool_manager/tool_base.h"

namespace {

// The point starts at (x, y), looks towards (tx, ty), turns by angle degrees and goes distance
// pixels. With y growing downwards, a positive angle turns from right towards down: from (0, 0)
// looking at (10, 0), 90 degrees and 5 pixels end at (0, 5). When start and target coincide there
// is no direction, so the start comes back whatever the distance.
struct TowardCase {
    int x, y, tx, ty, angle, distance;
    ToolPoint expected;
};

class PointTowardTable : public ::testing::TestWithParam<TowardCase> {};

TEST_P(PointTowardTable, Point) {
    const TowardCase& c = GetParam();
    EXPECT_EQ(PointToward(c.x, c.y, c.tx, c.ty, c.angle, c.distance), c.expected);
}

// Results are cut towards zero, not rounded: 7 pixels along (3, 4) is (4.2, 5.6), which gives (4,
// 5), and the mirrored row gives (-4, -5) where rounding down would give (-5, -6). The 30 and -150
// degree rows have one coordinate that is exactly 3 or -3, so a sine that comes out a hair too
// small would lose a whole pixel there.
INSTANTIATE_TEST_SUITE_P(ToolBase, PointTowardTable,
                         ::testing::Values(TowardCase{0, 0, 10, 0, 90, 5, {0, 5}},        // turned a right angle
                                           TowardCase{0, 0, 10, 0, 0, 5, {5, 0}},         // straight on
                                           TowardCase{3, 4, 3, 4, 45, 100, {3, 4}},       // no direction
                                           TowardCase{10, 10, 10, 0, 0, 4, {10, 6}},      // upwards
                                           TowardCase{10, 10, 20, 10, 180, 5, {5, 10}},   // turned back
                                           TowardCase{0, 0, 3, 4, 0, 7, {4, 5}},          // truncated
                                           TowardCase{0, 0, -3, -4, 0, 7, {-4, -5}},      // truncated toward 0
                                           TowardCase{0, 0, 10, 0, 30, 6, {5, 3}},        // sin 30 is a half
                                           TowardCase{0, 0, 0, -10, -150, 6, {-3, 5}},    // sin -150 is minus a half
                                           TowardCase{100, 100, 110, 100, -90, 20, {100, 80}}));

// Both corners belong to a Rect, so a single point such as (3, 3) has equal edges and is not
// empty.
struct DirtyCase {
    std::vector<Rect> added;  // each as x1, y1, x2, y2 in any order
    Rect expected;
};

class ExtendDirtyRectTable : public ::testing::TestWithParam<DirtyCase> {};

TEST_P(ExtendDirtyRectTable, Union) {
    // DirtyRect is a global that grows with each call, so the union has to start from the empty
    // value.
    ResetDirtyRect();
    for (const Rect& r : GetParam().added) ExtendDirtyRect(r.left, r.top, r.right, r.bottom);
    EXPECT_EQ(DirtyRect, GetParam().expected);
    // Leaves the global empty again, so this row's area does not leak into a later test.
    ResetDirtyRect();
}

// The empty rectangle is inside out, 65535 for the low edges and -1 for the high ones, so the
// first point added replaces all four by plain minimum and maximum. Adding (10, 20)-(5, 8) gives
// {5, 8, 10, 20}; adding (30, 2)-(31, 4) then moves the top to 2 and the right to 31.
INSTANTIATE_TEST_SUITE_P(ToolBase, ExtendDirtyRectTable,
                         ::testing::Values(DirtyCase{{}, {65535, 65535, -1, -1}},
                                           DirtyCase{{{10, 20, 5, 8}}, {5, 8, 10, 20}},
                                           DirtyCase{{{3, 3, 3, 3}}, {3, 3, 3, 3}},
                                           DirtyCase{{{10, 20, 5, 8}, {30, 2, 31, 4}}, {5, 2, 31, 20}},
                                           DirtyCase{{{-5, 7, 2, -1}}, {-5, -1, 2, 7}}));

// The area is in image pixels and the expected RECT in view pixels, that is, after the zoom.
struct InvalidateCase {
    double zoom;
    Rect area;  // image corners in any order
    RECT view;
};

class InvalidateImageRectTable : public ::testing::TestWithParam<InvalidateCase> {};

TEST_P(InvalidateImageRectTable, ViewRectangle) {
    const InvalidateCase& c = GetParam();
    // InvalidateImageRect takes no host argument; it reports to the host that exists at the time,
    // so this one has to be built first.
    RecordingToolHost host(64, 48, c.zoom);
    InvalidateImageRect(c.area.left, c.area.top, c.area.right, c.area.bottom);
    // Fatal on failure, because the next line reads element 0.
    ASSERT_EQ(host.invalidated.size(), 1u);
    const RECT& r = host.invalidated[0];
    // RECT has no comparison operator, so the four edges are compared as a vector, which also
    // prints them when they differ.
    EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}),
              (std::vector<long>{c.view.left, c.view.top, c.view.right, c.view.bottom}));
}

// The corners are ordered, multiplied by the zoom, cut to whole pixels and widened by one pixel on
// each side. At zoom 2, (2, 3)-(10, 12) becomes (4, 6)-(20, 24) and then (3, 5)-(21, 25). At zoom
// 0.5, 3 becomes 1.5, then 1, then 0.
INSTANTIATE_TEST_SUITE_P(ToolBase, InvalidateImageRectTable,
                         ::testing::Values(InvalidateCase{1.0, {2, 3, 10, 12}, {1, 2, 11, 13}},
                                           InvalidateCase{2.0, {10, 12, 2, 3}, {3, 5, 21, 25}},
                                           InvalidateCase{0.5, {3, 5, 9, 11}, {0, 1, 5, 6}},
                                           InvalidateCase{1.0, {0, 0, 0, 0}, {-1, -1, 1, 1}}));

// A 200 x 100 picture shown at zoom 2 in a 100 x 60 scroll box scrolled to
// (40, 20): image columns 20 .. 69 and rows 10 .. 39 are visible.
class VisiblePartTest : public ::testing::Test {
protected:
    RecordingToolHost host{200, 100, 2.0};
    // Keeps the global setting as it was before the test changes it; the destructor puts it back.
    bool clipping = Clipping;
    VisiblePartTest() {
        host.client = {100, 60};
        // Scroll and client size are in view pixels. At zoom 2 the first visible column is 40 / 2
        // = 20 and the last is (40 + 100) / 2 - 1 = 69.
        host.scroll = {40, 20};
    }
    // The body runs before the host member is destroyed, so ViewClip lets go of the borrowed
    // pixels while the document still exists.
    ~VisiblePartTest() override {
        Clipping = clipping;
        ViewClip.Free();
    }
};

TEST_F(VisiblePartTest, ClipViewBorrowsTheVisiblePartOrTheWhole) {
    Clipping = true;
    SetClipView();
    EXPECT_EQ(ViewClip.bounds, (Rect{20, 10, 69, 39}));
    EXPECT_EQ(ViewClip.At(20, 10), host.document.At(20, 10)) << "a view, not a copy, in image coordinates";
    // Without clipping the view covers the whole document, so its bounds start at 0 and its pixel
    // pointer is the document's own.
    Clipping = false;
    SetClipView();
    EXPECT_EQ(ViewClip.bounds, (Rect{0, 0, 199, 99}));
    EXPECT_EQ(ViewClip.pixels, host.document.pixels);
    // The clip view still borrows from the document here, so the next call has to clear it and not
    // just return early.
    host.hasDocument = false;
    SetClipView();
    EXPECT_TRUE(ViewClip.Empty()) << "nothing is left pointing at a closed document";
}

// Both points are in image pixels; stored is what MouseX and MouseY hold after the clamp.
struct CursorCase {
    ToolPoint asked;
    ToolPoint stored;
};

class MoveCursorToTable : public VisiblePartTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(MoveCursorToTable, ClampsAndWarps) {
    const CursorCase& c = GetParam();
    MoveCursorTo(c.asked.x, c.asked.y);
    EXPECT_EQ((ToolPoint{MouseX, MouseY}), c.stored);
    ASSERT_EQ(host.warps.size(), 1u);
    // The warp is given in view pixels, so the clamped point is multiplied by the fixture's zoom
    // of 2: (30, 25) warps to (60, 50). The scroll offset is not subtracted.
    EXPECT_EQ(host.warps[0].x, c.stored.x * 2);
    EXPECT_EQ(host.warps[0].y, c.stored.y * 2);
}

// The low limit is the first visible pixel, (20, 10). The high limit is one short of the last
// visible one, (68, 38) and not (69, 39). Both axes are clamped on their own, as (500, -7) shows.
INSTANTIATE_TEST_SUITE_P(ToolBase, MoveCursorToTable,
                         ::testing::Values(CursorCase{{30, 25}, {30, 25}}, CursorCase{{0, 0}, {20, 10}},
                                           CursorCase{{69, 39}, {68, 38}}, CursorCase{{500, -7}, {68, 10}}));

TEST(ToolBaseTest, MoveCursorToStaysOnASmallPicture) {
    // The picture is smaller than the scroll box: its last column is the limit.
    RecordingToolHost host(10, 8);
    host.client = {300, 200};
    MoveCursorTo(50, 50);
    EXPECT_EQ((ToolPoint{MouseX, MouseY}), (ToolPoint{9, 7}));
}

// outside is the tool's mode for moves beyond the picture, step the value of ToolStep. The two
// expected flags are separate because a tool may be told of a move while OutsidePicture is true.
struct NotifyCase {
    const char* name;
    int outside, step;
    ToolPoint point;
    bool outsidePicture, moveCalled;
};
// Makes a failing row print its name; without it the test library would dump the struct's bytes.
void PrintTo(const NotifyCase& c, std::ostream* os) { *os << c.name; }


class NotifyToolMoveTable : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(NotifyToolMoveTable, OutsideRule) {
    const NotifyCase& c = GetParam();
    RecordingToolHost host(64, 48);
    ToolLog log;
    LoggingTool tool{"tool", log};
    tool.Outside(c.outside);
    SelectTool(&tool, true, -1);
    // Drops the entries of the selection, so the counts below cover just the move.
    log.Take();
    // Set after the selection, which leaves ToolStep at 0.
    ToolStep = c.step;
    MouseX = c.point.x, MouseY = c.point.y;
    NotifyToolMove();
    EXPECT_EQ(OutsidePicture, c.outsidePicture);
    // ToolX and ToolY follow the pointer even when the tool is not called.
    EXPECT_EQ((ToolPoint{ToolX, ToolY}), c.point);
    EXPECT_EQ(log.entries.size(), c.moveCalled ? 1u : 0u);
    log.Take();
    HideToolPreview();
    EXPECT_EQ(log.entries.size(), c.moveCalled ? 1u : 0u) << "HideToolPreview follows the same rule";
}

// In a picture 64 wide, column 63 is inside and 64 is outside. Beyond the picture, mode 1 passes
// moves on while a step is under way: (-1, 5) is reported at step 2 but not at step 0. Modes 0 and
// 2 stay silent in their rows. The names become part of the test names, so they keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ToolBase, NotifyToolMoveTable,
    ::testing::Values(NotifyCase{"inside", 0, 0, {0, 0}, false, true}, NotifyCase{"last_pixel", 0, 0, {63, 47}, false, true},
                      NotifyCase{"right_of_picture", 0, 0, {64, 5}, true, false},
                      NotifyCase{"left_of_picture", 1, 0, {-1, 5}, true, false},
                      NotifyCase{"left_of_picture_during_a_step_mode_1", 1, 2, {-1, 5}, true, true},
                      NotifyCase{"below_picture_during_a_step_mode_2", 2, 1, {5, 48}, true, false},
                      NotifyCase{"forgotten_pointer", 1, 3, {-32768, -32768}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolBaseTest, NoDocumentMeansOutside) {
    RecordingToolHost host(8, 8);
    host.hasDocument = false;
    // (1, 1) lies inside the 8 x 8 picture, so the result can come from nothing but the closed
    // document.
    MouseX = MouseY = 1;
    NotifyToolMove();
    EXPECT_TRUE(OutsidePicture);
}

TEST(ToolBaseTest, PromptShowsWhenThePointerMoves) {
    RecordingToolHost host(8, 8);
    ToolLog log;
    LoggingTool tool{"tool", log};
    SelectTool(&tool, true, -1);
    SetToolPrompt(&tool, "NoSuchPromptKey");
    EXPECT_EQ(tool.prompt, "NoSuchPromptKey") << "a missing key reads as itself";
    PointerMoved(false, false);
    EXPECT_EQ(host.status[3], "NoSuchPromptKey");
}

TEST(ToolBaseTest, HeldSecondClickShowsNoPreview) {
    RecordingToolHost host(8, 8);
    ToolLog log;
    LoggingTool tool{"tool", log};
    SelectTool(&tool, true, -1);
    MouseX = MouseY = 2;
    // Puts the pointer inside the picture first, so the silence checked below is due to the held
    // button and not to the outside rule.
    NotifyToolMove();
    log.Take();
    ToolStep = 1;
    MouseHeld = 1;
    PointerMoved(true, true);
    EXPECT_EQ(log.Take(), std::vector<std::string>{});
    // The same call with the button released hides the old preview and then reports the move. The
    // number after @ is ToolStep at the time of the call.
    MouseHeld = 0;
    PointerMoved(true, true);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"tool.HidePreview@1", "tool.MouseMove@1(2,2)"}));
}

TEST(ToolBaseTest, ResetPutsTheStartValuesBack) {
    ToolLog log;
    LoggingTool tool{"tool", log};
    // Sets the globals to values other than their start values, so one that the reset forgets
    // shows up. The reset also takes the local tool out of the globals before it goes out of
    // scope.
    CurrentTool = LastTool = ReturnTool = SuspendedTool = &tool;
    ToolStep = 3, SuspendCount = -1, TransientVariant = 4, MouseX = MouseY = ToolX = ToolY = 5;
    OutsidePicture = false, ToolOverlay = true, MouseShift = 9, MouseHeld = 1;
    ExtendDirtyRect(1, 1, 2, 2);
    ResetToolState();
    // With no tool selected CurrentTool is IdleTool and not null, unlike the other three tool
    // pointers.
    EXPECT_EQ(CurrentTool, &IdleTool);
    EXPECT_EQ(LastTool, nullptr);
    EXPECT_EQ(ReturnTool, nullptr);
    EXPECT_EQ(SuspendedTool, nullptr);
    // MouseX and MouseY start differently: MouseX gets the far-off -32768, while MouseY gets -1
    // like ToolX and ToolY.
    EXPECT_EQ((std::vector<int>{ToolStep, SuspendCount, TransientVariant, MouseX, MouseY, ToolX, ToolY, MouseShift,
                                MouseHeld}),
              (std::vector<int>{0, 0, 0, -32768, -1, -1, -1, 0, 0}));
    EXPECT_TRUE(OutsidePicture);
    EXPECT_FALSE(ToolOverlay);
    EXPECT_EQ(DirtyRect, (Rect{65535, 65535, -1, -1}));
}

}  // namespace
