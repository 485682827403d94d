// The filled freehand shape and the filled polygon, driven by scripted mouse
// events through the tool host and compared with a plain even-odd rasteriser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_form_fixture.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "fill_tools.h"
#include "filled_shapes.h"
#include "settings/settings.h"
#include "types.h"
#include "tool_objects.h"

namespace {

// Plays scripted mouse events into the polygon and freehand fill tools and compares the pixels
// they leave with an independent raster. A typical test copies the document's pixels, lets
// ClickPolygon or DragShape draw through the recording host, builds the expected mask with
// ReferenceShape and hands mask and copy to PaintedAs. The tools and the Clipping switch are
// globals that outlive a host, so the tool is selected anew for each shape or host. Undoing a
// shape brings the picture back to the copy, which lets one host serve a whole table of shapes.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDraw = 0x00C01020;
constexpr uint32_t kBack = 0x00203040;

using Corners = std::vector<std::pair<int, int>>;

// The pixels of a line, each the nearest to the exact line along the major
// axis (halves rounded up).
std::vector<std::pair<int, int>> LinePixels(int x0, int y0, int x1, int y1) {
    std::vector<std::pair<int, int>> p;
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    const int major = std::max(dx, dy), minor = std::min(dx, dy);
    for (int i = 0; i <= major; ++i) {
        // Adding major before dividing by twice major rounds to the nearest, with halves going
        // away from the start: from (0,0) to (4,2), step 1 gives (4 + 4) / 8 = 1. Drawn from its
        // other end the same line takes (3,1) instead of (3,2), so the order of corners matters. A
        // line of a single point has major 0 and must skip the division.
        const int off = major == 0 ? 0 : int((2LL * i * minor + major) / (2LL * major));
        if (dx >= dy) p.push_back({x0 + sx * i, y0 + sy * off});
        else p.push_back({x0 + sx * off, y0 + sy * i});
    }
    return p;
}

// The closed polygon filled by the even-odd rule at pixel centres, with its
// outline drawn: what the shape tools must paint.
std::vector<bool> ReferenceShape(const Corners& corners, int w, int h) {
    // Stored row by row, pixel (x, y) at y * w + x, the order in which PaintedAs walks the
    // document's pixels.
    std::vector<bool> in(size_t(w) * h, false);
    const size_t n = corners.size();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int crossings = 0;
            for (size_t i = 0; i < n; ++i) {
                auto [x0, y0] = corners[i];
                auto [x1, y1] = corners[(i + 1) % n];
                // An edge covers its upper row but not its lower one, so a corner where the
                // outline carries on downwards counts once and not twice. Level edges are skipped,
                // which also keeps the divisor below from being zero; the outline pass paints
                // them.
                if (y0 == y1 || y < std::min(y0, y1) || y >= std::max(y0, y1)) continue;
                const double xc = x0 + double(y - y0) * (x1 - x0) / (y1 - y0);
                // Counts only crossings strictly left of the pixel. For the square from (10,10) to
                // (20,20) at row 15, x = 10 has none, 11 to 20 have one and 21 has two.
                crossings += xc < x;
            }
            in[size_t(y) * w + x] = crossings % 2 == 1;
        }
    // The scan misses pixels exactly on a left border and the lowest row, columns 10 and row 20 of
    // that square, so the outline is laid over it. Edges run in corner order because a reversed
    // line may round differently.
    for (size_t i = 0; i < n; ++i) {
        auto [x0, y0] = corners[i];
        auto [x1, y1] = corners[(i + 1) % n];
        for (auto [x, y] : LinePixels(x0, y0, x1, y1))
            if (x >= 0 && y >= 0 && x < w && y < h) in[size_t(y) * w + x] = true;
    }
    return in;
}

// Owns the host and the drawing and comparing helpers. Both colours are set through the form, so
// the tools get them the way the program would supply them.
class FilledShapeTest : public MainFormTest {
protected:
    // A tool that paints nothing and shows no preview, to change to.
    ToolLog toolLog_;
    // Takes a reference to the log, which therefore has to be declared before it.
    LoggingTool plainTool{"plain", toolLog_};

