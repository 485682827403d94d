// The spray and the airbrush driven by scripted mouse events and by the
// activity timer's calls, through the tool host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
#include "brush_size.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "language_scope.h"
#include "settings/settings.h"
#include "spray.h"
#include "test_brushes.h"
#include "tool_manager/option_bar.h"
#include "types.h"

namespace {

// The page colour. Changed counts every pixel that differs from it, tag bits included, so a test
// that uses Changed has to start from a page filled with this value.
constexpr uint32_t kWhite = 0xFFFFFF;
// The drawing and background colours differ from each other and from white, so PointsOf can tell
// by value alone which button's colour a stamp was painted in.
constexpr uint32_t kDraw = 0x0020A0E0;
constexpr uint32_t kBack = 0x00405060;

void Choose(P_icon* tool) { SelectTool(tool, true, -1); }

// The fixture for both tools. The kept radius, density and strength live in global tool objects,
// so the private members copy them before the constructor body runs and the destructor puts them
// back; otherwise one test's bar settings would be the next test's starting values.
class SprayTools : public MainFormTest {
protected:
    // The brush is a single pixel in the drawing colour, so each stamp marks exactly one point and
    // the pixels of that colour are the list of stamps. Clipping starts off; the edge test turns
    // it on for its second half.
    SprayTools() {
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        form->BackCol->SetColor(ColorOfPixel(kBack));
        Clipping = false;
        SetOnePixelDrawingBrush();
    }
    ~SprayTools() override {
        ResizeSprayTool.sprayRadius = sprayRadius_;
        SprayTool.density = density_;
        AirbrushTool.strength = strength_;
        SaveUnderBuf.Free();
    }

    // Radius and density (or strength) on the bar of the current tool.
    static void SetBar(int radius, int amount) {
        // Option 1 is the radius, which both tools share; option 2 is the density or the strength,
        // depending on the tool. Choose has to come first, since the values go to the bar of the
        // tool selected at that moment.
        SetOptionValue(1, radius);
        SetOptionValue(2, amount);
    }

    uint32_t Pixel(int x, int y) const { return *host.document.At(x, y); }
    // Compares whole pixel values, so a pixel with a tag bit set does not match a plain colour.
    // Stamps that fall on the same point count once, because the result is a set.
    std::set<std::pair<int, int>> PointsOf(uint32_t value) const {
        std::set<std::pair<int, int>> points;
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                if (Pixel(x, y) == value) points.insert({x, y});
        return points;
    }
    int Changed() const {
        int n = 0;
        for (uint32_t p : host.Pixels()) n += p != kWhite;
        return n;
    }
    // A fresh page; a preview shown now is taken off first and put back on
    // the new page.
    void Clear(uint32_t value = kWhite) {
        HideToolPreview();
        // The qualified call picks the plain buffer fill whatever the document's own class may
        // declare under that name.
        host.document.Buffer::Box(host.document.bounds, value);
        // Only between strokes: a test may clear the page while the button is held, and then the
        // stroke goes on without a preview being put back.
        if (ToolStep == 0) NotifyToolMove();
    }

    EnglishLanguageScope english_;
    BrushScope brush_;
    // The loops over the whole picture and the press at its centre, (100, 80), are written for
    // this size.
    HistoryToolHost host{200, 160};

private:
    // These initializers run before the constructor body and before the test, so they hold the
    // values found on entry.
    int16_t sprayRadius_ = ResizeSprayTool.sprayRadius;
    int32_t density_ = SprayTool.density;
    int32_t strength_ = AirbrushTool.strength;
};

// Where a burst at (cx, cy) puts its stamps, drawing from `rand` as the
// burst does.
std::set<std::pair<int, int>> ExpectedBurst(unsigned seed, int cx, int cy, int r, int density) {
    std::srand(seed);
    std::set<std::pair<int, int>> points;
    const double pi = std::acos(-1.0);
    // A density of 0 gives a bound of -1, so the loop does not run and the set stays empty; a
    // density of 5 gives 9 stamps.
    for (int i = 0; i < 2 * density - 1; ++i) {
        const int first = std::rand() % r;
        const int second = std::rand() % r;
        // Runs from -r to r - 2, and sums near the middle come up most often, so stamps crowd
        // towards the centre. With r = 20 and draws 5 and 9, b is -6; at angle 0 and centre (100,
        // 80) the stamp lands on (94, 80).
        const int b = -r + first + second;
        const double a = (std::rand() % 360) * pi / 180;
        // The centre is added before the fraction is cut off. Cutting first would round offsets
        // towards the centre on both sides and shift some stamps by a pixel.
        points.insert({int(std::trunc(std::cos(a) * b + cx)), int(std::trunc(std::sin(a) * b + cy))});
    }
    return points;
}

TEST_F(SprayTools, ASeededBurstPutsItsStampsWhereTheDrawsSay) {
    struct Case {
        unsigned seed;
        int radius, density;
    } cases[] = {{7, 20, 5}, {99, 50, 20}, {1234, 3, 4}, {5, 1, 3}};
    // Radius 1 is the smallest the draws allow: both distance draws are then 0 and b is -1 for
    // every stamp, so only the angle varies.
    Choose(&SprayTool);
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        Clear();
        SetBar(c.radius, c.density);
        const auto expected = ExpectedBurst(c.seed, 100, 80, c.radius, c.density);
        // Seeded again after ExpectedBurst has used up its own draws, so that the press starts
        // from the same point in the sequence.
        std::srand(c.seed);
        EventScript(host).ImagePoints().Press(100, 80);  // the press paints the first burst
        EXPECT_EQ(PointsOf(kDraw), expected);
        // The points were compared before this wait, so whatever is painted until the release does
        // not matter to the check. The release ends the stroke before the next case clears the
        // page.
        EventScript(host).Wait(400).Release();
    }
}

