/*
 * Draws the bevels from the outside in, then centres the caption in the rectangle they leave.
 */
#include "panel.h"

TPanel::TPanel(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 185, 41); }

void TPanel::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    for (TBevelCut cut : {BevelOuter, BevelInner}) {
        if (cut == bvNone) continue;
        for (int i = 0; i < BevelWidth; ++i) {
            DrawEdge(dc, &r, cut == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
            // Each ring takes one pixel off every side: with both bevels on and a BevelWidth of 2,
            // the caption area starts 4 pixels in.
            InflateRect(&r, -1, -1);
        }
    }
    if (ShowCaption && !Caption().empty()) {
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, Utf8ToWide(Caption()).c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
    }
}
