#include "button.h"

#include "form.h"

TButton::TButton(TComponent* owner) : TSystemControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool v) {
    default_ = v;
    if (HandleAllocated()) SendMessageW(Handle(), BM_SETSTYLE, v ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
    if (OnClick) OnClick(this);
    if (ModalResult == mrNone) return;
    TControl* top = this;
    while (top->Parent()) top = top->Parent();
    if (auto* form = dynamic_cast<TForm*>(top)) form->ModalResult = ModalResult;
}

bool TButton::Reflected(TMessage& msg) {
    if (msg.Msg != WM_COMMAND || HIWORD(msg.WParam) != BN_CLICKED) return false;
    Click();
    msg.Result = 0;
    return true;
}
