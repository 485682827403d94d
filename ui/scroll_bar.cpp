#include "scroll_bar.h"

#include <algorithm>

TScrollBar::TScrollBar(TComponent* owner) : TSystemControl(owner) { SetBounds(0, 0, 121, 17); }

void TScrollBar::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= kind_ == sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::CreateHandle() {
    if (HandleAllocated()) return;
    TSystemControl::CreateHandle();
    ShowRange();
}

void TScrollBar::ShowRange() {
    if (!HandleAllocated()) return;
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_POS, min_, max_, 0, position_, 0};
    SetScrollInfo(Handle(), SB_CTL, &si, TRUE);
}

void TScrollBar::SetKind(TScrollBarKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    RecreateHandle();
}

void TScrollBar::SetRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
    ShowRange();
}

void TScrollBar::SetPosition(int p) {
    p = std::clamp(p, min_, max_);
    if (p == position_) return;
    position_ = p;
    ShowRange();
    if (OnChange) OnChange(this);
}

bool TScrollBar::Reflected(TMessage& msg) {
    if (msg.Msg != WM_HSCROLL && msg.Msg != WM_VSCROLL) return false;
    int p = position_;
    TScrollCode code;
    switch (LOWORD(msg.WParam)) {
    case SB_LINEUP: code = scLineUp, p -= SmallChange; break;
    case SB_LINEDOWN: code = scLineDown, p += SmallChange; break;
    case SB_PAGEUP: code = scPageUp, p -= LargeChange; break;
    case SB_PAGEDOWN: code = scPageDown, p += LargeChange; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The message carries 16 bits only; the window has the whole value.
        SCROLLINFO si{sizeof(si), SIF_TRACKPOS};
        GetScrollInfo(Handle(), SB_CTL, &si);
        code = LOWORD(msg.WParam) == SB_THUMBTRACK ? scTrack : scPosition;
        p = si.nTrackPos;
        break;
    }
    case SB_TOP: code = scTop, p = min_; break;
    case SB_BOTTOM: code = scBottom, p = max_; break;
    default: code = scEndScroll; break;
    }
    p = std::clamp(p, min_, max_);
    if (OnScroll) OnScroll(this, code, p);
    SetPosition(p);
    msg.Result = 0;
    return true;
}
