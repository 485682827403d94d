// The brush presets and the clear-image command.
#include "brush_presets.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "bitmap.h"
#include "brush_engine.h"
#include "brush_size.h"
#include "document/guide_drawing.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "shell/main_form.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"
#include "tool_objects.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

constexpr uint32_t kTransparent = 0x1000000;
constexpr uint32_t kCopyAll = 0xFFFFFFFF;

// The glyph the brush group's button shows; the button only borrows it.
std::unique_ptr<TBitmap> brushGroupGlyph;

// The group holding `tool` shows it on its button, so that a click on the
// button makes that preset again.
void ShowGroupVariant(P_icon* tool) {
    for (int g = 0; g <= ToolGroupCount && g < kMaxToolGroups; ++g) {
        ToolGroup& group = ToolGroups[g];
        for (int v = group.first; v < group.first + group.count && v < kMaxToolVariants; ++v) {
            if (ToolVariants[v].tool != tool) continue;
            group.current = v;
            const TBitmap* glyph = ToolVariants[v].glyph;
            if (group.button && glyph && !glyph->Empty()) {
                auto copy = std::make_unique<TBitmap>();
                copy->LoadFromPixels(glyph->Width(), glyph->Height(), glyph->ScanLine(0));
                if (group.count > 1) DrawVariantMark(*copy);
                group.button->Glyph = copy.get();
                brushGroupGlyph = std::move(copy);
                group.button->Invalidate();
            }
            return;
        }
    }
}

bool MakePresetBrush(bool round) {
    const int r = std::clamp<int>(BrushState.presetSize, 0, kMaxDragRadius);
    const int n = 2 * r + 1;
    const uint32_t colour = DrawingColourPixel();
    Buffer image, colored;
    if (!image.Alloc({n, n}) || !colored.Alloc({n, n})) return false;
    if (round) {
        image.Box(image.bounds, kTransparent);
        FillCircle(image, r, r, r, colour);
    } else {
        image.Box(image.bounds, colour);
    }
    colored.Copy(image, {0, 0}, kCopyAll);
    // While a command runs the tool that was current is still CurrentTool:
    // the brush's state carries its name.
    if (!CurrentToolHost().PushUndo(BrushImage, CurrentTool->key, kWholeBrush)) return false;

    ShowGroupVariant(round ? static_cast<P_icon*>(&BrushCrcTool) : &BrushBoxTool);
    static_cast<Buffer&>(BrushImage) = std::move(image);
    static_cast<Buffer&>(ColoredBrush) = std::move(colored);
    BrushState.custom = 0;
    BrushResizeTool.target = round ? static_cast<P_resize*>(&ResizeCrcBrushTool) : &ResizeBoxBrushTool;
    SetBrushColorMode();

    // The dotted and single-dab pens go on as the continuous pen; a drag
    // tool of the other shape becomes the one of this shape.
    if (LastTool == &PenOneTool || LastTool == &PenDiscTool)
        ReturnTool = &PenContTool;
    else if (round && CurrentTool == &ResizeBoxBrushTool)
        ReturnTool = &ResizeCrcBrushTool;
    else if (!round && CurrentTool == &ResizeCrcBrushTool)
        ReturnTool = &ResizeBoxBrushTool;
    return true;
}

// A preset of a fixed size; a preset that could not be made leaves the size too.
void MakeSizedPreset(bool round, int16_t size, bool onePixel) {
    const int16_t before = BrushState.presetSize;
    BrushState.presetSize = size;
    if (!MakePresetBrush(round)) {
        BrushState.presetSize = before;
        return;
    }
    if (onePixel) OnePixelBrush();
}

}  // namespace

bool MakeRoundBrush() { return MakePresetBrush(true); }
bool MakeSquareBrush() { return MakePresetBrush(false); }

void OnePixelBrush() {
    BrushState.anchor = 0;
    if (BrushImage.Alloc({1, 1})) BrushImage.Buffer::Box(BrushImage.bounds, DrawingColourPixel());
    if (ColoredBrush.Alloc({1, 1})) ColoredBrush.Copy(BrushImage, {0, 0}, kCopyAll);
    SetBrushColorMode();
}

void P_brush_crc::Activate() { MakeRoundBrush(); }
void P_brush_crc1::Activate() { MakeSizedPreset(true, 1, true); }
void P_brush_crc2::Activate() { MakeSizedPreset(true, 1, false); }
void P_brush_crc3::Activate() { MakeSizedPreset(true, 5, false); }
void P_brush_crc4::Activate() { MakeSizedPreset(true, 10, false); }
void P_brush_box::Activate() { MakeSquareBrush(); }
void P_brush_box1::Activate() { MakeSizedPreset(false, 1, true); }
void P_brush_box2::Activate() { MakeSizedPreset(false, 1, false); }
void P_brush_box3::Activate() { MakeSizedPreset(false, 5, false); }
void P_brush_box4::Activate() { MakeSizedPreset(false, 10, false); }

// --- clearing the image

P_clear::P_clear() {
    undo = true;
    help = 3700;
    key = "ClrImageIcon";
}

void P_clear::Activate() { ClearImage(); }

void ClearImage() {
    ToolHost& host = CurrentToolHost();
    UDBuffer* doc = host.ActiveDocument();
    if (!doc || doc->Empty()) return;
    // A clear right after a clear keeps the first clear's state.
    const bool afterClear = doc->undoList && doc->undoList->key == "ClrImageIcon";
    if (afterClear)
        host.DropRedo(*doc);
    else if (!host.PushUndo(*doc, "ClrImageIcon", doc->bounds))
        return;
    doc->Buffer::Box(doc->bounds, BackgroundColourPixel() & 0xFFFFFF);
    doc->noFile = 1;
    if (!doc->fileName.empty()) {
        doc->fileName.clear();
        doc->untitledNumber = UntitledCount++;
    }
    ++doc->changes;
    // The clear's state holds the selection already.
    Deselect(*doc, false);
    CurrentDocumentHost().InvalidateActiveView();
    host.RepaintView();
    if (ActiveImageForm && &ActiveImageForm->document == doc) UpdateCaption(ActiveImageForm, 0);
}

P_brush_crc BrushCrcTool;
P_brush_crc1 BrushCrc1Tool;
P_brush_crc2 BrushCrc2Tool;
P_brush_crc3 BrushCrc3Tool;
P_brush_crc4 BrushCrc4Tool;
P_brush_box BrushBoxTool;
P_brush_box1 BrushBox1Tool;
P_brush_box2 BrushBox2Tool;
P_brush_box3 BrushBox3Tool;
P_brush_box4 BrushBox4Tool;
P_clear ClearTool;
