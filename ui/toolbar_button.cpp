#include "toolbar_button.h"

#include <windowsx.h>

#include "bitmap.h"

namespace {

// A greyed button shows its glyph's shape engraved, so it cannot be taken for
// one that works: the glyph's own background (its corner pixel) stays, every
// darker pixel becomes shadow over a highlight one pixel down and right.
void DrawDisabledGlyph(HDC dc, const TBitmap& glyph, int x, int y) {
    const int w = glyph.Width(), h = glyph.Height();
    const uint32_t background = glyph.ScanLine(0)[0];
    const uint32_t face = PixelOfColor(clBtnFace);
    const uint32_t shadow = PixelOfColor(clSystemColor | COLOR_BTNSHADOW);
    const uint32_t light = PixelOfColor(clSystemColor | COLOR_BTNHIGHLIGHT);
    auto dark = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= w || py >= h) return false;
        uint32_t c = glyph.ScanLine(py)[px];
        if (c == background) return false;
        unsigned lum = (((c >> 16) & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + (c & 0xFF) * 11) / 100;
        return lum < 192;
    };
    TBitmap out;
    out.SetSize(w, h);
    for (int py = 0; py < h; ++py) {
        uint32_t* line = out.ScanLine(py);
        for (int px = 0; px < w; ++px)
            line[px] = dark(px, py) ? shadow : dark(px - 1, py - 1) ? light : face;
    }
    out.Draw(dc, x, y);
}

// The repeat timer of a held button, on the button's own window.
constexpr UINT_PTR kRepeatTimer = 1;

}  // namespace

TToolbarButton97::TToolbarButton97(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 23, 22); }

void TToolbarButton97::StartRepeat(unsigned ms) {
    repeating_ = true;
    SetTimer(Handle(), kRepeatTimer, ms, nullptr);
}

void TToolbarButton97::StopRepeat() {
    if (!repeating_) return;
    repeating_ = false;
    if (HandleAllocated()) KillTimer(Handle(), kRepeatTimer);
}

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
        const int x = (r.right - Glyph->Width()) / 2 + shift, y = (r.bottom - Glyph->Height()) / 2 + shift;
        if (Enabled()) Glyph->Draw(dc, x, y);
        else DrawDisabledGlyph(dc, *Glyph, x, y);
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
        if (pressed_ && repeating_) {
            // Held, the button repeats only while the pointer is over it.
            POINT p{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)};
            RECT r;
            GetClientRect(Handle(), &r);
            if (bool inside = PtInRect(&r, p) != FALSE; inside != hot_) {
                hot_ = inside;
                Invalidate();
            }
        } else if (!hot_) {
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
        if (Repeating && Enabled()) {
            // The press itself is inside the button, whatever the hover state says.
            hot_ = true;
            TControl::WndProc(msg);
            StartRepeat(RepeatDelay);
            if (OnClick) OnClick(this);
            return;
        }
        break;
    case WM_TIMER:
        if (msg.WParam != kRepeatTimer || !repeating_) break;
        if (!pressed_ || !Enabled()) {
            StopRepeat();
            return;
        }
        StartRepeat(RepeatInterval);
        if (hot_ && OnClick) OnClick(this);
        return;
    case WM_CAPTURECHANGED:
        // Capture taken away (a dialog, a menu): the button is no longer held.
        if (reinterpret_cast<HWND>(msg.LParam) != Handle()) {
            pressed_ = false;
            StopRepeat();
        }
        break;
    case WM_LBUTTONUP: {
        bool was = pressed_;
        pressed_ = false;
        const bool repeated = repeating_;
        StopRepeat();
        ReleaseCapture();
        Invalidate();
        if (was && hot_ && GroupIndex != 0) SetDown(AllowAllUp ? !down_ : true);
        if (!was) return;
        if (repeated || Repeating) {
            // It clicked when pressed: only the mouse-up event goes on.
            TNotifyEvent click = std::move(OnClick);
            OnClick = nullptr;
            TControl::WndProc(msg);
            OnClick = std::move(click);
            return;
        }
        break;
    }
    case WM_DESTROY:
        StopRepeat();
        break;
    default:
        break;
    }
    TControl::WndProc(msg);
}
