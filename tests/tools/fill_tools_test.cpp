// The flood fills: the region growth against a plain breadth-first fill, and
// the fill tools clicked through the tool-host seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "brush_engine.h"
#include "fill_tools.h"
#include "input/colour_keys.h"
#include "lang/lang.h"
#include "language_scope.h"
#include "settings/settings.h"
#include "spiral_maze.h"
#include "test_brushes.h"
#include "tool_manager/option_bar.h"
#include "types.h"
#include "tool_objects.h"

namespace {

// GrowRegion sets this bit in the pixels of the region it finds. A finished fill must leave none
// behind, which the tool tests check with Marked().
constexpr uint32_t M = PixelTag::Mark;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDraw = 0x00C01020;
constexpr uint32_t kBack = 0x00203040;

// Sums the differences of the three colour channels, so it runs from 0 to 3 * 255 = 765. The tag
// bits in the top byte do not count: 0x404040 and 0x5E5E5E are 3 * 30 = 90 apart, whatever tags
// they carry.
int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return d;
}

// The region as a plain breadth-first search over the clip rectangle: the
// seed, and every unmarked pixel within the tolerance of the seed's colour
// that touches the region (four or eight neighbours).
std::vector<bool> ReferenceRegion(const Buffer& image, Rect clip, int sx, int sy, int tolerance, bool diagonal) {
    const int w = image.Width();
    std::vector<bool> in(size_t(w) * image.Height(), false);
    // Colours are compared with the seed and not with the neighbour just taken, so a gentle ramp
    // cannot carry the region further and further from its first colour.
    const uint32_t ref = *image.At(sx, sy);
    in[size_t(sy) * w + sx] = true;
    // A seed that already carries the mark does not grow, and the region is that one pixel.
    if (ref & M) return in;
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Leaves out the pixel itself and, with four neighbours, the corner steps where
                // both dx and dy are set.
                if ((dx == 0 && dy == 0) || (!diagonal && dx != 0 && dy != 0)) continue;
                const int nx = x + dx, ny = y + dy;
                if (nx < clip.left || nx > clip.right || ny < clip.top || ny > clip.bottom) continue;
                const uint32_t p = *image.At(nx, ny);
                if (in[size_t(ny) * w + nx] || (p & M) || Distance(p, ref) > tolerance) continue;
                // Entered when queued and not when taken out, so no pixel is queued twice and the
                // search ends.
                in[size_t(ny) * w + nx] = true;
                queue.push_back({nx, ny});
            }
    }
    return in;
}

// Owns a buffer filled with one colour. The constructor uses EXPECT_TRUE because GoogleTest's
// ASSERT macros return from the function, which a constructor does not allow. Box takes its right
// and bottom edges as inclusive, hence w - 1 and h - 1.
struct Image {
    Buffer buffer;
    Image(int w, int h, uint32_t fill) {
        EXPECT_TRUE(buffer.Alloc({w, h}));
        buffer.Box(Rect{0, 0, w - 1, h - 1}, fill);
    }
    // Row by row, so pixel (x, y) has index y * w + x, the same as in ReferenceRegion's result.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> p;
        for (int y = 0; y < buffer.Height(); ++y)
            for (int x = 0; x < buffer.Width(); ++x) p.push_back(*buffer.At(x, y));
        return p;
    }
};

