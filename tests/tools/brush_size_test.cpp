// The brush-size and spray-radius drag tools, driven by scripted mouse
// events through the tool host.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/recording_tool_host.h"
#include "brush_engine.h"
#include "history_tool_host.h"
#include "test_brushes.h"
#include "brush_presets.h"
#include "brush_size.h"
#include "types.h"
#include "tool_objects.h"

namespace {

constexpr uint32_t kDraw = 0x0020A0E0;
constexpr uint32_t kTransparent = 0x1000000;

void Choose(P_icon* tool) { SelectTool(tool, true, -1); }

class BrushSizeTools : public MainFormTest {
protected:
    BrushSizeTools() {
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        Choose(&LineTool);
    }
    ~BrushSizeTools() override {
        ResizeSprayTool.sprayRadius = sprayRadius_;
        BrushResizeTool.target = target_;
    }
    // Presses at `from` and drags by (dx, dy) in image points, slowly enough
    // to be a drag; `release` ends it.
    EventScript Drag(int x, int y, int dx, int dy, bool release = true) {
        EventScript script(host);
        script.ImagePoints().Press(x, y).Wait(400).Move(x + dx, y + dy);
        if (release) script.Release();
        return script;
    }
    // The brush as it is now: pixels, size and anchor.
    struct BrushCopy {
        std::vector<uint32_t> pixels;
        int width, height, anchor, presetSize;
        bool operator==(const BrushCopy&) const = default;
    };
    static BrushCopy Brush() {
        return {PixelsOf(BrushImage), BrushImage.Width(), BrushImage.Height(), BrushState.anchor,
                BrushState.presetSize};
    }

