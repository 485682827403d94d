/*
 * Paints a colour gradient and the caption text over the title bar that the system has drawn.
 * Three messages of the form are taken by number, and each goes to the default handler first,
 * because its drawing would otherwise cover the gradient. active_ keeps the state from the last
 * WM_NCACTIVATE, so that the other two messages and Update pick the same colours.
 */
#include "gradient_caption.h"

#include <algorithm>

#include "form.h"

TMarsCaption::TMarsCaption(TComponent* owner, TForm* form) : TComponent(owner), form_(form) {
    form_->HandleMessageNumber(WM_NCPAINT, [this](TMessage& m) {
        form_->DefaultHandler(m);
        PaintCaption(active_);
    });
    // The new state is stored before the default handling, so a paint set off by it already sees
    // the right value.
    form_->HandleMessageNumber(WM_NCACTIVATE, [this](TMessage& m) {
        active_ = m.WParam != 0;
        form_->DefaultHandler(m);
        PaintCaption(active_);
    });
    form_->HandleMessageNumber(WM_SETTEXT, [this](TMessage& m) {
        form_->DefaultHandler(m);
        PaintCaption(active_);
    });
}

void TMarsCaption::Update() {
    if (form_->HandleAllocated()) PaintCaption(active_);
}

void TMarsCaption::PaintCaption(bool active) {
    if (!form_->HandleAllocated()) return;
    HWND h = form_->Handle();
    LONG style = LONG(GetWindowLongPtrW(h, GWL_STYLE));
    // WS_CAPTION is two style bits, one of them WS_BORDER, so both must be there; a plain border
    // alone is no caption.
    if ((style & WS_CAPTION) != WS_CAPTION) return;
    bool tool = (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    int frameX = GetSystemMetrics((style & WS_THICKFRAME) ? SM_CXSIZEFRAME : SM_CXFIXEDFRAME);
    int frameY = GetSystemMetrics((style & WS_THICKFRAME) ? SM_CYSIZEFRAME : SM_CYFIXEDFRAME);
    int capH = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION) - 1;
    int btnW = GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE);
    // Either box style makes the system show both boxes, so the count is 0, 1 or 3.
    int buttons = (style & WS_SYSMENU) ? 1 + ((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) ? 2 : 0) : 0;
    RECT wr;
    GetWindowRect(h, &wr);
    // Window coordinates, with the buttons left uncovered: a window 300 wide with a frame of 4 and
    // three buttons of 18 gives a right edge of 300 - 4 - 54 - 2 = 240.
    RECT cap{frameX, frameY, wr.right - wr.left - frameX - buttons * btnW - 2, frameY + capH};
    if (cap.right <= cap.left) return;
    COLORREF from = ColorToRGB(active ? ActiveBeginColor : InactiveBeginColor);
    COLORREF to = ColorToRGB(active ? ActiveEndColor : InactiveEndColor);
    int steps = std::max(1, NumColors);
    HDC dc = GetWindowDC(h);
    int width = cap.right - cap.left;
    for (int i = 0; i < steps; ++i) {
        // The first band gets exactly the begin colour and the last exactly the end colour; the
        // inner max avoids a division by zero when there is one step.
        auto mix = [&](int a, int b) { return a + (b - a) * i / std::max(1, steps - 1); };
        COLORREF c = RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                         mix(GetBValue(from), GetBValue(to)));
        // Neighbouring bands share an edge, so rounding leaves no gaps; in a bar narrower than the
        // step count some bands are simply empty.
        RECT band{cap.left + width * i / steps, cap.top, cap.left + width * (i + 1) / steps, cap.bottom};
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &band, b);
        DeleteObject(b);
    }
    NONCLIENTMETRICSW ncm{sizeof(ncm)};
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
    HFONT font = CreateFontIndirectW(tool ? &ncm.lfSmCaptionFont : &ncm.lfCaptionFont);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT text = cap;
    text.left += tool ? 3 : GetSystemMetrics(SM_CXSMICON) + 4;
    const std::string& shown = Caption.empty() ? form_->Caption() : Caption;
    DrawTextW(dc, Utf8ToWide(shown).c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    // The font must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(h, dc);
}
