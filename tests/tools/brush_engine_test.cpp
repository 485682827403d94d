// The brush engine through the tool-host seam: the document is the recording
// host's, the drawing colours are the main window's swatches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/recording_tool_host.h"
#include "brush_engine.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "test_brushes.h"
#include "tool_objects.h"

namespace {

// Drives the brush engine's global state (BrushState, BrushImage, ColoredBrush, SaveUnderBuf) and
// reads the result back from a 40 x 30 recording host. A test installs a brush, sets attributes
// such as the anchor, then stamps, draws, scales or resets. Real stamps are read from the
// document's pixels, previews from what the host shows over them. BrushImage holds the brush with
// its own colours, and ColoredBrush is the recoloured copy that stamps lay down. All of it is
// shared between tests, so the fixture sets it afresh each time, and attributes are assigned after
// the brush they apply to.
constexpr uint32_t T = PixelTag::Transparent;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDraw = 0x112233;
constexpr uint32_t kBack = 0x445566;
constexpr uint32_t kKey = 0x00ABCDEF;
constexpr uint32_t kInk = 0x00AA0000;  // the brush's own colour

// Records which tool took over from it.
class SuccessorProbe : public P_icon {
public:
    // Borrowed pointers to the global tool objects, in the order in which they took over. The
    // probe hears of them when it is CurrentTool and another tool is selected.
    std::vector<P_icon*> successors;
    void Deactivate(P_icon* next) override { successors.push_back(next); }
};

// The fixture holds the document and the measuring helpers. Members are destroyed in reverse
// order, so the brush scope ends first, then the host, and the undo history scope outlives both.
class BrushEngineTest : public MainFormTest {
protected:
    // Valid columns are 0 to 39 and rows 0 to 29, so (39, 29) is the last pixel that the edge
    // cases below aim at.
    BrushEngineTest() : host(40, 30) {}

    // The swatches are set through the form because the engine reads its drawing colours there.
    // OptimBrush stays off so that brushes with transparent borders keep the size a test gave
    // them; the crop tests turn it on themselves.
    void SetUp() override {
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        form->BackCol->SetColor(ColorOfPixel(kBack));
        OptimBrush = false;
        AntiAlias = false;
        BrushState = BrushStateRec{};
        // Has to follow the reset of the whole record, which would otherwise wipe the key colour
        // again. Mode 2 fills transparent brush pixels with it.
        BrushState.keyColour = kKey;
    }
    void TearDown() override {
        // The saved pixels are a global buffer. Freeing it here keeps one test's copy from being
        // put back into the document of the next.
        SaveUnderBuf.Free();
        MainFormTest::TearDown();
    }

    // Empties the undo and redo lists of the brush image, so that a state found afterwards can
    // only come from the call under test.
    static void DropLists() {
        while (BrushImage.undoList) DropUndo(BrushImage);
        while (BrushImage.redoList) DropRedo(BrushImage);
    }

    static void SetSolidBrush(int w, int h, uint32_t colour) {
        SetCustomBrush(w, h, std::vector<uint32_t>(size_t(w * h), colour));
    }

    // The smallest rectangle of document pixels that are no longer white.
    Rect Painted() const {
        // Starts inside out, with left and top beyond any pixel and right and bottom before the
        // first. The first painted pixel sets all four sides, and a page without paint leaves a
        // rectangle for which IsEmpty() holds.
        Rect r{65535, 65535, -1, -1};
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                if (*host.document.At(x, y) != kWhite) {
                    r.left = std::min(r.left, x), r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x), r.bottom = std::max(r.bottom, y);
                }
        return r;
    }
    // Gives the columns in ascending order whatever the direction of the stroke, which is why a
    // line drawn backwards can be compared with the same list as one drawn forwards.
    std::vector<int> PaintedColumnsOfRow(int y) const {
        std::vector<int> xs;
        for (int x = 0; x < host.document.Width(); ++x)
            if (*host.document.At(x, y) != kWhite) xs.push_back(x);
        return xs;
    }
    // The qualified call takes Buffer's own Box, whatever the document's class declares under that
    // name. Box includes its last corner, hence the - 1 on both sides.
    void ClearDocument() { host.document.Buffer::Box(Rect{0, 0, host.document.Width() - 1, host.document.Height() - 1}, kWhite); }