// Grows in a view of `clip` (image coordinates kept) and checks the marks
// against the reference, and that nothing else of a pixel changed.
::testing::AssertionResult GrowsLikeReference(Image& image, Rect clip, int sx, int sy, int tolerance, bool diagonal) {
    // Both the old pixels and the wanted region must be taken before growing, because the marks
    // are written into the image itself and would stop the reference search.
    const std::vector<uint32_t> before = image.Pixels();
    const std::vector<bool> want = ReferenceRegion(image.buffer, clip, sx, sy, tolerance, diagonal);
    Buffer view;
    // The view shares the image's pixels: the marks are set through the view and read back from
    // the image below.
    view.Alloc(image.buffer, clip, true);
    GrowRegion(view, sx, sy, tolerance, diagonal);
    const std::vector<uint32_t> after = image.Pixels();
    for (size_t i = 0; i < after.size(); ++i) {
        const bool marked = want[i] && !(before[i] & M);
        // Colour and other tags must survive and the mark alone is added. A seed that was marked
        // before stays as it is.
        const uint32_t expected = want[i] ? before[i] | M : before[i];
        if (after[i] != expected)
            return ::testing::AssertionFailure()
                   << "pixel " << i % image.buffer.Width() << "," << i / image.buffer.Width() << " is " << std::hex
                   << after[i] << ", expected " << expected << (marked ? " (in the region)" : "");
    }
    return ::testing::AssertionSuccess();
}

TEST(GrowRegion, MatchesABreadthFirstFillOnRandomImages) {
    // A fixed start value makes the same images on each run, so the round named in a failure can
    // be repeated.
    std::mt19937 rng(2311);
    // Distances between these lie on the tolerances used below: 0x000000 and 0x000004 are 4 apart,
    // black and 0x101010 are 48 apart. The first three entries carry no tags and are the ones used
    // in two of three rounds.
    const uint32_t palette[] = {0x000000, 0x000004, 0x101010, 0xFFFFFF, 0xFF0000 | PixelTag::Selected,
                                0x000000 | PixelTag::Transparent, 0x000002 | M};
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + int(rng() % 12), h = 1 + int(rng() % 12);
        Image image(w, h, 0);
        // Mostly two near colours so that regions are large; now and then a
        // pixel carrying a mark, which no region may take.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *image.buffer.At(x, y) = palette[rng() % (round % 3 == 0 ? 7 : 3)];
        // 3 falls just short of the distance 4 and 4 just reaches it, 48 does the same for black
        // and 0x101010, and 765 takes in any colour.
        const int tolerance = std::array<int, 5>{0, 3, 4, 48, 765}[rng() % 5];
        const bool diagonal = rng() % 2;
        Rect clip{0, 0, w - 1, h - 1};
        // One round in four cuts the clip off at the left and top, the next at the right and
        // bottom, and the other two use the whole image.
        if (round % 4 == 1) clip = Rect{int(rng() % w), int(rng() % h), w - 1, h - 1};
        if (round % 4 == 2) clip = Rect{0, 0, int(rng() % w), int(rng() % h)};
        // The edges are inclusive, so the clip is right - left + 1 wide: from 3 to 7 the remainder
        // is taken by 5 and gives columns 3 to 7.
        const int sx = clip.left + int(rng() % (clip.right - clip.left + 1));
        const int sy = clip.top + int(rng() % (clip.bottom - clip.top + 1));
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(w) + " x " + std::to_string(h) +
                     ", seed " + std::to_string(sx) + "," + std::to_string(sy) + ", tolerance " +
                     std::to_string(tolerance) + (diagonal ? ", diagonal" : ""));
        EXPECT_TRUE(GrowsLikeReference(image, clip, sx, sy, tolerance, diagonal));
    }
}

TEST(GrowRegion, FillsSpiralsThatWindUpAndLeftOfTheSeed) {
    for (auto [w, h] : {std::pair{9, 9}, {21, 13}, {40, 41}, {7, 30}}) {
        for (bool diagonal : {false, true}) {
            Image image(w, h, kWhite);
            DrawSpiral(image.buffer, 0x000000);
            // From the innermost floor pixel outward, and from the outer end inward.
            for (auto [sx, sy] : {std::pair{w / 2, h / 2}, {w - 2, h - 2}, {1, 1}}) {
                // Depending on the size, a start point can fall on a wall of the spiral; those are
                // left out.
                if (*image.buffer.At(sx, sy) != kWhite) continue;
                // Each seed gets its own copy, as the marks of one growth would block the next.
                Image copy(w, h, 0);
                copy.buffer.Copy(image.buffer, {0, 0}, 0xFFFFFFFF);
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " from " + std::to_string(sx) + "," +
                             std::to_string(sy));
                EXPECT_TRUE(GrowsLikeReference(copy, Rect{0, 0, w - 1, h - 1}, sx, sy, 0, diagonal));
            }
        }
    }
}

