// The selection tools driven by scripted mouse events through the tool host,
// with the program's own undo history behind the host's pushes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "brush_engine.h"
#include "brush_menu.h"
#include "brush_state.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "input/key_dispatch.h"
#include "lang/lang.h"
#include "language_scope.h"
#include "selection_tools.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "tool_manager/option_bar.h"
#include "types.h"
#include "tool_objects.h"

namespace {

constexpr uint32_t Ink = 0x00102030;    // the drawing swatch
constexpr uint32_t Paper = 0x00F0E0D0;  // the background swatch
constexpr uint32_t kSel = PixelTag::Selected;
constexpr uint8_t Left = mouseshift::Left, Right = mouseshift::Right;
constexpr uint8_t Ctrl = mouseshift::Ctrl, Alt = mouseshift::Alt;

// A distinct colour per pixel, some of them the background colour.
uint32_t PatternAt(int x, int y) { return (x + 2 * y) % 7 == 0 ? Paper : uint32_t(0x000100 * x + 0x010000 * y + 5); }

// Names the first pixel that differs.
::testing::AssertionResult SamePixels(const std::vector<uint32_t>& now, const std::vector<uint32_t>& before) {
    // The sizes are compared first because the loop below indexes both vectors up to the length of
    // the first.
    if (now.size() != before.size()) return ::testing::AssertionFailure() << "the sizes differ";
    // The index is turned back into a point with a row width of 64, so index 130 is named as 2,2.
    // The names fit only images as wide as the fixture's host.
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != before[i])
            return ::testing::AssertionFailure() << "pixel " << i % 64 << "," << i / 64 << " is " << std::hex << now[i]
                                                 << " instead of " << before[i];
    return ::testing::AssertionSuccess();
}

// The edges are inclusive and stand in the order left, right, top, bottom. Rect takes left, top,
// right, bottom instead, so the two kinds of initialiser cannot be copied into each other.
struct Box {
    int left, right, top, bottom;
    bool operator==(const Box&) const = default;
};
// GoogleTest finds this function by its name and argument type and uses it when a comparison of
// boxes fails. It prints the upper left and lower right corners, which is not the member order.
void PrintTo(const Box& b, std::ostream* os) {
    *os << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}
Box BoxOf(const UDBuffer& d) { return Box{d.selLeft, d.selRight, d.selTop, d.selBottom}; }
// What the document's box holds when nothing is selected: the left edge 65536 lies beyond the
// right edge -1, and likewise for the rows, so it cannot be mistaken for a box around a pixel.
constexpr Box kNoBox{0x10000, -1, 0x10000, -1};

using PixelSet = std::set<std::pair<int, int>>;

// Both ends are included, so (10, 20, 30, 40) gives 21 x 21 = 441 pixels. Reversed corners would
// give an empty set, so callers pass them sorted.
PixelSet RectPixels(int l, int t, int r, int b) {
    PixelSet s;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) s.insert({x, y});
    return s;
}

// The fixture replaces process-wide state: the undo environment, the message box function, the
// swatches, the brush and values held in the tool objects. Member initialisers run before the
// constructor's body, so the saved tool values are read before a test can change them. TearDown
// puts the saved ones back.
class SelectionTools : public MainFormTest {
protected:
    // A tool that paints nothing and shows no preview, to hand back to.
    ToolLog toolLog_;
    // It is handed toolLog_, so it has to be declared after it.
    LoggingTool plainTool{"plain", toolLog_};