    UndoHistoryScope history;
    RecordingToolHost host;
    BrushScope brush;
};

// The anchor names the brush pixel that lies on the pointer: 0 centre, 1 left-top, 2 right-top, 3
// right-bottom, 4 left-bottom. The centre is w / 2 rounded down, so at x = 10 a width of 5 covers
// 8 to 12 and a width of 4 covers 8 to 11. The last two cases sit at the picture's corners: 5 x 3
// centred on (0, 0) would cover (-2, -1)-(2, 1), and only (0, 0)-(2, 1) is painted.
TEST_F(BrushEngineTest, AnchorDecidesTheRectangleAStampCovers) {
    struct Case {
        int anchor, w, h, x, y;
        Rect covered;
    } cases[] = {
        {0, 5, 3, 10, 10, {8, 9, 12, 11}},   {1, 5, 3, 10, 10, {10, 10, 14, 12}},
        {2, 5, 3, 10, 10, {6, 10, 10, 12}},  {3, 5, 3, 10, 10, {6, 8, 10, 10}},
        {4, 5, 3, 10, 10, {10, 8, 14, 10}},  {0, 4, 4, 10, 10, {8, 8, 11, 11}},
        {0, 1, 1, 10, 10, {10, 10, 10, 10}}, {3, 1, 1, 10, 10, {10, 10, 10, 10}},
        {0, 5, 3, 0, 0, {0, 0, 2, 1}},       {3, 4, 2, 39, 29, {36, 28, 39, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("anchor " + std::to_string(c.anchor) + ", " + std::to_string(c.w) + " x " + std::to_string(c.h));
        ClearDocument();
        SetSolidBrush(c.w, c.h, kInk);
        BrushState.anchor = uint8_t(c.anchor);
        StampBrush(c.x, c.y, StampKind::Real);
        EXPECT_EQ(Painted(), c.covered);
    }
}

// Starting at 3 puts the wrap from 4 to 0 in the middle of the run, so both the step and the wrap
// are checked.
TEST_F(BrushEngineTest, CyclingTheAnchorFiveTimesComesBackToTheFirst) {
    BrushState.anchor = 3;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        CycleBrushAnchor();
        seen.push_back(BrushState.anchor);
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 0, 1, 2, 3}));
}

// The phase counts pixels to the next stamp, with 1 meaning the start pixel itself: the first
// stamp falls at start + phase - 1. The result is the distance from the end point to the stamp
// after the last. From 0 to 9 with spacing 4 and phase 3 the stamps fall at 2 and 6, the next
// would be at 10, and 10 - 9 gives 1.
TEST_F(BrushEngineTest, BrushLineStampsAtEvenSpacingAndCarriesThePhase) {
    struct Case {
        int x1, x2;
        float spacing, phase;
        std::vector<int> stamped;
        float next;
    } cases[] = {
        {0, 9, 3, 1, {0, 3, 6, 9}, 3},
        {9, 15, 3, 4, {12, 15}, 3},  // continues the line above at x = 12
        {0, 4, 1, 1, {0, 1, 2, 3, 4}, 1},
        {0, 9, 4, 3, {2, 6}, 1},
        {9, 0, 3, 1, {0, 3, 6, 9}, 3},  // backwards the same pixels
        {0, 5, 2.5f, 1, {0, 3, 5}, 2.5f},
    };
    SetSolidBrush(1, 1, kInk);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + " to " + std::to_string(c.x2) + " spacing " + std::to_string(c.spacing));
        ClearDocument();
        // A segment that begins on the end pixel of the one before needs the returned value plus
        // 1, since that pixel is counted twice. The first case returns 3 at x = 9, so the second
        // passes 4 and stamps at 9 + 3 = 12. A fractional spacing adds up unrounded: 2.5 lands on
        // pixel 3 and the next stamp on 5, not 6.
        EXPECT_FLOAT_EQ(BrushLine(c.x1, 5, c.x2, 5, c.spacing, c.phase), c.next);
        EXPECT_EQ(PaintedColumnsOfRow(5), c.stamped);
        EXPECT_EQ(Painted().top, 5);
        EXPECT_EQ(Painted().bottom, 5);
    }
}

