#pragma once
#include "canvas.h"
#include "control.h"

// The class library's notices that the pointer entered or left a control;
// lParam carries the control.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;

// A control that paints itself on its Canvas, takes keys and the focus, and
// reports the pointer entering and leaving it.
class TCustomControl : public TControl {
public:
    explicit TCustomControl(TComponent* owner);

    TCanvas Canvas;
    bool ShowHint = false;

    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    using TControl::Paint;
    std::string WindowClassName() const override { return "TCustomControl"; }
    // Draws the control on Canvas, whose handle is the paint context.
    virtual void Paint() {}
    // The class library's painting: begin, Paint on the context, end.
    void PaintHandler(TMessage& msg);
    void WndProc(TMessage& msg) override;

private:
    bool pointerInside_ = false;
};
