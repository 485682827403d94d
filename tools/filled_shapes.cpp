// Filled freehand shapes and filled polygons.
#include "filled_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "brush_engine.h"
#include "document/udbuffer.h"
#include "fill_tools.h"
#include "input/mouse_dispatch.h"
#include "shell/main_form.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/view_math.h"
#include "windows/image_forms.h"
#include "xor_marks.h"

namespace {

constexpr uint32_t kRubberLine = 0x808F8F8Fu;  // exclusive or with 0x8F8F8F
constexpr int kCloseDistanceSquared = 100;     // 10 view pixels

UDBuffer* Document() { return CurrentToolHost().ActiveDocument(); }

// The clip view's bounds are inclusive: a pixel at bounds.right or bounds.bottom is still inside.
bool InClip(int x, int y) {
    return !ViewClip.Empty() && x >= ViewClip.bounds.left && x <= ViewClip.bounds.right && y >= ViewClip.bounds.top &&
           y <= ViewClip.bounds.bottom;
}

// The flips of one row inside the clip view, which SetClipView has made
// current: an interior pixel loses its mark, an unmarked one gains it (and a
// marked pixel right of it is passed over), the outline stays as it is.
void FlipClipRow(P_filled& shape, int x, int y) {
    if (ViewClip.Empty() || y < ViewClip.bounds.top || y > ViewClip.bounds.bottom) return;
    const int right = ViewClip.bounds.right;
    // An edge left of the clip view still flips the whole visible part of its row. Without this
    // clamp the row pointer, which is indexed by image x, would be read outside the view.
    int c = std::max(x, ViewClip.bounds.left);
    uint32_t* row = ViewClip.At(0, y);
    while (c <= right) {
        uint32_t& p = row[c];
        if (shape.IsOutline(c, y)) {
            ++c;
        } else if (p & PixelTag::Mark) {
            p &= ~PixelTag::Mark;
            ++c;
        } else {
            p |= PixelTag::Mark;
            c += (c < right && (row[c + 1] & PixelTag::Mark)) ? 2 : 1;
        }
    }
}

}  // namespace

// The press decides the colour, the background colour for the right button and the drawing colour
// otherwise. Tag bits are masked off, so DrawEdge alone adds the mark.
uint32_t ShapeFillColour() {
    const uint32_t colour = (MouseShift & mouseshift::Right) ? BackgroundColourPixel() : DrawingColourPixel();
    return colour & PixelTag::ColorMask;
}

P_filled::P_filled() {
    help = 2600;
    undo = true;
}

// Drops any outline left from an earlier shape first. The -5 lies outside the -1 to 1 range of
// directions and means that no edge has changed rows yet. With lastDirection 0, the first sloping
// edge matches nothing and so flips its starting row.
void P_filled::StartShape(int x, int y) {
    EndShape();
    startX = x;
    startY = y;
    firstDirection = -5;
    lastDirection = 0;
    edgeCount = 0;
    ResetDirtyRect();
}

// Draws the last edge back to the start and settles the start's row. If the closing edge runs in
// the same vertical direction as the first one, the outline merely passes through that row, yet
// both edges have flipped it, so a third flip restores a single crossing. If they differ, the
// start is a peak or a valley and the two flips rightly cancel. A level closing edge takes the
// direction of the last sloping edge.
void P_filled::CloseOutline(int x, int y, uint32_t colour) {
    DrawEdge(*this, x, y, startX, startY, colour);
    const int rise = startY - y;
    const int d = rise < 0 ? -1 : rise > 0 ? 1 : lastDirection;
    if (d == firstDirection) FlipRowMarks(*this, startX + 1, startY);
}

void P_filled::EndShape() {
    for (int64_t i : outlineAt_) outline_[size_t(i)] = 0;
    outlineAt_.clear();
    // Swapping with an empty vector gives the memory back, which clear() need not do. The zero
    // mask size then makes IsOutline answer false everywhere and the next MarkOutline allocate
    // anew.
    std::vector<uint8_t>().swap(outline_);
    maskWidth_ = maskHeight_ = 0;
}

bool P_filled::IsOutline(int x, int y) const {
    if (x < 0 || y < 0 || x >= maskWidth_ || y >= maskHeight_) return false;
    return outline_[size_t(int64_t(y) * maskWidth_ + x)] != 0;
}