// The line is 10 columns wide and 5 rows high, so it steps along x, and a row may hold more than
// one stamp while a column holds exactly one.
TEST_F(BrushEngineTest, BrushLineWalksEveryPixelOfADiagonalAndSurvivesSpacingsThatAreNoNumbers) {
    SetSolidBrush(1, 1, kInk);
    BrushLine(2, 3, 12, 8, 1, 1);
    // One stamp in every column, every row reached.
    for (int x = 2; x <= 12; ++x) {
        int inColumn = 0;
        for (int y = 0; y < host.document.Height(); ++y) inColumn += *host.document.At(x, y) != kWhite;
        EXPECT_EQ(inColumn, 1) << x;
    }
    for (int y = 3; y <= 8; ++y) EXPECT_FALSE(PaintedColumnsOfRow(y).empty()) << y;
    EXPECT_EQ(Painted(), (Rect{2, 3, 12, 8}));
    // With phase 1 the start pixel is stamped before the spacing is used. After that the next
    // stamp is not a number or lies far beyond column 20, and the walk has to end there instead of
    // looping or converting the value to a pixel.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f};
    for (float spacing : odd) {
        ClearDocument();
        BrushLine(0, 1, 20, 1, spacing, 1);
        EXPECT_EQ(PaintedColumnsOfRow(1), (std::vector<int>{0})) << spacing;
    }
}

// The undo state is pushed before the stroke with -1 for all four sides, and the curve then sets
// its bounds. A 3 x 3 brush reaches one pixel beyond its centre, so a line from (5, 10) to (25,
// 10) gives (4, 9)-(26, 11) for both the paint and the state.
TEST_F(BrushEngineTest, ACurveStampsWithoutGapsAndNarrowsTheUndoStateToWhatItPainted) {
    SetSolidBrush(3, 3, kInk);
    ASSERT_TRUE(PushUndo(host.document, "Curve", nullptr, -1, -1, -1, -1));
    // A curve whose control point lies on the line is that line.
    BrushCurve(5, 10, 15, 10, 25, 10, 1, 0);
    EXPECT_EQ(Painted(), (Rect{4, 9, 26, 11}));
    for (int x = 4; x <= 26; ++x) EXPECT_NE(*host.document.At(x, 9), kWhite) << x;
    ASSERT_NE(host.document.undoList, nullptr);
    const UndoEntry& state = *host.document.undoList;
    EXPECT_EQ((Rect{state.left, state.top, state.right, state.bottom}), (Rect{4, 9, 26, 11}));
    DropUndo(host.document);
}

// Each barb is 16 pixels long at 30 degrees to the shaft, so it rises 16 sin 30 = 8 rows and goes
// back 16 cos 30, about 14 columns, from x = 30 to about 16. That is still right of the shaft's
// start, so the left side stays at 5. The tolerance of 1 covers the rounding to pixels.
TEST_F(BrushEngineTest, AnArrowHeadAddsTwoBarbsBehindTheEnd) {
    SetSolidBrush(1, 1, kInk);
    BrushCurve(5, 15, 15, 15, 30, 15, 1, 2);
    // The barbs reach 16 pixels back from the end, above and below the shaft.
    const Rect painted = Painted();
    EXPECT_EQ(painted.right, 30);
    EXPECT_LT(painted.top, 15);
    EXPECT_GT(painted.bottom, 15);
    EXPECT_NEAR(painted.bottom - 15, 8, 1);  // 16 sin 30
    EXPECT_EQ(painted.left, 5) << "the shaft starts there";
}

