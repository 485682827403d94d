// The freehand pens, lines and curves, driven by scripted mouse events
// through the tool host, with the real undo history behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/recording_tool_host.h"
#include "brush_engine.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "language_scope.h"
#include "pens.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "test_brushes.h"
#include "test_data.h"
#include "tool_manager/option_bar.h"
#include "types.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDraw = 0x112233;
constexpr uint32_t kBack = 0x445566;
constexpr uint32_t kInk = 0x00AA0000;
constexpr uint32_t kTransparent = PixelTag::Transparent;

using Points = std::set<std::pair<int, int>>;

// The tools, the brush and the option values are globals, so the constructor brings them to a
// known state and the destructor puts the line and curve options back to their defaults. Without
// that, a spacing or an arrow set by one test would carry into the next.
class PenTools : public MainFormTest {
protected:
    PenTools() {
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        form->BackCol->SetColor(ColorOfPixel(kBack));
        OptimBrush = false;
        BrushState = BrushStateRec{};
        SetSolidBrush(1, 1, kInk);
    }
    ~PenTools() override {
        LineTool.options = LineContTool.options = StrokeOptions{};
        SplineTool.options = SplineContTool.options = StrokeOptions{};
        SaveUnderBuf.Free();
    }

    static void SetSolidBrush(int w, int h, uint32_t colour, uint8_t mode = 0) {
        SetCustomBrush(w, h, std::vector<uint32_t>(size_t(w * h), colour), mode);
    }

    void Choose(P_icon* tool) { SelectTool(tool, true, -1); }
    // Runs a script in image points.
    void Run(const std::string& script) { EventScript(host).ImagePoints().Run(script); }

    // Reads the document itself, not what the host shows over the view, so a preview at the
    // pointer does not count. The comparison is on the whole pixel value: one with a tag bit set
    // besides the colour would not match.
    Points Painted(uint32_t colour) const {
        Points p;
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                if (*host.document.At(x, y) == colour) p.insert({x, y});
        return p;
    }
    // Counts whatever is not exactly kWhite, so it gives a stroke alone just on a white page. A
    // test that draws several strokes must wipe or undo the earlier ones first.
    Points Painted() const {
        Points p;
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                if (*host.document.At(x, y) != kWhite) p.insert({x, y});
        return p;
    }
    static Points Row(int y, std::initializer_list<int> xs) {
        Points p;
        for (int x : xs) p.insert({x, y});
        return p;
    }
    // Needs a line or curve tool chosen first, since the three options belong to its bar. Mode 0
    // stamps at each pixel, mode 1 takes value as the distance between stamps, mode 2 takes it as
    // the number of stamps; arrow 0 means no barbs. A failed ASSERT leaves just this helper, and
    // the calling test goes on.
    void SetLineOptions(int mode, int value, int arrow) {
        ASSERT_EQ(OptionCount, 3) << "the line or curve bar is up";
        SetOptionValue(0, mode);
        SetOptionValue(1, value);
        SetOptionValue(2, arrow);
    }

    // The option bars of the line and curve tools and the curve's prompts.
    MessageTableScope bars_{EnglishEntries({"LINEBAR", "CURVEBAR", "SplnStr", "SplnEnd", "SplnCtr"})};
    BrushScope brush_;
    // The tools' states hold the whole image.
    HistoryToolHost host{120, 90, HistoryToolHost::Saves::WholeImage};
};

// script is a bare pointer, so a script built at run time needs a string that outlives the case.
// painted is the exact set: a stamp too many fails as surely as one too few.
struct PenCase {
    const char* name;
    P_icon* tool;
    const char* script;
    Points painted;
};

