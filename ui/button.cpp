/*
 * Carries a system button's click to OnClick and then up to the outermost control, where a form
 * receives the button's ModalResult. Focus changes make the same climb, then walk down through all
 * nested buttons to move the default border. That alters the look only; default_ keeps the lasting
 * choice.
 */
#include "button.h"

#include "form.h"

namespace {
template <typename F>
void ForEachButton(TControl* parent, F f) {
    for (TControl* c : parent->Controls()) {
        if (auto* b = dynamic_cast<TButton*>(c)) f(b);
        ForEachButton(c, f);
    }
}

void ShowAsDefault(TButton* b, bool bold) {
    if (b->HandleAllocated()) SendMessageW(b->Handle(), BM_SETSTYLE, bold ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}
}  // namespace

TButton::TButton(TComponent* owner) : TSystemControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool v) {
    default_ = v;
    ShowAsDefault(this, v);
}

void TButton::Click() {
    if (OnClick) OnClick(this);
    // Read after OnClick, so a handler can set or clear the result for this very click.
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

// The button with the focus is the one Enter presses, so it wears the
// default border; leaving it gives the border back to the Default button.
void TButton::ShowFocus(bool focused) {
    TControl* top = this;
    while (top->Parent()) top = top->Parent();
    // With OK as the default and Cancel focused, only Cancel looks bold; once it loses the focus,
    // default_ gives OK the border again.
    ForEachButton(top, [&](TButton* b) { ShowAsDefault(b, focused ? b == this : b->default_); });
}

void TButton::WndProc(TMessage& msg) {
    if (msg.Msg == WM_SETFOCUS || msg.Msg == WM_KILLFOCUS) ShowFocus(msg.Msg == WM_SETFOCUS);
    TSystemControl::WndProc(msg);
}