    SelectionTools() {
        // The first function answers 1 << 30 whenever it is asked and the second is left empty.
        // The call hands back the environment it replaces, which TearDown needs.
        environment_ = SetUndoEnvironment({[] { return int64_t(1) << 30; }, {}});
        // Message texts are collected and answered with IDOK, so no test waits for a user. The
        // lambda holds this fixture's address and must therefore be replaced before the fixture is
        // gone.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        form->DrawCol->SetColor(ColorOfPixel(Ink));
        form->BackCol->SetColor(ColorOfPixel(Paper));
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x) *host.document.At(x, y) = PatternAt(x, y);
        // Tests compare this counter with plain numbers, such as one change for one cut, so it has
        // to start from zero after the pattern is in.
        host.document.changes = 0;
        // The program always has a brush.
        if (!BrushImage.Alloc({1, 1})) ADD_FAILURE() << "no brush";
        *BrushImage.At(0, 0) = Ink;
        SetClipView();
        SetInstantBrush(false);
    }
    void TearDown() override {
        // The tool under test is left first, while the host, the bars and the brush it may still
        // use are in place.
        SelectTool(&plainTool, true, -1);
        SetInstantBrush(false);
        // These come after the change of tool, so that anything the fixed-size tool stores when it
        // is left cannot overwrite the restored values.
        CutResizeTool.savedWidth = savedWidth_, CutResizeTool.savedHeight = savedHeight_;
        CutResizeTool.CutRatio = cutRatio_;
        CutWandTool.tolerance = tolerance_;
        ViewClip.Free();
        SetUndoEnvironment(environment_);
        SetLangMessageBoxFunc(previousBox_);
        MainFormTest::TearDown();
    }

    // The flag is set first because the startup function takes no argument. Tests that go on to
    // drag in this mode choose their tool again after the call.
    static void SetInstantBrush(bool on) {
        InstBrush = on;
        startup::ApplyInstantBrush();
    }
    void Choose(P_icon* tool) { SelectTool(tool, true, -1); }

    // A slow drag between image points with the given buttons and keys.
    void Drag(int x1, int y1, int x2, int y2, unsigned shift = Left, bool release = true) {
        // The script is local, yet with release false the button stays down after it is gone. A
        // test can look at the half-finished drag and then end it with a Release from a new
        // script.
        EventScript script(host);
        // The wait of 400 before the move is what sets this apart from QuickClick, which releases
        // after 50.
        script.ImagePoints().Move(x1, y1).Press(x1, y1, shift).Wait(400).Move(x2, y2);
        if (release) script.Release();
    }
    // Press and release fall on the same point. The rectangle tool takes such a click as one
    // corner and waits for another, so two calls are needed to finish a rectangle.
    void QuickClick(int x, int y, unsigned shift = Left) {
        EventScript(host).ImagePoints().Move(x, y).Press(x, y, shift).Wait(50).Release();
    }

    // Reads the selection bit from the pixels themselves, independently of the box and the
    // outline, which the tests check separately.
    PixelSet Selected() const {
        PixelSet s;
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                if (*host.document.At(x, y) & kSel) s.insert({x, y});
        return s;
    }
    // No pixel carries the working mark, and every pixel but the selection
    // bit is the pattern.
    ::testing::AssertionResult OnlySelectionBitsChanged() const {
        // Only the selection bit is masked out before the comparison, so a leftover mark or
        // outline colour shows up as a difference.
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                if ((*host.document.At(x, y) & ~kSel) != PatternAt(x, y))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex
                                                         << *host.document.At(x, y);
        return ::testing::AssertionSuccess();
    }
    // No selection, whether or not its outline was traced.
    void ClearSelection() {
        Deselect(host.document, false);
        host.document.Buffer::Bool(1, ~kSel);
        host.document.ResetBox();
    }
    // The two bars as the language file describes them, over the table in
    // place.
    MessageTableScope bars_{{{"CUTBAR", "Fixed size,S,B,Reset,Back,I,Width,1,16384,416,W,I,Height,1,16384,312,H,BB,x2,D,BB,/2,H"},
                             {"WANDBAR", "Magic wand,S,I,Tolerance,0,765,128,T"}},
                            MessageTableScope::Below::TableInPlace};
    BrushScope brush_;
    // Expected values rely on this size: the last column is 63, the last row 47, and SamePixels
    // names its points by rows of 64.
    HistoryToolHost host{64, 48};
    std::vector<std::string> messages;

private:
    UndoEnvironment environment_;
    LangMessageBoxFunc previousBox_;
    // What the tool objects carry from one activation to the next.
    int32_t savedWidth_ = CutResizeTool.savedWidth, savedHeight_ = CutResizeTool.savedHeight;
    // The ratio is height divided by width. It is saved along with the two sizes because setting
    // an option in the bar changes it too.
    double cutRatio_ = CutResizeTool.CutRatio;
    int32_t tolerance_ = CutWandTool.tolerance;
};

TEST_F(SelectionTools, ADraggedRectangleSelectsBetweenItsCornersInAnyOrder) {
    Choose(&CutBoxTool);
    // The drag runs from the lower right to the upper left corner and is left open, so the readout
    // can be checked while the button is still down. Both corners count: 30 - 10 + 1 = 21.
    Drag(30, 40, 10, 20, Left, false);
    EXPECT_EQ(host.status[2], "[21,21]");
    EventScript(host).Release();

    EXPECT_EQ(Selected(), RectPixels(10, 20, 30, 40));
    EXPECT_EQ(BoxOf(host.document), (Box{10, 30, 20, 40}));
    EXPECT_NE(host.document.outline, nullptr);
    EXPECT_TRUE(OnlySelectionBitsChanged());
    // The whole drag makes one push, under the tool's own key.
    EXPECT_EQ(host.pushes, std::vector<std::string>{"CutRectIcon"});
    EXPECT_EQ(ToolStep, 0) << "ready for the next selection";
}

struct PromptCase {
    const char* name;
    bool quick;  // two clicks instead of a drag
};

TEST_F(SelectionTools, TheRectanglePromptAsksForTheOtherCornerOnlyWhileItIsMissing) {
    // The two English prompts are laid over the table in place, so the bar descriptions from the
    // fixture stay readable underneath.
    MessageTableScope prompts(EnglishEntries({"CutBrush", "CutBrush2"}), MessageTableScope::Below::TableInPlace);
    const PromptCase cases[] = {{"drag", false}, {"two clicks", true}};
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(&CutBoxTool);
        EXPECT_EQ(CutBoxTool.prompt, LangText("CutBrush"));
        if (c.quick) {
            QuickClick(5, 6);
            EXPECT_EQ(CutBoxTool.prompt, LangText("CutBrush2")) << "one corner is in";
            QuickClick(20, 16);
        } else {
            // The drag is stopped before its release because the second prompt is shown only while
            // the first corner is set and the second is not.
            Drag(5, 6, 20, 16, Left, false);
            EXPECT_EQ(CutBoxTool.prompt, LangText("CutBrush2")) << "one corner is in";
            EventScript(host).Release();
        }
        // A step other than 0 would mean that the tool still waits for a corner, and the checks
        // below would compare an unfinished selection.
        ASSERT_EQ(ToolStep, 0);
        EXPECT_EQ(Selected(), RectPixels(5, 6, 20, 16));
        EXPECT_EQ(CutBoxTool.prompt, LangText("CutBrush")) << "ready for the next rectangle";
        ClearSelection();
    }
}

