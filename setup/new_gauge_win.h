// A progress bar with its percentage centred on it, the text inverted where
// the bar is filled.
#pragma once

#include <string>

#include "control.h"
#include "gdi_objects_win.h"
#include "wizard_logic.h"

namespace setup {

class TNewGauge : public TControl {
public:
    explicit TNewGauge(TComponent* owner);

    bool ShowText() const { return showText_; }
    void SetShowText(bool v);
    TColor ForeColor() const { return foreColor_; }
    void SetForeColor(TColor c);
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor c);
    int32_t MinValue() const { return range_.MinValue(); }
    void SetMinValue(int32_t v);  // raises EInvalidOperation past MaxValue
    int32_t MaxValue() const { return range_.MaxValue(); }
    void SetMaxValue(int32_t v);  // raises EInvalidOperation below MinValue
    int32_t Progress() const { return range_.Progress(); }
    void SetProgress(int32_t v);
    std::string Text() const { return range_.Text(); }
    // The percentage's font; the dialog font until one is set.
    void SetFont(const std::string& name, int points, bool bold);
    LOGFONTW TextFont() const;

    // Draws the whole gauge on dc as it appears in a client area of w x h.
    void PaintTo(HDC dc, int w, int h);

protected:
    std::string WindowClassName() const override { return "TNewGauge"; }
    void Paint(HDC dc) override;
    void WndProc(TMessage& msg) override;

private:
    template <typename Change>
    void Changed(Change change);

    GaugeRange range_;
    bool showText_ = true;
    TColor foreColor_ = 0x800000;  // navy
    TColor backColor_ = clWhite;
    GdiObject<HFONT> font_;
};

} // namespace setup
