#include "scroll_box.h"

#include <algorithm>

int TControlScrollBar::ClientExtent() const {
    return kind_ == sbHorizontal ? box_.ClientWidth() : box_.ClientHeight();
}

int TControlScrollBar::MaxPosition() const { return std::max(0, range_ - ClientExtent()); }

void TControlScrollBar::SetRange(int range) {
    range_ = std::max(0, range);
    box_.UpdateScrollBars();
}

void TControlScrollBar::SetPosition(int position) {
    position = std::clamp(position, 0, MaxPosition());
    if (position != position_) {
        int delta = position_ - position;
        position_ = position;
        if (kind_ == sbHorizontal) box_.MoveChildren(delta, 0);
        else box_.MoveChildren(0, delta);
    }
    if (box_.HandleAllocated()) {
        SCROLLINFO si{sizeof(si), SIF_POS};
        si.nPos = position_;
        SetScrollInfo(box_.Handle(), kind_ == sbHorizontal ? SB_HORZ : SB_VERT, &si, TRUE);
    }
}

// Shows the bar when the range exceeds the client extent, hides it otherwise.
void TControlScrollBar::Apply() {
    if (!box_.HandleAllocated()) return;
    int extent = ClientExtent();
    bool show = range_ > extent && extent > 0;
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS};
    si.nMin = 0;
    si.nMax = show ? range_ - 1 : 0;
    si.nPage = show ? UINT(extent) : 0;
    si.nPos = show ? position_ : 0;
    int bar = kind_ == sbHorizontal ? SB_HORZ : SB_VERT;
    SetScrollInfo(box_.Handle(), bar, &si, TRUE);
    if (show != shown_) {
        ShowScrollBar(box_.Handle(), bar, show);
        shown_ = show;
    }
}

void TControlScrollBar::ScrollMessage(TMessage& msg) {
    int bar = kind_ == sbHorizontal ? SB_HORZ : SB_VERT;
    int page = std::max(1, ClientExtent());
    int target = position_;
    switch (LOWORD(msg.WParam)) {
    case SB_LINEUP: target -= Increment; break;
    case SB_LINEDOWN: target += Increment; break;
    case SB_PAGEUP: target -= page; break;
    case SB_PAGEDOWN: target += page; break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = MaxPosition(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        if (LOWORD(msg.WParam) == SB_THUMBTRACK && !Tracking) return;
        // The 32-bit track position; the message carries only 16 bits.
        SCROLLINFO si{sizeof(si), SIF_TRACKPOS};
        target = GetScrollInfo(box_.Handle(), bar, &si) ? si.nTrackPos : int(HIWORD(msg.WParam));
        break;
    }
    default: return;
    }
    SetPosition(target);
}

TScrollBox::TScrollBox(TComponent* owner)
    : TControl(owner), HorzScrollBar(*this, sbHorizontal), VertScrollBar(*this, sbVertical) {
    SetBounds(0, 0, 185, 41);
}

void TScrollBox::CreateParams(CreateParamsRec& params) {
    TControl::CreateParams(params);
    if (border_ == sbbSingle) params.exStyle |= WS_EX_CLIENTEDGE;
}

void TScrollBox::SetAutoScroll(bool on) {
    autoScroll_ = on;
    UpdateScrollBars();
}

void TScrollBox::SetBorderStyle(TScrollBoxBorder border) {
    if (border == border_) return;
    border_ = border;
    if (HandleAllocated()) {
        LONG_PTR ex = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
        ex = border == sbbSingle ? (ex | WS_EX_CLIENTEDGE) : (ex & ~LONG_PTR(WS_EX_CLIENTEDGE));
        SetWindowLongPtrW(Handle(), GWL_EXSTYLE, ex);
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    UpdateScrollBars();
}

void TScrollBox::MoveChildren(int dx, int dy) {
    for (TControl* c : Controls()) c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
}

// The scrolled area reaches to the farthest right and bottom edge of a
// visible child, counted from the unscrolled origin.
void TScrollBox::ComputeAutoRanges() {
    int right = 0, bottom = 0;
    for (TControl* c : Controls()) {
        if (!c->Visible()) continue;
        right = std::max(right, c->Left() + c->Width() + HorzScrollBar.position_);
        bottom = std::max(bottom, c->Top() + c->Height() + VertScrollBar.position_);
    }
    HorzScrollBar.range_ = right;
    VertScrollBar.range_ = bottom;
}

void TScrollBox::UpdateScrollBars() {
    if (updating_) return;
    updating_ = true;
    const int oldWidth = ClientWidth(), oldHeight = ClientHeight();
    if (autoScroll_) ComputeAutoRanges();
    // A bar that appears narrows the other axis: twice settles both.
    for (int pass = 0; pass < 2; ++pass) {
        HorzScrollBar.Apply();
        VertScrollBar.Apply();
    }
    HorzScrollBar.SetPosition(HorzScrollBar.position_);
    VertScrollBar.SetPosition(VertScrollBar.position_);
    updating_ = false;
    // A bar that came or went changed the client area: the owner lays out
    // again (a handler that sets ranges may call back here; a bar only
    // narrows the other axis, so a few rounds settle it).
    if ((ClientWidth() != oldWidth || ClientHeight() != oldHeight) && clientNotices_ < 4) {
        ++clientNotices_;
        try {
            TControl::Resized();
        } catch (...) {
            --clientNotices_;
            throw;
        }
        --clientNotices_;
    }
}

void TScrollBox::Resized() {
    UpdateScrollBars();
    TControl::Resized();
}

void TScrollBox::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_HSCROLL:
        HorzScrollBar.ScrollMessage(msg);
        msg.Result = 0;
        break;
    case WM_VSCROLL:
        VertScrollBar.ScrollMessage(msg);
        msg.Result = 0;
        break;
    default:
        TControl::WndProc(msg);
        return;
    }
    // Scroll messages are also routed, so handlers by number see them.
    Dispatch(msg);
}
