#include "view/view_control.h"

#include <cstddef>

namespace {
constexpr FXPT2DOT30 Fixed2Dot30(double v) { return FXPT2DOT30(v * double(1 << 30) + 0.5); }
constexpr CIEXYZ Endpoint(double x, double y, double z) { return CIEXYZ{Fixed2Dot30(x), Fixed2Dot30(y), Fixed2Dot30(z)}; }

// Region data goes into a block of fixed size: its header and room for 3070 rectangles.
constexpr DWORD kRegionBlockBytes = 49152;
static_assert(sizeof(RGNDATAHEADER) + 3070 * sizeof(RECT) <= kRegionBlockBytes);

// Painting begun and always ended, also when an OnPaint handler throws.
class PaintSession {
public:
    explicit PaintSession(HWND window) : window_(window), dc_(BeginPaint(window, &ps_)) {}
    ~PaintSession() { EndPaint(window_, &ps_); }
    PaintSession(const PaintSession&) = delete;
    PaintSession& operator=(const PaintSession&) = delete;
    HDC Dc() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT ps_;
    HDC dc_;
};

// A canvas pointed at the paint context for the time of a paint.
class CanvasOn {
public:
    CanvasOn(TCanvas& canvas, HDC dc) : canvas_(canvas) { canvas_.SetHandle(dc); }
    ~CanvasOn() { canvas_.SetHandle(nullptr); }
    CanvasOn(const CanvasOn&) = delete;
    CanvasOn& operator=(const CanvasOn&) = delete;

private:
    TCanvas& canvas_;
};

// A region handle freed on every path.
class Region {
public:
    Region() : handle_(CreateRectRgn(0, 0, 0, 0)) {}
    ~Region() {
        if (handle_) DeleteObject(handle_);
    }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    HRGN Handle() const { return handle_; }

private:
    HRGN handle_;
};
}  // namespace

CIEXYZ TBuffer::ciexyzRed = Endpoint(0.64, 0.33, 0.03);
CIEXYZ TBuffer::ciexyzGreen = Endpoint(0.30, 0.60, 0.10);
CIEXYZ TBuffer::ciexyzBlue = Endpoint(0.15, 0.06, 0.79);

TBuffer::TBuffer(TComponent* owner)
    : TCustomControl(owner), GammaRed(GlobalGammaRed), GammaGreen(GlobalGammaGreen), GammaBlue(GlobalGammaBlue) {
    header.bV4Size = sizeof(BITMAPINFOHEADER);
    header.bV4Planes = 1;
    header.bV4BitCount = 32;
    static_assert(sizeof(BITMAPV4HEADER) == 108);
}

void TBuffer::SetBuffer(Buffer* newBuffer) {
    if (newBuffer == buffer) return;
    buffer = newBuffer;
    if (buffer == nullptr) std::vector<uint32_t>().swap(scratch_);
    Invalidate();
}

void TBuffer::SetZoom(int code) {
    const int reduced = ReduceZoomCode(code);
    if (reduced == zoom) return;
    zoom = reduced;
    Invalidate();
}

void TBuffer::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_PAINT:
    case WM_ERASEBKGND:
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        Dispatch(msg);
        return;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        // Tools count presses: a quick second click is a second press.
        msg.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
        TCustomControl::WndProc(msg);
        return;
    default:
        TCustomControl::WndProc(msg);
    }
}

void TBuffer::Dispatch(TMessage& msg) {
    switch (msg.Msg) {
    case WM_PAINT: WMPaint(msg); break;
    case WM_ERASEBKGND: WMEraseBkgnd(msg); break;
    case CM_MOUSEENTER: CMMouseEnter(msg); break;
    case CM_MOUSELEAVE: CMMouseLeave(msg); break;
    default: TCustomControl::Dispatch(msg); break;
    }
}

// Never erased: the paint covers everything, and erasing would flicker.
void TBuffer::WMEraseBkgnd(TMessage& msg) { msg.Result = 1; }