// Mode 0 keeps the brush's colours, mode 1 gives its opaque pixels the drawing colour, and mode 2
// also makes the transparent ones opaque, in the key colour. With the other button opaque pixels
// take the background colour in every mode, and in mode 2 the centre does too.
TEST_F(BrushEngineTest, ColorizeFollowsModeAndButtonOnABrushWithATransparentCentre) {
    struct Case {
        int mode;
        bool other;
        uint32_t edge, centre;
    } cases[] = {
        {0, false, kInk, T},  {1, false, kDraw, T},  {2, false, kInk, kKey},
        {0, true, kBack, T},  {1, true, kBack, T},   {2, true, kBack, kBack},
    };
    SetCustomBrush(3, 3, {kInk, kInk, kInk, kInk, T, kInk, kInk, kInk, kInk});
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.other ? ", other button" : ""));
        BrushState.mode = uint8_t(c.mode);
        ColorizeBrush(c.other);
        ASSERT_EQ(ColoredBrush.Width(), 3);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(*ColoredBrush.At(i % 3, i / 3), i == 4 ? c.centre : c.edge) << i;
        // What is transparent in the working copy leaves the image alone.
        ClearDocument();
        // The centred 3 x 3 brush covers (4, 4)-(6, 6), so brush pixel i lands on (4 + i % 3, 4 +
        // i / 3), and the hole at i = 4 lands on (5, 5).
        StampBrush(5, 5, StampKind::Real);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(*host.document.At(4 + i % 3, 4 + i / 3), (i == 4 && c.centre == T) ? kWhite : (i == 4 ? c.centre : c.edge));
    }
    // Six recolourings in a row have started from BrushImage. Had one of them written to it, the
    // hole would be gone and later modes would work from the wrong colours.
    EXPECT_EQ(*BrushImage.At(1, 1), T) << "the brush itself keeps its own colours";
}

// With custom at 0 the paint and replace setters end in colour mode as well, so status letter,
// menu check and mode stay in step. With custom at 1 each setter takes effect.
TEST_F(BrushEngineTest, ModeSettersShowTheLetterAndCheckTheirItemButAPresetBrushIsColourOnly) {
    // Returns one character per item in the order paint, colour, replace, so a single comparison
    // also shows that the other two items were unchecked.
    auto checked = [&] {
        std::string s;
        for (const char* name : {"Paint1", "Color1", "Replace1"}) {
            auto* item = form->Find<TMenuItem>(name);
            EXPECT_NE(item, nullptr) << name;
            s += item && item->Checked() ? "x" : "-";
        }
        return s;
    };
    SetSolidBrush(2, 2, kInk);
    BrushState.custom = 0;
    SetBrushColorMode();
    EXPECT_EQ(host.status[0], "C");
    EXPECT_EQ(checked(), "-x-");
    SetBrushPaintMode();
    SetBrushReplaceMode();
    EXPECT_EQ(BrushState.mode, 1) << "a preset brush has one colour only";
    EXPECT_EQ(host.status[0], "C");

    BrushState.custom = 1;
    SetBrushReplaceMode();
    EXPECT_EQ(BrushState.mode, 2);
    EXPECT_EQ(host.status[0], "R");
    EXPECT_EQ(checked(), "--x");
    SetBrushPaintMode();
    EXPECT_EQ(BrushState.mode, 0);
    EXPECT_EQ(host.status[0], "P");
    EXPECT_EQ(checked(), "x--");
    // The setter recolours the working copy at once: returning to paint mode brings back the
    // brush's own colour without a separate ColorizeBrush call.
    EXPECT_EQ(*ColoredBrush.At(0, 0), kInk);
}

// Anchor 2 and a 3 x 3 brush differ from every value checked afterwards, so none of them can pass
// by having been left alone. The single key in the list shows that a reset pushes one state, not
// one for each attribute it changes.
TEST_F(BrushEngineTest, ResetMakesAOnePixelBrushInTheDrawingColourWithAnUndoState) {
    SetSolidBrush(3, 3, kInk);
    BrushState.anchor = 2;
    ResetBrush();
    ASSERT_EQ(BrushImage.Width(), 1);
    ASSERT_EQ(BrushImage.Height(), 1);
    EXPECT_EQ(*BrushImage.At(0, 0), kDraw);
    EXPECT_EQ(*ColoredBrush.At(0, 0), kDraw);
    EXPECT_EQ(BrushState.custom, 0);
    EXPECT_EQ(BrushState.anchor, 0);
    EXPECT_EQ(BrushState.mode, 1);
    EXPECT_EQ(UndoKeys(BrushImage), (std::vector<std::string>{"ResetBr"}));
}

