/*
 * Draws the gauge off screen and copies the finished bar to the window in one step, so it does not
 * flicker. The property setters go through Changed, which asks for a repaint only when something
 * really differs; the repaint then arrives at Paint, which hands the client size to PaintTo.
 * PaintTo depends on nothing but its arguments, the stored state and the system colours and fonts,
 * so it can draw on another device context too.
 */
#include "new_gauge_win.h"

#include "common_win.h"
#include "gdi_objects_win.h"

namespace setup {

TNewGauge::TNewGauge(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 100, 100); }

template <typename Change>
void TNewGauge::Changed(Change change) {
    // The state is compared before and after rather than against the argument, so whatever range_
    // makes of a value decides. When a range setter raises, the comparison is skipped and no
    // repaint is asked for.
    const GaugeRange before = range_;
    const bool text = showText_;
    const TColor fore = foreColor_, back = backColor_;
    change();
    if (before.MinValue() != range_.MinValue() || before.MaxValue() != range_.MaxValue() ||
        before.Progress() != range_.Progress() || text != showText_ || fore != foreColor_ || back != backColor_)
        Invalidate();
}

void TNewGauge::SetShowText(bool v) { Changed([&] { showText_ = v; }); }
void TNewGauge::SetForeColor(TColor c) { Changed([&] { foreColor_ = c; }); }
void TNewGauge::SetBackColor(TColor c) { Changed([&] { backColor_ = c; }); }
void TNewGauge::SetMinValue(int32_t v) { Changed([&] { range_.SetMinValue(v); }); }
void TNewGauge::SetMaxValue(int32_t v) { Changed([&] { range_.SetMaxValue(v); }); }
void TNewGauge::SetProgress(int32_t v) { Changed([&] { range_.SetProgress(v); }); }

void TNewGauge::SetFont(const std::string& name, int points, bool bold) {
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading. A point is 1/72
    // inch, so 9 points at 96 dots per inch give -12.
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    font_.Reset(CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            Utf8ToWide(name).c_str()));
    // The font is not among the values Changed compares, so setting it repaints even when it is
    // the same one.
    Invalidate();
}

LOGFONTW TNewGauge::TextFont() const {
    LOGFONTW font{};
    // Falls back to the same stock font as PaintTo, so the answer describes the font really drawn.
    GetObjectW(font_ ? static_cast<HGDIOBJ>(font_.Get()) : GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font;
}

void TNewGauge::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    PaintTo(dc, r.right, r.bottom);
}

// The gauge is opaque: its paint covers the whole client area.
void TNewGauge::WndProc(TMessage& msg) {
    if (msg.Msg == WM_ERASEBKGND) {
        // A nonzero result tells Windows that the background is done; erasing it first would
        // flicker.
        msg.Result = 1;
        return;
    }
    TControl::WndProc(msg);
}

void TNewGauge::PaintTo(HDC dc, int w, int h) {
    RECT frame{0, 0, w, h};
    {
        GdiObject<HBRUSH> face(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
        FillRect(dc, &frame, face.Get());
    }
    DrawEdgeStyle(dc, frame, 1);
    // The frame takes two pixels on each side: a gauge of 100 x 20 has a bar of 96 x 16, copied to
    // (2, 2) at the end.
    const int barWidth = w - 4, barHeight = h - 4;
    if (barWidth <= 0 || barHeight <= 0) return;
    const std::wstring text = Utf8ToWide(range_.Text());
    const int filled = range_.FilledWidth(barWidth);
    MemoryDC memory(dc);
    // Made from dc, not from memory: a new memory context holds a monochrome bitmap, and a bitmap
    // compatible with it would lose the colours.
    GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, barWidth, barHeight));
    if (!memory.Get() || !bitmap) return;
    Selection selectBitmap(memory.Get(), bitmap.Get());
    Selection selectFont(memory.Get(), font_ ? static_cast<HGDIOBJ>(font_.Get()) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(memory.Get(), TRANSPARENT);
    const RECT bar{0, 0, barWidth, barHeight};
    // Fills one part of the bar and draws the text clipped to it. The text is centred in the whole
    // bar both times, so the two halves of a letter cut by the boundary meet exactly.
    auto part = [&](RECT area, TColor fill, TColor ink) {
        GdiObject<HBRUSH> brush(CreateSolidBrush(ColorToRGB(fill)));
        FillRect(memory.Get(), &area, brush.Get());
        if (!showText_) return;
        GdiObject<HRGN> clip(CreateRectRgnIndirect(&area));
        SelectClipRgn(memory.Get(), clip.Get());
        SetTextColor(memory.Get(), ColorToRGB(ink));
        RECT whole = bar;
        DrawTextW(memory.Get(), text.c_str(), -1, &whole, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        // Without this the second part's fill would be clipped to the first part's area.
        SelectClipRgn(memory.Get(), nullptr);
    };
    // The colours swap between the parts: with 24 of 96 pixels filled, 0 to 24 has the back colour
    // as ink and 24 to 96 the fore colour.
    part(RECT{0, 0, filled, barHeight}, foreColor_, backColor_);
    part(RECT{filled, 0, barWidth, barHeight}, backColor_, foreColor_);
    BitBlt(dc, 2, 2, barWidth, barHeight, memory.Get(), 0, 0, SRCCOPY);
}

} // namespace setup