    FilledShapeTest() {
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        form->BackCol->SetColor(ColorOfPixel(kBack));
        // One test turns this global on, so each test starts by clearing it.
        Clipping = false;
        MakeHost(32, 24, 1.0);
    }
    // The host goes first, while plainTool and the form of the base fixture still exist.
    ~FilledShapeTest() override { host.reset(); }

    void MakeHost(int w, int h, double zoom) {
        // The old host ends before the new one is built, so references taken from Host() or Px()
        // must not be kept across this call.
        host.reset();
        host.emplace(w, h, zoom);
    }
    RecordingToolHost& Host() { return *host; }
    // Returns a reference, so tests can also plant pixels with tags before drawing.
    uint32_t& Px(int x, int y) { return *Host().document.At(x, y); }
    int W() { return Host().document.Width(); }
    int H() { return Host().document.Height(); }

    // A polygon: a click at each corner, then a click on the first.
    void ClickPolygon(const Corners& corners, unsigned button = mouseshift::Left) {
        // Selecting the tool for each shape keeps a polygon left open by earlier clicks from
        // joining this one.
        SelectTool(&FillPolyTool, true, -1);
        EventScript s(Host());
        s.ImagePoints();
        for (auto [x, y] : corners) s.Move(x, y).Press(x, y, button).Release().Wait(50);
        // This is one press more than there are corners. It adds no corner of its own but asks the
        // tool to close the shape.
        s.Move(corners[0].first, corners[0].second).Press(corners[0].first, corners[0].second, button).Release();
        s.Leave();  // takes the marker pixel off
    }
    // A freehand shape: press on the first corner, drag through the others
    // and back near the start, release.
    void DragShape(const Corners& corners) {
        SelectTool(&FillDrawTool, true, -1);
        EventScript s(Host());
        // The long hold before the first move sets this apart from the quick click and the quick
        // drag, which have tests of their own.
        s.ImagePoints().Move(corners[0].first, corners[0].second).Press(corners[0].first, corners[0].second).Wait(400);
        for (size_t i = 1; i < corners.size(); ++i) s.Move(corners[i].first, corners[i].second);
        // The button comes up at the last corner and the pointer never returns to the first, so
        // the closing edge is left for the tool to add.
        s.Release().Leave();
    }

