/*
 * Draws lines, filled rectangles and ellipse outlines through GDI, making a pen or brush from the
 * current settings for each call and freeing it afterwards. The pen position is kept here as well,
 * so it moves even without a device context.
 */
#include "canvas.h"

namespace {
// A GDI object selected into a device context for one call.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        // The old object goes back first, because GDI does not delete a pen that is still
        // selected.
        if (old_) SelectObject(dc_, old_);
        if (object_) DeleteObject(object_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
};
}  // namespace

void TCanvas::MoveTo(int x, int y) {
    penPos_ = POINT{x, y};
    if (dc_) MoveToEx(dc_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    if (dc_) {
        SelectedObject pen(dc_, CreatePen(PS_SOLID, Pen.Width, ColorToRGB(Pen.Color)));
        int oldMode = SetROP2(dc_, Pen.Mode);
        // penPos_ may have been set while there was no context, so the start is given again.
        MoveToEx(dc_, penPos_.x, penPos_.y, nullptr);
        ::LineTo(dc_, x, y);
        if (oldMode) SetROP2(dc_, oldMode);
    }
    penPos_ = POINT{x, y};
}

void TCanvas::FillRect(const RECT& area) {
    if (!dc_) return;
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Brush.Color));
    if (!brush) return;
    ::FillRect(dc_, &area, brush);
    DeleteObject(brush);
}

void TCanvas::EllipseOutline(const RECT& area) {
    if (!dc_) return;
    SelectedObject pen(dc_, CreatePen(PS_SOLID, Pen.Width, ColorToRGB(Pen.Color)));
    // The hollow brush leaves the inside unpainted; as a stock object it needs no deleting.
    HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    int oldMode = SetROP2(dc_, Pen.Mode);
    Ellipse(dc_, area.left, area.top, area.right, area.bottom);
    if (oldMode) SetROP2(dc_, oldMode);
    SelectObject(dc_, oldBrush);
}
