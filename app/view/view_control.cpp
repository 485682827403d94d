/*
 * Shows a caller-owned Buffer at a rational zoom, with patches laid over it. Changes made through
 * the methods for buffer, zoom and patches only invalidate; the drawing happens when WM_PAINT
 * arrives. WndProc sends that message through Dispatch to WMPaint, which collects the update
 * rectangles, prepares the bitmap header, and has ViewPainter draw the picture and then the
 * patches. Paint comes last, so whatever OnPaint draws lies on top.
 */
#include "view/view_control.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {
// Adding 0.5 before the cut rounds to the nearest step, which holds for non-negative values only:
// 0.30 becomes 322122547.2 and is stored as 322122547.
constexpr FXPT2DOT30 Fixed2Dot30(double v) { return FXPT2DOT30(v * double(1 << 30) + 0.5); }
constexpr CIEXYZ Endpoint(double x, double y, double z) { return CIEXYZ{Fixed2Dot30(x), Fixed2Dot30(y), Fixed2Dot30(z)}; }

// Region data goes into a block of fixed size: its header and room for 3070 rectangles.
constexpr DWORD kRegionBlockBytes = 49152;
// The fit is exact: 32 bytes of header and 3070 * 16 bytes of rectangles make 49152.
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
    // GetUpdateRgn fills an existing region, so an empty one is made first. Creation can fail, and
    // WMPaint tests the handle for that.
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

// In each triple z is 1 - x - y, here 1 - 0.64 - 0.33 = 0.03; keep that when changing a primary.
CIEXYZ TBuffer::ciexyzRed = Endpoint(0.64, 0.33, 0.03);
CIEXYZ TBuffer::ciexyzGreen = Endpoint(0.30, 0.60, 0.10);
CIEXYZ TBuffer::ciexyzBlue = Endpoint(0.15, 0.06, 0.79);

TBuffer::TBuffer(TComponent* owner)
    : TCustomControl(owner), GammaRed(GlobalGammaRed), GammaGreen(GlobalGammaGreen), GammaBlue(GlobalGammaBlue) {
    // The V4 header begins with the fields of BITMAPINFOHEADER, so the size alone decides whether
    // Windows reads the colour fields behind them.
    header.bV4Size = sizeof(BITMAPINFOHEADER);
    header.bV4Planes = 1;
    header.bV4BitCount = 32;
    static_assert(sizeof(BITMAPV4HEADER) == 108);
}

// Setting the same pointer again does nothing, not even a repaint, so a caller that changed the
// pixels in place has to invalidate the view itself.
void TBuffer::SetBuffer(Buffer* newBuffer) {
    if (newBuffer == buffer) return;
    // Patches belong to the picture they were made over.
    patches_.clear();
    buffer = newBuffer;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    if (buffer == nullptr) std::vector<uint32_t>().swap(scratch_);
    Invalidate();
}

// Compares reduced codes, so 2/4 set over 1/2 causes no repaint.
void TBuffer::SetZoom(int code) {
    const int reduced = ReduceZoomCode(code);
    if (reduced == zoom) return;
    zoom = reduced;
    Invalidate();
}

// Invalidates twice: first where the old patches were, so the picture returns there, then where
// the new ones appear.
void TBuffer::ShowPatches(std::vector<Buffer>&& patches) {
    InvalidatePatches();
    patches_ = std::move(patches);
    InvalidatePatches();
}

void TBuffer::HidePatches() {
    if (patches_.empty()) return;
    InvalidatePatches();
    patches_.clear();
}

// Walks from the last patch to the first because later patches cover earlier ones. A transparent
// pixel passes the search on to the next patch and finally to the buffer; a point outside the
// buffer gives 0. Bounds are inclusive on all sides.
uint32_t TBuffer::ShownPixel(int x, int y) const {
    for (auto patch = patches_.rbegin(); patch != patches_.rend(); ++patch) {
        const Rect& p = patch->bounds;
        if (patch->Empty() || x < p.left || x > p.right || y < p.top || y > p.bottom) continue;
        const uint32_t v = *patch->At(x, y);
        if (v != PixelTag::Transparent) return v;
    }
    if (!buffer || buffer->Empty()) return 0;
    const Rect& b = buffer->bounds;
    if (x < b.left || x > b.right || y < b.top || y > b.bottom) return 0;
    return *buffer->At(x, y);
}