// The keys are combined with the left button for the second drag. The last member says whether
// that drag is expected to subtract its rectangle; with no removal and no key it replaces the
// selection.
struct ModifierCase {
    const char* name;
    unsigned keys;
    bool removes;
};

TEST_F(SelectionTools, CtrlAddsAltTakesAwayAndBothTakeAway) {
    const ModifierCase cases[] = {
        {"replace", 0, false}, {"Ctrl", Ctrl, false}, {"Alt", Alt, true}, {"Ctrl+Alt", Ctrl | Alt, true}};
    // The rectangles overlap in columns 15 to 20 and rows 10 to 15, which is 36 pixels. They hold
    // 176 and 546 pixels, so adding gives 686 and taking away leaves 140.
    const PixelSet first = RectPixels(5, 5, 20, 15), second = RectPixels(15, 10, 40, 30);
    for (const ModifierCase& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(&CutBoxTool);
        Drag(5, 5, 20, 15);
        ASSERT_EQ(Selected(), first);
        // Taken between the two drags, so that one undo can be compared with the state after the
        // first drag and not with the untouched page.
        const std::vector<uint32_t> before = host.Pixels();
        const Box boxBefore = BoxOf(host.document);

        Drag(15, 10, 40, 30, Left | c.keys);
        PixelSet expected;
        if (c.keys == 0) {
            expected = second;
        } else if (c.removes) {
            // The algorithm needs both ranges in the same sorted order, which std::set provides.
            std::set_difference(first.begin(), first.end(), second.begin(), second.end(),
                                std::inserter(expected, expected.end()));
        } else {
            expected = first;
            expected.insert(second.begin(), second.end());
        }
        EXPECT_EQ(Selected(), expected);
        // Taking away the overlap cuts only a corner from the first rectangle. Rows 5 to 9 keep
        // their full width and columns 5 to 14 their full height, so its box does not shrink.
        // Adding stretches the box over both rectangles, and replacing leaves the second one's.
        const Box tight = c.removes ? Box{5, 20, 5, 15} : c.keys ? Box{5, 40, 5, 30} : Box{15, 40, 10, 30};
        EXPECT_EQ(BoxOf(host.document), tight);
        EXPECT_TRUE(OnlySelectionBitsChanged());

        // One undo brings the first selection back exactly.
        ASSERT_TRUE(UndoStep(host.document, true));
        EXPECT_EQ(host.Pixels(), before);
        EXPECT_EQ(BoxOf(host.document), boxBefore);
        ClearSelection();
    }
}

TEST_F(SelectionTools, AltOverTheWholeSelectionLeavesNone) {
    Choose(&CutBoxTool);
    Drag(5, 5, 9, 9);
    // The rectangle is larger than the selection on every side, so the subtraction leaves no pixel
    // at all.
    Drag(0, 0, 30, 30, Left | Alt);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(BoxOf(host.document), kNoBox);
    // An empty selection has no outline, where the first test found one for a filled selection.
    EXPECT_EQ(host.document.outline, nullptr);
    // Removing a selection is a change in its own right, so it can be undone although nothing is
    // selected afterwards.
    ASSERT_TRUE(UndoStep(host.document, true));
    EXPECT_EQ(Selected(), RectPixels(5, 5, 9, 9));
}

TEST_F(SelectionTools, AltWithoutAnySelectionLeavesNoUndoState) {
    Choose(&CutBoxTool);
    // Subtracting from nothing must not leave an entry that undoes nothing, in contrast to the
    // test above, where the same key did remove pixels.
    Drag(3, 3, 8, 8, Left | Alt);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(host.UndoStates(), 0) << "nothing changed, so nothing to undo";
}

TEST_F(SelectionTools, OneRowSelectionHasAOneRowBoxAndBrush) {
    Choose(&CutBoxTool);
    // Start and end share a row, so the height is 7 - 7 + 1 = 1 and the width 12 - 4 + 1 = 9. A
    // zero-height result would point to an exclusive edge somewhere.
    Drag(4, 7, 12, 7);
    EXPECT_EQ(BoxOf(host.document), (Box{4, 12, 7, 7}));
    EXPECT_EQ(Selected(), RectPixels(4, 7, 12, 7));

    SetInstantBrush(true);
    Choose(&CutBoxTool);
    // The same 9 x 1 shape again, this time turned into a brush instead of a selection.
    Drag(4, 20, 12, 20);
    EXPECT_EQ(BrushImage.Height(), 1);
    EXPECT_EQ(BrushImage.Width(), 9);
}

