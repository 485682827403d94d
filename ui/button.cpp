#include "button.h"

#include <windowsx.h>

#include "form.h"

TButton::TButton(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::Click() {
    if (OnClick) OnClick(this);
    if (ModalResult == mrNone) return;
    TControl* top = this;
    while (top->Parent()) top = top->Parent();
    if (auto* form = dynamic_cast<TForm*>(top)) form->ModalResult = ModalResult;
}

void TButton::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed_ ? DFCS_PUSHED : 0));
    if (pressed_) OffsetRect(&r, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, Caption().c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
}

void TButton::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_LBUTTONDOWN:
        pressed_ = true;
        SetCapture(Handle());
        Invalidate();
        break;
    case WM_LBUTTONUP: {
        // A release counts as a click only after a press on the button and
        // inside it; the base class's own click is not run a second time.
        bool was = pressed_;
        pressed_ = false;
        if (GetCapture() == Handle()) ReleaseCapture();
        Invalidate();
        if (OnMouseUp) OnMouseUp(this, 0, KeyboardShiftState(), GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam));
        POINT p{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)};
        RECT r;
        GetClientRect(Handle(), &r);
        if (was && Enabled() && PtInRect(&r, p)) Click();
        Dispatch(msg);
        return;
    }
    default:
        break;
    }
    TControl::WndProc(msg);
}
