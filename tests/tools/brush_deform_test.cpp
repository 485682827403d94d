// The brush bend, shear, rotate and stretch tools, driven by scripted mouse
// events through the tool host.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "brush_deform.h"
#include "brush_engine.h"
#include "brush_menu.h"
#include "brush_state.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "menu.h"
#include "settings/settings.h"
#include "test_brushes.h"
#include "types.h"

namespace {

constexpr uint32_t T = PixelTag::Transparent;
constexpr uint32_t kKey = 0x00FEFEFE;  // the brush's key colour, in no brush pixel

// A brush pixel that tells where it came from.
uint32_t Px(int x, int y) { return 0x00400000u | uint32_t(x) << 8 | uint32_t(y); }

std::vector<uint32_t> Numbered(int w, int h) {
    std::vector<uint32_t> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.push_back(Px(x, y));
    return p;
}

// The first opaque row of column x of the brush; -1 when it has none.
int TopOfColumn(int x) {
    for (int y = 0; y < BrushImage.Height(); ++y)
        if (*BrushImage.At(x, y) != T) return y;
    return -1;
}

int BottomOfColumn(int x) {
    for (int y = BrushImage.Height() - 1; y >= 0; --y)
        if (*BrushImage.At(x, y) != T) return y;
    return -1;
}

int LeftOfRow(int y) {
    for (int x = 0; x < BrushImage.Width(); ++x)
        if (*BrushImage.At(x, y) != T) return x;
    return -1;
}

class BrushDeformTools : public MainFormTest {
protected:
    BrushDeformTools() {
        AntiAlias = false;
        OptimBrush = false;
        SelectTool(&plainTool, true, -1);
    }

    // A numbered brush of w x h, anchored at its centre unless told.
    void UseBrush(int w, int h, uint8_t anchor = 0) {
        BrushState = BrushStateRec{};
        BrushState.keyColour = kKey;
        BrushState.anchor = anchor;
        ASSERT_NO_FATAL_FAILURE(SetCustomBrush(w, h, Numbered(w, h)));
    }

    // Chooses the tool, shows it at the press point, presses there, drags
    // to (x, y) slowly enough to be a drag and releases unless told.
    void Drag(P_icon* tool, int px, int py, int x, int y, bool release = true) {
        SelectTool(tool, true, -1);
        EventScript script(host);
        script.ImagePoints().Move(px, py).Press(px, py).Wait(400).Move(x, y);
        if (release) script.Release();
    }

    ToolLog toolLog_;
    LoggingTool plainTool{"plain", toolLog_};
    BrushScope brush_;
    RecordingToolHost host{200, 160};
};

// --- the tool objects and the Brush menu

TEST_F(BrushDeformTools, TheToolObjectsCarryTheirFields) {
    struct Case {
        P_icon* tool;
        const char* key;
        int outside, cursor;
    };
    const Case cases[] = {
        {&BendBrushUnDTool, "BendUDBr", 2, -59},   {&BendBrushLnRTool, "BendLRBr", 2, -59},
        {&ShearBrushUnDTool, "ShearUDBr", 2, -59}, {&ShearBrushLnRTool, "ShearLRBr", 2, -59},
        {&RotateBrushTool, "Rotate", 2, -52},      {&StretchBrushTool, "StretchBr", 0, -59},
        {&StretchBrushXTool, "StretchXBr", 0, -59}, {&StretchBrushYTool, "StretchYBr", 0, -59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.tool->key, c.key);
        EXPECT_EQ(c.tool->kind, toolkind::Transient);
        EXPECT_EQ(c.tool->outside, c.outside);
        EXPECT_EQ(c.tool->cursor, c.cursor);
        EXPECT_EQ(c.tool->help, 1200);
        EXPECT_EQ(c.tool->steps, 2);
        EXPECT_FALSE(c.tool->undo) << "the picture is never changed";
        EXPECT_TRUE(c.tool->barKey.empty());
    }
}

TEST_F(BrushDeformTools, TheBrushMenuItemsChooseTheirTools) {
    struct Case {
        const char* item;
        P_icon* tool;
    };
    const Case cases[] = {
        {"Both3", &StretchBrushTool},       {"Width3", &StretchBrushXTool},      {"Height3", &StretchBrushYTool},
        {"AnyAngle1", &RotateBrushTool},    {"UpandDown1", &BendBrushUnDTool},   {"LeftandRight1", &BendBrushLnRTool},
        {"UpandDown2", &ShearBrushUnDTool}, {"LeftandRight2", &ShearBrushLnRTool},
    };
    UseBrush(3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        SelectTool(&plainTool, true, -1);
        TMenuItem* item = form->Find<TMenuItem>(c.item);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->Enabled());
        item->Click();
        EXPECT_EQ(CurrentTool, c.tool);
        EXPECT_EQ(host.viewCursor, c.tool->cursor);
    }
}

