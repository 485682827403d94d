#include "toolbar_button.h"

#include "bitmap.h"

TToolbarButton97::TToolbarButton97(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 23, 22); }

void TToolbarButton97::SetDown(bool d) {
    if (d && GroupIndex != 0 && Parent())
        for (TControl* c : Parent()->Controls())
            if (auto* b = dynamic_cast<TToolbarButton97*>(c); b && b != this && b->GroupIndex == GroupIndex && b->down_) {
                b->down_ = false;
                b->Invalidate();
            }
    down_ = d;
    Invalidate();
}

void TToolbarButton97::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    bool sunken = down_ || (pressed_ && hot_);
    if (sunken) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    else if (!flat_ || hot_) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    int shift = sunken ? 1 : 0;
    if (Glyph && !Glyph->Empty()) {
        Glyph->Draw(dc, (r.right - Glyph->Width()) / 2 + shift, (r.bottom - Glyph->Height()) / 2 + shift);
        return;
    }
    OffsetRect(&r, shift, shift);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, Utf8ToWide(Caption()).c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
}

void TToolbarButton97::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_MOUSEMOVE:
        if (!hot_) {
            hot_ = true;
            TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, Handle(), 0};
            TrackMouseEvent(&t);
            Invalidate();
        }
        break;
    case WM_MOUSELEAVE:
        hot_ = false;
        Invalidate();
        break;
    case WM_LBUTTONDOWN:
        pressed_ = true;
        SetCapture(Handle());
        Invalidate();
        break;
    case WM_LBUTTONUP: {
        bool was = pressed_;
        pressed_ = false;
        ReleaseCapture();
        Invalidate();
        if (was && hot_ && GroupIndex != 0) SetDown(AllowAllUp ? !down_ : true);
        if (!was) return;
        break;
    }
    default:
        break;
    }
    TControl::WndProc(msg);
}
