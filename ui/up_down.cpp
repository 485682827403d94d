/*
 * Turns presses on the upper or lower half into clamped steps of a position, and draws the held
 * half pushed in.
 */
#include "up_down.h"

#include <windowsx.h>

#include <algorithm>

TUpDown::TUpDown(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 16, 24); }

void TUpDown::SetPosition(int p) {
    // std::clamp needs its bounds in order, so Min above Max is accepted too.
    position_ = std::clamp(p, std::min(Min, Max), std::max(Min, Max));
}

void TUpDown::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    int mid = (r.bottom - r.top) / 2;
    RECT up{r.left, r.top, r.right, r.top + mid}, down{r.left, r.top + mid, r.right, r.bottom};
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP | (pressed_ == 0 ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN | (pressed_ == 1 ? DFCS_PUSHED : 0));
}

void TUpDown::WndProc(TMessage& msg) {
    // The second press of a fast pair can arrive as a double click and must step as well.
    if (msg.Msg == WM_LBUTTONDOWN || msg.Msg == WM_LBUTTONDBLCLK) {
        RECT r;
        GetClientRect(Handle(), &r);
        // At height 24, y up to 11 steps up and 12 or more steps down.
        pressed_ = GET_Y_LPARAM(msg.LParam) < (r.bottom - r.top) / 2 ? 0 : 1;
        SetPosition(position_ + (pressed_ == 0 ? Increment : -Increment));
        Invalidate();
        if (OnClick) OnClick(this, pressed_ == 0 ? btNext : btPrev);
    } else if (msg.Msg == WM_LBUTTONUP) {
        pressed_ = -1;
        Invalidate();
    }
    TControl::WndProc(msg);
}
