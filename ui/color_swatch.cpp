#include "color_swatch.h"

TColorSwatch::TColorSwatch(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 28, 20);
    SetColor(clBlack);
}

// The background is the colour already; the edge goes round it.
void TColorSwatch::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
}