    BrushScope brush_;
    RecordingToolHost host{120, 90};

private:
    int16_t sprayRadius_ = ResizeSprayTool.sprayRadius;
    P_resize* target_ = BrushResizeTool.target;
};

struct DragCase {
    const char* name;
    P_icon* preset;
    int dx, dy;
    int radius;
    bool round;
};

TEST_F(BrushSizeTools, ADragSetsTheBrushToTheDraggedRadiusAndHandsBack) {
    const DragCase cases[] = {
        {"round (3,4)", &BrushCrc2Tool, 3, 4, 5, true},  {"square (3,4)", &BrushBox2Tool, 3, 4, 4, false},
        {"round (1,1)", &BrushCrc4Tool, 1, 1, 1, true},  {"round (0,0)", &BrushCrc3Tool, 0, 0, 0, true},
        {"round (-6,2)", &BrushCrc2Tool, -6, 2, 6, true}, {"square (-2,-7)", &BrushBox3Tool, -2, -7, 7, false},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(&LineTool);
        Choose(c.preset);
        host.pushes.clear();
        Choose(&BrushResizeTool);
        ASSERT_EQ(CurrentTool, c.round ? static_cast<P_icon*>(&ResizeCrcBrushTool) : &ResizeBoxBrushTool);

        Drag(60, 40, c.dx, c.dy, false);
        EXPECT_EQ(host.status[2], "[" + std::to_string(c.dx) + "," + std::to_string(c.dy) + "]");
        EventScript(host).Release();
        const int side = 2 * c.radius + 1;
        ASSERT_EQ(BrushImage.Width(), side);
        ASSERT_EQ(BrushImage.Height(), side);
        EXPECT_EQ(BrushState.presetSize, c.radius);
        EXPECT_EQ(host.pushes, std::vector<std::string>{"ResizeBr"});
        EXPECT_EQ(CurrentTool, &LineTool);
        EXPECT_EQ(ColoredBrush.Width(), side) << "the working brush follows";
        const int mid = c.radius, last = side - 1;
        EXPECT_EQ(*BrushImage.At(mid, mid), kDraw);
        EXPECT_EQ(*BrushImage.At(last, mid), kDraw);
        EXPECT_EQ(*BrushImage.At(last, last), c.round && side > 1 ? kTransparent : kDraw);
    }
}

// A drag changes the brush's size: undoing it brings back the old brush at
// its own size, and redoing it the dragged one.
TEST_F(BrushSizeTools, UndoOfADragBringsBackTheBrushAtItsOwnSize) {
    struct Case {
        const char* name;
        P_resize* tool;
        int side;  // after a drag of (3, 4)
    };
    const Case cases[] = {{"round", &ResizeCrcBrushTool, 11}, {"square", &ResizeBoxBrushTool, 9}};
    const std::vector<uint32_t> custom{0x11, 0x22, kTransparent, 0x44, 0x55, 0x66};  // 2 x 3
    HistoryToolHost historyHost(120, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrushState.anchor = 4;
        BrushState.presetSize = 7;
        ASSERT_NO_FATAL_FAILURE(SetCustomBrush(2, 3, custom));
        BrushResizeTool.target = c.tool;
        Choose(&BrushResizeTool);
        ASSERT_EQ(CurrentTool, c.tool);
        EventScript(historyHost).ImagePoints().Press(60, 40).Wait(400).Move(63, 44).Release();
        ASSERT_EQ(BrushImage.Width(), c.side);
        const std::vector<uint32_t> dragged = PixelsOf(BrushImage);

        ASSERT_TRUE(UndoStep(BrushImage, true));
        EXPECT_EQ(BrushImage.Width(), 2);
        EXPECT_EQ(BrushImage.Height(), 3);
        EXPECT_EQ(PixelsOf(BrushImage), custom);
        EXPECT_EQ(PixelsOf(ColoredBrush), custom) << "the working brush follows";
        EXPECT_EQ(BrushState.presetSize, 7);

        ASSERT_TRUE(RedoStep(BrushImage));
        EXPECT_EQ(BrushImage.Width(), c.side);
        EXPECT_EQ(BrushImage.Height(), c.side);
        EXPECT_EQ(PixelsOf(BrushImage), dragged);
    }
}

TEST_F(BrushSizeTools, ThePreviewIsCentredOnThePressAndTheAnchorComesBack) {
    Choose(&BrushBox2Tool);
    BrushState.anchor = 3;  // right-bottom
    Choose(&BrushResizeTool);
    EXPECT_EQ(BrushState.anchor, 0) << "centred while dragging";
    const std::vector<uint32_t> page = host.Pixels();

    Drag(60, 40, 3, -2, false);
    // A 7 x 7 square around the press point, nothing beyond it, shown over
    // the view only.
    EXPECT_EQ(host.ShownAt(57, 37), kDraw);
    EXPECT_EQ(host.ShownAt(63, 43), kDraw);
    EXPECT_EQ(host.ShownAt(64, 40), page[40 * 120 + 64]);
    EXPECT_EQ(host.ShownAt(56, 40), page[40 * 120 + 56]);
    EXPECT_EQ(host.Pixels(), page);

    EventScript(host).Release();
    EXPECT_EQ(BrushImage.Width(), 7);
    EXPECT_EQ(BrushState.anchor, 3);
    // The line tool that took over shows its own brush at the pointer.
    HideToolPreview();
    EXPECT_EQ(host.Shown(), page) << "the preview is gone";
}

TEST_F(BrushSizeTools, ChoosingAnotherToolMidDragLeavesTheBrush) {
    Choose(&BrushCrc3Tool);
    BrushState.anchor = 2;
    const BrushCopy before = Brush();
    const std::vector<uint32_t> page = host.Pixels();
    Choose(&BrushResizeTool);
    Drag(50, 50, 8, 0, false);
    ASSERT_EQ(ColoredBrush.Width(), 17) << "the preview shape is in the working brush";

    Choose(&PenContTool);
    EXPECT_EQ(Brush(), before);
    EXPECT_EQ(ColoredBrush.Width(), BrushImage.Width()) << "the working brush is rebuilt";
    EXPECT_EQ(PixelsOf(ColoredBrush), PixelsOf(BrushImage));
    HideToolPreview();  // the pen's own brush at the pointer
    EXPECT_EQ(host.Pixels(), page);
    EXPECT_TRUE(host.pushes.empty() || host.pushes.back() != "ResizeBr");
}

TEST_F(BrushSizeTools, ADragWhoseUndoStateFailsLeavesTheBrush) {
    Choose(&BrushCrc2Tool);
    BrushState.anchor = 4;
    const BrushCopy before = Brush();
    Choose(&BrushResizeTool);
    host.failNextPush = true;
    Drag(30, 30, 5, 5);
    EXPECT_EQ(host.failedPushes, 1);
    EXPECT_EQ(Brush(), before);
    EXPECT_EQ(PixelsOf(ColoredBrush), PixelsOf(BrushImage));
    EXPECT_EQ(CurrentTool, &LineTool);
}

struct SprayCase {
    const char* name;
    int dx, dy;
    int sprayRadius;
};

TEST_F(BrushSizeTools, TheSprayRadiusFollowsTheDragAndIsNeverZero) {
    const SprayCase cases[] = {{"(18,24)", 18, 24, 30}, {"(0,0)", 0, 0, 1}, {"(1,0)", 1, 0, 1}, {"(-7,0)", -7, 0, 7}};
    Choose(&BrushCrc2Tool);
    BrushState.anchor = 1;
    for (const SprayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(&SprayTool);
        const BrushCopy before = Brush();
        const std::vector<uint32_t> colored = PixelsOf(ColoredBrush);
        Choose(&ResizeSprayTool);
        Drag(60, 45, c.dx, c.dy);
        EXPECT_EQ(ResizeSprayTool.sprayRadius, c.sprayRadius);
        EXPECT_EQ(CurrentTool, &SprayTool);
        EXPECT_EQ(Brush(), before);
        EXPECT_EQ(PixelsOf(ColoredBrush), colored);
    }
}

// Random presses, moves, releases and waits: once hidden, a preview of any
// of the drag tools leaves the picture and the view as they were.
TEST_F(BrushSizeTools, APreviewLeavesNoTraceOnRandomScripts) {
    P_icon* const tools[] = {&ResizeCrcBrushTool, &ResizeBoxBrushTool, &ResizeSprayTool};
    for (P_icon* tool : tools) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(tool->help == 2900 ? "spray" : tool == &ResizeCrcBrushTool ? "round" : "square");
            SCOPED_TRACE("seed " + std::to_string(seed));
            // The tool they hand back to paints nothing, so that presses
            // after the hand-back leave the page alone.
            P_icon inert;
            Choose(&inert);
            Choose(seed % 2 ? static_cast<P_icon*>(&BrushCrc2Tool) : &BrushBox3Tool);
            Choose(tool);
            // The marker dot drawn at the activation goes before the page is painted.
            HideToolPreview();
            // The page has a pattern, so that a restored pixel in the wrong place shows.
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 120; ++x) *host.document.At(x, y) = uint32_t(x * 2 + y * 512 + seed);
            PreviewTraceCheck check(host);
            std::mt19937 random(seed);
            EventScript script(host);
            script.ImagePoints();
            bool held = false;
            for (int step = 0; step < 25; ++step) {
                const int x = int(random() % 120), y = int(random() % 90);
                switch (random() % 4) {
                case 0:
                    if (!held) script.Press(x, y), held = true;
                    break;
                case 1: script.Move(x, y); break;
                case 2:
                    if (held) script.Release(), held = false;
                    break;
                default: script.Wait(int(random() % 500)); break;
                }
            }
            HideToolPreview();
            EXPECT_TRUE(check.NoTrace());
            if (held) script.Release();
            Choose(&LineTool);
        }
    }
}

}  // namespace
