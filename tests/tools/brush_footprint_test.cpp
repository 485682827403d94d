// What stamps of the brush cover, and the undo state every stamping tool
// keeps of a stroke: the edges of the footprint, and strokes of brushes of
// every kind of size that leave the picture on each side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/event_script.h"
#include "brush_engine.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "language_scope.h"
#include "settings/settings.h"
#include "test_brushes.h"
#include "tool_manager/option_bar.h"
#include "tool_objects.h"

namespace {

// Checks the rectangle that BrushFootprint computes against what the engine and the stamping tools
// really paint. First the arithmetic is tested alone, up to the ends of the integer range, then
// against StampBrush and BrushLine, then through whole tool strokes played as mouse events. Pages
// are filled with a different colour per pixel, so comparing with that filling finds every changed
// pixel. The tool test relies on the order of its rounds: brush first, then anchor, tool and
// options, then the stroke, undo and redo.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr uint32_t kInk = 0x00AA0000;  // no pixel of the page has it

// A colour that tells every pixel of the page from every other.
uint32_t ColourAt(int x, int y) { return uint32_t(x) << 12 | uint32_t(y); }

std::string Named(const Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The points rectangle grows on each side by what the brush extends beyond its anchor. For 4 x 6
// at the centre that is 2 left, 1 right, 3 up and 2 down, so (5, 6)-(30, 8) becomes (3, 3)-(31,
// 10). An inside-out rectangle holds no points and must give Rect::Empty() itself, not a widened
// form of its corners. At the ends of the range the sides stop at the limit, since kMin - 16384
// would overflow.
TEST(BrushFootprint, CoversWhatAStampAtEachPointCovers) {
    struct Case {
        const char* name;
        Rect points;
        int w, h, anchor;
        Rect covered;
    } cases[] = {
        {"one pixel, centre", {10, 10, 10, 10}, 1, 1, 0, {10, 10, 10, 10}},
        {"one pixel, right-bottom", {10, 10, 10, 10}, 1, 1, 3, {10, 10, 10, 10}},
        {"one pixel over a stroke", {3, 4, 20, 9}, 1, 1, 1, {3, 4, 20, 9}},
        {"two, centre", {10, 10, 10, 10}, 2, 2, 0, {9, 9, 10, 10}},
        {"two, left-top", {10, 10, 10, 10}, 2, 2, 1, {10, 10, 11, 11}},
        {"two, right-top", {10, 10, 10, 10}, 2, 2, 2, {9, 10, 10, 11}},
        {"two, right-bottom", {10, 10, 10, 10}, 2, 2, 3, {9, 9, 10, 10}},
        {"two, left-bottom", {10, 10, 10, 10}, 2, 2, 4, {10, 9, 11, 10}},
        {"odd, centre", {10, 10, 10, 10}, 5, 3, 0, {8, 9, 12, 11}},
        {"odd, right-bottom", {10, 10, 10, 10}, 5, 3, 3, {6, 8, 10, 10}},
        {"odd, left-bottom", {10, 10, 10, 10}, 5, 3, 4, {10, 8, 14, 10}},
        {"even, centre", {10, 10, 10, 10}, 4, 6, 0, {8, 7, 11, 12}},
        {"even, right-top", {10, 10, 10, 10}, 4, 6, 2, {7, 10, 10, 15}},
        {"even over a stroke", {5, 6, 30, 8}, 4, 6, 0, {3, 3, 31, 10}},
        {"odd over a stroke, left-top", {5, 6, 30, 8}, 5, 3, 1, {5, 6, 34, 10}},
        {"larger than the picture", {0, 0, 39, 29}, 90, 70, 0, {-45, -35, 83, 63}},
        {"larger than the picture, right-bottom", {0, 0, 0, 0}, 90, 70, 3, {-89, -69, 0, 0}},
        {"beyond the left and top", {-20, -15, -18, -14}, 3, 3, 0, {-21, -16, -17, -13}},
        {"beyond the right and bottom", {45, 35, 50, 38}, 3, 3, 4, {45, 33, 52, 38}},
        {"no pixels counts as one", {7, 8, 9, 10}, 0, 0, 3, {7, 8, 9, 10}},
        {"no points cover nothing", Rect::Empty(), 5, 5, 0, Rect::Empty()},
        {"the empty stroke of the tools", {65535, 65535, -1, -1}, 90, 70, 0, Rect::Empty()},
        {"at the ends of the range", {kMin, kMin, kMax, kMax}, 32768, 32768, 0, {kMin, kMin, kMax, kMax}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Named(BrushFootprint(c.points, c.w, c.h, c.anchor)), Named(c.covered));
    }
}

// The real stamps of the engine land exactly on the footprint, cut to the
// picture.
class StampFootprint : public MainFormTest {
protected:
    // Must run before each paint that Changed() is to measure, because Changed() compares with
    // this filling and not with a copy taken earlier.
    void Page() {
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x) *host.document.At(x, y) = ColourAt(x, y);
    }
    Rect Changed() const {
        Rect r{65535, 65535, -1, -1};
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                if (*host.document.At(x, y) != ColourAt(x, y)) {
                    r = Rect{std::min<int32_t>(r.left, x), std::min<int32_t>(r.top, y), std::max<int32_t>(r.right, x),
                             std::max<int32_t>(r.bottom, y)};
                }
        // Rectangles are compared as text here, so a page without changes has to yield the same
        // corners as an empty expected rectangle, not the inside-out start values.
        return r.IsEmpty() ? Rect::Empty() : r;
    }

    UndoHistoryScope history;
    RecordingToolHost host{40, 30};
    BrushScope brush;
};

// The strokes are single points or run straight along a row or column, except one diagonal near
// the left-top corner. There the 2 x 2 brush at (-1, -1) misses the picture when centred, but
// anchored left-top it reaches pixel (0, 0), so the anchor alone decides whether anything is
// painted.
TEST_F(StampFootprint, StampsAndLinesPaintTheFootprintCutToThePicture) {
    struct Case {
        int w, h;
        Rect points;
    } cases[] = {
        {1, 1, {10, 10, 10, 10}}, {2, 2, {0, 0, 0, 0}},      {5, 3, {39, 29, 39, 29}}, {4, 6, {-2, 5, 3, 5}},
        {5, 3, {12, -3, 12, 4}},  {4, 6, {38, 20, 45, 20}},  {3, 3, {20, 27, 20, 33}}, {60, 50, {20, 15, 20, 15}},
        {2, 2, {-5, -5, -1, -1}}, {7, 2, {41, 31, 44, 31}},
    };
    const Rect picture{0, 0, 39, 29};
    for (const Case& c : cases)
        for (uint8_t anchor = 0; anchor < 5; ++anchor) {
            SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + Named(c.points) + ", anchor " +
                         std::to_string(anchor));
            // Resets the attributes of the round before. The anchor is set only after the brush
            // has been installed, so that nothing done while installing it can replace the value
            // under test.
            BrushState = BrushStateRec{};
            SetCustomBrush(c.w, c.h, std::vector<uint32_t>(size_t(c.w * c.h), kInk));
            BrushState.anchor = anchor;
            const Rect expected = BrushFootprint(c.points).Intersect(picture);
            // The short form takes size and anchor from the current brush, and must agree with the
            // form that is given them.
            EXPECT_EQ(Named(BrushFootprint(c.points)), Named(BrushFootprint(c.points, c.w, c.h, anchor)));
            Page();
            if (c.points.left == c.points.right && c.points.top == c.points.bottom) {
                StampBrush(c.points.left, c.points.top, StampKind::Real);
                EXPECT_EQ(Named(Changed()), Named(expected)) << "one stamp";
                Page();
            }
            // Spacing 1 and phase 1 put a stamp on every point from the first on, so the line
            // leaves no gap at the edges of the footprint. For a single point it has to give the
            // same result as the stamp above.
            BrushLine(c.points.left, c.points.top, c.points.right, c.points.bottom, 1, 1);
            EXPECT_EQ(Named(Changed()), Named(expected)) << "a line between the corners";
        }
}

