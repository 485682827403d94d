// Boxes and ellipses driven by scripted mouse events through the tool host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/recording_tool_host.h"
#include "brush_engine.h"
#include "fill_tools.h"
#include "language_scope.h"
#include "settings/settings.h"
#include "shapes.h"
#include "test_brushes.h"
#include "tool_manager/option_bar.h"
#include "types.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDraw = 0x0020A0E0;
constexpr uint32_t kBack = 0x00405060;
// The preview flips bits over the page, so white under the cross is shown as 0xFF ^ 0x8F = 0x70 in
// each channel.
constexpr uint32_t kCrossed = kWhite ^ 0x8F8F8F;

void Choose(P_icon* tool) { SelectTool(tool, true, -1); }

// Both random-script tests run through this list, so a shape missing from it would not be covered
// by them.
P_icon* const kAllShapes[] = {&BoxRectTool, &BoxSqrTool,  &BoxRectfTool, &BoxSqrfTool,
                              &CircleTool,  &CirclefTool, &EllipseTool,  &EllipsefTool};

// The fixture draws with a one-pixel brush on a white page, so painted pixels can be counted and
// compared with exact colours. The host records pushes and can undo the newest one itself.
class ShapeTools : public MainFormTest {
protected:
    ShapeTools() {
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        form->BackCol->SetColor(ColorOfPixel(kBack));
        // Off by default so that shapes are not cut to the view; the clipping test turns it on for
        // itself.
        Clipping = false;
        SetOnePixelDrawingBrush();
    }
    ~ShapeTools() override {
        // The tool objects outlive the fixture, and the spacing tests change these values through
        // the option bar, so they are put back for the tests that follow.
        CircleTool.spacingMode = EllipseTool.spacingMode = 0;
        CircleTool.spacingValue = EllipseTool.spacingValue = 2;
        SaveUnderBuf.Free();
    }

    // A drag from (x1, y1) to (x2, y2), slow enough not to be a click.
    EventScript Drag(int x1, int y1, int x2, int y2, bool release = true, bool right = false) {
        EventScript script(host);
        script.ImagePoints().Press(x1, y1, right ? mouseshift::Right : mouseshift::Left).Wait(400).Move(x2, y2);
        // Without a release the preview stays on view and the button stays down. The test then
        // ends the drag itself and hides the preview before it reads pixels.
        if (release) {
            script.Release();
            HideToolPreview();  // the cross at the pointer
        }
        return script;
    }

    uint32_t Pixel(int x, int y) const { return *host.document.At(x, y); }
    // A white page; a preview shown now is taken off first and put back on
    // the new page.
    void ClearPage() {
        HideToolPreview();
        host.document.Buffer::Box(host.document.bounds, kWhite);
        NotifyToolMove();
    }

    // The smallest box around the pixels that are no longer white.
    Rect Painted() const {
        // The box starts inverted, so the first painted pixel sets all four edges. An untouched
        // page returns these start values. The edges are inclusive.
        Rect r{65535, 65535, -1, -1};
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                if (Pixel(x, y) != kWhite) r = Rect{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x),
                                                    std::max(r.bottom, y)};
        return r;
    }
    // Whole values are compared, tag bits included, so a pixel of the right colour that still
    // carries a mark is not counted.
    int Count(uint32_t value) const {
        int n = 0;
        for (uint32_t p : host.Pixels()) n += p == value;
        return n;
    }
    int CountMarked() const {
        int n = 0;
        for (uint32_t p : host.Pixels()) n += (p & PixelTag::Mark) != 0;
        return n;
    }

    EnglishLanguageScope english_;
    BrushScope brush_;
    RecordingToolHost host{120, 90};
};

// With the corner at 10,10, the point 5,12 lies 5 to the left and 2 below. The larger extent wins
// and each direction keeps its sign, giving 5,15. If one extent is 0, as for 10,30, the point is
// left alone and the shape is a line. The rectangle tool changes no point.
TEST_F(ShapeTools, SquaresTakeTheLargerExtentAndAStraightDragGivesALine) {
    struct Case {
        int x, y, wantX, wantY;
    } cases[] = {
        {20, 14, 20, 20}, {10, 30, 10, 30}, {5, 12, 5, 15}, {12, 3, 17, 3},
        {0, 0, 0, 0},     {10, 10, 10, 10}, {30, 10, 30, 10}, {3, 1, 1, 1},
    };
    // The corner is set directly, so the constraint is tested without a mouse event.
    BoxSqrTool.cornerX = 10;
    BoxSqrTool.cornerY = 10;
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        BoxSqrTool.Constrain(x, y);
        EXPECT_EQ(x, c.wantX) << "from " << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << "from " << c.x << "," << c.y;
        int rx = c.x, ry = c.y;
        BoxRectTool.Constrain(rx, ry);
        EXPECT_EQ(rx, c.x);
        EXPECT_EQ(ry, c.y);
    }
}

