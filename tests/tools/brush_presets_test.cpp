// The brush presets and clearing the image, chosen as the user chooses them
// (SelectTool) with the tool panel registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/tool_support/recording_tool_host.h"
#include "history_tool_host.h"
#include "test_brushes.h"
#include "brush_presets.h"
#include "brush_size.h"
#include "tool_manager/tool_registry.h"
#include "types.h"
#include "tool_objects.h"
#include "windows/image_form.h"

namespace {

constexpr uint32_t kDraw = 0x00C02040;
constexpr uint32_t kTransparent = 0x1000000;

// Passes -1 for the variant index, where a click on a group's button passes the group's current
// variant instead.
void Choose(P_icon* tool) { SelectTool(tool, true, -1); }

// The variant index of `tool` in the group of the brushes.
int BrushVariant(P_icon* tool) {
    // A group is a run of consecutive entries in ToolVariants, given by its first index and its
    // count. A tool outside the run yields -1, which is no valid index.
    for (int v = ToolGroups[0].first; v < ToolGroups[0].first + ToolGroups[0].count; ++v)
        if (ToolVariants[v].tool == tool) return v;
    return -1;
}

class BrushPresets : public MainFormTest {
protected:
    BrushPresets() {
        // The tools are registered before the first one is chosen. Starting with the continuous
        // pen gives the presets a known tool to hand back to.
        RegisterTools(form);
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        Choose(&PenContTool);
    }
    void TearDown() override {
        // The tool tables are cleared before the base class takes down the form they were
        // registered with.
        ClearToolTables();
        MainFormTest::TearDown();
    }
    // Counts the pixels of the brush equal to `value`.
    static int BrushPixels(uint32_t value) {
        int n = 0;
        // Each comparison adds 1 or 0, so the sum is the number of matching pixels.
        for (int y = 0; y < BrushImage.Height(); ++y)
            for (int x = 0; x < BrushImage.Width(); ++x) n += *BrushImage.At(x, y) == value;
        return n;
    }