TEST_F(BrushEngineTest, ResetOfTheResetBrushSelectsThePresetOfTheLastShapeInstead) {
    // The resize tool's target is global and tells ResetBrush which shape was used last, so it is
    // put back after both rounds.
    P_resize* const target = BrushResizeTool.target;
    for (bool round : {true, false}) {
        SCOPED_TRACE(round ? "round" : "square");
        BrushResizeTool.target = round ? static_cast<P_resize*>(&ResizeCrcBrushTool) : &ResizeBoxBrushTool;
        // A 1 x 1 brush in the drawing colour with custom at 0 is what a reset produces. Resetting
        // it again has nothing to change, and the call selects the round or square preset tool
        // instead.
        SetSolidBrush(1, 1, kDraw);
        BrushState.custom = 0;
        DropLists();
        SuccessorProbe probe;
        CurrentTool = &probe;
        ResetBrush();
        ASSERT_FALSE(probe.successors.empty());
        EXPECT_EQ(probe.successors.front(), round ? static_cast<P_icon*>(&BrushCrcTool) : &BrushBoxTool);
        EXPECT_EQ(BrushImage.undoList, nullptr) << "no second undo state";
        // The probe is a local of this round, so CurrentTool must stop pointing at it before it is
        // destroyed.
        CurrentTool = &IdleTool;
    }
    BrushResizeTool.target = target;
}

// Cropping removes outer rows and columns that are wholly transparent, and stops at one pixel in
// each direction. In the 4 x 3 brush the opaque pixels lie in columns 1 to 2 and rows 0 to 1,
// which leaves 2 x 2 with kInk at its corner. The working copy must shrink along with the brush,
// or stamps would use the old size.
TEST_F(BrushEngineTest, CropCutsTransparentBordersOnlyWithTheSettingOn) {
    struct Case {
        bool optimise;
        int w, h;
        std::vector<uint32_t> pixels;
        int cw, ch;
        uint32_t topLeft;
    } cases[] = {
        {false, 4, 3, {T, kInk, 2, T, T, 3, 4, T, T, T, T, T}, 4, 3, T},
        {true, 4, 3, {T, kInk, 2, T, T, 3, 4, T, T, T, T, T}, 2, 2, kInk},
        {true, 3, 1, {T, 5, T}, 1, 1, 5},                   // one row: only columns are cut
        {true, 2, 2, {T, T, T, T}, 1, 1, T},                // all transparent: the bottom-right pixel stays
        {true, 2, 2, {1, 2, 3, 4}, 2, 2, 1},                // nothing to cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.optimise ? " optimised" : ""));
        OptimBrush = c.optimise;
        SetCustomBrush(c.w, c.h, c.pixels);
        CropBrush();
        EXPECT_EQ(BrushImage.Width(), c.cw);
        EXPECT_EQ(BrushImage.Height(), c.ch);
        EXPECT_EQ(ColoredBrush.Width(), c.cw);
        EXPECT_EQ(*BrushImage.At(0, 0), c.topLeft);
    }
}

TEST_F(BrushEngineTest, CropKeepsTheBrushWhereItWasUnderThePointer) {
    OptimBrush = true;
    SetCustomBrush(4, 3, {T, kInk, kInk, T, T, kInk, kInk, T, T, T, T, T});
    // With a left-top anchor, cutting the left column would shift the picture of the brush one
    // pixel left on screen, so the pointer moves from 10 to 11 to make up for it. The bottom row
    // is cut too, but it lies away from the anchor and leaves MouseY alone.
    BrushState.anchor = 1;  // left-top: the brush starts at the pointer
    MouseX = 10, MouseY = 10;
    CropBrush();
    // The opaque part began one column right of the pointer: so does the cropped brush.
    EXPECT_EQ(MouseX, 11);
    EXPECT_EQ(MouseY, 10);
}

// 3 x 0.5 is 1.5, which is cut to one pixel. The pixel taken for it is not the only opaque one, at
// (2, 2), so without the replacement the result would be a brush that paints nothing.
TEST_F(BrushEngineTest, HalvingAThreeByThreeBrushNeverLeavesAnEmptyBrush) {
    SetCustomBrush(3, 3, {T, T, T, T, T, T, T, T, kInk});
    ScaleBrush(0.5, 0.5);
    ASSERT_EQ(BrushImage.Width(), 1);
    ASSERT_EQ(BrushImage.Height(), 1);
    EXPECT_EQ(*BrushImage.At(0, 0), kDraw) << "a pixel that came out transparent takes the drawing colour";
}