TEST_F(PenTools, EachPenStampsWhereItsRuleSaysAndTheStrokeIsOneUndoState) {
    Points contDrag;
    // The corner 9,5 is inserted by both loops and kept once: 5 pixels across and 4 down make 8
    // points.
    for (int x = 5; x <= 9; ++x) contDrag.insert({x, 5});
    for (int y = 5; y <= 8; ++y) contDrag.insert({9, y});
    const std::string drag = "press 5 5; wait 400; move 9 5; move 9 8; release; leave";
    const PenCase cases[] = {
        {"continuous quick click", &PenContTool, "move 10 10; press 10 10; wait 50; release; leave", {{10, 10}}},
        {"continuous drag", &PenContTool, drag.c_str(), contDrag},
        {"continuous held still", &PenContTool, "press 7 7; wait 500; release; leave", {{7, 7}}},
        {"dotted drag", &PenDiscTool, drag.c_str(), {{5, 5}, {9, 5}, {9, 8}}},
        {"single dab drag", &PenOneTool, drag.c_str(), {{5, 5}}},
        {"single dab click", &PenOneTool, "press 30 20; wait 50; release; leave", {{30, 20}}},
    };
    for (const PenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(c.tool);
        const std::vector<uint32_t> page = host.Pixels();
        Run(c.script);
        EXPECT_EQ(Painted(), c.painted);
        EXPECT_EQ(ToolStep, 0) << "no second click is awaited";
        ASSERT_EQ(host.UndoStates(), 1);
        // The undo also moves the state off the undo list. With the redo list dropped as well, the
        // next case starts from a white page and empty lists, which the count of exactly 1 above
        // relies on.
        ASSERT_TRUE(UndoStep(host.document, true));
        EXPECT_EQ(host.Pixels(), page);
        while (host.document.redoList) ::DropRedo(host.document);
    }
}

// The host saves the whole image at the push, so a state of 3 x 3 pixels shows that it was cut
// down once the click was over.
TEST_F(PenTools, AQuickClickWithTheContinuousPenNarrowsItsStateToTheBrush) {
    SetSolidBrush(3, 3, kInk);
    Choose(&PenContTool);
    Run("move 20 20; press 20 20; wait 50; release");
    EXPECT_EQ(ToolStep, 0);
    ASSERT_NE(host.document.undoList, nullptr);
    const UndoEntry& state = *host.document.undoList;
    // Both ends of the rectangle belong to it: 19 to 21 is the three columns that a 3 x 3 brush
    // covers around 20.
    EXPECT_EQ((Rect{state.left, state.top, state.right, state.bottom}), (Rect{19, 19, 21, 21}));
    EXPECT_EQ(host.document.changes, 1);
    // The preview is back at the pointer and goes when it leaves.
    Run("move 40 40");
    EXPECT_EQ(host.ShownAt(40, 40), kInk);
    EXPECT_EQ(*host.document.At(40, 40), kWhite) << "shown over the view only";
    Run("leave");
    EXPECT_TRUE(host.preview.empty());
    EXPECT_EQ(Painted(), (Points{{19, 19}, {20, 19}, {21, 19}, {19, 20}, {20, 20}, {21, 20}, {19, 21}, {20, 21}, {21, 21}}));
}

TEST_F(PenTools, AStrokeThatChangedNothingLeavesNoUndoState) {
    // Bounds are inclusive, so 0 to 119 and 0 to 89 cover the 120 x 90 page. The qualified call
    // picks Buffer's own Box, whatever the document's class may define under that name.
    host.document.Buffer::Box(Rect{0, 0, 119, 89}, kInk);
    Choose(&PenContTool);
    Run("press 10 10; wait 400; move 20 10; release; leave");
    EXPECT_EQ(host.UndoStates(), 0);
    Choose(&LineTool);
    Run("press 10 10; wait 400; move 20 30; release; leave");
    EXPECT_EQ(host.UndoStates(), 0);
    // A change is kept.
    host.document.Buffer::PutPixel(Pair<int>{20, 30}, kWhite);
    // The white pixel is the line's end point, so the same stroke now changes one pixel, enough
    // for its state to stay.
    Run("press 10 10; wait 400; move 20 30; release; leave");
    EXPECT_EQ(host.UndoStates(), 1);
}

