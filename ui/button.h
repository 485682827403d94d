#pragma once
#include "control.h"

// A push button with a caption. A click runs OnClick and, when ModalResult
// is set, hands it to the form the button sits on (which ends a modal run).
class TButton : public TControl {
public:
    explicit TButton(TComponent* owner);
    int ModalResult = 0;  // mrNone
    // What a full press and release on the button does.
    void Click();

protected:
    std::wstring WindowClassName() const override { return L"TButton"; }
    void Paint(HDC dc) override;
    void WndProc(TMessage& msg) override;

private:
    bool pressed_ = false;
};