// Image bounds include their last pixel while a RECT excludes it, hence the + 1 on right and
// bottom before scaling. At zoom 3/2, columns 3 to 4 give down(3) - 1 = 3 and up(5) + 1 = 9.
// Negative values have their own branches because integer division rounds toward zero.
RECT TBuffer::PatchViewRect(const Buffer& patch) const {
    const ZoomRatio z = DecodeZoom(zoom);
    const Rect& p = patch.bounds;
    auto clampInt = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Floor and ceiling of the zoomed corners.
    auto down = [&](int64_t v) { return v >= 0 ? v * z.n / z.d : -((-v * z.n + z.d - 1) / z.d); };
    auto up = [&](int64_t v) { return v >= 0 ? (v * z.n + z.d - 1) / z.d : -((-v * z.n) / z.d); };
    return RECT{clampInt(down(p.left) - 1), clampInt(down(p.top) - 1), clampInt(up(int64_t(p.right) + 1) + 1),
                clampInt(up(int64_t(p.bottom) + 1) + 1)};
}

void TBuffer::InvalidatePatches() {
    if (!HandleAllocated()) return;
    for (const Buffer& patch : patches_) {
        if (patch.Empty()) continue;
        const RECT r = PatchViewRect(patch);
        InvalidateRect(Handle(), &r, FALSE);
    }
}

void TBuffer::PaintPatch(ViewPainter& painter, const std::vector<RECT>& rects, const Buffer& patch) {
    if (patch.Empty() || buffer == nullptr || buffer->Empty()) return;
    // The patch over a copy of the pixels under it, widened to whole zoom
    // blocks, so that it is drawn exactly as the picture would be.
    const int d = DecodeZoom(zoom).d;
    const Rect& b = buffer->bounds;
    Rect area = patch.bounds.Intersect(b);
    // The rounding below counts zoom blocks from coordinate 0, so patches are drawn only over a
    // buffer whose bounds start at (0, 0).
    if (area.IsEmpty() || b.left != 0 || b.top != 0) return;
    // With d = 4, columns 5 to 9 widen to 4 to 11, unless the buffer ends earlier.
    area.left -= area.left % d;
    area.top -= area.top % d;
    area.right = int32_t(std::min<int64_t>(b.right, (int64_t(area.right) / d + 1) * d - 1));
    area.bottom = int32_t(std::min<int64_t>(b.bottom, (int64_t(area.bottom) / d + 1) * d - 1));
    Buffer shown;
    try {
        if (!shown.Alloc(Pair<int>{area.right - area.left + 1, area.bottom - area.top + 1})) return;
    } catch (const std::bad_alloc&) {
        // Without memory for the copy the patch is left out of this paint and the picture under it
        // stays visible.
        return;
    }
    shown.bounds = area;
    shown.Copy(*buffer, Pair<int>{0, 0}, 0xFFFFFFFFu);
    shown.Copy(const_cast<Buffer&>(patch), Pair<int>{0, 0}, PixelTag::Transparent);
    painter.PaintPatch(rects, shown);
}

void TBuffer::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_PAINT:
    case WM_ERASEBKGND:
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        Dispatch(msg);
        return;
    // Each double-click code lies 2 above the press code of its own button, so one subtraction
    // serves all three.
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
    // With no handler set, the parent is told instead, with this control as the LPARAM.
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
        // The frame ended at (0, 0), so this line runs on from there as the first diagonal.
        Canvas.LineTo(w - 1, h - 1);
        Canvas.MoveTo(w - 1, 0);
        Canvas.LineTo(0, h - 1);
        Canvas.Pen = pen;
    }
    if (OnPaint) OnPaint(this);
}

void TBuffer::PrepareHeader(HDC dc) {
    const bool icm = UseGlobalICM ? GlobalICM : ICM;
    // The header outlives the paint, so the size is reset each time; otherwise a paint without
    // gamma would keep the long form of an earlier one.
    header.bV4Size = sizeof(BITMAPINFOHEADER);
    if (!icm) {
        SetICMMode(dc, ICM_OFF);
        return;
    }
    SetICMMode(dc, ICM_ON);
    const bool gamma = UseGlobalGammaCorr ? GlobalGammaCorr : GammaCorr;
    // Gamma and end points count only while colour management is on; either setting comes from the
    // class-wide value or the control's own, as its UseGlobal flag says.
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
        // Without validation Windows would go on sending WM_PAINT for the same area.
        ValidateRect(Handle(), nullptr);
        return;
    }
    Region region;
    if (buffer == nullptr || buffer->Empty() || region.Handle() == nullptr) {
        PaintHandler(msg);
        return;
    }
    // Must come before BeginPaint, which validates the window and so empties the update region.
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
        for (const Buffer& patch : patches_) PaintPatch(painter, rects, patch);
        // Declared after the session and so destroyed before it: the canvas lets go of the context
        // before EndPaint releases it.
        CanvasOn canvas(Canvas, dc);
        Paint();
    }
}