// Ink on ink changes no pixel: the picture does not count as changed, so
// closing it asks nothing. Ink on white counts once a stroke.
TEST_F(PenTools, AStrokeThatChangesNoPixelCountsAsNoChange) {
    struct Case {
        const char* what;
        P_icon* tool;
        const char* script;
    };
    const Case cases[] = {
        {"pen drag", &PenContTool, "press 10 10; wait 400; move 20 10; release; leave"},
        {"pen quick click", &PenContTool, "move 12 12; press 12 12; wait 50; release; leave"},
        {"single dab", &PenOneTool, "press 30 20; wait 50; release; leave"},
        {"line drag", &LineTool, "press 10 10; wait 400; move 20 30; release; leave"},
        {"line by two clicks", &LineTool, "press 5 5; wait 50; release; press 40 30; wait 50; release; leave"},
        {"continuous line segment", &LineContTool, "press 5 5; wait 50; release; press 40 30; wait 50; release; leave"},
        {"curve", &SplineTool,
         "press 5 5; wait 50; release; press 50 5; wait 50; release; press 30 30; wait 50; release; leave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t ground : {kInk, kWhite}) {
            SCOPED_TRACE(ground == kInk ? "ink on ink" : "ink on white");
            host.document.Buffer::Box(Rect{0, 0, 119, 89}, ground);
            host.document.changes = 0;
            Choose(c.tool);
            Run(c.script);
            // A continuous line still waits for its next point here and holds a state for the
            // segment to come. Choosing another tool drops that state; otherwise UndoStates would
            // be one too high for that case.
            Choose(&PenContTool);
            const int expected = ground == kInk ? 0 : 1;
            EXPECT_EQ(host.document.changes, expected);
            // Ink on ink must give 0 in both counts: no change and no state. On white a stroke
            // counts once, also when it took two or three clicks.
            EXPECT_EQ(host.UndoStates(), expected);
            while (host.document.undoList) ::DropUndo(host.document);
        }
    }
}

struct SpacingCase {
    int mode, value;
    int x1, x2;
    std::vector<int> stamps;
};

TEST_F(PenTools, TheLineSpacingModesPlaceTheStamps) {
    // Mode 1 steps from the start and does not force a stamp on the end: from 2 to 11 by 4 gives
    // 2, 6, 10, as 14 is past the end. Mode 2 divides the length by one less than the count: 10 /
    // (3 - 1) gives a step of 5, and a count of 2 marks the two ends.
    const SpacingCase cases[] = {
        {0, 2, 0, 6, {0, 1, 2, 3, 4, 5, 6}},
        {1, 3, 0, 9, {0, 3, 6, 9}},
        {1, 4, 2, 11, {2, 6, 10}},
        {2, 3, 0, 10, {0, 5, 10}},
        {2, 2, 3, 13, {3, 13}},
        {2, 5, 20, 0, {20, 15, 10, 5, 0}},  // drawn backwards
        {2, 3, 7, 7, {7}},                  // no length: spacing 0
    };
    Choose(&LineTool);
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " value " + std::to_string(c.value) + " from " +
                     std::to_string(c.x1) + " to " + std::to_string(c.x2));
        // Wipes the stamps of the case before, which Painted() would otherwise count too. The undo
        // states pile up, since this test does not look at them.
        host.document.Buffer::Box(Rect{0, 0, 119, 89}, kWhite);
        SetLineOptions(c.mode, c.value, 0);
        Run("press " + std::to_string(c.x1) + " 5; wait 400; move " + std::to_string(c.x2) +
            " 5; release; leave");
        Points expected;
        for (int x : c.stamps) expected.insert({x, 5});
        EXPECT_EQ(Painted(), expected);
    }
}

TEST_F(PenTools, ArrowHeadsAddTwoBarbsBackFromTheEnd) {
    Choose(&LineTool);
    SetLineOptions(0, 2, 0);
    Run("press 10 10; wait 400; move 30 25; release; leave");
    const Points shaft = Painted();
    host.document.Buffer::Box(Rect{0, 0, 119, 89}, kWhite);
    while (host.document.undoList) DropUndo(host.document);

    SetLineOptions(0, 2, 2);  // barbs of 16 pixels
    Run("press 10 10; wait 400; move 30 25; release; leave");
    const Points painted = Painted();
    // 16 pixels back toward the start, turned by 30 degrees either way:
    // (-15.9, -1.9) and (-6.3, -14.7) from the end, cut toward zero.
    EXPECT_TRUE(painted.count({15, 24})) << "one barb's far end";
    // 30 - 6 and 25 - 14: the offsets are cut, not rounded, as rounding -14.7 to -15 would end the
    // barb at row 10.
    EXPECT_TRUE(painted.count({24, 11})) << "the other barb's far end";
    // std::includes needs both ranges sorted, which a std::set gives by its own order.
    EXPECT_TRUE(std::includes(painted.begin(), painted.end(), shaft.begin(), shaft.end()));
    EXPECT_GT(painted.size(), shaft.size() + 16) << "two barbs of some 15 stamps each";
    for (const auto& [x, y] : painted) EXPECT_TRUE(x >= 10 && x <= 30 && y >= 10 && y <= 25) << x << "," << y;
    ASSERT_EQ(host.UndoStates(), 1);

    // A line whose end is its start: the barbs are single stamps on it.
    host.document.Buffer::Box(Rect{0, 0, 119, 89}, kWhite);
    // With no length there is no direction for the barbs, so even with an arrow chosen nothing may
    // appear away from 50,50.
    SetLineOptions(0, 2, 4);
    Run("press 50 50; wait 400; release; leave");
    EXPECT_EQ(Painted(), (Points{{50, 50}}));
}