TEST_F(SelectionTools, InstantRectangleWithTheRightButtonCutsOutTheBrush) {
    SetInstantBrush(true);
    Choose(&CutBoxTool);
    const std::vector<uint32_t> page = host.Pixels();
    Drag(6, 4, 13, 9, Right);
    HideToolPreview();  // the pen shows the new brush where it came from

    // Both corners belong to the brush: 13 - 6 + 1 = 8 columns and 9 - 4 + 1 = 6 rows. The
    // assertions guard the indexing in the loop below.
    ASSERT_EQ(BrushImage.Width(), 8);
    ASSERT_EQ(BrushImage.Height(), 6);
    for (int y = 4; y <= 9; ++y)
        for (int x = 6; x <= 13; ++x) {
            // Pixels in the background colour become transparent in the brush. At 6,4 the pattern
            // gives (6 + 8) % 7 = 0, so the very first brush pixel is such a one.
            const uint32_t want = PatternAt(x, y) == Paper ? PixelTag::Transparent : PatternAt(x, y);
            ASSERT_EQ(*BrushImage.At(x - 6, y - 4), want) << x << "," << y;
            ASSERT_EQ(*host.document.At(x, y), Paper) << x << "," << y;
        }
    // Neither neighbour has the background colour in the pattern (13 % 7 = 6 here, 32 % 7 = 4
    // below), so a cut that reached one column too far would be noticed.
    EXPECT_EQ(*host.document.At(5, 4), PatternAt(5, 4)) << "outside the rectangle";
    EXPECT_EQ(*host.document.At(14, 9), PatternAt(14, 9));
    // The values equal the rectangle's upper left corner in the image, which is also where the
    // button went down.
    EXPECT_EQ(BrushState.hotX, 6);
    EXPECT_EQ(BrushState.hotY, 4);
    EXPECT_EQ(BrushState.keyColour, Paper);
    // Once the brush is cut the selection tool hands over to the pen.
    EXPECT_EQ(CurrentTool, &PenDiscTool);
    EXPECT_EQ(host.document.changes, 1);

    ASSERT_TRUE(UndoStep(host.document, true));
    EXPECT_EQ(host.Pixels(), page) << "the cut is one undo step";
}

TEST_F(SelectionTools, InstantRectangleWithTheLeftButtonLeavesTheImage) {
    SetInstantBrush(true);
    Choose(&CutBoxTool);
    const std::vector<uint32_t> page = host.Pixels();
    // With the left button the area is copied and not cut, so neither the page nor its undo
    // history may change.
    Drag(2, 3, 4, 5);
    EXPECT_EQ(host.Pixels(), page);
    EXPECT_EQ(host.UndoStates(), 0);
    ASSERT_EQ(BrushImage.Width(), 3);
    // Brush pixel 1,1 comes from image point 2 + 1, 3 + 1. The pattern there is not the background
    // colour, so it is not turned transparent.
    EXPECT_EQ(*BrushImage.At(1, 1), PatternAt(3, 4));
    EXPECT_EQ(CurrentTool, &PenDiscTool);
    // The step is recorded in the brush's own undo list, not the document's. The assertion comes
    // first because the next line follows the pointer.
    ASSERT_NE(BrushImage.undoList, nullptr);
    EXPECT_EQ(BrushImage.undoList->key, "CutRectIcon");
}

TEST_F(SelectionTools, InstantRectangleWithARefusedBrushStateChangesNothing) {
    SetInstantBrush(true);
    Choose(&CutBoxTool);
    const std::vector<uint32_t> page = host.Pixels();
    // A 2 x 2 brush in one colour stands out from the 8 x 7 one that the drag would cut, so a
    // replaced brush is recognised by its width.
    BrushImage.Free();
    ASSERT_TRUE(BrushImage.Alloc({2, 2}));
    BrushImage.Buffer::Box(BrushImage.bounds, Ink);
    // The hooks are global, so the whole set is copied and put back straight after the drag,
    // before the checks run.
    const BrushMenuHistory history = BrushMenuUndo;
    BrushMenuUndo.push = [](UDBuffer&, const std::string&, UDBuffer*, int, int, int, int) { return false; };
    Drag(2, 3, 9, 9, Right);
    BrushMenuUndo = history;
    // The right button would have filled the rectangle with the background colour. An unchanged
    // page shows that no cut is left behind when the brush's undo state is refused.
    EXPECT_EQ(host.Pixels(), page);
    EXPECT_EQ(host.UndoStates(), 0);
    EXPECT_EQ(BrushImage.Width(), 2);
    EXPECT_EQ(*BrushImage.At(0, 0), Ink);
}

TEST_F(SelectionTools, FixedSizeRectangleIsCutAtTheImageEdges) {
    // The fixed size of 416 x 312 does not fit on the fixture's 64 x 48 image, so a larger host is
    // used and the clip view is set up again for it.
    HistoryToolHost wide(500, 400);
    SetClipView();
    Choose(&CutResizeTool);
    ASSERT_EQ(GetOptionValue(1), 416);
    ASSERT_EQ(GetOptionValue(2), 312);
    EventScript(wide).ImagePoints().Move(490, 50).Press(490, 50).Release();
    // Across, 490 + 416 - 1 = 905 is cut to the last column, 499. Down, 50 + 312 - 1 = 361 still
    // fits in 400 rows. The readout below keeps the full size.
    EXPECT_EQ(BoxOf(wide.document), (Box{490, 499, 50, 361}));
    EXPECT_EQ(wide.status[2], "[416,312]");
    while (wide.document.undoList) DropUndo(wide.document);
}

