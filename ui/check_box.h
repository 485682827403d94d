#pragma once
#include "system_control.h"

// A box that is ticked or not (the system's BUTTON with BS_AUTOCHECKBOX).
// A click or Space toggles it and runs OnClick.
class TCheckBox : public TSystemControl {
public:
    explicit TCheckBox(TComponent* owner);

    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    TNotifyEvent OnExit;  // the box lost the keyboard focus

protected:
    std::string WindowClassName() const override { return "TCheckBox"; }
    const char* SystemClassName() const override { return "BUTTON"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;
    void WndProc(TMessage& msg) override;

private:
    bool checked_ = false;
};