// One bad factor is enough to refuse the whole call, although the other is 1. Zero would leave no
// pixels, and 1e9 times a width of 3 is past the limit.
TEST_F(BrushEngineTest, ScaleAndRotateRefuseSizesPastTheLimitAndKeepTheOldBrush) {
    SetSolidBrush(3, 2, kInk);
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e9, 0};
    for (double f : bad) {
        ScaleBrush(f, 1);
        EXPECT_EQ(BrushImage.Width(), 3) << f;
        EXPECT_EQ(BrushImage.Height(), 2) << f;
    }
    RotateBrush(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(BrushImage.Width(), 3);
}

// A positive angle turns counter-clockwise: the left end of 1, 2, 3 goes to the bottom, so the
// column reads 3, 2, 1 from the top. A quarter of a circle has no exact float, so sines and
// cosines that should be 0 come out slightly off, and the new size must not gain a row or column
// from that.
TEST_F(BrushEngineTest, RotatingByQuarterTurnsKeepsEveryPixel) {
    const double quarter = std::acos(-1.0) / 2;
    struct Case {
        int quarters, w, h;
        std::vector<uint32_t> pixels;  // row by row
    } cases[] = {
        {0, 3, 1, {1, 2, 3}}, {1, 1, 3, {3, 2, 1}}, {2, 3, 1, {3, 2, 1}}, {3, 1, 3, {1, 2, 3}}, {-1, 1, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.quarters) + " quarter turns");
        SetCustomBrush(3, 1, {1, 2, 3});
        RotateBrush(float(c.quarters * quarter));
        ASSERT_EQ(BrushImage.Width(), c.w);
        ASSERT_EQ(BrushImage.Height(), c.h);
        std::vector<uint32_t> got;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) got.push_back(*BrushImage.At(x, y));
        EXPECT_EQ(got, c.pixels);
    }
}

