#include "group_box.h"

TGroupBox::TGroupBox(TComponent* owner) : TSystemControl(owner) {
    SetBounds(0, 0, 185, 105);
    SetTabStop(false);
}

void TGroupBox::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    // The frame is painted around the children, never over them; Tab goes
    // into the group.
    p.style |= BS_GROUPBOX | WS_CLIPCHILDREN;
    p.exStyle |= WS_EX_CONTROLPARENT;
}

void TGroupBox::WndProc(TMessage& msg) {
    // The system's group box is transparent to the mouse: a click on it would
    // go to whatever window of the program lies beneath the form, a picture
    // included. It is the form's click.
    if (msg.Msg == WM_NCHITTEST) {
        TSystemControl::WndProc(msg);
        if (msg.Result == HTTRANSPARENT) msg.Result = HTCLIENT;
        return;
    }
    // The system paints only the frame and the caption: the inside takes the
    // control's colour, not the class's missing brush.
    if (msg.Msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(Handle(), &r);
        HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
        FillRect(reinterpret_cast<HDC>(msg.WParam), &r, brush);
        DeleteObject(brush);
        msg.Result = 1;
        return;
    }
    TSystemControl::WndProc(msg);
}