    // Members are constructed before the constructor's body runs, so brush scope and host are both
    // in place when the pen is chosen there.
    BrushScope brush_;
    RecordingToolHost host{40, 30};
};

struct PresetCase {
    const char* name;
    P_icon* tool;
    int side;
    // The side is 2 * presetSize + 1, so 10 gives 21 and 5 gives 11. The one-pixel brushes are the
    // exception: they record size 1, the same as the 3 x 3 ones.
    int presetSize;
    bool round;
};

TEST_F(BrushPresets, EachPresetMakesItsShapeAndSizeInTheDrawingColour) {
    const PresetCase cases[] = {
        {"round 21", &BrushCrc4Tool, 21, 10, true}, {"square 21", &BrushBox4Tool, 21, 10, false},
        {"round 11", &BrushCrc3Tool, 11, 5, true},  {"square 11", &BrushBox3Tool, 11, 5, false},
        {"round 3", &BrushCrc2Tool, 3, 1, true},    {"square 3", &BrushBox2Tool, 3, 1, false},
        {"round 1", &BrushCrc1Tool, 1, 1, true},    {"square 1", &BrushBox1Tool, 1, 1, false},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrushState.custom = 1;
        // The one-pixel cases start with a corner anchor, so that the reset to the centre can be
        // seen.
        BrushState.anchor = c.side == 1 ? 2 : 0;
        // Pushes of the previous case are dropped, because the check below compares the whole list
        // with a single key.
        host.pushes.clear();
        Choose(c.tool);

        ASSERT_EQ(BrushImage.Width(), c.side);
        ASSERT_EQ(BrushImage.Height(), c.side);
        EXPECT_EQ(ColoredBrush.Width(), c.side);
        EXPECT_EQ(ColoredBrush.Height(), c.side);
        EXPECT_EQ(BrushState.presetSize, c.presetSize);
        EXPECT_EQ(BrushState.custom, 0);
        EXPECT_EQ(BrushState.mode, 1);
        if (c.side == 1) {
            EXPECT_EQ(BrushState.anchor, 0) << "a one-pixel brush is anchored at its centre";
        }
        // The brush's one undo state carries the name of the tool in use.
        EXPECT_EQ(host.pushes, std::vector<std::string>{"ContFhandIcon"});
        // The two resize tools have different types, and the cast to their common base gives the
        // conditional operator one type to return.
        EXPECT_EQ(BrushResizeTool.target, c.round ? static_cast<P_resize*>(&ResizeCrcBrushTool) : &ResizeBoxBrushTool);
        EXPECT_EQ(CurrentTool, &PenContTool);

        // For side 21 the middle is 10 and the last index 20. The middle row and column must be
        // filled in both shapes.
        const int mid = c.side / 2, last = c.side - 1;
        for (int i = 0; i < c.side; ++i) {
            EXPECT_EQ(*BrushImage.At(i, mid), kDraw) << "middle row at " << i;
            EXPECT_EQ(*BrushImage.At(mid, i), kDraw) << "middle column at " << i;
        }
        // The round brushes of side 3 and 1 are left out of the corner check; for them only the
        // middle row and column are tested. The larger ones must have no blended edge pixels, so
        // the two counts add up to the full square.
        if (c.round && c.side > 3) {
            for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
                EXPECT_EQ(*BrushImage.At(x, y), kTransparent) << "corner " << x << "," << y;
            EXPECT_EQ(BrushPixels(kDraw) + BrushPixels(kTransparent), c.side * c.side) << "two values only";
        } else if (!c.round) {
            EXPECT_EQ(BrushPixels(kDraw), c.side * c.side) << "a square brush is opaque throughout";
        }
    }
}

TEST_F(BrushPresets, TheGroupButtonMakesTheShapeOfTheLastPresetAtItsSize) {
    ToolGroup& group = ToolGroups[0];
    Choose(&BrushBox1Tool);
    ASSERT_EQ(BrushImage.Width(), 1);
    EXPECT_EQ(BrushState.presetSize, 1);
    // Choosing a one-pixel preset leaves the group on the general square tool, not on the preset
    // itself. That is why the click that follows makes a brush of 2 * 1 + 1 = 3 pixels a side from
    // the recorded size 1.
    ASSERT_EQ(group.current, BrushVariant(&BrushBoxTool));

    // A click on the button: the square variant of the current size.
    SelectTool(ToolVariants[group.current].tool, true, group.current);
    ASSERT_EQ(BrushImage.Width(), 3);
    EXPECT_EQ(BrushPixels(kDraw), 9);

    // The same with a round preset: size 5 makes the button's brush 11 wide, and the transparent
    // corner shows that the shape followed too.
    Choose(&BrushCrc3Tool);
    ASSERT_EQ(group.current, BrushVariant(&BrushCrcTool));
    SelectTool(ToolVariants[group.current].tool, true, group.current);
    EXPECT_EQ(BrushImage.Width(), 11);
    EXPECT_EQ(*BrushImage.At(0, 0), kTransparent);
}

struct ReturnCase {
    const char* name;
    P_icon* before;  // chosen after the line tool
    P_icon* preset;
    P_icon* after;
};

TEST_F(BrushPresets, ThePresetHandsBackToTheToolOfItsRule) {
    // Both pen variants give way to the continuous pen, and the line tool stays. A resize tool is
    // replaced by the one for the shape of the preset, so it changes only when the two shapes
    // differ.
    const ReturnCase cases[] = {
        {"dotted pen", &PenDiscTool, &BrushCrc2Tool, &PenContTool},
        {"single dab", &PenOneTool, &BrushBox4Tool, &PenContTool},
        {"line", &LineTool, &BrushCrc1Tool, &LineTool},
        {"round drag, square preset", &ResizeCrcBrushTool, &BrushBox2Tool, &ResizeBoxBrushTool},
        {"square drag, round preset", &ResizeBoxBrushTool, &BrushCrcTool, &ResizeCrcBrushTool},
        {"round drag, round preset", &ResizeCrcBrushTool, &BrushCrc3Tool, &ResizeCrcBrushTool},
    };
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Choosing the line tool first gives each case the same earlier tool, whatever the case
        // before left behind.
        Choose(&LineTool);
        Choose(c.before);
        Choose(c.preset);
        EXPECT_EQ(CurrentTool, c.after);
        EXPECT_EQ(ReturnTool, nullptr);
    }
}

