#pragma once
#include "system_control.h"

// A framed group of controls with a caption (the system's BUTTON with
// BS_GROUPBOX). Its children's notifications reach them as from any parent.
class TGroupBox : public TSystemControl {
public:
    explicit TGroupBox(TComponent* owner);

protected:
    std::string WindowClassName() const override { return "TGroupBox"; }
    const char* SystemClassName() const override { return "BUTTON"; }
    void CreateParams(CreateParamsRec& params) override;
    void WndProc(TMessage& msg) override;
};
