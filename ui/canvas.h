#pragma once
#include "types.h"

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    int Mode = R2_COPYPEN;  // raster operation of lines (R2_xxx)
};

struct TBrush {
    TColor Color = clWhite;
};

// Drawing on a device context the canvas does not own (a control's paint
// context while it paints). Pens and brushes are made per call and freed again.
class TCanvas {
public:
    HDC Handle() const { return dc_; }
    void SetHandle(HDC dc) { dc_ = dc; }

    TPen Pen;
    TBrush Brush;

    void MoveTo(int x, int y);
    // Draws from the pen position to (x, y), that point excluded, and moves there.
    void LineTo(int x, int y);
    void FillRect(const RECT& area);
    // The outline of the ellipse inside area (right and bottom exclusive), not filled.
    void EllipseOutline(const RECT& area);
    POINT PenPos() const { return penPos_; }

private:
    HDC dc_ = nullptr;
    POINT penPos_{0, 0};
};