// The black line runs from (0,9) to (9,0). With four neighbours the fill from the corner keeps to
// one side, which has 9 + 8 + ... + 1 = 45 pixels. With eight it slips between the corners of the
// line and takes all 90 that are not black.
TEST(GrowRegion, ADiagonalLineStopsFourNeighboursButNotEight) {
    Image image(10, 10, kWhite);
    for (int i = 0; i < 10; ++i) *image.buffer.At(i, 9 - i) = 0x000000;
    for (auto [diagonal, marked] : {std::pair{false, 45}, {true, 100 - 10}}) {
        Image copy(10, 10, 0);
        copy.buffer.Copy(image.buffer, {0, 0}, 0xFFFFFFFF);
        GrowRegion(copy.buffer, 0, 0, 0, diagonal);
        int count = 0;
        for (uint32_t p : copy.Pixels()) count += (p & M) != 0;
        EXPECT_EQ(count, marked) << (diagonal ? "eight" : "four") << " neighbours";
    }
}

TEST(GrowRegion, ASeedOutsideTheClipMarksNothing) {
    // The image is one colour and the tolerance 765, so a growth that started at all would leave
    // marks. One seed lies left of and above the clip, the other right of it and past the image's
    // last column.
    Image image(6, 6, kWhite);
    Buffer view;
    view.Alloc(image.buffer, Rect{2, 2, 5, 5}, true);
    const auto before = image.Pixels();
    GrowRegion(view, 1, 1, 765, true);
    GrowRegion(view, 6, 3, 765, true);
    EXPECT_EQ(image.Pixels(), before);
}

// The fill tools clicked on the recording host's document, with the fill
// bars in the message table (the bars' option order is what the tools read).
class FillToolTest : public MainFormTest {
protected:
    // A tool that paints nothing and shows no preview, to change to.
    ToolLog toolLog_;
    // Keeps a reference to a log, so toolLog_ has to be declared above it.
    LoggingTool plainTool{"plain", toolLog_};

    FillToolTest() : host(24, 16) {
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        form->BackCol->SetColor(ColorOfPixel(kBack));
        Clipping = false;
    }
    // The fill tools are global objects that keep their options between tests, so these are set
    // back to 0 here.
    ~FillToolTest() override {
        for (P_fill* f : {static_cast<P_fill*>(&FillSolidTool), static_cast<P_fill*>(&FillPatternTool)}) {
            f->colourise = 0;
            f->diagonal = 0;
            f->tolerance = 0;
        }
        FillPatternTool.originMode = 0;
        FillPosTool.originX = FillPosTool.originY = 0;
    }

    // Goes through SelectTool as a user's choice does, which also fills the option bar from the
    // tool's fields.
    void Choose(P_icon* tool) { SelectTool(tool, true, -1); }
    void Click(int x, int y, bool right = false) {
        EventScript(host).ImagePoints().Move(x, y).Press(x, y, right ? mouseshift::Right : mouseshift::Left).Release();
    }
    // Gives a reference, so it serves both to set up a pixel and to check it.
    uint32_t& Px(int x, int y) { return *host.document.At(x, y); }
    // A rectangle of the document in one colour.
    void Paint(Rect r, uint32_t colour) { host.document.Buffer::Box(r, colour); }
    int Marked() const {
        int n = 0;
        for (uint32_t p : host.Pixels()) n += (p & M) != 0;
        return n;
    }

