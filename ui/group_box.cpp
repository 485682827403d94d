#include "group_box.h"

TGroupBox::TGroupBox(TComponent* owner) : TSystemControl(owner) {
    SetTabStop(false);
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= BS_GROUPBOX;
}