TEST_F(SelectionTools, ShrinkAndGrowKeepTheRatio) {
    struct Case {
        const char* name;
        void (*key)();
        int w, h;
    };
    // The width changes by one and the height follows from the ratio, with halves rounded up: 399
    // x 0.5 = 199.5 gives 200 and 401 x 0.5 = 200.5 gives 201.
    const Case cases[] = {{"shrink", &ShrinkCutSize, 399, 200}, {"grow", &GrowCutSize, 401, 201}};
    // The object is not mentioned again but has to exist: its 800 x 600 image leaves room to grow
    // past 400, where the fixture's 64 columns would not.
    HistoryToolHost wide(800, 600);
    Choose(&CutResizeTool);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are set anew in each case, since the key before has moved them.
        SetOptionValue(1, 400);
        SetOptionValue(2, 200);
        EXPECT_DOUBLE_EQ(CutResizeTool.CutRatio, 0.5) << "the change handlers keep the ratio";
        c.key();
        EXPECT_EQ(GetOptionValue(1), c.w);
        EXPECT_EQ(GetOptionValue(2), c.h);
    }
}

TEST_F(SelectionTools, SingleSideKeysStopAtOneAndAtTheImage) {
    Choose(&CutResizeTool);  // on a 64 x 48 image
    // Both sides start at a limit, the width at the image's 64 columns and the height at 1, so the
    // first two keys must do nothing.
    SetOptionValue(1, 64);
    SetOptionValue(2, 1);
    IncCutWidth();
    DecCutHeight();
    EXPECT_EQ(GetOptionValue(1), 64);
    EXPECT_EQ(GetOptionValue(2), 1);
    DecCutWidth();
    IncCutHeight();
    EXPECT_EQ(GetOptionValue(1), 63);
    EXPECT_EQ(GetOptionValue(2), 2);
    // Changing one side alone gives a new ratio, here 2 / 63, whereas shrinking and growing hold
    // on to the old one.
    EXPECT_DOUBLE_EQ(CutResizeTool.CutRatio, 2.0 / 63);
}

TEST_F(SelectionTools, TheBarsButtonsResetDoubleAndHalve) {
    Choose(&CutResizeTool);
    struct Case {
        const char* name;
        void (TMainForm::*handler)(TObject*);
        double w, h, wantW, wantH;
    };
    // Each side is judged by itself. Doubling 9000 would give 18000, past the bar's limit of
    // 16384, so the height stays while 5000 becomes 10000. Halving leaves a side of 1 alone. Reset
    // returns to the defaults given in the bar's description.
    const Case cases[] = {{"double", &TMainForm::DoubleAreaClick, 5000, 9000, 10000, 9000},
                          {"halve", &TMainForm::HalveAreaClick, 1, 8, 1, 4},
                          {"reset", &TMainForm::ResetSizeClick, 7, 9, 416, 312}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOptionValue(1, c.w);
        SetOptionValue(2, c.h);
        (form->*c.handler)(nullptr);
        EXPECT_EQ(GetOptionValue(1), c.wantW);
        EXPECT_EQ(GetOptionValue(2), c.wantH);
    }
}

TEST_F(SelectionTools, TheFixedSizeIsKeptFromOneActivationToTheNext) {
    Choose(&CutResizeTool);
    SetOptionValue(1, 33);
    SetOptionValue(2, 22);
    // Going through another tool closes the bar, so the values found afterwards must come from
    // what the tool itself carried over. The ratio has to match them as well.
    Choose(&CutBoxTool);
    Choose(&CutResizeTool);
    EXPECT_EQ(GetOptionValue(1), 33);
    EXPECT_EQ(GetOptionValue(2), 22);
    EXPECT_DOUBLE_EQ(CutResizeTool.CutRatio, 22.0 / 33);
}

TEST_F(SelectionTools, AQuickFreehandClickSelectsThePixel) {
    Choose(&CutDrawTool);
    // A press without movement encloses no area, yet it has to select the one pixel under it, with
    // a box whose opposite edges are equal.
    QuickClick(25, 15);
    HideToolPreview();  // the marker of the next click
    EXPECT_EQ(Selected(), RectPixels(25, 15, 25, 15));
    EXPECT_EQ(BoxOf(host.document), (Box{25, 25, 15, 15}));
    EXPECT_TRUE(OnlySelectionBitsChanged());
    EXPECT_EQ(ToolStep, 0);
}

TEST_F(SelectionTools, AFreehandOutlineSelectsWhatItEncloses) {
    Choose(&CutDrawTool);
    const std::vector<uint32_t> page = host.Pixels();
    // Only three sides are drawn; the tool closes the outline from 10,20 back to 10,10 at the
    // release. The outline itself belongs to the selection, so it reaches columns 10 to 20
    // inclusive.
    EventScript(host).ImagePoints().Move(10, 10).Press(10, 10).Wait(400).Move(20, 10).Move(20, 20).Move(10, 20).Release();
    HideToolPreview();
    EXPECT_EQ(Selected(), RectPixels(10, 10, 20, 20));
    EXPECT_TRUE(OnlySelectionBitsChanged()) << "the outline drawn for the marking is gone";
    EXPECT_EQ(BoxOf(host.document), (Box{10, 20, 10, 20}));
    ASSERT_TRUE(UndoStep(host.document, true));
    EXPECT_EQ(host.Pixels(), page);
    EXPECT_EQ(BoxOf(host.document), kNoBox);
}

