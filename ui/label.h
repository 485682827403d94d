#pragma once
#include "control.h"

// A line of text on its parent's colour.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);
    UINT Alignment = DT_LEFT;  // DT_LEFT, DT_CENTER or DT_RIGHT
    bool WordWrap = false;     // lines broken at words, from the top
    // The control a click on the label stands for; null when none.
    TControl* FocusControl = nullptr;

protected:
    std::string WindowClassName() const override { return "TLabel"; }
    void Paint(HDC dc) override;
};