// Records a drawn pixel so that later flips leave it alone. The mask holds one byte per document
// pixel and is made at the first pixel of a shape; a changed document size starts it afresh.
void P_filled::MarkOutline(int x, int y) {
    UDBuffer* doc = Document();
    if (!doc || x < 0 || y < 0 || x >= doc->Width() || y >= doc->Height()) return;
    if (maskWidth_ != doc->Width() || maskHeight_ != doc->Height()) {
        outline_.assign(size_t(int64_t(doc->Width()) * doc->Height()), 0);
        outlineAt_.clear();
        maskWidth_ = doc->Width();
        maskHeight_ = doc->Height();
    }
    const int64_t i = int64_t(y) * maskWidth_ + x;
    if (!outline_[size_t(i)]) {
        outline_[size_t(i)] = 1;
        outlineAt_.push_back(i);
    }
}

void P_filled::Deactivate(P_icon* next) {
    // A tool change has rolled the picture back already; a suspension has not.
    if (next == nullptr && ToolStep != 0 && (startX != -1 || edgeCount > 0)) {
        if (UDBuffer* doc = Document()) CurrentToolHost().RollBackNewest(*doc);
    }
    EndShape();
}

// Draws one edge and flips the marks right of it once in each row it crosses. A pixel with an odd
// number of crossings to its left ends up marked, so parts a shape covers twice stay unfilled.
// With sides at x 2 and 6, the first flip marks 3 onwards and the second clears 7 onwards, leaving
// 3 to 5 inside the outline.
void DrawEdge(P_filled& shape, int x0, int y0, int x1, int y1, uint32_t colour) {
    if (x0 == x1 && y0 == y1) return;
    SetClipView();
    colour = (colour & PixelTag::ColorMask) | PixelTag::Mark;
    const int sx = x1 >= x0 ? 1 : -1;
    const int e = y1 < y0 ? -1 : y1 > y0 ? 1 : 0;
    const int sy = y1 < y0 ? -1 : 1;
    // Widened before subtracting, since the difference of two ints can overflow.
    const int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
    bool first = true;
    int x = x0, y = y0;
    // The pixel must enter the outline mask before its row is flipped. Pixels outside the clip
    // view are skipped here, but their rows are still flipped.
    auto put = [&] {
        if (!InClip(x, y)) return;
        *ViewClip.At(x, y) = colour;
        shape.MarkOutline(x, y);
    };
    // Steep edges have one pixel per row. From (0, 0) to (1, 3) the error runs -1, 1, -3, -1 and
    // the pixels are (0,0), (0,1), (1,2), (1,3).
    if (dx < dy) {
        int64_t error = 2 * dx - dy;
        for (;;) {
            put();
            // The previous edge has already flipped the shared corner's row. Going on in the same
            // direction must not flip it again; turning back must, so that the corner counts as
            // two crossings.
            if (!(first && shape.lastDirection == e)) FlipClipRow(shape, x + 1, y);
            first = false;
            if (y == y1) break;
            y += sy;
            if (error < 0) {
                error += 2 * dx;
            } else {
                error += 2 * dx - 2 * dy;
                x += sx;
            }
        }
    } else {
        int64_t error = 2 * dy - dx;
        for (;;) {
            put();
            if (error < 0) {
                error += 2 * dy;
                // Flat edges flip a row only on leaving it, so the last row is flipped here when
                // the edge ends without a step. A level edge never steps, keeps `first` true and
                // flips nothing.
                if (x == x1 && !first) FlipClipRow(shape, x + 1, y);
            } else {
                if (!(first && shape.lastDirection == e)) FlipClipRow(shape, x + 1, y);
                first = false;
                error += 2 * dy - 2 * dx;
                y += sy;
            }
            if (x == x1) break;
            x += sx;
        }
    }
    ++shape.edgeCount;
    // Level edges leave both directions alone, so a corner after one is judged against the last
    // sloping edge.
    if (e != 0) {
        shape.lastDirection = e;
        if (shape.firstDirection == -5) shape.firstDirection = e;
    }
    InvalidateImageRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
    ExtendDirtyRect(x0, y0, x1, y1);
}

void FlipRowMarks(P_filled& shape, int x, int y) {
    SetClipView();
    FlipClipRow(shape, x, y);
}

