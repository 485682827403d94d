/*
 * Keeps the tick in checked_ so it can be set and read without a window: CreateHandle hands the
 * kept value to a new button, and a click the parent passes back reads the button's own state
 * before OnClick runs.
 */
#include "check_box.h"

TCheckBox::TCheckBox(TComponent* owner) : TSystemControl(owner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= BS_AUTOCHECKBOX;
}

void TCheckBox::SetChecked(bool v) {
    checked_ = v;
    if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::CreateHandle() {
    if (HandleAllocated()) return;
    TSystemControl::CreateHandle();
    SendMessageW(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Reflected(TMessage& msg) {
    if (msg.Msg != WM_COMMAND || HIWORD(msg.WParam) != BN_CLICKED) return false;
    // The button has toggled itself by now, so its state is fetched, not flipped here.
    checked_ = SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (OnClick) OnClick(this);
    msg.Result = 0;
    return true;
}

void TCheckBox::WndProc(TMessage& msg) {
    TSystemControl::WndProc(msg);
    if (msg.Msg == WM_KILLFOCUS && OnExit) OnExit(this);
}
