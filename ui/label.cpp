/*
 * Draws a label's caption over whatever background is there, in the label's own font or, until
 * SetFont is called, the system's GUI font.
 */
#include "label.h"

TLabel::TLabel(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 40, 13); }

void TLabel::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_->Handle()) : GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, Utf8ToWide(Caption()).c_str(), -1, &r, Alignment | (WordWrap ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER));
    // The old font goes back in, so the device context doesn't hold on to one that SetFont may
    // replace.
    SelectObject(dc, old);
}

void TLabel::SetFont(const std::string& name, int size, bool bold) {
    // A new font object, so nothing from an earlier SetFont carries over.
    font_ = std::make_unique<TFont>();
    font_->SetName(name);
    font_->SetSize(size);
    font_->SetBold(bold);
    Invalidate();
}

// A label with a focus control takes part in the dialog manager's mnemonics.
void TLabel::WndProc(TMessage& msg) {
    if (msg.Msg == WM_GETDLGCODE && FocusControl) {
        msg.Result = DLGC_STATIC;
        return;
    }
    TControl::WndProc(msg);
}