TEST_F(SprayTools, EachBurstHasTwiceTheDensityLessOneStampsAndOneRepaint) {
    struct Case {
        int density, stamps;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {6, 11}};
    Choose(&SprayTool);
    for (const Case& c : cases) {
        SCOPED_TRACE("density " + std::to_string(c.density));
        SetBar(60, c.density);
        EventScript(host).ImagePoints().Press(100, 80);
        // Wipes the burst painted by the press while the stroke stays open, so that the page then
        // holds the stamps of the one burst called below.
        Clear();
        const auto expected = ExpectedBurst(31, 100, 80, 60, c.density);
        // A set merges stamps that meet, which would make the count too small without any fault in
        // the tool. The wide radius of 60 and a fixed seed keep them apart, and this line confirms
        // it before the tool is judged.
        ASSERT_EQ(int(expected.size()), c.stamps) << "the seed gives stamps that do not meet";
        // Read after the press and the clearing, so the difference below counts the repaints of
        // the burst alone.
        const int repaints = host.repaints;
        std::srand(31);
        SprayBurst();  // a beat of the activity timer
        EXPECT_EQ(PointsOf(kDraw), expected);
        // With density 0 there is nothing to show, so no repaint is expected either.
        EXPECT_EQ(host.repaints - repaints, c.stamps > 0 ? 1 : 0) << "one repaint per burst";
        EventScript(host).Wait(400).Release();
    }
}

TEST_F(SprayTools, HoldingStillKeepsSprayingOnTheTimerUntilRelease) {
    Choose(&SprayTool);
    SetBar(60, 10);
    EventScript(host).ImagePoints().Press(100, 80);
    // The first count is what the press painted; each beat then has to add at least one new pixel.
    // A burst has 19 stamps at density 10, spread over a radius of 60.
    std::vector<int> counts{Changed()};
    for (int beat = 0; beat < 4; ++beat) {
        SprayBurst();  // what the activity timer calls every 50 ms
        counts.push_back(Changed());
    }
    for (size_t i = 1; i < counts.size(); ++i) EXPECT_GT(counts[i], counts[i - 1]) << "beat " << i;
    EventScript(host).Wait(400).Release();
    const int after = Changed();
    // Both timer functions are called with no stroke open, and neither may touch the page.
    SprayBurst();
    AirbrushDab();
    EXPECT_EQ(Changed(), after) << "no stroke, no paint";
    // The press and the four beats together count as one change to the document, made by the
    // stroke as a whole.
    EXPECT_EQ(host.document.changes, 1);
}

TEST_F(SprayTools, ARadiusOfZeroOnTheBarIsTakenAsOne) {
    // The casts give both addresses the common base type, which the braced list needs to have a
    // single element type.
    for (P_icon* tool : {static_cast<P_icon*>(&SprayTool), static_cast<P_icon*>(&AirbrushTool)}) {
        SCOPED_TRACE(tool->key);
        Clear();
        // Zero reaches the tool in two ways, first from the kept field when the tool is chosen and
        // then from the bar. A zero radius must not get through to a burst, where it would be a
        // divisor.
        ResizeSprayTool.sprayRadius = 0;  // what a still press on the radius tool leaves
        Choose(tool);
        SetBar(0, 50);
        EventScript(host).ImagePoints().Press(100, 80);
        for (int beat = 0; beat < 3; ++beat) tool == &SprayTool ? SprayBurst() : AirbrushDab();
        EventScript(host).Wait(400).Release();
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 200; ++x)
                if (Pixel(x, y) != kWhite) {
                    // With the radius taken as 1, the paint stays in the 3 x 3 square around the
                    // press.
                    EXPECT_TRUE(std::abs(x - 100) <= 1 && std::abs(y - 80) <= 1) << x << "," << y;
                }
        EXPECT_GT(Changed(), 0);
        // Switching to the other tool shows what radius is left in the shared field after a zero
        // was entered on the bar.
        Choose(&SprayTool == tool ? static_cast<P_icon*>(&AirbrushTool) : &SprayTool);
        EXPECT_GE(ResizeSprayTool.sprayRadius, 1) << "the radius kept is usable";
    }
}

