#include "group_box.h"

TGroupBox::TGroupBox(TComponent* owner) : TSystemControl(owner) {
    SetTabStop(false);
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= BS_GROUPBOX;
}

// The frame is drawn over the form's own face; nothing inside it is painted.
void TGroupBox::WndProc(TMessage& msg) {
    if (msg.Msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(Handle(), &r);
        FillRect(reinterpret_cast<HDC>(msg.WParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        msg.Result = 1;
        return;
    }
    TSystemControl::WndProc(msg);
}