// A pixel with colour bits loses only its top byte: 0x04123456 becomes 0x123456. The tagged pixels
// 0x07000000 and 0x05000000 become plain T, while an untagged 0 stays opaque black.
TEST_F(BrushEngineTest, BrushPixelsTakenFromTheImageCarryNoTagBits) {
    struct Case {
        uint32_t image, brush;
    } cases[] = {{T, T},           {0x04123456, 0x123456}, {0x02123456, 0x123456}, {0x01123456, 0x123456},
                 {0x07000000, T}, {0x05000000, T},       {0x00000000, 0},        {0x00FFFFFF, 0xFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(BrushPixelOfImage(c.image), c.brush) << std::hex << c.image;
}

// The pixel heap that fails every request while `failing` is set.
bool gFailing = false;
// Holds the real heap while the failing one is installed. SetPixelHeap returns the heap it
// replaces, so this must be assigned before gFailing is used.
PixelHeap gHeap;
void* FailingGet(size_t bytes) { return gFailing ? nullptr : gHeap.get(bytes); }
// Releases go through even while requests fail, because buffers taken before the swap are freed
// during it and belong to the real heap.
void PassRelease(void* block) { gHeap.release(block); }

TEST_F(BrushEngineTest, ARealStampPaintsEvenWhenThePixelsUnderItCannotBeSaved) {
    SetSolidBrush(3, 3, kInk);
    // Without this an earlier copy's memory might be large enough to use again, and the preview
    // would not have to ask the heap.
    SaveUnderBuf.Free();
    gHeap = Buffer::SetPixelHeap(PixelHeap{&FailingGet, &PassRelease});
    gFailing = true;
    StampBrush(5, 5, StampKind::Preview);
    const Rect afterPreview = Painted();
    // A preview needs the saved pixels to be taken back later, so it gives up without them. A real
    // stamp is permanent and must not depend on that copy.
    StampBrush(20, 20, StampKind::Real);
    gFailing = false;
    Buffer::SetPixelHeap(gHeap);
    EXPECT_TRUE(afterPreview.IsEmpty()) << "a preview never paints";
    EXPECT_TRUE(host.preview.empty()) << "a preview without memory for its copy is not shown";
    EXPECT_EQ(Painted(), (Rect{19, 19, 21, 21}));
    EXPECT_FALSE(host.invalidated.empty());
}

// Without memory for the old brush's undo state, and no swap folder to put
// it in, a reset is abandoned: the old brush would otherwise be lost for good.
TEST_F(BrushEngineTest, AResetWhoseUndoStateCannotBeKeptLeavesTheBrush) {
    SetCustomBrush(2, 2, {kInk, T, T, kInk});
    BrushState.anchor = 3;
    BrushState.hotX = 4;
    const BrushStateRec before = BrushState;
    // A state that does not fit in memory can go to the swap folder, so both ways have to be
    // closed before the push fails.
    UndoDir = "C:\\qx-no-such-folder\\";
    std::vector<std::string> messages;
    // The failed push reports through a message box. The replacement collects the text and answers
    // at once, as a real box would hold up the test run.
    const LangMessageBoxFunc previousBox = SetLangMessageBoxFunc([&](const std::string& text, const std::string&, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    gHeap = Buffer::SetPixelHeap(PixelHeap{&FailingGet, &PassRelease});
    gFailing = true;
    ResetBrush();
    gFailing = false;
    Buffer::SetPixelHeap(gHeap);
    SetLangMessageBoxFunc(previousBox);

    EXPECT_FALSE(messages.empty()) << "the failed push says so";
    EXPECT_EQ(BrushImage.undoList, nullptr);
    ASSERT_EQ(BrushImage.Width(), 2);
    EXPECT_EQ(*BrushImage.At(0, 0), kInk);
    EXPECT_EQ(*BrushImage.At(1, 0), T);
    EXPECT_EQ(ColoredBrush.Width(), 2);
    EXPECT_EQ(std::memcmp(&BrushState, &before, sizeof BrushState), 0) << "nor do the attributes change";
}

// Each StampBrush is paired with a PreviewBrushOutline at the same point, which takes the preview
// back. The points include the corners and places outside the picture: at (20, 30) a centred brush
// still reaches row 29, while one anchored left-top misses the picture altogether.
TEST_F(BrushEngineTest, APreviewTakenBackLeavesNoTrace) {
    SetCustomBrush(3, 2, {kInk, T, kInk, kInk, kInk, T});
    const PreviewTraceCheck check(host);
    const int points[][2] = {{5, 5}, {0, 0}, {39, 29}, {-1, 15}, {20, 30}, {5, 6}};
    for (int anchor = 0; anchor < 5; ++anchor)
        for (const auto& p : points) {
            BrushState.anchor = uint8_t(anchor);
            StampBrush(p[0], p[1]);
            PreviewBrushOutline(p[0], p[1]);
        }
    EXPECT_TRUE(check.NoTrace());
    // Row 0 of the brush is ink, T, ink and row 1 is ink, ink, T. So (4, 5) shows its lower left
    // pixel, and (5, 4) lies under the hole.
    BrushState.anchor = 0;  // the brush covers (4, 4)-(6, 5)
    StampBrush(5, 5);
    EXPECT_EQ(host.ShownAt(4, 5), kInk) << "the preview is shown";
    EXPECT_EQ(host.ShownAt(5, 4), kWhite) << "through its transparent pixel";
    EXPECT_TRUE(Painted().IsEmpty()) << "but not painted";
}

// A preview is taken off the view whole, wherever it was shown: not where a
// brush changed meanwhile, or the pointer moved, would put it.
TEST_F(BrushEngineTest, APreviewGoesWholeWhateverChangedWhileItWasShown) {
    struct Case {
        const char* what;
        int hideX, hideY;
        int newWidth;
        uint8_t newAnchor;
    } cases[] = {
        {"unchanged", 0, 0, 11, 0},
        {"a smaller brush", 0, 0, 3, 0},
        {"another anchor", 0, 0, 11, 3},
        {"another point", 17, 9, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSolidBrush(11, 11, kInk);
        BrushState.anchor = 0;
        const std::vector<uint32_t> page = host.Pixels();
        StampBrush(0, 0);
        // The 11 x 11 brush centred on (0, 0) reaches from -5 to 5, so (5, 5) is the last pixel
        // shown. A removal worked out from the new 3 x 3 brush would stop at 1 and leave columns 2
        // to 5 behind.
        ASSERT_EQ(host.ShownAt(5, 5), kInk);
        SetSolidBrush(c.newWidth, c.newWidth, kDraw);
        BrushState.anchor = c.newAnchor;
        PreviewBrushOutline(c.hideX, c.hideY);
        EXPECT_TRUE(host.preview.empty());
        EXPECT_EQ(host.Shown(), page);
        EXPECT_EQ(host.Pixels(), page);
    }
}

// What SaveUnder took goes back only to the rectangle it came from, and once:
// never to where a later call says with another brush or anchor.
TEST_F(BrushEngineTest, SavedPixelsGoBackOnlyWhereTheyCameFromAndOnce) {
    struct Case {
        const char* what;
        Rect restoreAt;  // corners as given to RestoreUnder
        bool restores;
    } cases[] = {
        {"the same rectangle", {4, 5, 8, 9}, true},
        {"the same rectangle, corners swapped", {8, 9, 4, 5}, true},
        {"a smaller rectangle at the same corner", {4, 5, 6, 7}, false},
        {"the same size elsewhere", {0, 0, 4, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.document.Buffer::Box(host.document.bounds, kWhite);
        ASSERT_TRUE(SaveUnder(4, 5, 8, 9));
        host.document.Buffer::Box(host.document.bounds, kInk);
        RestoreUnder(c.restoreAt.left, c.restoreAt.top, c.restoreAt.right, c.restoreAt.bottom);
        Rect white{65535, 65535, -1, -1};
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                if (*host.document.At(x, y) == kWhite) {
                    white.left = std::min(white.left, x), white.top = std::min(white.top, y);
                    white.right = std::max(white.right, x), white.bottom = std::max(white.bottom, y);
                }
        EXPECT_EQ(white, c.restores ? (Rect{4, 5, 8, 9}) : (Rect{65535, 65535, -1, -1}));
        // Once only.
        host.document.Buffer::Box(host.document.bounds, kInk);
        RestoreUnder(4, 5, 8, 9);
        // A successful restore uses up the saved pixels, so the second call changes nothing and
        // (6, 7) stays ink. A refused one keeps them, and the call with the right rectangle still
        // brings the white back.
        EXPECT_EQ(*host.document.At(6, 7), c.restores ? kInk : kWhite);
    }
}

TEST_F(BrushEngineTest, XorDotTwiceRestoresThePixel) {
    XorDot(3, 4);
    // 0xFFFFFF ^ 0x8F8F8F is 0x707070. Applying the same mask again cancels it, so the second call
    // needs no saved pixel.
    EXPECT_EQ(host.ShownAt(3, 4), kWhite ^ 0x008F8F8Fu);
    EXPECT_EQ(*host.document.At(3, 4), kWhite) << "shown, not written";
    XorDot(3, 4);
    EXPECT_EQ(host.ShownAt(3, 4), kWhite);
    EXPECT_TRUE(host.preview.empty());
}

// The attributes travel with the brush's undo states, in both directions. The working copy has to
// be rebuilt from them as well: kInk after the undo shows the old mode in force again, and kDraw
// after the redo the colour mode of the reset.
TEST_F(BrushEngineTest, UndoAndRedoOfABrushChangeBringBackItsAttributes) {
    SetSolidBrush(3, 3, kInk);
    BrushState.anchor = 2;
    BrushState.hotX = 5;
    BrushState.hotY = 6;
    const BrushStateRec before = BrushState;
    ResetBrush();
    const BrushStateRec reset = BrushState;
    ASSERT_TRUE(UndoStep(BrushImage, true));
    EXPECT_EQ(std::memcmp(&BrushState, &before, sizeof BrushState), 0);
    EXPECT_EQ(BrushImage.Width(), 3);
    EXPECT_EQ(ColoredBrush.Width(), 3);
    EXPECT_EQ(*ColoredBrush.At(2, 2), kInk);
    ASSERT_TRUE(RedoStep(BrushImage));
    EXPECT_EQ(std::memcmp(&BrushState, &reset, sizeof BrushState), 0);
    EXPECT_EQ(BrushImage.Width(), 1);
    EXPECT_EQ(*ColoredBrush.At(0, 0), kDraw);
}

}  // namespace