void TBuffer::CMMouseEnter(TMessage& msg) {
    if (OnMouseEnter) OnMouseEnter(this);
    else if (Parent()) Parent()->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(this));
}

void TBuffer::CMMouseLeave(TMessage& msg) {
    if (OnMouseLeave) OnMouseLeave(this);
    else if (Parent()) Parent()->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
}

void TBuffer::Paint() {
    if (buffer == nullptr || buffer->Empty()) {
        const int w = Width(), h = Height();
        const TPen pen = Canvas.Pen;  // the marks drawn in OnPaint keep theirs
        Canvas.Brush.Color = clBlack;
        Canvas.FillRect(RECT{0, 0, w, h});
        Canvas.Pen.Color = clWhite;
        Canvas.MoveTo(0, 0);
        Canvas.LineTo(w - 1, 0);
        Canvas.LineTo(w - 1, h - 1);
        Canvas.LineTo(0, h - 1);
        Canvas.LineTo(0, 0);
        Canvas.LineTo(w - 1, h - 1);
        Canvas.MoveTo(w - 1, 0);
        Canvas.LineTo(0, h - 1);
        Canvas.Pen = pen;
    }
    if (OnPaint) OnPaint(this);
}

void TBuffer::PrepareHeader(HDC dc) {
    const bool icm = UseGlobalICM ? GlobalICM : ICM;
    header.bV4Size = sizeof(BITMAPINFOHEADER);
    if (!icm) {
        SetICMMode(dc, ICM_OFF);
        return;
    }
    SetICMMode(dc, ICM_ON);
    const bool gamma = UseGlobalGammaCorr ? GlobalGammaCorr : GammaCorr;
    if (!gamma) return;
    header.bV4Size = sizeof(BITMAPV4HEADER);
    header.bV4Endpoints.ciexyzRed = ciexyzRed;
    header.bV4Endpoints.ciexyzGreen = ciexyzGreen;
    header.bV4Endpoints.ciexyzBlue = ciexyzBlue;
    header.bV4GammaRed = DWORD(UseGlobalGammaCorr ? GlobalGammaRed : GammaRed);
    header.bV4GammaGreen = DWORD(UseGlobalGammaCorr ? GlobalGammaGreen : GammaGreen);
    header.bV4GammaBlue = DWORD(UseGlobalGammaCorr ? GlobalGammaBlue : GammaBlue);
}

void TBuffer::WMPaint(TMessage& msg) {
    msg.Result = 0;
    if (!Refresh) {
        ValidateRect(Handle(), nullptr);
        return;
    }
    Region region;
    if (buffer == nullptr || buffer->Empty() || region.Handle() == nullptr) {
        PaintHandler(msg);
        return;
    }
    const int kind = GetUpdateRgn(Handle(), region.Handle(), FALSE);
    PaintSession session(Handle());
    HDC dc = session.Dc();
    if (kind != NULLREGION && kind != ERROR && dc != nullptr) {
        alignas(RGNDATA) std::byte block[kRegionBlockBytes];
        auto* data = reinterpret_cast<RGNDATA*>(block);
        std::vector<RECT> rects;
        if (GetRegionData(region.Handle(), kRegionBlockBytes, data) != 0) {
            rects = ViewRectsToPaint(reinterpret_cast<const RECT*>(data->Buffer), data->rdh.nCount, data->rdh.rcBound);
        } else {
            // Too many pieces for the block: paint their bounding box rather
            // than leave the area validated but stale.
            RECT bound;
            if (GetRgnBox(region.Handle(), &bound) != ERROR) rects.push_back(bound);
        }
        PrepareHeader(dc);
        ViewPainter painter(dc, *buffer, zoom, header, *blitter_);
        painter.UseScratch(&scratch_);
        painter.Paint(rects, ViewPaintOptions{StretchPatch, StretchPatchMin, StretchPatchMax});
        CanvasOn canvas(Canvas, dc);
        Paint();
    }
}