TEST_F(SelectionTools, APolygonClosesNearItsFirstCorner) {
    Choose(&CutPolyTool);
    EventScript script(host);
    script.ImagePoints();
    for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 10}, {30, 10}, {30, 25}, {10, 25}})
        script.Move(x, y).Press(x, y).Wait(50).Release().Wait(400);
    EXPECT_TRUE(Selected().empty()) << "still open";
    // The fifth click is one pixel off the first corner in both directions and still closes the
    // polygon. It does not become a corner itself, or the selected area would not be the exact
    // rectangle.
    script.Move(11, 11).Press(11, 11).Wait(50).Release();
    HideToolPreview();
    EXPECT_EQ(Selected(), RectPixels(10, 10, 30, 25));
    EXPECT_TRUE(OnlySelectionBitsChanged());
    EXPECT_EQ(ToolStep, 0);
    EXPECT_EQ(CutPolyTool.startX, -1) << "the next press begins a new polygon";
}

struct WandCase {
    int tolerance;
    int right;  // the last column reached
};

TEST_F(SelectionTools, TheWandGrowsToFourNeighboursWithinItsTolerance) {
    // Three bands of grey: 0x10, 0x18 and 0x80.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) *host.document.At(x, y) = x < 20 ? 0x101010 : x < 40 ? 0x181818 : 0x808080;
    // Taken after the bands are drawn, since they and not the pattern are what each undo has to
    // bring back.
    const std::vector<uint32_t> page = host.Pixels();
    // From 0x10 to 0x18 the three channels differ by 8 each, 24 in sum, which a tolerance of 30
    // lets through. From 0x10 to 0x80 the sum is 336, which it does not. The largest value, 765,
    // is 3 x 255 and takes in the whole image.
    for (const WandCase c : {WandCase{0, 19}, WandCase{30, 39}, WandCase{765, 63}}) {
        SCOPED_TRACE(c.tolerance);
        Choose(&CutWandTool);
        SetOptionValue(0, c.tolerance);
        QuickClick(5, 5);
        EXPECT_EQ(Selected(), RectPixels(0, 0, c.right, 47));
        // The undo also clears the selection for the next tolerance, and the redo states are
        // dropped so that they do not pile up over the cases.
        ASSERT_TRUE(UndoStep(host.document, true));
        EXPECT_EQ(host.Pixels(), page);
        while (host.document.redoList) DropRedo(host.document);
    }
}

TEST_F(SelectionTools, InstantFreehandWithTheRightButtonCutsTheAreaOut) {
    SetInstantBrush(true);
    Choose(&CutDrawTool);
    const std::vector<uint32_t> page = host.Pixels();
    EventScript(host)
        .ImagePoints()
        .Move(10, 10)
        .Press(10, 10, Right)
        .Wait(400)
        .Move(20, 10)
        .Move(20, 20)
        .Move(10, 20)
        .Release();
    HideToolPreview();  // the pen shows the new brush where it came from
    ASSERT_EQ(BrushImage.Width(), 11);
    ASSERT_EQ(BrushImage.Height(), 11);
    for (int y = 10; y <= 20; ++y)
        for (int x = 10; x <= 20; ++x) {
            // Unlike the rectangle tool, this cut keeps background-coloured pixels as they are. At
            // 10,16 the pattern is the background colour, and the brush must hold that colour, not
            // a transparent pixel.
            ASSERT_EQ(*BrushImage.At(x - 10, y - 10), PatternAt(x, y)) << x << "," << y;
            ASSERT_EQ(*host.document.At(x, y), Paper) << x << "," << y;
        }
    EXPECT_EQ(*host.document.At(9, 10), PatternAt(9, 10));
    EXPECT_EQ(CurrentTool, &PenDiscTool);
    // Drawing the outline and cutting the area share one undo state, so a single step brings back
    // the untouched page.
    EXPECT_EQ(host.UndoStates(), 1);
    ASSERT_TRUE(UndoStep(host.document, true));
    EXPECT_EQ(host.Pixels(), page);
}

TEST_F(SelectionTools, InstantToolsWhosePushFailsChangeNothing) {
    SetInstantBrush(true);
    // The casts give the list one element type, as the three tools are of different classes.
    for (P_icon* tool : {static_cast<P_icon*>(&CutWandTool), static_cast<P_icon*>(&CutDrawTool),
                         static_cast<P_icon*>(&CutPolyTool)}) {
        SCOPED_TRACE(tool->key);
        // The plain tool comes first so that the page is read without a preview on it, and so that
        // there is a known tool to fall back to when the push fails.
        Choose(&plainTool);
        const std::vector<uint32_t> page = host.Pixels();
        Choose(tool);
        // Set after the tool is chosen, so the failure is there when the press asks for its undo
        // state.
        host.failNextPush = true;
        EventScript(host).ImagePoints().Move(12, 12).Press(12, 12, Right).Wait(400).Move(20, 14).Move(16, 22).Release();
        EXPECT_TRUE(SamePixels(host.Pixels(), page));
        EXPECT_EQ(host.UndoStates(), 0);
        EXPECT_EQ(BrushImage.Width(), 1) << "the brush stays";
        EXPECT_EQ(CurrentTool, &plainTool) << "the tool gives up";
    }
}

