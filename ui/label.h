#pragma once
#include <memory>

#include "control.h"
#include "font.h"

// A line of text on its parent's colour.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);
    UINT Alignment = DT_LEFT;  // DT_LEFT, DT_CENTER or DT_RIGHT
    bool WordWrap = false;     // lines broken at words, from the top
    // The control the caption's "&" letter leads to; the dialog manager gives
    // the focus to the next tab stop after the label, so it is made next.
    TControl* FocusControl = nullptr;
    // A font of the label's own in place of the controls' common one.
    void SetFont(const std::string& name, int size, bool bold = false);
    const TFont* OwnFont() const { return font_.get(); }

protected:
    std::string WindowClassName() const override { return "TLabel"; }
    void Paint(HDC dc) override;
    void WndProc(TMessage& msg) override;

private:
    std::unique_ptr<TFont> font_;
};
