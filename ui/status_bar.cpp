#include "status_bar.h"

#include <commctrl.h>

#include "exception.h"

void TStatusPanel::SetWidth(int w) {
    width_ = w < 0 ? 0 : w;
    bar_->PanelsChanged();
}

void TStatusPanel::SetText(const std::string& text) {
    text_ = text;
    bar_->PanelTextChanged(index_);
}

void TStatusPanel::SetAlignment(TAlignment a) {
    alignment_ = a;
    bar_->PanelTextChanged(index_);
}

TStatusPanel* TStatusPanels::Add() {
    items_.push_back(std::make_unique<TStatusPanel>(bar_, int(items_.size())));
    bar_->PanelsChanged();
    return items_.back().get();
}

TStatusPanel* TStatusPanels::operator[](int index) const {
    if (index < 0 || index >= Count()) throw EListError("Status panel index out of range: " + std::to_string(index));
    return items_[size_t(index)].get();
}

TStatusBar::TStatusBar(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

const char* TStatusBar::SystemClassName() const {
    static const bool ready = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)ready;
    return STATUSCLASSNAMEA;
}

// The class library places the bar; the window must not move itself.
void TStatusBar::CreateParams(CreateParamsRec& p) {
    TControl::CreateParams(p);
    p.style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
}

void TStatusBar::CreateHandle() {
    TControl::CreateHandle();
    PanelsChanged();
}

void TStatusBar::PanelsChanged() {
    if (!HandleAllocated()) return;
    std::vector<int> edges;
    int right = 0;
    for (int i = 0; i < Panels.Count(); ++i) {
        right += Panels[i]->Width();
        edges.push_back(i == Panels.Count() - 1 ? -1 : right);
    }
    if (edges.empty()) edges.push_back(-1);
    SendMessageW(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    for (int i = 0; i < Panels.Count(); ++i) PanelTextChanged(i);
}

void TStatusBar::PanelTextChanged(int index) {
    if (!HandleAllocated()) return;
    TStatusPanel* panel = Panels[index];
    // The system window centres text after one tab and right-aligns after two.
    std::string shown = panel->Alignment() == taCenter         ? "\t" + panel->Text()
                         : panel->Alignment() == taRightJustify ? "\t\t" + panel->Text()
                                                                : panel->Text();
    SendMessageW(Handle(), SB_SETTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(Utf8ToWide(shown).c_str()));
}

std::string TStatusBar::ShownText(int index) {
    if (!HandleAllocated()) return {};
    LRESULT r = SendMessageW(Handle(), SB_GETTEXTLENGTHW, WPARAM(index), 0);
    std::wstring text(size_t(LOWORD(r)) + 1, L'\0');
    SendMessageW(Handle(), SB_GETTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcsnlen(text.c_str(), text.size()));
    return WideToUtf8(text);
}