    // Pixels of the shape are the fill colour with no tags, all others are
    // as they were.
    ::testing::AssertionResult PaintedAs(const std::vector<bool>& shape, const std::vector<uint32_t>& before,
                                         uint32_t colour = kDraw) {
        // The copy in before must come from the same host and be taken before drawing, since both
        // are compared index by index. Whole values are compared, so a tag left on a painted pixel
        // counts as wrong even when its colour is right.
        const std::vector<uint32_t> now = Host().Pixels();
        int wrong = 0;
        std::string first;
        for (size_t i = 0; i < now.size(); ++i) {
            const uint32_t want = shape[i] ? colour : before[i];
            // The counter goes up only on a mismatch, and its old value of zero picks out the
            // first one for the message.
            if (now[i] != want && wrong++ == 0)
                first = std::to_string(i % W()) + "," + std::to_string(i / W()) + " is " + Hex(now[i]) +
                        ", expected " + Hex(want);
        }
        if (wrong == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << wrong << " pixels wrong; first: " << first << "\n" << Picture(shape);
    }
    static std::string Hex(uint32_t v) {
        char b[16];
        // Eight digits keep the top byte in view, so a wrong value shows more than its colour.
        snprintf(b, sizeof b, "%08X", v);
        return b;
    }
    // The document as text: # painted, o expected but missing, x painted but not expected.
    std::string Picture(const std::vector<bool>& shape) {
        std::string s;
        for (int y = 0; y < H(); ++y) {
            for (int x = 0; x < W(); ++x) {
                // Painted means exactly kDraw, so a pixel of the right colour that still carries a
                // tag is drawn as missing.
                const bool painted = Px(x, y) == kDraw, want = shape[size_t(y) * W() + x];
                s += painted && want ? '#' : want ? 'o' : painted ? 'x' : '.';
            }
            s += '\n';
        }
        return s;
    }
    int Tagged(uint32_t bits) {
        int n = 0;
        // A pixel carrying several of the asked bits still counts once.
        for (uint32_t p : Host().Pixels()) n += (p & bits) != 0;
        return n;
    }

    // Optional so that a test can rebuild it with another size or zoom; it is empty until the
    // constructor calls MakeHost.
    std::optional<RecordingToolHost> host;
};

// Corners are listed in drawing order without repeating the first, as the edge back to it is
// implied.
struct ShapeCase {
    const char* name;
    Corners corners;
};

const ShapeCase kShapes[] = {
    {"square", {{10, 10}, {20, 10}, {20, 20}, {10, 20}}},
    {"V closed by its top edge", {{4, 3}, {12, 18}, {20, 3}}},
    {"upside-down V", {{4, 20}, {12, 2}, {24, 20}}},
    {"figure eight", {{3, 3}, {20, 20}, {20, 3}, {3, 20}}},
    {"touching the last column", {{20, 2}, {31, 6}, {31, 17}, {22, 21}}},
    {"concave arrow", {{2, 12}, {15, 2}, {12, 10}, {29, 12}, {12, 14}, {15, 22}}},
    {"long thin triangle", {{1, 5}, {30, 8}, {2, 11}}},
    {"steps down and up", {{5, 5}, {10, 5}, {10, 10}, {15, 10}, {15, 5}, {25, 5}, {25, 15}, {5, 15}}},
    {"star", {{16, 1}, {20, 22}, {2, 8}, {30, 8}, {12, 22}}},
};

// At zoom 2 no corner but the last click lies within the closing distance
// of the first.
TEST_F(FilledShapeTest, PolygonsFillAsTheEvenOddRuleWithTheirOutline) {
    MakeHost(32, 24, 2);
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        const auto before = Host().Pixels();
        ClickPolygon(c.corners);
        // A startX of -1 stands for no polygon in progress.
        EXPECT_EQ(FillPolyTool.startX, -1) << "the polygon closed";
        EXPECT_TRUE(PaintedAs(ReferenceShape(c.corners, W(), H()), before));
        EXPECT_EQ(Tagged(PixelTag::TagMask), 0);
        // Stops the test on failure, because the next shape would otherwise be drawn over this
        // one.
        ASSERT_TRUE(Host().UndoNewest());
        EXPECT_EQ(Host().Pixels(), before) << "one undo brings the picture back";
        EXPECT_TRUE(Host().undoStates.empty()) << "one state per shape";
    }
}

TEST_F(FilledShapeTest, FreehandShapesFillAsTheEvenOddRule) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        const auto before = Host().Pixels();
        // Releasing the button ends a freehand shape, so this table needs no larger zoom to keep
        // corners away from the start.
        DragShape(c.corners);
        EXPECT_TRUE(PaintedAs(ReferenceShape(c.corners, W(), H()), before));
        EXPECT_EQ(Tagged(PixelTag::TagMask), 0);
        EXPECT_EQ(ToolStep, 0);
        ASSERT_TRUE(Host().UndoNewest());
        EXPECT_EQ(Host().Pixels(), before);
    }
}