    // Tests name options by their place in these strings, where the S entries take no number: 0 is
    // the tolerance, 1 diagonal and 2 colourise on both bars, 3 the pattern bar's origin button
    // and 4 its list of origins. A changed order here would send SetOptionValue to the wrong
    // option.
    MessageTableScope bars{
        {{"SFILLBAR", "Fill,S,I,Tolerance,0,765,0,Distance,S,P,DIAGONAL,Diagonal,P,COLORIZE,Colourise"},
         {"PFILLBAR", "Pattern fill,S,I,Tolerance,0,765,0,Distance,S,P,DIAGONAL,Diagonal,P,COLORIZE,Colourise,S,B,"
                      "Origin,Set the origin,L,Align to,3,Image,Brush,Origin point,Where the pattern starts"}}};
    RecordingToolHost host;
    BrushScope brush;
};

TEST_F(FillToolTest, SolidFillPaintsTheRegionWithCleanTagsAndOneUndoBringsItBack) {
    Paint(Rect{0, 0, 23, 15}, kWhite);
    Paint(Rect{8, 0, 8, 15}, 0x000000);  // a wall
    // Tags do not count in the colour distance, so these pixels belong to the white region, and
    // the fill must leave them plain kDraw without a tag. The one beyond the wall must keep its
    // tag.
    Px(2, 3) = kWhite | PixelTag::Selected;
    Px(5, 9) = kWhite | PixelTag::Transparent;
    Px(10, 4) = kWhite | PixelTag::Transparent;  // beyond the wall
    Choose(&FillSolidTool);
    const auto before = host.Pixels();
    const int changes = host.document.changes;
    Click(3, 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint32_t expected = x < 8 ? kDraw : before[size_t(y) * 24 + x];
            ASSERT_EQ(Px(x, y), expected) << x << "," << y;
        }
    // The whole fill is one change and one undo state, however many pixels it paints.
    EXPECT_EQ(host.document.changes, changes + 1);
    EXPECT_EQ(host.pushes, std::vector<std::string>{"SolidFillIcon"});
    EXPECT_EQ(CurrentTool, &FillSolidTool);
    EXPECT_EQ(ToolStep, 0);
    ASSERT_TRUE(host.UndoNewest());
    EXPECT_EQ(host.Pixels(), before);
}

TEST_F(FillToolTest, TheRightButtonFillsWithTheBackgroundColour) {
    Choose(&FillSolidTool);
    // The document starts in one colour, so a click in the first corner must reach the last one.
    Click(0, 0, true);
    EXPECT_EQ(Px(23, 15), kBack);
    EXPECT_EQ(Marked(), 0);
}

TEST_F(FillToolTest, SolidFillOfTheFillColourChangesNothingButThePatternFillStillFills) {
    Paint(Rect{0, 0, 23, 15}, kDraw);
    // A one-pixel custom brush gives the pattern fill a colour of its own, so the same click that
    // does nothing for the solid tool still has something to paint.
    BrushState.custom = 1;
    ASSERT_TRUE(BrushImage.Alloc({1, 1}));
    *BrushImage.At(0, 0) = 0x00123456;
    const auto before = host.Pixels();
    Choose(&FillSolidTool);
    Click(4, 4);
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(host.document.changes, 0);
    EXPECT_EQ(host.repaints, 0);
    Choose(&FillPatternTool);
    Click(4, 4);
    EXPECT_EQ(Px(23, 15), 0x00123456u);
    EXPECT_EQ(host.document.changes, 1);
}