// Every stamping tool, every kind of brush size and anchor, strokes that
// leave the picture on each side: the stroke's undo state holds every pixel
// the stroke changed, no more than the brush covered, and one undo brings
// the picture back exactly.
class StrokeFootprint : public MainFormTest {
protected:
    // The clone source and the spray radius live in global tool objects that the strokes change.
    // The constructor keeps their values and the destructor puts them back.
    StrokeFootprint() {
        Clipping = false;
        OptimBrush = false;
        offset_[0] = CloneTool.sourceX, offset_[1] = CloneTool.sourceY;
        pending_ = CloneTool.sourcePending;
        sprayRadius_ = ResizeSprayTool.sprayRadius;
    }
    ~StrokeFootprint() override {
        CloneTool.sourceX = offset_[0], CloneTool.sourceY = offset_[1];
        CloneTool.sourcePending = pending_;
        ResizeSprayTool.sprayRadius = sprayRadius_;
        SaveUnderBuf.Free();
    }

    EnglishLanguageScope english_;
    BrushScope brush_;

private:
    int32_t offset_[2];
    uint8_t pending_;
    int16_t sprayRadius_;
};

struct ToolCase {
    P_icon* tool;
    bool tight;  // every pixel under every stamp changes
};

struct StrokeCase {
    const char* name;
    int ax, ay, bx, by;  // from a point inside to one outside (or inside)
    // Every stamp lies in the picture; outside it a stamp point may widen the
    // state to parts of the picture that stamps beyond the edge never reach.
    bool inside;
};