TEST_F(FilledShapeTest, TransparentAndSelectedPixelsInsideAreFilledAndOutsideKeepTheirTags) {
    MakeHost(32, 24, 2);
    // A checkerboard of tagged pixels over the whole picture.
    for (int y = 0; y < H(); ++y)
        for (int x = 0; x < W(); ++x)
            if ((x + y) % 2 == 0) Px(x, y) = kWhite | ((x % 4 == 0) ? PixelTag::Selected : PixelTag::Transparent);
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        // The copy includes the tags, so PaintedAs checks both halves of the rule: inside the tags
        // must be gone, outside they must be unchanged.
        const auto before = Host().Pixels();
        ClickPolygon(c.corners);
        EXPECT_TRUE(PaintedAs(ReferenceShape(c.corners, W(), H()), before));
        // Only Mark is looked for, since Selected and Transparent rightly remain outside the
        // shape.
        EXPECT_EQ(Tagged(PixelTag::Mark), 0);
        Host().UndoNewest();
    }
}

TEST_F(FilledShapeTest, TheRightButtonFillsWithTheBackgroundColour) {
    const Corners square{{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    ClickPolygon(square, mouseshift::Right);
    EXPECT_EQ(Px(5, 5), kBack);
    EXPECT_EQ(Px(2, 2), kBack);
    // One pixel diagonally past the far corner (8,8).
    EXPECT_EQ(Px(9, 9), kWhite);
}

TEST_F(FilledShapeTest, AQuickClickFillsOnePixel) {
    SelectTool(&FillDrawTool, true, -1);
    const auto before = Host().Pixels();
    EventScript(Host()).ImagePoints().Move(7, 9).Press(7, 9).Wait(100).Release().Leave();
    std::vector<bool> one(before.size(), false);
    // In the 32 pixel wide document this is index 9 * 32 + 7 = 295, the only pixel allowed to
    // change.
    one[size_t(9) * W() + 7] = true;
    EXPECT_TRUE(PaintedAs(one, before));
    EXPECT_EQ(ToolStep, 0) << "the tool does not wait for a second click";
    EXPECT_EQ(Host().pushes.size(), 1u);
    EXPECT_EQ(Host().document.changes, 1);
    ASSERT_TRUE(Host().UndoNewest());
    EXPECT_EQ(Host().Pixels(), before);
}

TEST_F(FilledShapeTest, AQuickSmallDragClosesItsShape) {
    SelectTool(&FillDrawTool, true, -1);
    const auto before = Host().Pixels();
    EventScript(Host()).ImagePoints().Move(5, 5).Press(5, 5).Move(12, 5).Move(12, 12).Release().Leave();
    // The script stops at (12,12), so the expected diagonal back to (5,5) is an edge the pointer
    // never drew.
    EXPECT_TRUE(PaintedAs(ReferenceShape({{5, 5}, {12, 5}, {12, 12}}, W(), H()), before));
    EXPECT_EQ(ToolStep, 0);
}

TEST_F(FilledShapeTest, PreviewsLeaveNoTrace) {
    // The casts give both tools their common base type, which the braced list needs.
    for (P_icon* tool : {static_cast<P_icon*>(&FillPolyTool), static_cast<P_icon*>(&FillDrawTool)}) {
        SCOPED_TRACE(tool->key);
        SelectTool(tool, true, -1);
        PreviewTraceCheck clean(Host());
        EventScript s(Host());
        s.ImagePoints().Move(4, 4);
        // Shows that the check can see a preview at all; without this the later NoTrace would
        // prove little.
        EXPECT_FALSE(clean.NoTrace()) << "the marker pixel shows";
        s.Move(9, 9).Move(3, 7).Leave();
        EXPECT_TRUE(clean.NoTrace()) << "the marker pixel";
    }
    // The rubber line of an open polygon.
    SelectTool(&FillPolyTool, true, -1);
    PreviewTraceCheck clean(Host());
    EventScript s(Host());
    // One corner only, so the polygon has no edge yet and the rubber line is what remains to be
    // cleaned up.
    s.ImagePoints().Move(3, 7).Press(3, 7).Release().Move(15, 3);
    EXPECT_FALSE(clean.NoTrace()) << "the rubber line shows";
    s.Move(20, 20).Move(16, 4).Leave();
    EXPECT_TRUE(clean.NoTrace()) << "the rubber line";
}

// Closing clicks at view pixels around the first corner's centre, at several
// zoom factors: within 10 view pixels (truncated distances) the polygon closes.
TEST_F(FilledShapeTest, APolygonClosesWithinTenViewPixelsOfItsFirstCorner) {
    // Offsets count from the centre of the corner's pixel and must stay below ten. At zoom 4 the
    // centre is 2 view pixels in, so dx 11 is 9 away and closes, while 12 is 10 away and does not.
    // Diagonally, -5,-5 is 7 each way, about 9.9, and closes.
    struct Case {
        double zoom;
        int dx, dy;  // from the first view pixel of the first corner
        bool closes;
    } cases[] = {
        // Zoom 1: the corner's centre is half a pixel in; 10.5 right truncates to 10.
        {1, 10, 0, true},  {1, 11, 0, false}, {1, 0, -9, true},  {1, 0, -10, false},
        {2, 10, 1, true},  {2, 11, 1, false}, {2, 6, 8, true},   {2, 9, 8, false},
        {4, 11, 2, true},  {4, 12, 2, false}, {4, -5, -5, true}, {4, -8, 2, false}, {4, -7, 2, true},
        {3, 11, 1, true},  {3, 12, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + ", " + std::to_string(c.dx) + "," + std::to_string(c.dy));
        // A case that does not close leaves its polygon open, so every case gets a fresh picture
        // and selects the tool again.
        MakeHost(40, 30, c.zoom);
        SelectTool(&FillPolyTool, true, -1);
        // The first view pixel belonging to image pixel (12,10), for example (36,30) at zoom 3.
        const int sx = int(std::ceil(12 * c.zoom)), sy = int(std::ceil(10 * c.zoom));
        EventScript s(Host());
        s.ImagePoints().Press(12, 10).Release().Press(30, 12).Release().Press(20, 25).Release();
        // Switches the script to view pixels, because at zoom 4 a single image pixel spans four of
        // them each way and the limit falls between them.
        s.ImagePoints(false).Move(sx + c.dx, sy + c.dy).Press(sx + c.dx, sy + c.dy).Release().Leave();
        EXPECT_EQ(FillPolyTool.startX == -1, c.closes);
        EXPECT_EQ(Px(20, 15) == kDraw, c.closes) << "the inside is filled only once closed";
        EXPECT_EQ(ToolStep == 0, c.closes);
    }
}

TEST_F(FilledShapeTest, APolygonNeedsTwoEdgesToClose) {
    SelectTool(&FillPolyTool, true, -1);
    EventScript s(Host());
    // A first click held long on the spot, then a click back on the start
    // after one edge: neither closes.
    s.ImagePoints().Move(6, 6).Press(6, 6).Wait(500).Release();
    EXPECT_NE(FillPolyTool.startX, -1);
    EXPECT_NE(ToolStep, 0);
    // The click at (6,7) is one pixel from the start, but with a single edge so far it becomes a
    // second edge. Only then can the click at (6,6) close the shape.
    s.Move(20, 6).Press(20, 6).Release().Move(6, 7).Press(6, 7).Release();
    EXPECT_NE(FillPolyTool.startX, -1);
    EXPECT_NE(Px(6, 6), kDraw) << "nothing is painted yet";
    s.Move(6, 6).Press(6, 6).Release().Leave();
    EXPECT_EQ(FillPolyTool.startX, -1);
    EXPECT_EQ(Px(6, 6), kDraw);
}

TEST_F(FilledShapeTest, ClickingTheLastCornerAgainAddsNothing) {
    SelectTool(&FillPolyTool, true, -1);
    EventScript s(Host());
    s.ImagePoints().Press(5, 5).Release().Press(20, 5).Release();
    ASSERT_EQ(FillPolyTool.edgeCount, 1);
    const int edges = FillPolyTool.edgeCount;
    s.Press(20, 5).Release();
    EXPECT_EQ(FillPolyTool.edgeCount, edges);
    s.Press(20, 20).Release().Press(5, 5).Release().Leave();
    EXPECT_EQ(FillPolyTool.startX, -1);
    // The state saved for undo serves as the picture from before the shape.
    const auto before = Host().undoStates.back().pixels;
    EXPECT_TRUE(PaintedAs(ReferenceShape({{5, 5}, {20, 5}, {20, 20}}, W(), H()), before));
}

TEST_F(FilledShapeTest, AnOpenPolygonLeavesNoOutlineWhenTheToolGoesAway) {
    const auto before = Host().Pixels();
    for (bool suspend : {true, false}) {
        SCOPED_TRACE(suspend ? "suspended" : "another tool");
        SelectTool(&FillPolyTool, true, -1);
        EventScript(Host()).ImagePoints().Press(3, 3).Release().Press(15, 4).Release().Press(10, 12).Release();
        // Makes sure there is an outline to remove, or the comparisons below would pass without
        // testing anything.
        ASSERT_NE(Tagged(PixelTag::Mark), 0);
        if (suspend) {
            SuspendTool();
            EXPECT_EQ(Host().Pixels(), before);
            ResumeTool();
        } else {
            SelectTool(&plainTool, true, -1);
            EXPECT_EQ(Host().Pixels(), before);
        }
        EXPECT_TRUE(Host().undoStates.empty());
        // The next shape starts afresh.
        ClickPolygon({{2, 2}, {8, 2}, {8, 8}});
        EXPECT_TRUE(PaintedAs(ReferenceShape({{2, 2}, {8, 2}, {8, 8}}, W(), H()), before));
        Host().UndoNewest();
    }
}

TEST_F(FilledShapeTest, WithClippingOnNoMarkSurvivesOutsideTheView) {
    MakeHost(40, 30, 2);
    // Scroll 10 at zoom 2 starts the view at image pixel 5, and 40 by 30 view pixels show 20 by 15
    // image pixels.
    Host().client = {40, 30};  // image columns 5..24, rows 5..19
    Host().scroll = {10, 10};
    Host().view = {80, 60};
    Clipping = true;
    const auto before = Host().Pixels();
    const Corners big{{8, 8}, {22, 8}, {22, 18}, {8, 18}};
    DragShape(big);
    EXPECT_EQ(Tagged(PixelTag::TagMask), 0);
    // This shape lies wholly inside the view, so the mask below takes nothing away from it.
    std::vector<bool> want = ReferenceShape(big, W(), H());
    for (int y = 0; y < H(); ++y)
        for (int x = 0; x < W(); ++x)
            if (x < 5 || x > 24 || y < 5 || y > 19) want[size_t(y) * W() + x] = false;
    EXPECT_TRUE(PaintedAs(want, before));
    // A shape reaching past the view's right edge.
    Host().UndoNewest();
    const Corners wide{{10, 6}, {35, 6}, {35, 16}, {10, 16}};
    DragShape(wide);
    EXPECT_EQ(Tagged(PixelTag::TagMask), 0);
    // Column 30 is inside the shape but past the view, so it stays white; column 24 is the last
    // one visible and is painted.
    EXPECT_EQ(Px(30, 10), kWhite);
    EXPECT_EQ(Px(24, 10), kDraw);
}

TEST_F(FilledShapeTest, ThePointerIsNearTheStartOnlyWithinTenPixelsOfIt) {
    SelectTool(&FillPolyTool, true, -1);
    EventScript s(Host());
    s.ImagePoints().Press(5, 5).Release().Press(20, 5).Release().Press(20, 20).Release().Move(6, 6);
    EXPECT_TRUE(IsNearStart(FillPolyTool));
    // Twelve view pixels from the start at zoom 1, though still on the first edge.
    s.Move(17, 5);
    EXPECT_FALSE(IsNearStart(FillPolyTool));
}

}  // namespace