// Measured in view pixels from the centre of the start pixel, so the catch distance is the same at
// every zoom. At zoom 4 a start x of 20 lies at 82. Two edges are required, so the closing one
// makes at least a triangle.
bool IsNearStart(const P_filled& shape) {
    if (shape.startX == -1 || shape.edgeCount < 2) return false;
    const double z = UsableZoom(CurrentToolHost());
    const double dx = std::trunc(shape.startX * z + z / 2 - ViewMouseX);
    const double dy = std::trunc(shape.startY * z + z / 2 - ViewMouseY);
    return dx * dx + dy * dy < kCloseDistanceSquared;
}

namespace {

// Paints the closed shape with the fill group's current variant.
void FillShape(P_filled& shape) {
    UDBuffer* doc = Document();
    SetClipView();
    // Apply paints every marked pixel, outline included, so the outline must be closed before
    // this.
    CurrentFillVariant().Apply(ShapeFillColour());
    shape.EndShape();
    if (doc) FinishFill(*doc);
}

}  // namespace

void P_fill_draw::MouseMove() {
    if (ToolStep == 0) {
        ShowMarkerDot(ToolX, ToolY);
    } else if (ToolStep == 3) {
        if (ToolX != lastX || ToolY != lastY) {
            DrawEdge(*this, lastX, lastY, ToolX, ToolY, ShapeFillColour());
            lastX = ToolX;
            lastY = ToolY;
        }
    } else if (ToolStep == 1) {
        // A quick click: one pixel where nothing was drawn yet.
        if (ToolX == startX && ToolY == startY && edgeCount == 0) {
            SetClipView();
            if (InClip(ToolX, ToolY)) {
                *ViewClip.At(ToolX, ToolY) = PixelTag::Mark;
                CurrentFillVariant().Apply(ShapeFillColour());
                ExtendDirtyRect(ToolX, ToolY, ToolX, ToolY);
            }
            EndShape();
            if (UDBuffer* doc = Document()) FinishFill(*doc);
        } else {
            CloseOutline(ToolX, ToolY, ShapeFillColour());
            FillShape(*this);
        }
        AdvanceToolStep();
    }
}

void P_fill_draw::HidePreview() {
    if (ToolStep == 0) CurrentToolHost().ClearPreview();
}

void P_fill_draw::Click() {
    if (ToolStep == 0) {
        StartShape(MouseX, MouseY);
        lastX = MouseX;
        lastY = MouseY;
        return;
    }
    CloseOutline(MouseX, MouseY, ShapeFillColour());
    FillShape(*this);
}

void P_fill_draw::Activate() { SetToolPrompt(this, "Pen"); }

void P_fill_poly::MouseMove() {
    if (ToolStep != 0)
        CurrentToolHost().SetStatusText(
            2, "[" + std::to_string(ToolX - lastX) + "," + std::to_string(ToolY - lastY) + "]");
    if (OutsidePicture) return;
    if (ToolStep == 0) {
        ShowMarkerDot(ToolX, ToolY);
        return;
    }
    const Pair<int> from{ToolX, ToolY}, to{lastX, lastY};
    ShowXorMarks({Rect{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)}},
                 [&](Buffer& mask) { mask.Line(from, to, kRubberLine); });
}

void P_fill_poly::HidePreview() {
    if (!OutsidePicture) CurrentToolHost().ClearPreview();
}

void P_fill_poly::Click() {
    if (ToolStep == 0) {
        StartShape(MouseX, MouseY);
        lastX = MouseX;
        lastY = MouseY;
        return;
    }
    if (IsNearStart(*this)) {
        // Closes from the last corner, not from the click, which adds no corner of its own. It
        // needs startX, so the reset to -1, meaning no open polygon, comes after.
        CloseOutline(lastX, lastY, ShapeFillColour());
        startX = -1;
        FillShape(*this);
        return;
    }
    // The dispatcher takes the next press as a new drag and the next
    // release as the end of a step.
    ToolStep = 0;
    if (MouseX == lastX && MouseY == lastY) return;
    CurrentToolHost().SetStatusText(2, "");
    DrawEdge(*this, lastX, lastY, MouseX, MouseY, ShapeFillColour());
    lastX = MouseX;
    lastY = MouseY;
}

void P_fill_poly::Activate() {
    SetToolPrompt(this, "FillPoly");
    startX = -1;
}

P_fill_draw FillDrawTool;
P_fill_poly FillPolyTool;
// Stands after both tools because statics in one source file are initialised in order.
static const bool kShapeNames = NameTool(FillDrawTool, "ShapefIcon") && NameTool(FillPolyTool, "PolygonfIcon");