TEST_F(BrushPresets, APresetWhoseUndoStateFailsLeavesTheBrush) {
    Choose(&BrushBox2Tool);
    // Noted after the square preset was chosen, so a group that had switched to the round shape in
    // spite of the failure would be noticed.
    const int groupVariant = ToolGroups[0].current;
    host.failNextPush = true;
    Choose(&BrushCrc4Tool);
    EXPECT_EQ(host.failedPushes, 1);
    // The brush still has the side of the first preset, 3 and not 21. Size, group and resize
    // target must stay square with it, or the panel would describe a brush that was never made.
    EXPECT_EQ(BrushImage.Width(), 3);
    EXPECT_EQ(BrushPixels(kDraw), 9);
    EXPECT_EQ(BrushState.presetSize, 1);
    EXPECT_EQ(ToolGroups[0].current, groupVariant);
    EXPECT_EQ(BrushResizeTool.target, &ResizeBoxBrushTool);
    EXPECT_EQ(CurrentTool, &PenContTool);
}

// A preset changes the brush's size: its undo state keeps the whole brush, so
// that undoing it brings back the old brush at its own size.
TEST_F(BrushPresets, UndoOfAPresetBringsBackTheBrushAtItsOwnSize) {
    struct Case {
        const char* name;
        P_icon* preset;
        int side;
    };
    const Case cases[] = {{"round 21", &BrushCrc4Tool, 21},
                          {"square 11", &BrushBox3Tool, 11},
                          {"square 3", &BrushBox2Tool, 3},
                          {"round 1", &BrushCrc1Tool, 1}};
    const std::vector<uint32_t> custom{0x11, 0x22, kTransparent, 0x44, 0x55, 0x66};  // 2 x 3
    // The steps below walk the brush's own undo list, so a push has to leave a real entry there
    // and not just a recorded name.
    HistoryToolHost historyHost(40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-pixel preset sets the anchor to 0, so a corner anchor beforehand shows whether
        // undo restores it.
        BrushState.anchor = 2;
        // An ASSERT inside the helper would end only the helper; the macro ends the test as well.
        ASSERT_NO_FATAL_FAILURE(SetCustomBrush(2, 3, custom));
        Choose(c.preset);
        ASSERT_EQ(BrushImage.Width(), c.side);
        // Kept by value, because undo replaces the brush's pixels before redo is compared with
        // them.
        const std::vector<uint32_t> preset = PixelsOf(BrushImage);

        ASSERT_TRUE(UndoStep(BrushImage, true));
        EXPECT_EQ(BrushImage.Width(), 2);
        EXPECT_EQ(BrushImage.Height(), 3);
        EXPECT_EQ(PixelsOf(BrushImage), custom);
        EXPECT_EQ(PixelsOf(ColoredBrush), custom) << "the working brush follows";
        EXPECT_EQ(BrushState.custom, 1);
        EXPECT_EQ(BrushState.anchor, 2);

        ASSERT_TRUE(RedoStep(BrushImage));
        EXPECT_EQ(BrushImage.Width(), c.side);
        EXPECT_EQ(BrushImage.Height(), c.side);
        EXPECT_EQ(PixelsOf(BrushImage), preset);
    }
}