TEST_F(FillToolTest, ToleranceAndDiagonalAreReadFromTheBarAtTheClick) {
    // A grey step of 30 per channel (distance 90) and a diagonal gap.
    Paint(Rect{0, 0, 23, 15}, 0x404040);
    Paint(Rect{12, 0, 23, 15}, 0x5E5E5E);
    Paint(Rect{0, 8, 11, 15}, 0x000000);
    Px(11, 7) = 0x000000;  // the left part meets the right one only corner to corner below
    Choose(&FillSolidTool);
    // The step between the halves is 90: at 89 the right half stays out, at 90 it is taken, so the
    // limit itself is included. The black part is 3 * 0x40 = 192 away and is never reached.
    struct Case {
        int tolerance;
        bool diagonal;
        uint32_t right;
    } cases[] = {{89, false, 0x5E5E5E}, {90, false, kDraw}, {90, true, kDraw}};
    for (const Case& c : cases) {
        SCOPED_TRACE("tolerance " + std::to_string(c.tolerance));
        // Set in the bar alone, without calling its change handler, so the click itself has to
        // read the values.
        SetOptionValue(0, c.tolerance);
        SetOptionValue(1, c.diagonal);
        Click(0, 0);
        EXPECT_EQ(Px(20, 3), c.right);
        EXPECT_EQ(Px(5, 12), 0x000000u);
        EXPECT_EQ(Marked(), 0);
        // Brings back the unfilled picture, so that each case starts from the same colours.
        host.UndoNewest();
    }
    // After the tool is left, its fields must hold what the bar showed last, here 90 and diagonal
    // on.
    SelectTool(&plainTool, true, -1);
    EXPECT_EQ(FillSolidTool.tolerance, 90);
    EXPECT_EQ(FillSolidTool.diagonal, 1);
}

TEST_F(FillToolTest, WithClippingOnOnlyTheVisiblePartIsFilled) {
    // At zoom 2 the first visible column is 6 / 2 = 3 and the last (6 + 20 - 1) / 2 = 12; the rows
    // run from 4 / 2 = 2 to (4 + 12 - 1) / 2 = 7.
    host.zoom = 2;
    host.view = {48, 32};
    host.client = {20, 12};  // image columns 3..12, rows 2..7
    host.scroll = {6, 4};
    Clipping = true;
    Choose(&FillSolidTool);
    Click(5, 5);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool visible = x >= 3 && x <= 12 && y >= 2 && y <= 7;
            ASSERT_EQ(Px(x, y), visible ? kDraw : kWhite) << x << "," << y;
        }
}

TEST_F(FillToolTest, ColouriseKeepsTheBrightnessStepsOfAGreyRamp) {
    // The factor 0x010101 puts the same value into all three channels. The ramp ends at 23 * 11 =
    // 253, so no channel overflows.
    for (int x = 0; x < 24; ++x) Paint(Rect{x, 0, x, 15}, uint32_t(x * 11) * 0x010101u);
    form->DrawCol->SetColor(ColorOfPixel(0xFF0000));
    Choose(&FillSolidTool);
    SetOptionValue(2, 1);
    // The bar's handler is called by hand, as setting the option's value alone does not stand for
    // a user's click.
    FillFlagChange(nullptr);
    EXPECT_EQ(FillSolidTool.colourise, 1);
    // The full range lets one click take the whole ramp.
    SetOptionValue(0, 765);
    Click(0, 0);
    for (int x = 0; x < 24; ++x) {
        const uint32_t p = Px(x, 7);
        SCOPED_TRACE("column " + std::to_string(x));
        EXPECT_EQ(p >> 24, 0u);
        // Column 10, for instance, has grey 110 and must come out as red 110.
        EXPECT_EQ((p >> 16) & 0xFF, uint32_t(x * 11)) << "red carries the grey's brightness";
        EXPECT_EQ(p & 0xFFFF, 0u) << "no green or blue in a pure red";
    }
}

