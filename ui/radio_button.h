#pragma once
#include "system_control.h"

// One choice of several (the system's BUTTON with BS_AUTORADIOBUTTON): the
// radio buttons with the same parent form a group, and checking one clears
// the others.
class TRadioButton : public TSystemControl {
public:
    explicit TRadioButton(TComponent* owner);

    bool Checked() const { return checked_; }
    void SetChecked(bool v);

protected:
    std::string WindowClassName() const override { return "TRadioButton"; }
    const char* SystemClassName() const override { return "BUTTON"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;

private:
    void Store(bool v);
    bool checked_ = false;
};