TEST_F(SelectionTools, AnInstantOutlineLeftOpenIsTakenBack) {
    SetInstantBrush(true);
    Choose(&CutPolyTool);
    const std::vector<uint32_t> page = host.Pixels();
    EventScript script(host);
    script.ImagePoints();
    // Three corners and no click near the first one, so the polygon stays open with its lines in
    // the image.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 10}, {30, 10}, {30, 25}})
        script.Move(x, y).Press(x, y).Wait(50).Release().Wait(400);
    EXPECT_NE(host.Pixels(), page) << "the open outline is drawn";
    // Changing the tool in the middle of the outline has to remove the drawn lines and also the
    // undo state that went with them.
    Choose(&plainTool);
    EXPECT_EQ(host.Pixels(), page);
    EXPECT_EQ(host.UndoStates(), 0);
}

struct UnusedCase {
    const char* name;
    std::vector<uint32_t> pixels;
    uint32_t want;
};

TEST_F(SelectionTools, FindUnusedColourTakesTheLeastUsedChannelValues) {
    // These hold 256 and 65536 colours. In the first, each red occurs once with green and blue at
    // 0; in the second, each pair of red and green occurs once with blue at 0.
    std::vector<uint32_t> everyRed, everyRedGreen;
    for (uint32_t r = 0; r < 256; ++r) {
        everyRed.push_back(r << 16);
        for (uint32_t g = 0; g < 256; ++g) everyRedGreen.push_back(r << 16 | g << 8);
    }
    // Ties go to the lowest value. A red that no pixel has settles the matter and leaves green and
    // blue at 0: the first case gives 0x000000 although green 0 is in use. Only when every red is
    // taken does green decide, and after it blue.
    const UnusedCase cases[] = {
        {"red above 0", {0x010000, 0x7F0203, 0xFF0000}, 0x000000},
        {"red 0 but no red 1", {0x000000, 0x00FF00, 0x020000}, 0x010000},
        {"transparent counts as black", {PixelTag::Transparent | 0x123456, 0x010000}, 0x020000},
        {"marked pixels do not count", {PixelTag::Mark | 0x000000, 0x010000}, 0x000000},
        {"every red once: green decides", everyRed, 0x000100},
        {"every red and green: blue decides", everyRedGreen, 0x000001},
    };
    for (const UnusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Laid out in rows of 256, so that the count runs across rows.
        const int w = int(std::min<size_t>(c.pixels.size(), 256)), h = int((c.pixels.size() + 255) / 256);
        ColoredBrush.Free();
        ASSERT_TRUE(ColoredBrush.Alloc({w, h}));
        for (size_t i = 0; i < c.pixels.size(); ++i) *ColoredBrush.At(int(i % 256), int(i / 256)) = c.pixels[i];
        EXPECT_EQ(FindUnusedColour(int(c.pixels.size())), c.want) << std::hex;
    }
}

struct NothingCase {
    const char* name;
    bool instant;
};

TEST_F(SelectionTools, NothingMarkedRollsBackAndKeepsSelectionAndBrush) {
    for (const NothingCase c : {NothingCase{"selection", false}, NothingCase{"brush", true}}) {
        SCOPED_TRACE(c.name);
        // Instant mode is switched off first so that the drag makes a selection; the mode of the
        // case is set only after that.
        SetInstantBrush(false);
        Choose(&CutBoxTool);
        Drag(3, 3, 6, 6);
        BrushImage.Free();
        ASSERT_TRUE(BrushImage.Alloc({2, 1}));
        BrushImage.Buffer::Box(BrushImage.bounds, Ink);
        const std::vector<uint32_t> page = host.Pixels();
        // The count already includes the drag's own state, which must survive. Only the state
        // pushed below may go.
        const int states = host.UndoStates();
        SetInstantBrush(c.instant);
        // Stands in for the push a tool makes before it marks pixels. No pixel is marked here, so
        // BrushFromSelection finds nothing and has to take this state back.
        ASSERT_TRUE(host.PushUndo(host.document, "CutWandIcon", Rect{0, 0, 63, 47}));
        BrushFromSelection();
        EXPECT_EQ(host.Pixels(), page);
        EXPECT_EQ(BoxOf(host.document), (Box{3, 6, 3, 6}));
        EXPECT_EQ(host.UndoStates(), states) << "its own state is taken back";
        EXPECT_EQ(BrushImage.Width(), 2);
        EXPECT_EQ(*BrushImage.At(1, 0), Ink);
        ClearSelection();
    }
}

TEST_F(SelectionTools, MarkedPixelsBecomeTheSelectionWithoutTheirMarks) {
    // What an outline tool leaves: outline pixels drawn over the image and
    // marks inside, the state before them pushed at the press.
    Choose(&CutDrawTool);
    ASSERT_TRUE(host.PushUndo(host.document, "CutFhandIcon", Rect{0, 0, 63, 47}));
    const PixelSet area = RectPixels(10, 10, 14, 12);
    for (auto [x, y] : area) {
        uint32_t& p = *host.document.At(x, y);
        // Of the 5 x 3 pixels the left column and the top row, 7 in all, get the outline colour,
        // and the 8 inside keep theirs with the mark added. The outline pixels' own colours now
        // exist only in the pushed state.
        p = (x == 10 || y == 10) ? (Ink | 0x03000000) : (p | PixelTag::Mark);
    }
    MouseShift = Left;
    ResetDirtyRect();
    BrushFromSelection();
    EXPECT_EQ(Selected(), area);
    EXPECT_TRUE(OnlySelectionBitsChanged()) << "outline colour and marks are gone";
    EXPECT_EQ(BoxOf(host.document), (Box{10, 14, 10, 12}));
    ASSERT_TRUE(UndoStep(host.document, true));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(BoxOf(host.document), kNoBox);
}

