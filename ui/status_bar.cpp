#include "status_bar.h"

#include <commctrl.h>

#include <algorithm>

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

void TStatusPanel::SetWrap(bool wrap) {
    if (wrap && !bar_->drawnOverLines()) bar_->oneLineHeight_ = bar_->Height();
    wrap_ = wrap;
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

namespace {
// Room the system leaves around a panel's text.
constexpr int kTextInset = 3;
constexpr UINT kWrapFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_LEFT;

HFONT BarFont(HWND bar) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0));
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Height of `text` drawn over lines `width` pixels wide in the bar's font.
int WrappedHeight(HWND bar, const std::wstring& text, int width) {
    HDC dc = GetDC(bar);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, BarFont(bar));
    RECT r{0, 0, std::max(1, width), 0};
    DrawTextW(dc, text.c_str(), int(text.size()), &r, kWrapFormat | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    return r.bottom - r.top;
}

int LineHeight(HWND bar) {
    HDC dc = GetDC(bar);
    if (!dc) return 13;
    HGDIOBJ old = SelectObject(dc, BarFont(bar));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    return std::max<int>(1, tm.tmHeight);
}
}  // namespace

TStatusBar::TStatusBar(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

RECT TStatusBar::PanelRect(int index) {
    RECT r{};
    if (!HandleAllocated()) return r;
    SendMessageW(Handle(), SB_GETRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    // The system window keeps its panels one line high; a bar grown for a
    // wrapping panel gives them its whole height.
    RECT client{};
    GetClientRect(Handle(), &client);
    r.bottom = std::max<LONG>(r.bottom, client.bottom - 2);
    return r;
}

int TStatusBar::TextHeightFor(int index) {
    TStatusPanel* panel = Panels[index];
    if (!panel->wrap_ || panel->text_.empty()) return 0;
    const RECT r = PanelRect(index);
    return WrappedHeight(Handle(), Utf8ToWide(panel->text_), r.right - r.left - 2 * kTextInset);
}

bool TStatusBar::NeedsLines(int index) { return TextHeightFor(index) > LineHeight(Handle()); }

void TStatusBar::FitHeight() {
    if (!HandleAllocated() || fitting_) return;
    // The panel's frame and the text's inset take 6 pixels of the height.
    int height = oneLineHeight_;
    for (int i = 0; i < Panels.Count(); ++i)
        if (NeedsLines(i)) height = std::max(height, TextHeightFor(i) + 6);
    if (height == Height()) return;
    fitting_ = true;
    const int delta = height - Height();
    SetHeight(height);
    if (TControl* parent = Parent()) {
        // The parent grows with the bar, so that what it shows above keeps its room.
        if (GrowsParent) parent->SetHeight(parent->Height() + delta);
        parent->Realign();
    }
    SendParts();  // the panels take the new width
    fitting_ = false;
}

void TStatusBar::Resized() {
    TControl::Resized();
    if (fitting_ || !HandleAllocated()) return;
    // The system window keeps the last panel's edge from when the parts were
    // set: set them again for the new width, which can also change how many
    // lines a wrapping panel needs.
    PanelsChanged();
}

bool TStatusBar::Reflected(TMessage& msg) {
    if (msg.Msg != WM_DRAWITEM) return TControl::Reflected(msg);
    const auto& d = *reinterpret_cast<const DRAWITEMSTRUCT*>(msg.LParam);
    if (int(d.itemID) < 0 || int(d.itemID) >= Panels.Count()) return false;
    // The whole panel, framed as the system frames a panel, over the frame it
    // drew one line high.
    RECT r = PanelRect(int(d.itemID));
    FillRect(d.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(d.hDC, &r, BDR_SUNKENOUTER, BF_RECT);
    InflateRect(&r, -kTextInset, -1);
    const std::wstring text = Utf8ToWide(Panels[int(d.itemID)]->text_);
    SetBkMode(d.hDC, TRANSPARENT);
    SetTextColor(d.hDC, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(d.hDC, BarFont(Handle()));
    DrawTextW(d.hDC, text.c_str(), int(text.size()), &r, kWrapFormat);
    SelectObject(d.hDC, old);
    msg.Result = TRUE;
    return true;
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
    SendParts();
    for (int i = 0; i < Panels.Count(); ++i) PanelTextChanged(i);
}

void TStatusBar::SendParts() {
    // The last panel ends at the bar's right edge, given as a number: the
    // system window does not follow its own size for a part ending at -1.
    RECT client{};
    GetClientRect(Handle(), &client);
    std::vector<int> edges;
    int right = 0;
    for (int i = 0; i < Panels.Count(); ++i) {
        right += Panels[i]->Width();
        edges.push_back(i == Panels.Count() - 1 ? std::max<int>(right, client.right) : right);
    }
    if (edges.empty()) edges.push_back(std::max<int>(1, client.right));
    SendMessageW(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void TStatusBar::PanelTextChanged(int index) {
    if (!HandleAllocated()) return;
    TStatusPanel* panel = Panels[index];
    if (panel->wrap_) {
        const bool several = NeedsLines(index);
        if (several || panel->drawnByBar_) {
            panel->drawnByBar_ = several;
            FitHeight();
        }
        if (several) {
            SendMessageW(Handle(), SB_SETTEXTW, WPARAM(index) | SBT_OWNERDRAW, 0);
            InvalidateRect(Handle(), nullptr, TRUE);
            return;
        }
    }
    // The system window centres text after one tab and right-aligns after two.
    std::string shown = panel->Alignment() == taCenter         ? "\t" + panel->Text()
                         : panel->Alignment() == taRightJustify ? "\t\t" + panel->Text()
                                                                : panel->Text();
    SendMessageW(Handle(), SB_SETTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(Utf8ToWide(shown).c_str()));
}

std::string TStatusBar::ShownText(int index) {
    if (!HandleAllocated()) return {};
    if (Panels[index]->drawnByBar_) return Panels[index]->text_;
    LRESULT r = SendMessageW(Handle(), SB_GETTEXTLENGTHW, WPARAM(index), 0);
    std::wstring text(size_t(LOWORD(r)) + 1, L'\0');
    SendMessageW(Handle(), SB_GETTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcsnlen(text.c_str(), text.size()));
    return WideToUtf8(text);
}
