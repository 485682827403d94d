#pragma once
#include "system_control.h"

// A captioned frame around related controls (the system's BUTTON with
// BS_GROUPBOX); the controls inside are its children.
class TGroupBox : public TSystemControl {
public:
    explicit TGroupBox(TComponent* owner);

protected:
    std::string WindowClassName() const override { return "TGroupBox"; }
    const char* SystemClassName() const override { return "BUTTON"; }
    void CreateParams(CreateParamsRec& params) override;
};