TEST_F(SprayTools, ARightButtonSprayUsesTheBackgroundAndThePreviewComesBackInTheDrawingColour) {
    Choose(&SprayTool);
    SetBar(10, 10);
    EventScript(host).ImagePoints().Press(100, 80, mouseshift::Right).Wait(400).Move(104, 80).Release();
    // The preview is in the drawing colour, so it is taken off before the page is searched for
    // that colour.
    HideToolPreview();
    EXPECT_GT(PointsOf(kBack).size(), 3u);
    EXPECT_TRUE(PointsOf(kDraw).empty());
    // The stroke had the brush coloured with the background; once it is over, the brush must be
    // back in the drawing colour for the next preview.
    EXPECT_EQ(*ColoredBrush.At(0, 0), kDraw);
}

TEST_F(SprayTools, AWeakDabFadesFromAboutTwelveAtTheCentreToNothingAtTheRim) {
    Choose(&AirbrushTool);
    // White paint on a black page makes each channel read 255 * alpha >> 8, so the pixel gives the
    // strength of the dab almost directly.
    form->DrawCol->SetColor(ColorOfPixel(0xFFFFFF));
    SetBar(10, 0);
    std::vector<int> centre, rim;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        Clear(0);
        SeedAirbrushRandom(seed);
        EventScript(host).ImagePoints().Press(100, 80);
        centre.push_back(int(Pixel(100, 80) & 0xFF));
        // The radius is 10, so column 110 is the last one the dab can reach and column 111 lies
        // outside it.
        rim.push_back(int(Pixel(110, 80) & 0xFF));
        EXPECT_EQ(Pixel(100, 80) >> 8 & 0xFF, Pixel(100, 80) & 0xFF) << "all channels alike";
        EXPECT_EQ(Pixel(111, 80), 0u) << "nothing past the radius";
        EventScript(host).Wait(400).Release();
    }
    // alpha 10..14 gives 255 * alpha >> 8 = 9..13; the rim gets alpha 0..2.
    for (int v : centre) {
        EXPECT_GE(v, 9);
        EXPECT_LE(v, 13);
    }
    for (int v : rim) EXPECT_LE(v, 1);
    // Thirty seeds must not all give the same centre value; equal ends of the range would mean
    // that the random part has no effect.
    EXPECT_NE(*std::min_element(centre.begin(), centre.end()), *std::max_element(centre.begin(), centre.end()))
        << "the jitter varies";
}

TEST_F(SprayTools, TheStrongestDabStaysWithinTheChannelsAndClearsTheTag) {
    Choose(&AirbrushTool);
    SetBar(6, 100000);  // past any limit the bar may have
    // Every pixel starts with the Transparent tag, so the check below proves that painting a pixel
    // removes the tag and does not just blend the colour bits.
    Clear(PixelTag::Transparent | 0x000000);
    SeedAirbrushRandom(3);
    EventScript(host).ImagePoints().Press(100, 80);
    EXPECT_EQ(Pixel(100, 80) & PixelTag::TagMask, 0u);
    const uint32_t p = Pixel(100, 80);
    for (int shift : {0, 8, 16}) {
        const int want = int((kDraw >> shift) & 0xFF);
        // The allowed error grows with the channel: 224 may be off by 6, 160 by 5 and 32 by 2.
        EXPECT_NEAR(int((p >> shift) & 0xFF), want, want / 50 + 2) << "a strong dab covers the centre";
    }
    EventScript(host).Wait(400).Release();
}

