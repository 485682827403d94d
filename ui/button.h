#pragma once
#include "system_control.h"

// A push button (the system's BUTTON). A click, by mouse, Space, Enter when
// it is the default, Esc when it is the cancel button or its mnemonic, runs
// OnClick and, when ModalResult is set, hands it to the form the button sits
// on (which ends a modal run).
class TButton : public TSystemControl {
public:
    explicit TButton(TComponent* owner);
    int ModalResult = 0;  // mrNone
    // Enter presses the default button when no other button has the focus.
    bool Default() const { return default_; }
    void SetDefault(bool v);
    // Esc presses the cancel button.
    bool Cancel = false;
    // What a full press and release on the button does.
    void Click();

protected:
    std::string WindowClassName() const override { return "TButton"; }
    const char* SystemClassName() const override { return "BUTTON"; }
    void CreateParams(CreateParamsRec& params) override;
    bool Reflected(TMessage& msg) override;
    void WndProc(TMessage& msg) override;

private:
    void ShowFocus(bool focused);
    bool default_ = false;
};