TEST_F(ShapeTools, ADraggedSquareIsDrawnAsItsOutlineWithOneUndoState) {
    Choose(&BoxSqrTool);
    // The extents are 10 and 4, so the square ends at 20,20 although the pointer stops at row 14.
    Drag(10, 10, 20, 14);
    EXPECT_EQ(Painted(), (Rect{10, 10, 20, 20}));
    EXPECT_EQ(Pixel(20, 20), kDraw);
    EXPECT_EQ(Pixel(10, 15), kDraw);
    EXPECT_EQ(Pixel(15, 15), kWhite) << "an outline, not a fill";
    EXPECT_EQ(host.pushes, std::vector<std::string>{"BoxSqrIcon"});
    EXPECT_EQ(host.document.changes, 1);
    EXPECT_EQ(host.status[2], "") << "the size readout is cleared";
}

TEST_F(ShapeTools, TheRubberBoxShowsItsSizeWhateverTheDirection) {
    for (P_icon* tool : {static_cast<P_icon*>(&BoxRectTool), static_cast<P_icon*>(&BoxRectfTool)}) {
        Choose(tool);
        // The drag goes up and to the left, so the readout has to come from the absolute distance:
        // 30 - 10 + 1 = 21. It is read before the release, which clears it.
        Drag(30, 40, 10, 20, false);
        EXPECT_EQ(host.status[2], "[21,21]");
        EventScript(host).Release();
        HideToolPreview();
        EXPECT_EQ(host.status[2], "");
    }
}

TEST_F(ShapeTools, TheCrossInvertsItsRowAndColumnButNotTheirCrossing) {
    XorCrossInImage(7, 5);
    for (int y = 0; y < host.document.Height(); ++y)
        for (int x = 0; x < host.document.Width(); ++x) {
            // True on exactly one of the two lines. At 7,5 both pass and the second inversion
            // undoes the first, so the page's own colour shows there.
            const bool onCross = (x == 7) != (y == 5);
            ASSERT_EQ(host.ShownAt(x, y), onCross ? kCrossed : kWhite) << x << "," << y;
        }
    EXPECT_EQ(Count(kWhite), 120 * 90) << "shown over the view, not written";
    // Another cross replaces it.
    XorCrossInImage(30, 60);
    EXPECT_EQ(host.ShownAt(7, 0), kWhite);
    EXPECT_EQ(host.ShownAt(30, 0), kCrossed);
    // With the preview cleared, the view must again equal the document pixel for pixel.
    host.ClearPreview();
    EXPECT_EQ(host.Shown(), host.Pixels());
}