// The corners are image pixels, both inclusive, while the expected lines are in view coordinates
// and in the order they are drawn.
struct RectMarkCase {
    const char* name;
    double zoom;
    int x1, y1, x2, y2;
    std::vector<XorMark> lines;
};

TEST_F(SelectionTools, RectangleMarksOnTheViewFollowTheZoom) {
    auto line = [](int a, int b, int c, int d) { return XorMark{XorMark::Line, RECT{a, b, c, d}}; };
    // A pixel range a to b covers view pixels a x zoom to (b + 1) x zoom - 1: at zoom 2, columns 1
    // to 5 become 2 to 11. At zoom 1/2, 2 to 9 become 1 to 4. A single view pixel gets no line, a
    // strip one pixel wide gets one, and otherwise four lines run round, each starting where the
    // last one ended.
    const RectMarkCase cases[] = {
        {"one pixel at zoom 1", 1, 4, 4, 4, 4, {}},
        {"a column", 1, 4, 2, 4, 9, {line(4, 2, 4, 9)}},
        {"a row at zoom 2", 2, 1, 3, 5, 3,
         {line(2, 6, 11, 6), line(11, 6, 11, 7), line(11, 7, 2, 7), line(2, 7, 2, 6)}},
        {"a box at zoom 1", 1, 1, 2, 3, 5,
         {line(1, 2, 3, 2), line(3, 2, 3, 5), line(3, 5, 1, 5), line(1, 5, 1, 2)}},
        {"a box at zoom 1/2", 0.5, 2, 2, 9, 9, {line(1, 1, 4, 1), line(4, 1, 4, 4), line(4, 4, 1, 4), line(1, 4, 1, 1)}},
    };
    for (const RectMarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.zoom = c.zoom;
        host.marks.clear();
        XorRectOnView(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(host.marks, c.lines);
    }
}

// Every pixel of every mark drawn lies in a rectangle invalidated since.
::testing::AssertionResult MarksInvalidated(const RecordingToolHost& host) {
    for (const XorMark& m : host.marks) {
        // A line may run leftwards or upwards, as the lower and left sides of a rectangle do, so
        // its ends are sorted first.
        const int x0 = std::min(m.r.left, m.r.right), x1 = std::max(m.r.left, m.r.right);
        const int y0 = std::min(m.r.top, m.r.bottom), y1 = std::max(m.r.top, m.r.bottom);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // The two kinds of RECT differ: a mark's end points are counted as part of it,
                // while an invalidated rectangle stops before its right and bottom edges.
                const bool covered = std::any_of(host.invalidated.begin(), host.invalidated.end(), [&](const RECT& r) {
                    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                });
                if (!covered) return ::testing::AssertionFailure() << "view pixel " << x << "," << y << " stays";
            }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SelectionTools, HidingThePreviewRepaintsEveryMarkDrawn) {
    for (double zoom : {1.0, 3.0, 0.5}) {
        SCOPED_TRACE(zoom);
        host.zoom = zoom;
        // The view is made just large enough for the scaled image, 192 x 144 at zoom 3 and 32 x 24
        // at zoom 1/2. The clip view must be set again afterwards.
        host.view = host.client = SIZE{LONG(std::ceil(64 * zoom)), LONG(std::ceil(48 * zoom))};
        SetClipView();
        Choose(&CutBoxTool);
        // Cleared after the tool is chosen, so that marks and invalidated areas both belong to the
        // move that follows.
        host.marks.clear();
        host.invalidated.clear();
        EventScript(host).ImagePoints().Move(20, 10);  // the cross at the pointer
        HideToolPreview();
        EXPECT_FALSE(host.marks.empty());
        EXPECT_TRUE(MarksInvalidated(host));
        EXPECT_FALSE(ToolOverlay);

        host.marks.clear();
        host.invalidated.clear();
        // The button is kept down because the rubber rectangle is on view only during the drag.
        Drag(30, 20, 12, 8, Left, false);  // the rubber rectangle
        HideToolPreview();
        EXPECT_FALSE(host.marks.empty());
        EXPECT_TRUE(MarksInvalidated(host));
        EventScript(host).Release();
        ClearSelection();

        Choose(&CutResizeTool);
        // A frame of 5 x 7 at 3,4 ends at 7,10 and so lies inside the image, unlike the default
        // size.
        SetOptionValue(1, 5);
        SetOptionValue(2, 7);
        host.marks.clear();
        host.invalidated.clear();
        EventScript(host).ImagePoints().Move(3, 4);
        HideToolPreview();
        EXPECT_FALSE(host.marks.empty());
        EXPECT_TRUE(MarksInvalidated(host));
    }
}

}  // namespace