// Plays one stroke with image coordinates, from the first point by way of the middle to the
// second, and ends with the pointer leaving the view.
void Stroke(RecordingToolHost& host, P_icon* tool, const StrokeCase& s) {
    EventScript script(host);
    script.ImagePoints();
    const int mx = (s.ax + s.bx) / 2, my = (s.ay + s.by) / 2;
    // The spline takes two gestures: a drag for its ends and a second press for the bend. The bend
    // lies off the middle, so the result is a real curve: from (20, 15) to (38, 24) the middle is
    // (29, 19) and the bend (31, 22).
    if (tool == &SplineTool) {
        script.Move(s.ax, s.ay).Press(s.ax, s.ay).Wait(400).Move(s.bx, s.by).Release();
        script.Move(mx + 2, my + 3).Press(mx + 2, my + 3).Wait(50).Release().Leave();
        return;
    }
    script.Move(s.ax, s.ay).Press(s.ax, s.ay).Wait(400).Move(mx, my);
    // Both tools also paint while the button is simply held. These calls do that work directly at
    // the middle point, so the result does not hang on how often it happens during the waits.
    if (tool == &SprayTool) SprayBurst();
    if (tool == &AirbrushTool) AirbrushDab();
    script.Wait(60).Move(s.bx, s.by).Wait(60).Release().Leave();
}