// Clearing works on a real image window with the program's undo history.
class ClearImageCommand : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        form->BackCol->SetColor(ColorOfPixel(kBack));
        doc = &NewGradientDocument(24, 16);
        // Name, file flag and change counter are set as for a saved and unmodified file, so that a
        // clear has something to reset. The caption is then refreshed, since these are plain field
        // writes.
        doc->fileName = folder + "\\named.png";
        doc->noFile = 0;
        doc->changes = 0;
        UpdateCaption(ActiveImageForm, 0);
        ASSERT_NE(ActiveImageForm->Caption().find("named.png"), std::string::npos);
        ASSERT_TRUE(doc->undoList == nullptr);
        for (int y = 0; y < doc->Height(); ++y)
            for (int x = 0; x < doc->Width(); ++x) before.push_back(*doc->At(x, y));
    }
    // Reads row by row, in the order in which SetUp filled the saved pixels, so the two vectors
    // can be compared directly.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> p;
        for (int y = 0; y < doc->Height(); ++y)
            for (int x = 0; x < doc->Width(); ++x) p.push_back(*doc->At(x, y));
        return p;
    }
    static constexpr uint32_t kBack = 0x00336699;
    UDBuffer* doc = nullptr;
    std::vector<uint32_t> before;
};

TEST_F(ClearImageCommand, TwoClearsMakeOneStateOneUntitledNumberAndTwoChanges) {
    Choose(&PenContTool);
    // The first clear takes this number and raises the counter by one. The second finds the image
    // already untitled and keeps it, while the change counter still goes up both times.
    const int number = UntitledCount;
    Choose(&ClearTool);
    Choose(&ClearTool);

    EXPECT_EQ(Pixels(), std::vector<uint32_t>(before.size(), kBack));
    EXPECT_EQ(UndoKeys(*doc), std::vector<std::string>{"ClrImageIcon"});
    EXPECT_EQ(doc->changes, 2);
    EXPECT_TRUE(doc->fileName.empty());
    EXPECT_EQ(doc->noFile, 1);
    EXPECT_EQ(doc->untitledNumber, number);
    EXPECT_EQ(UntitledCount, number + 1);
    EXPECT_EQ(CurrentTool, &PenContTool) << "a command is never left current";
    EXPECT_EQ(ActiveImageForm->Caption().find("named.png"), std::string::npos) << "the caption follows";

    // One step is enough to get back to the gradient, although two clears were made.
    ASSERT_TRUE(UndoStep(*doc, true));
    EXPECT_EQ(Pixels(), before);
}

TEST_F(ClearImageCommand, ClearingLeavesNoSelectionAndItsUndoBringsItBack) {
    // The selected bits and the box must describe the same area, columns 2 to 9 and rows 3 to 7,
    // before the outline is traced from them.
    for (int y = 3; y <= 7; ++y)
        for (int x = 2; x <= 9; ++x) *doc->At(x, y) |= PixelTag::Selected;
    doc->selLeft = 2, doc->selRight = 9, doc->selTop = 3, doc->selBottom = 7;
    TraceSelection(*doc, false);
    ASSERT_TRUE(doc->outline);
    Choose(&ClearTool);
    EXPECT_FALSE(doc->outline);
    EXPECT_FALSE(doc->HasSelectionBox());
    EXPECT_EQ(UndoKeys(*doc), std::vector<std::string>{"ClrImageIcon"}) << "deselecting adds no state";
    ASSERT_TRUE(UndoStep(*doc, true));
    EXPECT_EQ(doc->selLeft, 2);
    EXPECT_EQ(doc->selRight, 9);
    EXPECT_EQ(doc->selTop, 3);
    EXPECT_EQ(doc->selBottom, 7);
    // (5, 5) lies inside the selected area, so its bit shows that the pixels' tags came back along
    // with the box.
    EXPECT_TRUE(*doc->At(5, 5) & PixelTag::Selected);
}

TEST_F(ClearImageCommand, AClearWhoseUndoStateFailsIsAbandoned) {
    const std::string name = doc->fileName;
    const int number = UntitledCount;
    // With the push refused, the clear could not be undone. It has to stop before it touches the
    // pixels, the name, the change counter or the untitled number.
    DocumentUndo.push = [](UDBuffer&, const char*, Rect) { return false; };
    Choose(&ClearTool);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(doc->fileName, name);
    EXPECT_EQ(doc->changes, 0);
    EXPECT_EQ(UntitledCount, number);
}

}  // namespace
