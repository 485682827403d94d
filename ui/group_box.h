#pragma once
#include "system_control.h"

// A frame with a caption around a group of controls (the system's group
// box). The controls it frames are its form's own, placed over it.
class TGroupBox : public TSystemControl {
public:
    explicit TGroupBox(TComponent* owner);

protected:
    std::string WindowClassName() const override { return "TGroupBox"; }
    const char* SystemClassName() const override { return "BUTTON"; }
    void CreateParams(CreateParamsRec& params) override;
    void WndProc(TMessage& msg) override;
};