TEST_F(PenTools, TheRightButtonPaintsInTheBackgroundAndThePreviewReturnsToTheDrawingColour) {
    SetSolidBrush(1, 1, kInk, 1);  // colour mode: stamps take the swatches' colours
    Choose(&LineTool);
    EventScript(host).ImagePoints().Press(10, 10, mouseshift::Right).Wait(400).Move(20, 10).Release().Leave();
    EXPECT_EQ(Painted(kBack), Row(10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    // The release must bring the brush back to the drawing colour. If it stayed in the background
    // colour, the preview checked below would show kBack.
    EXPECT_EQ(*ColoredBrush.At(0, 0), kDraw);
    Run("move 60 60");
    EXPECT_EQ(host.ShownAt(60, 60), kDraw) << "the preview";
    EXPECT_EQ(*host.document.At(60, 60), kWhite) << "shown over the view only";
    Run("leave");
    EXPECT_EQ(Painted(kDraw), Points{});
}

// Each click after the first ends one segment and starts the next, so a state is made ahead of the
// segment it will hold. The test checks both sides of that: one undo takes back one segment, and
// the state made for a segment that is never drawn goes away.
TEST_F(PenTools, AContinuousLineChainUndoesOneSegmentAtATime) {
    Choose(&LineContTool);
    const std::vector<uint32_t> page = host.Pixels();
    Run("press 5 5; wait 50; release; move 15 5; press 15 5; wait 50; release");
    HideToolPreview();
    const std::vector<uint32_t> afterFirst = host.Pixels();
    EXPECT_EQ(ToolStep, 1) << "the chain waits for the next end point";
    Run("move 15 15; press 15 15; wait 50; release; move 40 40");
    EXPECT_EQ(*host.document.At(15, 12), kInk);
    // Another tool ends the chain: the pending state of the next segment goes
    // and so does the guide.
    Choose(&PenContTool);
    Run("leave");
    EXPECT_EQ(Painted(), [] {
        Points p;
        for (int x = 5; x <= 15; ++x) p.insert({x, 5});
        for (int y = 5; y <= 15; ++y) p.insert({15, y});
        return p;
    }());
    ASSERT_EQ(host.UndoStates(), 2);
    // Three pushes but two states: the third was made at the click on 15,15 for a segment that
    // never came.
    EXPECT_EQ(host.pushes, (std::vector<std::string>{"ContLineIcon", "ContLineIcon", "ContLineIcon"}));
    ASSERT_TRUE(UndoStep(host.document, true));
    EXPECT_EQ(host.Pixels(), afterFirst) << "only the last segment goes";
    ASSERT_TRUE(UndoStep(host.document, true));
    EXPECT_EQ(host.Pixels(), page);
}

TEST_F(PenTools, AChainWhoseNextStateCannotBeMadeEnds) {
    Choose(&LineContTool);
    Run("press 5 5; wait 50; release; move 15 5");
    // Set after the first click's push has succeeded, so the refusal meets the push made for the
    // second segment. The first segment is drawn all the same and keeps its state.
    host.failNextPush = true;
    Run("press 15 5; wait 50; release");
    EXPECT_EQ(host.failedPushes, 1);
    EXPECT_EQ(ToolStep, 0) << "the chain ended";
    Run("move 30 30");
    EXPECT_EQ(host.UndoStates(), 1);
    HideToolPreview();
    const std::vector<uint32_t> drawn = host.Pixels();
    // The next line starts afresh with a state of its own.
    Run("press 30 30; wait 400; move 40 30; release; leave");
    Choose(&PenContTool);
    Run("leave");
    // One state for the first segment and one for the new line; the state for a segment after it
    // went when the pen was chosen.
    EXPECT_EQ(host.UndoStates(), 2);
    ASSERT_TRUE(UndoStep(host.document, true));
    Run("leave");
    EXPECT_EQ(host.Pixels(), drawn);
}

TEST_F(PenTools, TheCurvePassesThroughTheThirdPointAtItsMiddle) {
    // A quadratic curve is at (start + 2 * control + end) / 4 halfway, so the control point is
    // twice the third point less half the sum of the ends: 2 * 50 - 100 / 2 = 50 and 2 * 50 - 0 =
    // 100. For ends 0 and -3 half the sum is cut to -1, not -2, which gives 0 + 1 = 1.
    const struct {
        int sx, sy, ex, ey, px, py;
        ToolPoint c;
    } controls[] = {
        {0, 0, 100, 0, 50, 50, {50, 100}},
        {0, 0, -3, 0, 0, 0, {1, 0}},  // the halving cuts toward zero
        {10, 20, 10, 20, 10, 20, {10, 20}},
        {-5, 7, 2, -9, 4, 4, {9, 9}},
    };
    for (const auto& c : controls)
        EXPECT_EQ(CurveControlPoint(c.sx, c.sy, c.ex, c.ey, c.px, c.py), c.c) << c.sx << "," << c.sy;

    // Lengths are whole numbers. A straight curve gives the distance between its ends, also when
    // it runs from 3 up to -13; the bent one gives more than that, 20 for ends 16 apart.
    // Coinciding points give 0.
    const struct {
        int sx, sy, cx, cy, ex, ey, length;
    } lengths[] = {
        {0, 0, 5, 0, 10, 0, 10}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 8, 16, 16, 0, 20}, {3, 3, 3, 0, 3, -13, 16},
    };
    for (const auto& l : lengths)
        EXPECT_EQ(BezierLength(l.sx, l.sy, l.cx, l.cy, l.ex, l.ey), l.length) << l.cx << "," << l.cy;

    Choose(&SplineTool);
    Run("press 10 10; wait 400; move 110 10; release");
    EXPECT_EQ(ToolStep, 2) << "waiting for the third point";
    Run("move 60 60; press 60 60; wait 50; release; leave");
    EXPECT_EQ(ToolStep, 0);
    EXPECT_EQ(SplineTool.prompt, LangText("SplnStr")) << "ready for the next curve";
    // The control point works out as 60,110, since 2 * 60 - 10 = 110, and halfway the curve is at
    // row (10 + 2 * 110 + 10) / 4 = 60.
    const Points painted = Painted();
    EXPECT_TRUE(painted.count({60, 60}));
    EXPECT_TRUE(painted.count({10, 10}) && painted.count({110, 10}));
    // Pairs sort by x first, so the last element has the greatest x: the curve does not run past
    // its end.
    EXPECT_EQ(painted.rbegin()->first, 110);
    int lowest = 0;
    for (const auto& [x, y] : painted) lowest = std::max(lowest, y);
    EXPECT_EQ(lowest, 60) << "the middle is the curve's far point";
    EXPECT_EQ(host.UndoStates(), 1);
}

TEST_F(PenTools, CurveSpacingModeTwoSpreadsTheCountOverTheLength) {
    Choose(&SplineTool);
    // A straight curve 20 pixels long: 5 stamps every (20 - 0.05) / 4 pixels.
    SetLineOptions(2, 5, 0);
    Run("press 10 40; wait 400; move 30 40; release; move 20 40; press 20 40; wait 50; release; leave");
    // Four steps of 4.9875 reach 19.95, just short of the full length, and the fifth stamp still
    // lands on the end column 30.
    EXPECT_EQ(Painted(), Row(40, {10, 15, 20, 25, 30}));
}

TEST_F(PenTools, AContinuousCurveChainStartsEachCurveAtTheLastEnd) {
    Choose(&SplineContTool);
    Run("press 10 10; wait 400; move 30 10; release; move 20 10; press 20 10; wait 50; release");
    HideToolPreview();
    const std::vector<uint32_t> afterFirst = host.Pixels();
    EXPECT_EQ(host.UndoStates(), 2) << "the curve and the next one's state";
    Run("move 30 30; press 30 30; wait 50; release; move 30 20; press 30 20; wait 50; release; leave");
    Choose(&PenContTool);
    Run("leave");
    EXPECT_EQ(*host.document.At(30, 25), kInk) << "the second curve starts at the first one's end";
    // Again 2, but now both belong to drawn curves: the state that was waiting serves the second
    // curve, and the one made after it went with the tool change.
    ASSERT_EQ(host.UndoStates(), 2);
    ASSERT_TRUE(UndoStep(host.document, true));
    EXPECT_EQ(host.Pixels(), afterFirst);
}

TEST_F(PenTools, GuidesFollowThePointerAndGoWithoutATrace) {
    for (P_icon* tool : std::vector<P_icon*>{&LineTool, &SplineTool}) {
        Choose(tool);
        SetLineOptions(1, 3, 3);
        Run("press 20 20; wait 50; release");
        ASSERT_EQ(ToolStep, 1);
        HideToolPreview();
        const PreviewTraceCheck check(host);
        Run("move 50 30");
        // The check must see a difference here; otherwise the NoTrace at the end could pass
        // without a guide ever having been shown.
        EXPECT_FALSE(check.NoTrace()) << "a guide is drawn";
        // The offset from the start point: 50 - 20 and 30 - 20.
        EXPECT_EQ(host.status[2], "[30,10]");
        Run("move 60 70; move 10 80");
        HideToolPreview();
        EXPECT_TRUE(check.NoTrace());
        Choose(&PenContTool);
    }
}

// Random scripts: a preview leaves no trace, and undoing every state brings
// back each picture the strokes made, back to the first.
TEST_F(PenTools, RandomScriptsLeaveNoPreviewAndUndoExactly) {
    SetCustomBrush(3, 2, {kInk, kTransparent, 0x00123456, 0x00654321, kInk, kTransparent});
    // Each pixel gets its own value, since x * 2 is at most 238 and y * 2 at most 178, a byte
    // each. A pixel put back in the wrong place then shows.
    for (int y = 0; y < host.document.Height(); ++y)
        for (int x = 0; x < host.document.Width(); ++x) *host.document.At(x, y) = uint32_t(x * 2 << 8 | y * 2);
    P_icon* tools[] = {&PenContTool, &PenDiscTool, &PenOneTool, &LineTool, &LineContTool, &SplineTool, &SplineContTool};
    // A fixed seed repeats the same gestures at each run. Adding or removing a draw from random
    // shifts the ones after it.
    std::mt19937 random(2217);
    // Gives -5 to side + 4, for 120 thus -5 to 124, so strokes also leave the picture by a few
    // pixels on either side.
    auto coordinate = [&](int side) { return int(random() % unsigned(side + 10)) - 5; };
    for (P_icon* tool : tools) {
        SCOPED_TRACE(tool->key);
        BrushState.anchor = uint8_t(random() % 5);
        Choose(tool);
        const int mode = int(random() % 3), value = int(2 + random() % 6), arrow = int(random() % 5);
        // The pens have an empty barKey and no three options to set, so the helper's ASSERT would
        // fail for them.
        if (!tool->barKey.empty()) SetLineOptions(mode, value, arrow);
        std::vector<std::vector<uint32_t>> pictures{host.Pixels()};
        const int statesBefore = host.UndoStates();
        for (int gesture = 0; gesture < 12; ++gesture) {
            EventScript script(host);
            script.ImagePoints();
            const int px = int(random() % 120), py = int(random() % 90);
            script.Move(px, py).Press(px, py, random() % 4 == 0 ? mouseshift::Right : mouseshift::Left);
            // A press in a chain may draw a segment of its own.
            HideToolPreview();
            pictures.push_back(host.Pixels());
            script.Wait(random() % 2 ? 50 : 400);
            for (int moves = int(random() % 4); moves > 0; --moves) script.Move(coordinate(120), coordinate(90));
            script.Release().Leave();
            HideToolPreview();
            pictures.push_back(host.Pixels());
            // Only the pointer's previews now: they go without a trace.
            if (ToolStep != 3) {
                const PreviewTraceCheck check(host);
                script.Move(coordinate(120), coordinate(90)).Move(coordinate(120), coordinate(90)).Leave();
                HideToolPreview();
                EXPECT_TRUE(check.NoTrace()) << "gesture " << gesture;
            }
        }
        // A tool other than the one tested, so that a chain still waiting ends here and its
        // pending state is dropped. The cast gives both branches the type P_icon*.
        Choose(tool == &PenContTool ? static_cast<P_icon*>(&PenDiscTool) : &PenContTool);
        Run("leave");
        pictures.push_back(host.Pixels());
        const std::vector<uint32_t> last = host.Pixels();
        int undone = 0;
        while (host.UndoStates() > statesBefore) {
            ASSERT_TRUE(UndoStep(host.document, true));
            ++undone;
            const std::vector<uint32_t> now = host.Pixels();
            EXPECT_NE(std::find(pictures.begin(), pictures.end(), now), pictures.end())
                << "undo " << undone << " gives a picture no stroke made";
        }
        EXPECT_EQ(host.Pixels(), pictures.front()) << "every stroke undone";
        for (int i = 0; i < undone; ++i) ASSERT_TRUE(RedoStep(host.document));
        EXPECT_EQ(host.Pixels(), last) << "and redone";
        while (host.document.undoList) DropUndo(host.document);
        while (host.document.redoList) ::DropRedo(host.document);
    }
}

}  // namespace

