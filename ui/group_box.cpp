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
