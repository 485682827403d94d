#include "custom_control.h"

TCustomControl::TCustomControl(TComponent* owner) : TControl(owner) {}

void TCustomControl::PaintHandler(TMessage& msg) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    if (dc) {
        Canvas.SetHandle(dc);
        Paint();
        Canvas.SetHandle(nullptr);
    }
    EndPaint(Handle(), &ps);
    msg.Result = 0;
}

void TCustomControl::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_PAINT:
        PaintHandler(msg);
        return;
    case WM_MOUSEMOVE:
        if (!pointerInside_) {
            pointerInside_ = true;
            TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, Handle(), 0};
            TrackMouseEvent(&t);
            Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(this));
        }
        break;
    case WM_MOUSELEAVE:
        pointerInside_ = false;
        Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
        msg.Result = 0;
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        bool down = msg.Msg == WM_KEYDOWN || msg.Msg == WM_SYSKEYDOWN;
        TKeyEvent& event = down ? OnKeyDown : OnKeyUp;
        if (event) {
            WORD key = WORD(msg.WParam);
            event(this, key, KeyboardShiftState());
            if (key == 0) {
                msg.Result = 0;
                return;
            }
        }
        break;
    }
    case WM_CHAR:
        if (OnKeyPress) {
            wchar_t ch = wchar_t(msg.WParam);
            OnKeyPress(this, ch);
            if (ch == 0) {
                msg.Result = 0;
                return;
            }
        }
        break;
    case WM_SETFOCUS:
        if (OnEnter) OnEnter(this);
        break;
    case WM_KILLFOCUS:
        if (OnExit) OnExit(this);
        break;
    default:
        break;
    }
    TControl::WndProc(msg);
}