namespace {

// What one run of gestures leaves: after each gesture the picture and the
// states; then the picture after each undo and each redo.
struct StrokeRecord {
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<std::vector<HistoryToolHost::KeptState>> states;
    std::vector<std::vector<uint32_t>> undone, redone;
};

}  // namespace

// The pens' states saved as the brush paints are the states a push of the
// whole picture leaves once narrowed: the same gestures give the same
// rectangles and pixels, and Undo and Redo give the same pictures.
TEST_F(PenTools, StatesSavedAsTheBrushPaintsAreThoseOfAWholeImagePush) {
    SetCustomBrush(5, 4, std::vector<uint32_t>(20, kInk));
    P_icon* tools[] = {&PenContTool, &PenDiscTool, &PenOneTool, &LineTool, &LineContTool, &SplineTool, &SplineContTool};
    // Plays one seed on one host. What varies comes from the seed, and the page is painted afresh
    // at the start, so two hosts given the same seed and tool see the same events on the same
    // picture.
    const auto run = [&](HistoryToolHost& h, P_icon* tool, uint32_t seed) {
        StrokeRecord r;
        for (int y = 0; y < h.document.Height(); ++y)
            for (int x = 0; x < h.document.Width(); ++x) *h.document.At(x, y) = uint32_t(x * 3 << 8 | y * 5);
        std::mt19937 random(seed);
        BrushState.anchor = uint8_t(random() % 5);
        Choose(tool);
        if (!tool->barKey.empty()) SetLineOptions(int(random() % 3), int(2 + random() % 6), int(random() % 5));
        for (int gesture = 0; gesture < 10; ++gesture) {
            EventScript script(h);
            script.ImagePoints();
            const int px = int(random() % 120), py = int(random() % 90);
            script.Move(px, py).Press(px, py, random() % 4 == 0 ? mouseshift::Right : mouseshift::Left);
            script.Wait(random() % 2 ? 50 : 400);
            for (int moves = int(random() % 5); moves > 0; --moves)
                script.Move(int(random() % 130) - 5, int(random() % 100) - 5);
            script.Release().Leave();
            HideToolPreview();
            r.pictures.push_back(h.Pixels());
            r.states.push_back(h.FinishedStates());
        }
        Choose(tool == &PenContTool ? static_cast<P_icon*>(&PenDiscTool) : &PenContTool);
        EventScript(h).Leave();
        while (UndoStep(h.document, true)) r.undone.push_back(h.Pixels());
        while (RedoStep(h.document)) r.redone.push_back(h.Pixels());
        while (h.document.undoList) DropUndo(h.document);
        while (h.document.redoList) ::DropRedo(h.document);
        // Both history lists are empty by now, as the fixture's host is used again for the next
        // tool.
        return r;
    };
    for (P_icon* tool : tools) {
        SCOPED_TRACE(tool->key);
        const uint32_t seed = 5309 + uint32_t(tool->key.size());
        const StrokeRecord whole = run(host, tool, seed);
        StrokeRecord saved;
        {
            // The comparison comes after this host is gone, so the record must hold copies rather
            // than refer to its buffers.
            HistoryToolHost strokes{120, 90, HistoryToolHost::Saves::AsItPaints};
            saved = run(strokes, tool, seed);
        }
        // Guards against two empty records comparing equal.
        ASSERT_FALSE(whole.states.back().empty());
        EXPECT_EQ(saved.pictures, whole.pictures);
        EXPECT_EQ(saved.states, whole.states);
        EXPECT_EQ(saved.undone, whole.undone);
        EXPECT_EQ(saved.redone, whole.redone);
    }
}
