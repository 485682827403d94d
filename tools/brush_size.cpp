// The brush-size and spray-radius drag tools, and the brush group's
// right-click command.
#include "brush_size.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "brush_engine.h"
#include "document/guide_drawing.h"
#include "document/udbuffer.h"
#include "shell/main_form.h"
#include "tool_manager/tool_host.h"
#include "types.h"

namespace {

constexpr uint32_t kTransparent = 0x1000000;
constexpr uint32_t kCopyAll = 0xFFFFFFFF;

// The clamp runs on the 64-bit value, so a very long drag ends at kMaxDragRadius instead of
// wrapping when it is narrowed to int16_t.
int16_t CapRadius(int64_t r) { return int16_t(std::clamp<int64_t>(r, 0, kMaxDragRadius)); }

void ShowDistance(int dx, int dy) {
    CurrentToolHost().SetStatusText(2, "[" + std::to_string(dx) + "," + std::to_string(dy) + "]");
}

}  // namespace


// --- P_resize

P_resize::P_resize() {
    kind = toolkind::Transient;
    outside = 2;
    help = 2000;
    key = "ResizeBr";
}

// The anchor is centred while dragging, so the preview grows evenly around the pressed point. The
// user's anchor waits in savedAnchor until Deactivate or Finish puts it back.
void P_resize::Begin(const char* promptKey) {
    savedAnchor = BrushState.anchor;
    BrushState.anchor = 0;
    dotShown_ = previewShown_ = false;
    SetToolPrompt(this, promptKey);
}

void P_resize::Activate() { Begin("ResizeBrush"); }

// Leaving without a finished drag: the preview comes off while the anchor and ColoredBrush are
// still those it was stamped with. The working copy is then rebuilt from BrushImage, which the
// drag has not touched.
void P_resize::Deactivate(P_icon*) {
    HidePreview();
    BrushState.anchor = uint8_t(savedAnchor);
    if (BrushImage.Empty()) {
        ColoredBrush.Free();
    } else if (ColoredBrush.Alloc({BrushImage.Width(), BrushImage.Height()})) {
        ColoredBrush.Copy(BrushImage, {0, 0}, kCopyAll);
    }
    ColorizeBrush(false);
}

void P_resize::Press(const char* promptKey) {
    SetToolPrompt(this, promptKey);
    centreX = MouseX;
    centreY = MouseY;
}

// At a press or release the point is in MouseX, MouseY.
int16_t P_resize::DraggedRadius() { return SizeFromDrag(MouseX - centreX, MouseY - centreY); }

// An odd side gives the shape a true middle pixel: radius 5 makes 11 x 11 with its centre at (5,
// 5). On false, BuildShape has not run.
bool P_resize::ShapeColoredBrush() {
    const int side = 2 * radius + 1;
    if (!ColoredBrush.Alloc({side, side})) return false;
    BuildShape();
    return true;
}

// Before the press a marker dot follows the pointer; after it, the shape is stamped at the fixed
// centre. While either is shown further calls return early, so HidePreview has to run before a new
// position can appear.
void P_resize::MouseMove() {
    if (ToolStep == 0) {
        if (dotShown_) return;
        // The point is kept because the dot only goes away when XorDot is repeated at the same
        // place.
        dotX_ = ToolX, dotY_ = ToolY;
        XorDot(dotX_, dotY_);
        dotShown_ = true;
        return;
    }
    if (previewShown_) return;
    radius = SizeFromDrag(ToolX - centreX, ToolY - centreY);
    ShowDistance(ToolX - centreX, ToolY - centreY);
    if (!ShapeColoredBrush()) return;
    StampBrush(centreX, centreY);
    previewShown_ = true;
}

void P_resize::HidePreview() {
    if (dotShown_) {
        XorDot(dotX_, dotY_);
        dotShown_ = false;
    }
    if (previewShown_) {
        ShowDistance(ToolX - centreX, ToolY - centreY);
        PreviewBrushOutline(centreX, centreY);
        previewShown_ = false;
    }
}

void P_resize::Click() {
    if (ToolStep == 0)
        Press("ResizeBrush2");
    else
        Finish();
}

// The previewed shape becomes the brush. Anything that fails leaves the
// brush as it was: the tool hands back and its Deactivate restores.
void P_resize::Finish() {
    radius = DraggedRadius();
    Buffer shape;
    // Both buffers are had before the undo state is pushed, so running out of memory leaves no
    // stray state in the brush's history.
    const bool made = ShapeColoredBrush() && shape.Alloc({ColoredBrush.Width(), ColoredBrush.Height()});
    if (!made || !CurrentToolHost().PushUndo(BrushImage, "ResizeBr", kWholeBrush)) {
        SelectPreviousTool(false);
        return;
    }
    shape.Copy(ColoredBrush, {0, 0}, kCopyAll);
    static_cast<Buffer&>(BrushImage) = std::move(shape);
    BrushState.presetSize = radius;
    // Deactivate is bypassed below, so the anchor has to be restored here.
    BrushState.anchor = uint8_t(savedAnchor);
    // The brush is already right: bringing back the previous tool must not
    // take the drag tool's Deactivate.
    CurrentTool = &BrushResizeTool;
    SelectPreviousTool(false);
    SetBrushColorMode();
}

// --- the shapes

int16_t P_resize_crc::SizeFromDrag(int dx, int dy) {
    // Squares are summed in 64 bits and the root is rounded to nearest: a drag of (3, 4) gives 5,
    // and (2, 2) gives 2.83, so 3.
    const int64_t squares = int64_t(dx) * dx + int64_t(dy) * dy;
    return CapRadius(int64_t(std::sqrt(double(squares)) + 0.5));
}

void P_resize_crc::BuildShape() {
    // The circle leaves the corners of the square unpainted, so they are made transparent first.
    ColoredBrush.Buffer::Box(ColoredBrush.bounds, kTransparent);
    FillCircle(ColoredBrush, radius, radius, radius, DrawingColourPixel());
}

// The longer axis decides: a drag of (-7, 3) gives radius 7, a square of 15 x 15.
int16_t P_resize_box_brush::SizeFromDrag(int dx, int dy) {
    return CapRadius(std::max(std::abs(int64_t(dx)), std::abs(int64_t(dy))));
}

void P_resize_box_brush::BuildShape() { ColoredBrush.Buffer::Box(ColoredBrush.bounds, DrawingColourPixel()); }

// --- P_resize_spray

P_resize_spray::P_resize_spray() { help = 2900; }

void P_resize_spray::Activate() { Begin("ResizeSpray"); }

// The second click stores only the spray radius; unlike Finish, it replaces no brush pixels and
// pushes no undo state.
void P_resize_spray::Click() {
    if (ToolStep == 0) {
        Press("ResizeSpray2");
        radius = -1;
        return;
    }
    // A spray of radius 0 would paint nothing: one pixel is the least.
    sprayRadius = std::max<int16_t>(DraggedRadius(), 1);
}

// --- P_brush_resize

P_brush_resize::P_brush_resize() : target(&ResizeCrcBrushTool) {}

// Passes straight on to the drag tool in target: the circle at first, then whichever shape
// MakePresetBrush last made.
void P_brush_resize::Activate() { ReturnTool = target; }

P_resize_crc_brush ResizeCrcBrushTool;
P_resize_box_brush ResizeBoxBrushTool;
P_resize_spray ResizeSprayTool;
P_brush_resize BrushResizeTool;