// --- bend

TEST_F(BrushDeformTools, ABendMovesTheMiddleLineAndKeepsTheEnds) {
    struct Case {
        const char* name;
        P_icon* tool;
        int x, y;                   // the release, the brush's centre at (100, 100)
        int width, height;          // of the new brush
        int frameLeft, frameTop;
        int middleShift, endShift;  // of the middle and the first column (row)
    };
    const Case cases[] = {
        {"up", &BendBrushUnDTool, 100, 90, 21, 31, 90, 80, 0, 10},
        {"down", &BendBrushUnDTool, 100, 110, 21, 31, 90, 90, 10, 0},
        {"left", &BendBrushLnRTool, 90, 100, 31, 21, 80, 90, 0, 10},
        {"right", &BendBrushLnRTool, 110, 100, 31, 21, 90, 90, 10, 0},
        {"on the centre", &BendBrushUnDTool, 100, 100, 21, 21, 90, 90, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBrush(21, 21);
        host.pushes.clear();
        Drag(c.tool, 100, 100, c.x, c.y);
        ASSERT_EQ(BrushImage.Width(), c.width);
        ASSERT_EQ(BrushImage.Height(), c.height);
        auto* bend = static_cast<P_bend_brush*>(c.tool);
        EXPECT_EQ(bend->frameLeft, c.frameLeft);
        EXPECT_EQ(bend->frameTop, c.frameTop);
        const bool columns = c.tool == &BendBrushUnDTool;
        if (columns) {
            EXPECT_EQ(TopOfColumn(10), c.middleShift);
            EXPECT_EQ(TopOfColumn(0), c.endShift);
            EXPECT_EQ(*BrushImage.At(10, c.middleShift), Px(10, 0));
            EXPECT_EQ(*BrushImage.At(0, c.endShift + 20), Px(0, 20));
        } else {
            EXPECT_EQ(LeftOfRow(10), c.middleShift);
            EXPECT_EQ(LeftOfRow(0), c.endShift);
            EXPECT_EQ(*BrushImage.At(c.middleShift, 10), Px(0, 10));
            EXPECT_EQ(*BrushImage.At(c.endShift + 20, 0), Px(20, 0));
        }
        EXPECT_EQ(host.pushes, std::vector<std::string>{c.tool->key}) << "one state, even for no bend";
        EXPECT_EQ(BrushState.custom, 1);
        EXPECT_EQ(CurrentTool, &plainTool) << "the previous tool is back";
        // The new brush's anchor sits where the frame's centre is, so the
        // brush stays where the preview showed it.
        EXPECT_EQ(MouseX, c.frameLeft + c.width / 2);
        EXPECT_EQ(MouseY, c.frameTop + c.height / 2);
    }
}

TEST_F(BrushDeformTools, ThePointerBeyondTheBrushPutsThePeakNextToThatEnd) {
    struct Case {
        const char* name;
        int x;
        std::vector<std::pair<int, int>> columnTops;  // (column, first opaque row)
    };
    // The pointer 100 rows above the middle: the ends stay 100 rows down.
    const Case cases[] = {
        {"right", 150, {{19, 0}, {20, 13}, {18, 1}, {0, 100}}},
        {"left", 50, {{1, 0}, {0, 100}, {3, 1}, {20, 85}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBrush(21, 21);
        Drag(&BendBrushUnDTool, 100, 100, c.x, 0);
        ASSERT_EQ(BrushImage.Height(), 121);
        for (const auto& [column, top] : c.columnTops) EXPECT_EQ(TopOfColumn(column), top) << "column " << column;
    }
}

TEST_F(BrushDeformTools, ABrushTooNarrowToBendShowsItselfPlainAndIsStillBent) {
    UseBrush(2, 5, 1);  // left-top anchor: the plain preview's corner is the pointer
    const PreviewTraceCheck trace(host);
    Drag(&BendBrushUnDTool, 100, 100, 100, 90, false);
    // The plain brush at the pointer, nothing of a bent one.
    EXPECT_EQ(host.ShownAt(100, 90), Px(0, 0));
    EXPECT_EQ(host.ShownAt(101, 94), Px(1, 4));
    EXPECT_EQ(*host.document.At(100, 90), 0xFFFFFFu) << "shown over the view only";
    HideToolPreview();
    EXPECT_TRUE(trace.NoTrace());

    EventScript(host).Move(100, 91).Move(100, 90).Release();
    EXPECT_EQ(BrushImage.Width(), 2);
    EXPECT_EQ(BrushImage.Height(), 5 + 12) << "bent by the final click";
    EXPECT_EQ(CurrentTool, &plainTool);
}

// --- shear

TEST_F(BrushDeformTools, AShearMovesTheLastColumnWithThePointer) {
    struct Case {
        const char* name;
        P_icon* tool;
        int x, y;  // the release; the press on (100, 100) puts the pointer on the bottom-right pixel
        int width, height;
        int firstAt, lastAt;  // where the first and last column (row) begin
        int frameLeft, frameTop;
    };
    // 21 x 3 for up and down, 3 x 21 for left and right: one position of the
    // walk per column (row).
    const Case cases[] = {
        {"in place", &ShearBrushUnDTool, 110, 101, 21, 3, 0, 0, 90, 99},
        {"20 below", &ShearBrushUnDTool, 110, 121, 21, 23, 0, 20, 90, 99},
        {"20 above", &ShearBrushUnDTool, 110, 81, 21, 23, 20, 0, 90, 79},
        {"in place", &ShearBrushLnRTool, 101, 110, 3, 21, 0, 0, 99, 90},
        {"20 right", &ShearBrushLnRTool, 121, 110, 23, 21, 0, 20, 99, 90},
        {"20 left", &ShearBrushLnRTool, 81, 110, 23, 21, 20, 0, 79, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.tool == &ShearBrushUnDTool ? " up-down" : " left-right"));
        const bool columns = c.tool == &ShearBrushUnDTool;
        UseBrush(columns ? 21 : 3, columns ? 3 : 21);
        host.pushes.clear();
        Drag(c.tool, 100, 100, c.x, c.y);
        ASSERT_EQ(BrushImage.Width(), c.width);
        ASSERT_EQ(BrushImage.Height(), c.height);
        if (columns) {
            EXPECT_EQ(TopOfColumn(0), c.firstAt);
            EXPECT_EQ(TopOfColumn(20), c.lastAt);
            EXPECT_EQ(*BrushImage.At(20, c.lastAt + 2), Px(20, 2));
            EXPECT_EQ(*BrushImage.At(0, c.firstAt), Px(0, 0));
        } else {
            EXPECT_EQ(LeftOfRow(0), c.firstAt);
            EXPECT_EQ(LeftOfRow(20), c.lastAt);
            EXPECT_EQ(*BrushImage.At(c.lastAt + 2, 20), Px(2, 20));
            EXPECT_EQ(*BrushImage.At(c.firstAt, 0), Px(0, 0));
        }
        auto* shear = static_cast<P_bend_brush*>(c.tool);
        EXPECT_EQ(shear->frameLeft, c.frameLeft);
        EXPECT_EQ(shear->frameTop, c.frameTop) << "the first column (row) stays where it was";
        EXPECT_EQ(host.pushes, std::vector<std::string>{c.tool->key});
        EXPECT_EQ(CurrentTool, &plainTool);
    }
}

// Where the shear is steep, each column covers every row it passes.
TEST_F(BrushDeformTools, ASteepShearLeavesNoGaps) {
    for (int drop : {7, 20, -20}) {
        SCOPED_TRACE(drop);
        UseBrush(3, 2);  // centre (1, 1): the press on (100, 100) puts the pointer on (101, 100)
        Drag(&ShearBrushUnDTool, 100, 100, 101, 100 + drop);
        ASSERT_EQ(BrushImage.Height(), 2 + std::abs(drop));
        for (int x = 0; x < 3; ++x) {
            int runs = 0;
            for (int y = 0; y < BrushImage.Height(); ++y)
                runs += *BrushImage.At(x, y) != T && (y == 0 || *BrushImage.At(x, y - 1) == T);
            EXPECT_EQ(runs, 1) << "column " << x;
        }
        // The first column keeps its end at its old place, the last reaches
        // the other end of the frame.
        const int last = BrushImage.Height() - 1;
        if (drop > 0) {
            EXPECT_EQ(TopOfColumn(0), 0);
            EXPECT_EQ(BottomOfColumn(2), last);
        } else {
            EXPECT_EQ(BottomOfColumn(0), last);
            EXPECT_EQ(TopOfColumn(2), 0);
        }
    }
}

// --- rotate

TEST_F(BrushDeformTools, RotatingToAboveTheCentreTurnsAQuarter) {
    UseBrush(5, 3);
    Drag(&RotateBrushTool, 100, 100, 103, 100, false);
    ASSERT_FALSE(host.warps.empty());
    EXPECT_EQ(host.warps.back().x, 98 + 5) << "the handle to the right of the brush";
    EXPECT_EQ(host.warps.back().y, 100);
    EXPECT_EQ(host.status[2], "0.00`");

    EventScript(host).Move(100, 60);
    EXPECT_EQ(host.status[2], "90.00`");
    // The preview is the quarter-turned brush centred on (100, 100).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(host.ShownAt(99 + y, 102 - x), Px(x, y)) << x << "," << y;

    EventScript(host).Release();
    ASSERT_EQ(BrushImage.Width(), 3);
    ASSERT_EQ(BrushImage.Height(), 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(*BrushImage.At(y, 4 - x), Px(x, y)) << x << "," << y;
    EXPECT_EQ(MouseX, 100) << "centred where the old one was";
    EXPECT_EQ(MouseY, 100);
    EXPECT_EQ(host.pushes, std::vector<std::string>{"Rotate"});
    EXPECT_EQ(CurrentTool, &plainTool);
}

TEST_F(BrushDeformTools, TheRotateAngleIsShownWithAPointInDegrees) {
    struct Case {
        int x, y;
        const char* shown;
    };
    // The brush's centre is (100, 100).
    const Case cases[] = {{130, 100, "0.00`"}, {70, 100, "180.00`"}, {100, 130, "-90.00`"},
                          {130, 70, "45.00`"},  {100, 100, "0.00`"},  {130, 117, "-29.54`"}};
    UseBrush(5, 3);
    Drag(&RotateBrushTool, 100, 100, 101, 100, false);
    for (const Case& c : cases) {
        EventScript(host).Move(c.x, c.y);
        EXPECT_EQ(host.status[2], c.shown) << c.x << "," << c.y;
    }
}

TEST_F(BrushDeformTools, RotatingOnTheCentreKeepsTheBrushButAddsAState) {
    UseBrush(5, 3);
    Drag(&RotateBrushTool, 100, 100, 100, 100);
    EXPECT_EQ(BrushImage.Width(), 5);
    EXPECT_EQ(BrushImage.Height(), 3);
    EXPECT_EQ(PixelsOf(BrushImage), Numbered(5, 3));
    EXPECT_EQ(host.pushes, std::vector<std::string>{"Rotate"});
}

// --- stretch

TEST_F(BrushDeformTools, AStretchFollowsTheBottomRightCorner) {
    struct Case {
        const char* name;
        P_icon* tool;
        int x, y;  // the release; the press on (100, 100) puts the pointer on (101, 101)
        int width, height;
        const char* status;
        int left, top;  // where the new brush's top-left pixel lies in the picture
    };
    const Case cases[] = {
        {"in place", &StretchBrushTool, 101, 101, 4, 3, "[4,3]", 98, 99},
        {"+10/+5", &StretchBrushTool, 111, 106, 14, 8, "[14,8]", 98, 99},
        {"width only", &StretchBrushXTool, 111, 130, 14, 3, "[14,3]", 98, 99},
        {"height only", &StretchBrushYTool, 130, 106, 4, 8, "[4,8]", 98, 99},
        {"past the left side", &StretchBrushTool, 90, 101, 9, 3, "[-9,3]", 90, 99},
        {"past the top", &StretchBrushTool, 101, 95, 4, 5, "[4,-5]", 98, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBrush(4, 3);
        host.pushes.clear();
        Drag(c.tool, 100, 100, c.x, c.y, false);
        EXPECT_EQ(host.status[2], c.status);
        EventScript(host).Release();
        ASSERT_EQ(BrushImage.Width(), c.width);
        ASSERT_EQ(BrushImage.Height(), c.height);
        EXPECT_EQ(host.pushes, std::vector<std::string>{c.tool->key});
        EXPECT_EQ(CurrentTool, &plainTool);
        int ax, ay;
        BrushAnchorOffset(ax, ay);
        EXPECT_EQ(MouseX - ax, c.left);
        EXPECT_EQ(MouseY - ay, c.top);
    }
}

TEST_F(BrushDeformTools, AStretchPastTheLeftSideMirrorsTheBrush) {
    UseBrush(4, 3);
    Drag(&StretchBrushTool, 100, 100, 90, 101);
    ASSERT_EQ(BrushImage.Width(), 9);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(*BrushImage.At(8, y), Px(0, y)) << "the old left column is the right one now";
        EXPECT_EQ(*BrushImage.At(0, y), Px(3, y));
    }
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    EXPECT_EQ(MouseX - ax + 8, 98) << "its right column stands at the old left column";
}

TEST_F(BrushDeformTools, AStretchInPlaceKeepsEveryPixel) {
    UseBrush(4, 3);
    Drag(&StretchBrushTool, 100, 100, 101, 101);
    EXPECT_EQ(PixelsOf(BrushImage), Numbered(4, 3));
}

// --- what every tool shares

struct ToolCase {
    const char* name;
    P_icon* tool;
};
const ToolCase kTools[] = {
    {"bend up-down", &BendBrushUnDTool},   {"bend left-right", &BendBrushLnRTool},
    {"shear up-down", &ShearBrushUnDTool}, {"shear left-right", &ShearBrushLnRTool},
    {"rotate", &RotateBrushTool},          {"stretch", &StretchBrushTool},
    {"stretch width", &StretchBrushXTool}, {"stretch height", &StretchBrushYTool},
};

// Whatever a preview draws, before the press and while dragging, hiding it
// puts the picture back, for brushes of 1, 2 and 3 pixels.
TEST_F(BrushDeformTools, APreviewLeavesNoTrace) {
    const std::vector<std::pair<int, int>> drag = {{112, 93}, {88, 109}, {100, 100}, {131, 60}, {95, 140}};
    for (const ToolCase& c : kTools)
        for (int side : {1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(side) + " pixels");
            UseBrush(side, side);
            const std::vector<uint32_t> brushBefore = PixelsOf(BrushImage);
            const PreviewTraceCheck trace(host);
            SelectTool(c.tool, true, -1);
            EventScript script(host);
            script.ImagePoints().Move(100, 100);
            EXPECT_NE(host.Shown(), std::vector<uint32_t>(size_t(200) * 160, 0xFFFFFF)) << "the brush is shown";
            HideToolPreview();
            EXPECT_TRUE(trace.NoTrace()) << "before the press";
            script.Move(101, 100).Press(100, 100).Wait(400);
            for (const auto& [x, y] : drag) {
                script.Move(x, y);
                HideToolPreview();
                EXPECT_TRUE(trace.NoTrace()) << "dragged to " << x << "," << y;
                NotifyToolMove();
            }
            // Another tool mid-drag: the picture and the brush stay as they were.
            SelectTool(&plainTool, true, -1);
            script.Release();
            EXPECT_TRUE(trace.NoTrace()) << "after another tool was chosen";
            EXPECT_EQ(PixelsOf(BrushImage), brushBefore);
            EXPECT_TRUE(host.pushes.empty());
        }
}

TEST_F(BrushDeformTools, ARefusedUndoStateLeavesTheBrush) {
    for (const ToolCase& c : kTools) {
        SCOPED_TRACE(c.name);
        UseBrush(5, 4);
        host.failNextPush = true;
        host.failedPushes = 0;
        Drag(c.tool, 100, 100, 120, 70);
        EXPECT_EQ(host.failedPushes, 1);
        EXPECT_EQ(BrushImage.Width(), 5);
        EXPECT_EQ(BrushImage.Height(), 4);
        EXPECT_EQ(PixelsOf(BrushImage), Numbered(5, 4));
        EXPECT_EQ(PixelsOf(ColoredBrush), Numbered(5, 4));
        EXPECT_EQ(CurrentTool, &plainTool);
    }
}

// A brush past the largest side is not made: nothing is pushed and the old
// brush stays.
TEST_F(BrushDeformTools, ABrushPastTheSizeLimitIsNotMade) {
    const ToolCase cases[] = {{"stretch", &StretchBrushTool},
                              {"stretch width", &StretchBrushXTool},
                              {"shear left-right", &ShearBrushLnRTool},
                              {"bend left-right", &BendBrushLnRTool}};
    const int side = int(kBrushSideLimit) - 8;
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseBrush(side, 1, 2);  // anchored at its right end: the brush reaches far left of the pointer
        host.pushes.clear();
        const PreviewTraceCheck trace(host);
        Drag(c.tool, 20, 10, 60, 10);
        EXPECT_EQ(BrushImage.Width(), side);
        EXPECT_EQ(BrushImage.Height(), 1);
        EXPECT_EQ(*BrushImage.At(side - 1, 0), Px(side - 1, 0));
        EXPECT_TRUE(host.pushes.empty());
        EXPECT_EQ(CurrentTool, &plainTool);
        HideToolPreview();
        EXPECT_TRUE(trace.NoTrace());
    }
}

// A quick click starts the drag too: the second click finishes it.
TEST_F(BrushDeformTools, AClickThenASecondClickFinishes) {
    UseBrush(5, 3);
    SelectTool(&ShearBrushUnDTool, true, -1);
    EventScript(host).ImagePoints().Move(100, 100).Press(100, 100).Release();
    EXPECT_EQ(CurrentTool, &ShearBrushUnDTool);
    EXPECT_EQ(ToolStep, 1);
    EventScript(host).ImagePoints().Move(102, 111).Press(102, 111).Release();
    EXPECT_EQ(BrushImage.Height(), 13);
    EXPECT_EQ(CurrentTool, &plainTool);
}

// The brush's own Undo brings back the brush before the deformation.
TEST_F(BrushDeformTools, UndoRestoresThePreviousBrush) {
    HistoryToolHost historyHost(200, 160);
    for (const ToolCase& c : kTools) {
        SCOPED_TRACE(c.name);
        UseBrush(5, 3);
        SelectTool(c.tool, true, -1);
        EventScript(historyHost).ImagePoints().Move(100, 100).Press(100, 100).Wait(400).Move(113, 91).Release();
        ASSERT_NE(PixelsOf(BrushImage), Numbered(5, 3));
        ASSERT_TRUE(UndoStep(BrushImage, true));
        EXPECT_EQ(BrushImage.Width(), 5);
        EXPECT_EQ(BrushImage.Height(), 3);
        EXPECT_EQ(PixelsOf(BrushImage), Numbered(5, 3));
        EXPECT_EQ(PixelsOf(ColoredBrush), Numbered(5, 3)) << "the working brush follows";
        SelectTool(&plainTool, true, -1);
    }
}

}  // namespace