TEST_F(SprayTools, ADabAtTheEdgePaintsOnlyInsideTheImageAndTheView) {
    Choose(&AirbrushTool);
    SetBar(5, 100);
    SeedAirbrushRandom(11);
    EventScript(host).ImagePoints().Press(2, 20);
    // Stops at column 6, one short of the rim at 7, where a dab may be too weak to change the
    // pixel.
    for (int x = 2; x <= 6; ++x) EXPECT_NE(Pixel(x, 20), kWhite) << "the right half is whole at " << x;
    EXPECT_NE(Pixel(0, 20), kWhite);
    EventScript(host).Wait(400).Release();

    Clear();
    Clipping = true;
    host.scroll = {40, 40};
    host.client = {30, 30};  // image columns and rows 40..69 are in view
    // A radius of 5 around (42, 42) reaches 37 to 47, which is the square checked below; its first
    // three columns and rows lie outside the view and must stay white.
    EventScript(host).ImagePoints().Press(42, 42);
    for (int y = 37; y <= 47; ++y)
        for (int x = 37; x <= 47; ++x)
            if (x < 40 || y < 40) {
                EXPECT_EQ(Pixel(x, y), kWhite) << x << "," << y;
            }
    EXPECT_NE(Pixel(42, 42), kWhite);
    EventScript(host).Wait(400).Release();
}

TEST_F(SprayTools, AStrokeThatPaintedNothingLeavesNoUndoState) {
    Choose(&SprayTool);
    SetBar(10, 0);
    EventScript(host).ImagePoints().Press(100, 80).Wait(400).Move(110, 85).Release();
    // The list of pushes records that a state was taken at the press, and the undo list shows
    // whether it was kept. Both are needed to tell a dropped state from one that was never taken.
    EXPECT_EQ(host.pushes.size(), 1u) << "the press took its state";
    EXPECT_EQ(host.document.undoList, nullptr) << "and the empty stroke dropped it";

    SetBar(10, 10);
    std::srand(8);
    EventScript(host).ImagePoints().Press(100, 80).Wait(400).Move(110, 85).Release();
    HideToolPreview();
    ASSERT_NE(host.document.undoList, nullptr);
    const UndoEntry& state = *host.document.undoList;
    // Narrowed to the stamps: a one-pixel brush covers its points only.
    Rect painted{65535, 65535, -1, -1};
    for (const auto& [x, y] : PointsOf(kDraw))
        painted = Rect{std::min(painted.left, x), std::min(painted.top, y), std::max(painted.right, x),
                       std::max(painted.bottom, y)};
    ASSERT_FALSE(painted.IsEmpty());
    // The saved rectangle includes its right and bottom edges, just as the largest x and y of the
    // stamps do.
    EXPECT_EQ(state.left, painted.left);
    EXPECT_EQ(state.top, painted.top);
    EXPECT_EQ(state.right, painted.right);
    EXPECT_EQ(state.bottom, painted.bottom);
}

TEST_F(SprayTools, AQuickClickPaintsAndEndsTheStroke) {
    for (P_icon* tool : {static_cast<P_icon*>(&SprayTool), static_cast<P_icon*>(&AirbrushTool)}) {
        SCOPED_TRACE(tool->key);
        Clear();
        Choose(tool);
        SetBar(10, 10);
        // The host serves both tools in turn, so the change is measured from here and not from
        // zero.
        const int changes = host.document.changes;
        EventScript(host).ImagePoints().Press(100, 80).Release();
        EXPECT_EQ(ToolStep, 0) << "no wait for a second click";
        EXPECT_EQ(host.document.changes, changes + 1);
        HideToolPreview();
        EXPECT_GT(Changed(), 0);
    }
}

TEST_F(SprayTools, TheSizeButtonHandsOverToTheRadiusTool) {
    Choose(&AirbrushTool);
    form->ResizeSprayClick(nullptr);
    EXPECT_EQ(CurrentTool, &ResizeSprayTool);
}

// The radius is one value kept in the radius tool and seen by both bars, while density and
// strength belong to their own tools: 33 carries over, and 7 and 44 each come back.
TEST_F(SprayTools, RadiusDensityAndStrengthOutliveAToolChange) {
    Choose(&SprayTool);
    SetBar(33, 7);
    Choose(&AirbrushTool);
    EXPECT_EQ(GetOptionValue(1), 33);
    SetOptionValue(2, 44);
    Choose(&SprayTool);
    EXPECT_EQ(GetOptionValue(2), 7);
    Choose(&AirbrushTool);
    EXPECT_EQ(GetOptionValue(2), 44);
    EXPECT_EQ(ResizeSprayTool.sprayRadius, 33);
}