// Runs 9 tools x 5 sizes x 5 strokes x 3 ways of saving, 675 rounds. Each round has a host of its
// own, so that the one undo state found at the end belongs to that stroke.
TEST_F(StrokeFootprint, EachToolKeepsWhatItsStrokeChangedAndOneUndoRestoresIt) {
    const ToolCase tools[] = {
        {&PenContTool, true}, {&PenDiscTool, true}, {&PenOneTool, true},  {&LineTool, true},
        {&SplineTool, true},  {&SprayTool, true},   {&AirbrushTool, false}, {&CloneTool, true},
        {&BoxRectTool, true},
    };
    struct BrushSize {
        int w, h;
    } sizes[] = {{1, 1}, {2, 2}, {5, 3}, {4, 6}, {90, 70}};
    const StrokeCase strokes[] = {
        {"inside", 20, 15, 38, 24, true},          {"leaving the left", 3, 20, -12, 16, false},
        {"leaving the right", 56, 20, 72, 24, false}, {"leaving the top", 30, 3, 26, -12, false},
        {"leaving the bottom", 30, 36, 34, 52, false},
    };
    const HistoryToolHost::Saves saves[] = {HistoryToolHost::Saves::Area, HistoryToolHost::Saves::WholeImage,
                                            HistoryToolHost::Saves::AsItPaints};
    int round = 0;
    for (const ToolCase& t : tools)
        for (const BrushSize& size : sizes)
            for (const StrokeCase& s : strokes)
                for (HistoryToolHost::Saves kept : saves) {
                    // Takes the next anchor each round instead of adding another loop. The 15
                    // rounds of one tool and size meet each of the five anchors three times.
                    const uint8_t anchor = uint8_t(round++ % 5);
                    SCOPED_TRACE(t.tool->key + ", " + std::to_string(size.w) + " x " + std::to_string(size.h) +
                                 ", anchor " + std::to_string(anchor) + ", " + s.name + ", saves " +
                                 std::to_string(int(kept)));
                    HistoryToolHost host{60, 40, kept};
                    for (int y = 0; y < 40; ++y)
                        for (int x = 0; x < 60; ++x) *host.document.At(x, y) = ColourAt(x, y);
                    BrushState = BrushStateRec{};
                    SetCustomBrush(size.w, size.h, std::vector<uint32_t>(size_t(size.w * size.h), kInk));
                    BrushState.anchor = anchor;
                    SelectTool(t.tool, true, -1);
                    if (t.tool == &SprayTool || t.tool == &AirbrushTool) {
                        SetOptionValue(1, 3);
                        SetOptionValue(2, 4);
                        // Seeding from the round number makes the random dots the same on every
                        // run, so a failing round can be repeated.
                        std::srand(unsigned(round));
                        SeedAirbrushRandom(uint32_t(round));
                    }
                    if (t.tool == &CloneTool) {
                        // A clone stroke copies colours of the page from a source 3 columns and 2
                        // rows away. It shows as a change only because no two pixels of the page
                        // share a colour.
                        CloneTool.sourcePending = 0;
                        CloneTool.sourceX = 3;
                        CloneTool.sourceY = 2;
                    }
                    const std::vector<uint32_t> before = host.Pixels();
                    Stroke(host, t.tool, s);
                    HideToolPreview();
                    const std::vector<uint32_t> after = host.Pixels();
                    // A step other than 0 would mean the tool still waits for input, and the
                    // checks below would look at a half-finished stroke.
                    ASSERT_EQ(ToolStep, 0);
                    Rect changed{65535, 65535, -1, -1};
                    for (int y = 0; y < 40; ++y)
                        for (int x = 0; x < 60; ++x)
                            if (after[size_t(y * 60 + x)] != before[size_t(y * 60 + x)])
                                changed = Rect{std::min<int32_t>(changed.left, x), std::min<int32_t>(changed.top, y),
                                               std::max<int32_t>(changed.right, x), std::max<int32_t>(changed.bottom, y)};
                    // Without this a stroke that painted nothing would pass all the checks after
                    // it.
                    ASSERT_FALSE(changed.IsEmpty()) << "the stroke painted";
                    ASSERT_EQ(host.UndoStates(), 1);
                    const UndoEntry& state = *host.document.undoList;
                    EXPECT_EQ(state.touched, nullptr) << "the stroke's state is finished";
                    const Rect area{state.left, state.top, state.right, state.bottom};
                    // The intersection equals the changed rectangle only if the state's area
                    // contains all of it. This holds for every stroke, including those that leave
                    // the picture.
                    EXPECT_EQ(Named(area.Intersect(changed)), Named(changed)) << "kept: " << Named(area);
                    // Equality is asked only where each pixel under the stamps changes and no
                    // stamp lies outside. With the line tool and a 5 x 3 brush held at its centre,
                    // the inside stroke from (20, 15) to (38, 24) gives (18, 14)-(40, 25).
                    if (t.tight && s.inside) EXPECT_EQ(Named(area), Named(changed)) << "no more than the brush covered";
                    ASSERT_TRUE(UndoStep(host.document, true));
                    EXPECT_TRUE(host.Pixels() == before) << "one undo restores the picture";
                    ASSERT_TRUE(RedoStep(host.document));
                    EXPECT_TRUE(host.Pixels() == after) << "and redo the stroke";
                    // The host ends with this round, so the tool under test is put away while its
                    // document still exists, and the next round's selection starts from the same
                    // tool.
                    SelectTool(&PenContTool, true, -1);
                }
}

}  // namespace
