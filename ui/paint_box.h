/*
 * Hands each paint call to the OnPaint handler with the control as sender; without a handler,
 * Paint draws nothing.
 */
#pragma once
#include <functional>

#include "control.h"

// A control whose owner paints it.
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TComponent* owner);
    std::function<void(TObject* sender, HDC dc)> OnPaint;

protected:
    std::string WindowClassName() const override { return "TPaintBox"; }
    void Paint(HDC dc) override { if (OnPaint) OnPaint(this, dc); }
};