TEST_F(SprayTools, PreviewsLeaveNoTraceAndOneUndoRestoresEveryStroke) {
    // A fixed seed keeps the moves and pauses the same from run to run, so a failing round can be
    // repeated.
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> x(0, 199), y(0, 159), pause(0, 120);
    for (P_icon* tool : {static_cast<P_icon*>(&SprayTool), static_cast<P_icon*>(&AirbrushTool)}) {
        SCOPED_TRACE(tool->key);
        Choose(tool);
        SetBar(8, 10);
        for (int round = 0; round < 4; ++round) {
            Clear();
            // Clear has just put the preview back, and the reference for the trace check must be
            // taken without it.
            HideToolPreview();
            const PreviewTraceCheck idle(host);
            NotifyToolMove();
            EventScript script(host);
            script.ImagePoints();
            for (int i = 0; i < 5; ++i) script.Wait(pause(random)).Move(x(random), y(random));
            HideToolPreview();
            ASSERT_TRUE(idle.NoTrace()) << "round " << round;
            NotifyToolMove();

            HideToolPreview();
            const std::vector<uint32_t> before = host.Pixels();
            // Emptied so that the count after the release is that of this stroke alone.
            host.undoStates.clear();
            NotifyToolMove();
            script.Press(x(random), y(random), round == 2 ? mouseshift::Right : mouseshift::Left);
            for (int i = 0; i < 4; ++i) {
                script.Wait(pause(random)).Move(x(random), y(random));
                // Every second move is followed by a timer beat, so painting from moves and
                // painting from the timer are mixed within one undo state.
                if (i % 2) tool == &SprayTool ? SprayBurst() : AirbrushDab();
            }
            script.Wait(400).Release();
            HideToolPreview();
            // Without this, a stroke that painted nothing would pass the undo check below.
            EXPECT_NE(host.Pixels(), before);
            ASSERT_EQ(host.undoStates.size(), 1u);
            ASSERT_TRUE(host.UndoNewest());
            EXPECT_EQ(host.Pixels(), before) << "round " << round;
            NotifyToolMove();
        }
    }
}

// The spray's and the airbrush's states saved as they paint are the states a
// push of the whole picture leaves once narrowed, and undo alike.
TEST_F(SprayTools, StatesSavedAsTheyPaintAreThoseOfAWholeImagePush) {
    // What one run leaves: the picture and the finished undo states after each stroke, then the
    // picture after each undo.
    struct Record {
        std::vector<std::vector<uint32_t>> pictures, undone;
        std::vector<std::vector<HistoryToolHost::KeptState>> states;
    };
    // Plays the same five strokes on the given host and then undoes them all. Every source of
    // chance is seeded inside, so two calls for one tool differ only in the way their hosts save
    // undo states.
    const auto run = [&](HistoryToolHost& h, P_icon* tool) {
        Record r;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 200; ++x) *h.document.At(x, y) = uint32_t(x * 7 << 8 | y * 3);
        Choose(tool);
        SetBar(9, 6);
        std::srand(77);
        SeedAirbrushRandom(77);
        std::mt19937 random(91);
        for (int stroke = 0; stroke < 5; ++stroke) {
            EventScript script(h);
            script.ImagePoints();
            script.Move(int(random() % 200), int(random() % 160)).Press(int(random() % 200), int(random() % 160));
            for (int i = 0; i < 4; ++i) {
                // Goes up to 10 pixels past each edge, from -10 to 209 across and -10 to 169 down,
                // so the saved areas also have to be cut to the picture.
                script.Wait(60).Move(int(random() % 220) - 10, int(random() % 180) - 10);
                if (i % 2) tool == &SprayTool ? SprayBurst() : AirbrushDab();
            }
            script.Wait(400).Release().Leave();
            HideToolPreview();
            r.pictures.push_back(h.Pixels());
            r.states.push_back(h.FinishedStates());
        }
        while (UndoStep(h.document, true)) r.undone.push_back(h.Pixels());
        while (h.document.redoList) ::DropRedo(h.document);
        return r;
    };
    for (P_icon* tool : {static_cast<P_icon*>(&SprayTool), static_cast<P_icon*>(&AirbrushTool)}) {
        SCOPED_TRACE(tool->key);
        HistoryToolHost whole{200, 160, HistoryToolHost::Saves::WholeImage};
        const Record a = run(whole, tool);
        Record b;
        {
            HistoryToolHost saved{200, 160, HistoryToolHost::Saves::AsItPaints};
            b = run(saved, tool);
        }
        // Two empty histories would compare equal, so the last stroke must have left a state.
        ASSERT_FALSE(a.states.back().empty());
        EXPECT_EQ(b.pictures, a.pictures);
        EXPECT_EQ(b.states, a.states);
        EXPECT_EQ(b.undone, a.undone);
    }
}

}  // namespace