// The point lies 3 and 4 from the centre. The circle's radius is the distance, the root of 9 + 16
// = 5. The ellipse's radii are the offsets times the root of 2, 4.24 and 5.66, rounded to 4 and 6.
TEST_F(ShapeTools, CirclesGoThroughThePointAndEllipsesPassItAtFortyFiveDegrees) {
    struct Case {
        P_icon* tool;
        int rx, ry;
        Rect outline;
    } cases[] = {
        {&CircleTool, 5, 5, {45, 45, 55, 55}},
        {&EllipseTool, 4, 6, {46, 44, 54, 56}},
        {&CirclefTool, 5, 5, {45, 46, 55, 55}},  // the top row of a filled shape gets no span
        {&EllipsefTool, 4, 6, {46, 45, 54, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool->key);
        ClearPage();
        Choose(c.tool);
        Drag(50, 50, 53, 54, false);
        // The cast to a reference throws if a tool in the table is not of this class, so a wrong
        // entry fails at once.
        auto& shape = dynamic_cast<P_elpse&>(*c.tool);
        EXPECT_EQ(shape.radiusX, c.rx);
        EXPECT_EQ(shape.radiusY, c.ry);
        // For these shapes the readout is the offset from the centre, without the extra pixel that
        // boxes add.
        EXPECT_EQ(host.status[2], "[3,4]");
        EventScript(host).Release();
        HideToolPreview();
        EXPECT_EQ(Painted(), c.outline);
        EXPECT_EQ(Pixel(50, 50), dynamic_cast<P_circlef*>(c.tool) || dynamic_cast<P_ellipsef*>(c.tool) ? kDraw : kWhite);
    }
}

TEST(EllipseSpans, EveryRowBelowTheTopGetsOneSymmetricSpanCloseToTheTrueEllipse) {
    struct Case {
        int rx, ry;
    } cases[] = {{0, 0}, {5, 0}, {0, 5}, {1, 1}, {2, 1}, {3, 7}, {40, 10}, {10, 40}, {33, 1}, {100, 100},
                 {250, 180}, {31, 32}, {700, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("radii " + std::to_string(c.rx) + ", " + std::to_string(c.ry));
        // A margin of three pixels on each side keeps a span that is slightly too long inside the
        // buffer, where the checks can see it.
        const int cx = c.rx + 3, cy = c.ry + 3;
        Buffer once, toggled;
        ASSERT_TRUE(once.Alloc({2 * cx + 1, 2 * cy + 1}));
        ASSERT_TRUE(toggled.Alloc({2 * cx + 1, 2 * cy + 1}));
        once.Box(once.bounds, 0);
        toggled.Box(toggled.bounds, 0);
        FillEllipseSpans(once, cx, cy, c.rx, c.ry, 1);
        // In this mode a pixel painted twice returns to 0, so any overlap between spans makes the
        // two buffers differ.
        FillEllipseSpans(toggled, cx, cy, c.rx, c.ry, PixelTag::XorDraw | 1);
        for (int y = 0; y < once.Height(); ++y) {
            std::vector<int> xs;
            for (int x = 0; x < once.Width(); ++x) {
                ASSERT_EQ(*toggled.At(x, y), *once.At(x, y)) << "a pixel painted twice at " << x << "," << y;
                if (*once.At(x, y)) xs.push_back(x);
            }
            const int dy = y - cy;
            // The row at -ry gets no span but the one at +ry does. With ry = 0 no row qualifies,
            // and nothing at all may be painted.
            const bool inside = c.ry > 0 && dy > -c.ry && dy <= c.ry;
            if (!inside) {
                EXPECT_TRUE(xs.empty()) << "row " << y;
                continue;
            }
            ASSERT_FALSE(xs.empty()) << "row " << y << " has no span";
            const int half = cx - xs.front();
            EXPECT_EQ(xs.back(), cx + half) << "row " << y << " is not symmetric";
            // Together with the symmetry check, the count proves that there is no hole: a span
            // reaching half to either side has 2 x half + 1 pixels.
            EXPECT_EQ(int(xs.size()), 2 * half + 1) << "row " << y << " has a gap";
            EXPECT_LE(half, c.rx);
            // The outline is a polygon of at least 16 chords inside the
            // ellipse: in the ellipse's own measure (1 on the curve) a span's
            // end lies between cos(pi / 16) and 1, give or take the two
            // pixels the chords' rounding and walk may add.
            if (c.rx == 0) continue;
            // The allowance shrinks with the smaller radius: 0.025 for radii of 100, but 2.5 for
            // radii of 1, where a pixel or two is more than the shape itself.
            const double slack = 2.5 / std::min(c.rx, c.ry);
            const double measure = std::hypot(double(half) / c.rx, double(dy) / c.ry);
            EXPECT_LE(measure, 1 + slack) << "row " << y << " reaches past the ellipse";
            // cos(pi / 16) is about 0.981, so with radii of 100 a span's end must measure at least
            // about 0.956.
            EXPECT_GE(measure, std::cos(std::acos(-1.0) / 16) - slack) << "row " << y << " stops short";
        }
    }
}

TEST_F(ShapeTools, FilledShapesAreFilledThroughTheFillAndLeaveNoMarks) {
    struct Case {
        P_icon* tool;
        bool right;
        uint32_t colour;
    } cases[] = {
        {&BoxRectfTool, false, kDraw}, {&BoxRectfTool, true, kBack}, {&BoxSqrfTool, false, kDraw},
        {&CirclefTool, false, kDraw},  {&CirclefTool, true, kBack},  {&EllipsefTool, false, kDraw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool->key + (c.right ? " right" : " left"));
        ClearPage();
        Choose(c.tool);
        // The offsets are 6 and 6. The boxes cover 7 x 7 = 49 pixels, and the circle and ellipse
        // get a radius of 8 from 8.49, so all of them exceed the 30 asked for below.
        Drag(60, 40, 66, 46, true, c.right);
        EXPECT_EQ(Pixel(60, 40), c.colour);
        EXPECT_EQ(Pixel(63, 43), c.colour);
        EXPECT_EQ(CountMarked(), 0);
        const int painted = Count(c.colour);
        // The two counts must add up to the whole page, which rules out a third colour and
        // leftover tag bits alike.
        EXPECT_EQ(painted + Count(kWhite), 120 * 90) << "only the shape's colour and the page";
        EXPECT_GT(painted, 30);
    }
}

TEST_F(ShapeTools, WithClippingOnlyTheVisiblePartIsFilledAndNothingStaysMarked) {
    Clipping = true;
    host.client = {40, 30};  // the view shows image columns 0..39, rows 0..29
    for (P_icon* tool : {static_cast<P_icon*>(&BoxRectfTool), static_cast<P_icon*>(&EllipsefTool)}) {
        SCOPED_TRACE(tool->key);
        ClearPage();
        Choose(tool);
        // Both shapes cross the view's right edge. The ellipse gets radii of 28 and 7, so 45,22
        // lies inside it as well as inside the box, and only the clipping can keep that point
        // white.
        Drag(30, 20, 50, 25);
        EXPECT_EQ(Pixel(32, 22), kDraw);
        EXPECT_EQ(Pixel(45, 22), kWhite) << "outside the view";
        EXPECT_EQ(CountMarked(), 0);
    }
}

TEST_F(ShapeTools, OutlineEllipsesSpreadTheirStampsByTheSpacingOptions) {
    struct Case {
        // In mode 2 the value is the number of stamps. The radius of 30 keeps eight of them apart,
        // and each paints one pixel, so counting pixels counts stamps.
        int mode, value, stamps;
    } cases[] = {{2, 8, 8}, {2, 3, 3}, {2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " value " + std::to_string(c.value));
        ClearPage();
        Choose(&CircleTool);
        // The options are set after the tool is chosen, because the indexes refer to the bar of
        // the current tool.
        SetOptionValue(0, c.mode);
        SetOptionValue(1, c.value);
        Drag(60, 45, 60, 15);
        EXPECT_EQ(CircleTool.spacingMode, c.mode);
        EXPECT_EQ(CircleTool.spacingValue, c.value);
        EXPECT_EQ(Count(kDraw), c.stamps);
    }
}

TEST_F(ShapeTools, EveryPixelSpacingClosesTheOutline) {
    Choose(&EllipseTool);
    SetOptionValue(0, 0);
    Drag(60, 45, 80, 55);
    const int rx = EllipseTool.radiusX, ry = EllipseTool.radiusY;
    // Each row of the outline has painted pixels on both sides of the centre.
    for (int y = 45 - ry + 1; y < 45 + ry; ++y) {
        bool left = false, right = false;
        for (int x = 0; x < 60; ++x) left |= Pixel(x, y) == kDraw;
        for (int x = 61; x < 120; ++x) right |= Pixel(x, y) == kDraw;
        EXPECT_TRUE(left && right) << "row " << y;
    }
    EXPECT_EQ(Painted(), (Rect{60 - rx, 45 - ry, 60 + rx, 45 + ry}));
}

TEST_F(ShapeTools, ARightButtonOutlineUsesTheBackgroundAndGivesTheBrushBack) {
    for (P_icon* tool : {static_cast<P_icon*>(&CircleTool), static_cast<P_icon*>(&BoxRectTool)}) {
        SCOPED_TRACE(tool->key);
        ClearPage();
        Choose(tool);
        Drag(60, 45, 64, 49, true, true);
        EXPECT_GT(Count(kBack), 4);
        EXPECT_EQ(Count(kDraw), 0);
        // The right button recolours the brush for the stroke, and the drawing colour must be back
        // afterwards.
        EXPECT_EQ(*ColoredBrush.At(0, 0), kDraw) << "the next preview is in the drawing colour";
    }
}

TEST_F(ShapeTools, AnEllipseWhoseUndoStateFailsDrawsNothing) {
    for (P_icon* tool : {static_cast<P_icon*>(&CircleTool), static_cast<P_icon*>(&EllipsefTool)}) {
        SCOPED_TRACE(tool->key);
        Choose(tool);
        // The preview is taken off so that only the page itself is recorded, and it is shown again
        // before the drag starts.
        HideToolPreview();
        const std::vector<uint32_t> before = host.Pixels();
        NotifyToolMove();
        const int changes = host.document.changes;
        Drag(60, 45, 70, 50, false);
        // Set only now, just before the release, because that is when these shapes push their undo
        // state. The count below confirms that exactly one push failed.
        host.failNextPush = true;
        EventScript(host).Release();
        HideToolPreview();
        EXPECT_EQ(host.failedPushes, 1);
        // Reset so that the next tool's failure is again counted from zero.
        host.failedPushes = 0;
        EXPECT_EQ(host.Pixels(), before);
        EXPECT_EQ(host.document.changes, changes);
    }
}

TEST_F(ShapeTools, AChangedOptionRedrawsTheGuideWithoutATrace) {
    Choose(&CircleTool);
    // The page is recorded before the drag begins and compared once the preview is hidden, with
    // the button still down.
    const PreviewTraceCheck check(host);
    Drag(60, 45, 75, 52, false);
    SetOptionValue(0, 1);
    SetOptionValue(1, 5);
    // The bar's change handler is called directly, and the tool must take over the new values in
    // the middle of the drag. A guide erased with the new spacing instead of the old would leave
    // pixels behind.
    form->LineParamChange(nullptr);
    EXPECT_EQ(CircleTool.spacingMode, 1) << "the guide follows the option at once";
    HideToolPreview();
    EXPECT_TRUE(check.NoTrace());
}

// A random script of moves, with or without a press held.
void RandomMoves(EventScript& script, std::mt19937& random, int count) {
    // The points stay inside the 120 x 90 image, and the pauses cover both click-like and
    // drag-like timing.
    std::uniform_int_distribution<int> x(0, 119), y(0, 89), pause(0, 500);
    for (int i = 0; i < count; ++i) script.Wait(pause(random)).Move(x(random), y(random));
}

TEST_F(ShapeTools, PreviewsLeaveNoTraceOnRandomScripts) {
    // A fixed seed repeats the same script on each run of a given build, so a failure can be
    // reproduced.
    std::mt19937 random(2211);
    std::uniform_int_distribution<int> x(0, 119), y(0, 89);
    for (P_icon* tool : kAllShapes) {
        SCOPED_TRACE(tool->key);
        for (int round = 0; round < 4; ++round) {
            Choose(tool);
            ClearPage();
            HideToolPreview();
            // The record is made with the preview hidden; the preview is then shown again for the
            // moves to work on.
            PreviewTraceCheck idle(host);
            NotifyToolMove();
            EventScript script(host);
            script.ImagePoints();
            RandomMoves(script, random, 5);
            HideToolPreview();
            ASSERT_TRUE(idle.NoTrace()) << "idle, round " << round;

            script.Press(x(random), y(random), round % 2 ? mouseshift::Right : mouseshift::Left);
            HideToolPreview();
            // A second record is taken after the press, so the drag is judged only against the
            // page as it stood at that moment.
            PreviewTraceCheck drag(host);
            NotifyToolMove();
            RandomMoves(script, random, 6);
            HideToolPreview();
            ASSERT_TRUE(drag.NoTrace()) << "dragging, round " << round;
            NotifyToolMove();
            // The shape is finished so that the next round does not begin with a button held down.
            script.Wait(400).Release();
        }
    }
}

TEST_F(ShapeTools, OneUndoRestoresThePictureAfterEveryShape) {
    std::mt19937 random(734);
    // The release point may lie up to ten pixels outside the image on any side, while the press
    // always lies inside.
    std::uniform_int_distribution<int> x(-10, 129), y(-10, 99), in(5, 110);
    for (P_icon* tool : kAllShapes) {
        SCOPED_TRACE(tool->key);
        for (int round = 0; round < 3; ++round) {
            Choose(tool);
            // Both lists are emptied in each round, so the count of one below refers to this shape
            // alone.
            host.pushes.clear();
            host.undoStates.clear();
            HideToolPreview();
            const std::vector<uint32_t> before = host.Pixels();
            NotifyToolMove();
            EventScript script(host);
            // The remainder keeps the row between 0 and 84, inside the 90 rows, although the
            // distribution reaches 110.
            script.ImagePoints().Press(in(random), in(random) % 85, round == 1 ? mouseshift::Right : mouseshift::Left);
            RandomMoves(script, random, 3);
            script.Wait(400).Move(x(random), y(random)).Release();
            HideToolPreview();
            ASSERT_EQ(host.pushes.size(), 1u) << "round " << round;
            // Without this check a shape that drew nothing would pass the comparison after the
            // undo.
            EXPECT_NE(host.Pixels(), before) << "round " << round;
            ASSERT_TRUE(host.UndoNewest());
            EXPECT_EQ(host.Pixels(), before) << "round " << round;
            NotifyToolMove();
        }
    }
}

}  // namespace