TEST_F(FillToolTest, ColouriseWithAMixedColourTakesItsHueAndSaturation) {
    const uint32_t fill = 0x00C08040;
    int h, s, v;
    RGBToHSV(0xC0, 0x80, 0x40, &h, &s, &v);
    form->DrawCol->SetColor(ColorOfPixel(fill));
    for (int x = 0; x < 24; ++x) Paint(Rect{x, 0, x, 15}, uint32_t(x * 8 + 60) << 8);  // green ramp
    // Set before the tool is chosen, so the bar opens with the flag on.
    FillSolidTool.colourise = 1;
    Choose(&FillSolidTool);
    SetOptionValue(0, 765);
    Click(0, 0);
    for (int x = 0; x < 24; ++x) {
        const uint32_t p = Px(x, 0);
        int ph, ps, pv;
        RGBToHSV(int(p >> 16) & 0xFF, int(p >> 8) & 0xFF, int(p) & 0xFF, &ph, &ps, &pv);
        // The brightness has to match exactly. Hue and saturation get some room, because the
        // result is rounded to whole channel values, which is coarsest in the dark columns.
        EXPECT_EQ(pv, x * 8 + 60) << x;
        EXPECT_NEAR(ph, h, 4) << x;
        EXPECT_NEAR(ps, s, 12) << x;
    }
}

class PatternFillTest : public FillToolTest {
protected:
    // A 3 x 2 brush whose pixels tell their own place: 0x0000YX + 1.
    void SetTile() { SetCustomBrush(3, 2, {Tile(0, 0), Tile(1, 0), Tile(2, 0), Tile(0, 1), Tile(1, 1), Tile(2, 1)}); }
    // Place and value are one to one, so a wrong shift shows at any pixel: (2,1) is 0x103.
    static uint32_t Tile(int x, int y) { return uint32_t(0x100 * y + x + 1); }
    // Every pixel of the document shows the tile shifted by (ox, oy).
    ::testing::AssertionResult TiledWith(int ox, int oy) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                // The offsets are added before the remainder is taken and must not be negative, as
                // % keeps the sign in C++.
                const uint32_t want = Tile((x + ox) % 3, (y + oy) % 2);
                if (Px(x, y) != want)
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " is " << std::hex << Px(x, y) << ", expected " << want;
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(PatternFillTest, OriginModesPlaceTheTile) {
    SetTile();
    BrushState.hotX = 7;   // 7 % 3 = 1: offset 2
    BrushState.hotY = -3;  // -3 % 2 = -1: offset 3
    FillPosTool.originX = 1;
    FillPosTool.originY = 1;
    struct Case {
        // Mode 0 starts the tile at the image's corner, mode 1 goes by the brush's hot point and
        // mode 2 by the point kept in FillPosTool. The offset 3 in y is more than the tile's
        // height of 2, which TiledWith reduces itself.
        int mode, ox, oy;
    } cases[] = {{0, 0, 0}, {1, 2, 3}, {2, 1, 1}};
    Choose(&FillPatternTool);
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        SetOptionValue(4, c.mode);
        FillOptionChange(nullptr);
        ASSERT_EQ(FillPatternTool.originMode, c.mode);
        Click(5, 5);
        EXPECT_TRUE(TiledWith(c.ox, c.oy));
        // Each mode must fill the untouched picture again; on a tiled one the click would find a
        // region of another shape.
        host.UndoNewest();
    }
}

TEST_F(PatternFillTest, TheOriginToolPutsTheTileWhereThePreviewShowedTheBrush) {
    SetTile();
    BrushState.anchor = 0;  // centred: the brush's top-left is one left of the point
    Choose(&FillPatternTool);
    // The origin tool is chosen on top of the pattern tool, which is the one it has to hand back
    // to.
    SelectTool(&FillPosTool, true, -1);
    ASSERT_EQ(CurrentTool, &FillPosTool);
    Click(10, 7);
    EXPECT_EQ(CurrentTool, &FillPatternTool) << "the origin tool hands back after its click";
    EXPECT_EQ(FillPatternTool.originMode, 2);
    EXPECT_TRUE(host.pushes.empty()) << "setting the origin is no change";
    Click(0, 0);
    // The tile's top-left corner lies on (9, 6), where the preview's was.
    EXPECT_EQ(Px(9, 6), Tile(0, 0));
    EXPECT_EQ(Px(11, 7), Tile(2, 1));
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    // 300 and 200 are multiples of the tile's width and height, so they keep the sums positive
    // without moving the tile. With an anchor offset of 1 both remainders are 0, which agrees with
    // the tile's corner at (9, 6).
    EXPECT_TRUE(TiledWith((ax - 10 + 300) % 3, (ay - 7 + 200) % 2));
}

