/*
 * Draws the caption cut down to the label's width. Painting and DisplayText both get their text
 * from Shortened, which lets ShortenPath measure candidates in pixels through a callback.
 */
#include "new_path_label_win.h"

#include "gdi_objects_win.h"
#include "wizard_logic.h"

namespace setup {

TNewPathLabel::TNewPathLabel(TComponent* owner) : TLabel(owner) {}

std::string TNewPathLabel::Shortened(HDC dc, int width) {
    // The measuring font must be the one Paint draws with, or the shortened text might not fit.
    Selection font(dc, GetStockObject(DEFAULT_GUI_FONT));
    return ShortenPath(Caption(), width, [dc](const std::string& text) {
        const std::wstring wide = Utf8ToWide(text);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size);
        return int(size.cx);
    });
}

std::string TNewPathLabel::DisplayText() {
    // The screen's context is enough for measuring, so no window of the label is needed here.
    HDC dc = GetDC(nullptr);
    std::string text = Shortened(dc, Width());
    ReleaseDC(nullptr, dc);
    return text;
}

void TNewPathLabel::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    const std::wstring text = Utf8ToWide(Shortened(dc, r.right));
    Selection font(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | Alignment;
    if (Enabled()) {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, text.c_str(), -1, &r, format);
        return;
    }
    // Disabled: an engraved look, highlight one pixel down and right under the shadow.
    RECT lower = r;
    OffsetRect(&lower, 1, 1);
    // The highlight goes first, so that the shadow text covers it where the two overlap.
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, text.c_str(), -1, &lower, format);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextW(dc, text.c_str(), -1, &r, format);
}

} // namespace setup
