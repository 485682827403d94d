/*
 * Wraps the system's radio button and keeps checked_ in step with it. SetChecked carries the state
 * from code to the windows, while Reflected reads it back from them after a click. Before a window
 * exists the state lives in checked_ alone, and CreateHandle passes it on.
 */
#include "radio_button.h"

TRadioButton::TRadioButton(TComponent* owner) : TSystemControl(owner) { SetBounds(0, 0, 113, 17); }

void TRadioButton::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= BS_AUTORADIOBUTTON;
}

void TRadioButton::Store(bool v) {
    checked_ = v;
    if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool v) {
    // BM_SETCHECK does not clear the rest of the group, so the siblings are cleared here.
    // Unchecking touches only this button, and neither way runs OnClick.
    if (v && Parent())
        for (TControl* c : Parent()->Controls())
            if (auto* other = dynamic_cast<TRadioButton*>(c); other && other != this) other->Store(false);
    Store(v);
}

void TRadioButton::CreateHandle() {
    if (HandleAllocated()) return;
    TSystemControl::CreateHandle();
    SendMessageW(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TRadioButton::Reflected(TMessage& msg) {
    if (msg.Msg != WM_COMMAND || HIWORD(msg.WParam) != BN_CLICKED) return false;
    // The system has cleared the group's other buttons already.
    if (Parent())
        for (TControl* c : Parent()->Controls())
            if (auto* radio = dynamic_cast<TRadioButton*>(c); radio && radio->HandleAllocated())
                radio->checked_ = SendMessageW(radio->Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Runs after the whole group is read back, so the handler can rely on Checked of the siblings
    // too.
    if (OnClick) OnClick(this);
    msg.Result = 0;
    return true;
}