TEST_F(PatternFillTest, BrushTagsAndTheMarkValueAreTranslated) {
    ASSERT_TRUE(BrushImage.Alloc({2, 1}));
    *BrushImage.At(0, 0) = PixelTag::Transparent;
    *BrushImage.At(1, 0) = PixelTag::Mark;  // stands for the background colour
    BrushState.custom = 1;
    // The transparent tag goes into the picture as it is. The mark value must not, as it would
    // look like a pixel of an unfinished region.
    Choose(&FillPatternTool);
    Click(0, 0);
    EXPECT_EQ(Px(0, 0), PixelTag::Transparent);
    EXPECT_EQ(Px(1, 0), kBack);
    EXPECT_EQ(Marked(), 0);
}

TEST_F(PatternFillTest, APresetBrushFillsSolidWithTheSolidToolsColourise) {
    BrushState.custom = 0;
    Paint(Rect{0, 0, 23, 15}, 0x808080);
    form->DrawCol->SetColor(ColorOfPixel(0x0000FF));
    // The two flags are set against each other to show which one counts: with a preset brush the
    // pattern tool fills as the solid tool does and follows its flag. Grey 0x80 in pure blue gives
    // 0x000080.
    FillSolidTool.colourise = 1;
    FillPatternTool.colourise = 0;
    Choose(&FillPatternTool);
    Click(3, 3);
    EXPECT_EQ(Px(3, 3), 0x000080u);
}

TEST_F(PatternFillTest, ColouriseBlendsTheBrightnessOfPictureAndTile) {
    ASSERT_TRUE(BrushImage.Alloc({1, 1}));
    *BrushImage.At(0, 0) = 0x00FF0000;
    BrushState.custom = 1;
    Paint(Rect{0, 0, 23, 15}, 0x404040);
    FillPatternTool.colourise = 1;
    Choose(&FillPatternTool);
    Click(3, 3);
    // The mean of both brightnesses, (64 + 255) >> 1 = 159, in the tile's pure red: 0x9F0000.
    EXPECT_EQ(Px(3, 3), uint32_t((0x40 + 0xFF) >> 1) << 16);
}

TEST_F(FillToolTest, TheOptionBarShowsTheToolsFieldsAndTheGlueStoresThem) {
    // The fields are set before the tool is chosen, because choosing it is what copies them into
    // the bar.
    FillPatternTool.tolerance = 12;
    FillPatternTool.diagonal = 1;
    FillPatternTool.colourise = 1;
    FillPatternTool.originMode = 2;
    Choose(&FillPatternTool);
    EXPECT_EQ(GetOptionValue(0), 12);
    EXPECT_NE(GetOptionValue(1), 0);
    EXPECT_NE(GetOptionValue(2), 0);
    EXPECT_EQ(GetOptionValue(4), 2);
    // Now the other way round: the bar changes first, and the handler has to carry the value into
    // the tool.
    SetOptionValue(2, 0);
    FillFlagChange(nullptr);
    EXPECT_EQ(FillPatternTool.colourise, 0);
    EXPECT_EQ(FillSolidTool.colourise, 0);
    SetOptionValue(4, 1);
    FillOptionChange(nullptr);
    EXPECT_EQ(FillPatternTool.originMode, 1);
    form->SetFillOrigin(nullptr);
    EXPECT_EQ(CurrentTool, &FillPosTool);
}

}  // namespace
