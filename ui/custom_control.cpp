/*
 * Turns a window's messages into painting and handler calls, with WndProc as the entry. WM_PAINT
 * goes to PaintHandler, which points Canvas at the paint context for the length of one Paint call.
 * Key and focus messages run the matching handler first and then go on to TControl::WndProc,
 * unless a key handler sets its key to zero. pointerInside_ reduces the stream of mouse moves to
 * one enter notice and one leave notice.
 */
#include "custom_control.h"

TCustomControl::TCustomControl(TComponent* owner) : TControl(owner) {}

namespace {
// Painting begun and always ended, also when a paint handler throws; the
// canvas points at the paint context meanwhile.
class PaintSession {
public:
    PaintSession(HWND window, TCanvas& canvas) : window_(window), canvas_(canvas), dc_(BeginPaint(window, &ps_)) {
        canvas_.SetHandle(dc_);
    }
    ~PaintSession() {
        // The canvas lets go of the context first, because EndPaint ends its life.
        canvas_.SetHandle(nullptr);
        EndPaint(window_, &ps_);
    }
    PaintSession(const PaintSession&) = delete;
    PaintSession& operator=(const PaintSession&) = delete;
    HDC Dc() const { return dc_; }

private:
    HWND window_;
    TCanvas& canvas_;
    PAINTSTRUCT ps_;
    HDC dc_;
};
}  // namespace

void TCustomControl::PaintHandler(TMessage& msg) {
    msg.Result = 0;
    PaintSession session(Handle(), Canvas);
    // BeginPaint can fail and give null; Paint is then skipped, but the session still ends.
    if (session.Dc()) Paint();
}

void TCustomControl::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_PAINT:
        PaintHandler(msg);
        return;
    case WM_MOUSEMOVE:
        if (!pointerInside_) {
            pointerInside_ = true;
            // The system forgets a leave request once it has posted WM_MOUSELEAVE, so each entry
            // asks anew.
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
            // A handler that zeroes the key has used it up, and the base class never sees the
            // message.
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
    case WM_GETDLGCODE:
        // Every key reaches a control of our own: the dialog manager moves
        // no focus away from it.
        msg.Result = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
        return;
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
