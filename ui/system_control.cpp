/*
 * Keeps the font and tab-stop choice of a system window, whether or not the window exists.
 * CreateParams and CreateHandle apply the stored choices when it is made; SetTabStop and SetFont
 * store new ones and also pass them to a live window. Each control takes its identifier from one
 * shared counter.
 */
#include "system_control.h"

#include <atomic>

namespace {
// Control identifiers stay clear of the dialog commands (IDOK, IDCANCEL, ...)
// and of menu commands, which count up from 100.
constexpr int kFirstId = 0x8000, kLastId = 0xFFFE;
int NextControlId() {
    static std::atomic<int> next{kFirstId};
    int id = next++;
    // After 0xFFFE is handed out, counting starts over at 0x8000, so identifiers can repeat in a
    // long run.
    if (id >= kLastId) next = kFirstId;
    return id;
}
}  // namespace

TSystemControl::TSystemControl(TComponent* owner) : TControl(owner), id_(NextControlId()) {}

void TSystemControl::CreateParams(CreateParamsRec& p) {
    TControl::CreateParams(p);
    p.style &= ~DWORD(WS_CLIPCHILDREN);
    if (tabStop_) p.style |= WS_TABSTOP;
    p.menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_));
}

void TSystemControl::CreateHandle() {
    if (HandleAllocated()) return;
    TControl::CreateHandle();
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(ShownFont()), FALSE);
}

HFONT TSystemControl::ShownFont() {
    return font_ ? font_->Handle() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void TSystemControl::SetFont(const std::string& name, int size, bool bold) {
    // The window lets go of the old font before it is deleted.
    auto font = std::make_unique<TFont>();
    font->SetName(name);
    font->SetSize(size);
    font->SetBold(bold);
    if (HandleAllocated()) SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font->Handle()), TRUE);
    font_ = std::move(font);
}

void TSystemControl::ChangeStyle(DWORD add, DWORD remove) {
    if (!HandleAllocated()) return;
    LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE);
    // Bits are removed before others are added, so a bit named in both stays set.
    SetWindowLongPtrW(Handle(), GWL_STYLE, (style & ~LONG_PTR(remove)) | LONG_PTR(add));
}

void TSystemControl::SetTabStop(bool v) {
    tabStop_ = v;
    ChangeStyle(v ? WS_TABSTOP : 0, v ? 0 : WS_TABSTOP);
}

void TSystemControl::SetFocus() { ::SetFocus(Handle()); }

bool TSystemControl::Focused() { return HandleAllocated() && GetFocus() == Handle(); }
