/*
 * Draws a vertical etched line two pixels wide, centred: a width of 6 gives left 2.
 */
#include "toolbar_sep.h"

TToolbarSep97::TToolbarSep97(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 6, 22); }

void TToolbarSep97::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    r.left = (r.right - 2) / 2;
    r.right = r.left + 2;
    DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
}
