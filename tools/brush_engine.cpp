#include "brush_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "document/undo.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_host.h"
#include "menu.h"
#include "tool_objects.h"

UDBuffer SaveUnderBuf;

namespace {

// Where SaveUnderBuf's pixels came from: RestoreUnder puts them back only there.
const UDBuffer* savedFrom = nullptr;
Rect savedArea = Rect::Empty();

constexpr uint32_t kTransparent = PixelTag::Transparent;
constexpr uint32_t kCopyAll = 0xFFFFFFFFu;
constexpr uint32_t kXorMarker = 0x808F8F8Fu;
constexpr int64_t kFixedOne = 65536;

bool Opaque(uint32_t p) { return p != kTransparent; }

// The anchor point of a brush of w x h pixels: centre, left-top, right-top,
// right-bottom, left-bottom.
void AnchorOffset(int w, int h, int anchor, int& ax, int& ay) {
    switch (anchor) {
    case 1: ax = 0; ay = 0; break;
    case 2: ax = w - 1; ay = 0; break;
    case 3: ax = w - 1; ay = h - 1; break;
    case 4: ax = 0; ay = h - 1; break;
    default: ax = w / 2; ay = h / 2; break;
    }
}


int BrushWidth() { return ColoredBrush.Empty() ? 0 : ColoredBrush.Width(); }
int BrushHeight() { return ColoredBrush.Empty() ? 0 : ColoredBrush.Height(); }

// A buffer of the given size, or an empty one when the size is past the
// brush limits or the heap refuses it.
bool AllocBrushSized(Buffer& target, int64_t w, int64_t h) {
    if (w < 1 || h < 1 || w > kBrushSideLimit || h > kBrushSideLimit || w * h > kBrushPixelLimit) return false;
    try {
        return target.Alloc(Pair<int>{int(w), int(h)});
    } catch (const std::bad_alloc&) {
        target.Free();
        return false;
    }
}

// Makes `result` the brush and a copy of it the working copy; the old brush
// stays when the copy cannot be made.
bool TakeBrush(Buffer& result) {
    Buffer copy;
    if (!AllocBrushSized(copy, result.Width(), result.Height())) return false;
    copy.Copy(result, Pair<int>{0, 0}, kCopyAll);
    static_cast<Buffer&>(BrushImage) = std::move(result);
    static_cast<Buffer&>(ColoredBrush) = std::move(copy);
    return true;
}

// A double that is to become a side or a fixed-point amount: NaN and the
// infinities become `fallback`, the rest is kept within [lo, hi].
double Guarded(double v, double lo, double hi, double fallback) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
}

void ShowMode(int mode) {
    static const char* const letters[] = {"P", "C", "R"};
    static const char* const items[] = {"Paint1", "Color1", "Replace1"};
    BrushState.mode = uint8_t(mode);
    CurrentToolHost().SetStatusText(0, letters[mode]);
    ColorizeBrush(false);
    if (!MainForm) return;
    for (int i = 0; i < 3; ++i)
        if (auto* item = MainForm->Find<TMenuItem>(items[i])) item->SetChecked(i == mode);
}

bool RowTransparent(int y, int left, int right) {
    for (int x = left; x <= right; ++x)
        if (Opaque(*BrushImage.At(x, y))) return false;
    return true;
}

bool ColumnTransparent(int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y)
        if (Opaque(*BrushImage.At(x, y))) return false;
    return true;
}

void Fill(Buffer& target, uint32_t value) {
    for (int y = target.bounds.top; y <= target.bounds.bottom; ++y) std::fill_n(target.At(target.bounds.left, y), target.Width(), value);
}

// The active document's undo state keeps what a stamp at (x, y) is about to
// cover in ViewClip; false when that could not be kept.
bool KeepUnderStamp(int x, int y) {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (!doc || ColoredBrush.Empty() || ViewClip.Empty()) return true;
    const Rect area = BrushFootprint(Rect{x, y, x, y}).Intersect(ViewClip.bounds);
    return area.IsEmpty() || SaveBeforeChange(*doc, area);
}

void StampInto(Buffer& target, int x, int y) {
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    target.Copy(ColoredBrush, Pair<int>{x - ax, y - ay}, kTransparent);
}

// One pixel of the drawing colour, anchored at its centre.
void MakeResetBrush() {
    Buffer one;
    if (AllocBrushSized(one, 1, 1)) {
        *one.At(0, 0) = DrawingColourPixel();
        TakeBrush(one);
    }
    BrushState.anchor = 0;
    BrushState.custom = 0;
    SetBrushColorMode();
    NotifyToolMove();
}

}  // namespace

uint32_t BrushPixelOfImage(uint32_t pixel) {
    constexpr uint32_t kImageTags = PixelTag::Transparent | PixelTag::Mark | PixelTag::Selected;
    // A transparent pixel stays transparent whatever marks it carried.
    if ((pixel & ~(PixelTag::Mark | PixelTag::Selected)) == kTransparent) return kTransparent;
    return pixel & ~kImageTags;
}

void BrushAnchorOffset(int& ax, int& ay) { AnchorOffset(BrushWidth(), BrushHeight(), BrushState.anchor, ax, ay); }

Rect BrushFootprint(const Rect& points, int w, int h, int anchor) {
    if (points.IsEmpty()) return Rect::Empty();
    w = std::max(w, 1);
    h = std::max(h, 1);
    int ax, ay;
    AnchorOffset(w, h, anchor, ax, ay);
    // In 64 bits: stamp points near the ends of the int range stay in it.
    const auto side = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    return Rect{side(int64_t(points.left) - ax), side(int64_t(points.top) - ay),
                side(int64_t(points.right) - ax + w - 1), side(int64_t(points.bottom) - ay + h - 1)};
}

Rect BrushFootprint(const Rect& points, const Buffer& brush) {
    return brush.Empty() ? BrushFootprint(points, 1, 1, BrushState.anchor)
                         : BrushFootprint(points, brush.Width(), brush.Height(), BrushState.anchor);
}

Rect BrushFootprint(const Rect& points) { return BrushFootprint(points, ColoredBrush); }

void InvalidateBrushFootprint(const Rect& points) {
    const Rect r = BrushFootprint(points);
    const auto after = [](int32_t v) { return v == std::numeric_limits<int32_t>::max() ? v : v + 1; };
    InvalidateImageRect(r.left, r.top, after(r.right), after(r.bottom));
}

void ColorizeBrush(bool other) {
    if (BrushImage.Empty()) return;
    const int w = BrushImage.Width(), h = BrushImage.Height();
    if (ColoredBrush.Empty() || ColoredBrush.Width() != w || ColoredBrush.Height() != h) {
        Buffer fresh;
        if (!AllocBrushSized(fresh, w, h)) return;
        static_cast<Buffer&>(ColoredBrush) = std::move(fresh);
    }
    const uint32_t ink = other ? BackgroundColourPixel() : DrawingColourPixel();
    const int mode = BrushState.mode;
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = BrushImage.At(0, y);
        uint32_t* dst = ColoredBrush.At(0, y);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            uint32_t out = p;
            if (mode == 2) out = other ? ink : (Opaque(p) ? p : BrushState.keyColour);
            else if (mode == 1 || other) out = Opaque(p) ? ink : p;
            dst[x] = out;
        }
    }
}

void SetBrushPaintMode() {
    if (BrushState.custom == 1) ShowMode(0);
}

void SetBrushColorMode() { ShowMode(1); }

void SetBrushReplaceMode() {
    if (BrushState.custom == 1) ShowMode(2);
}

void CycleBrushAnchor() {
    HideToolPreview();
    BrushState.anchor = uint8_t((BrushState.anchor + 1) % 5);
    NotifyToolMove();
}

void ResetBrush() {
    if (BrushState.custom == 0 && !BrushImage.Empty() && BrushImage.Width() == 1) {
        // The shape the brush group's drag-to-size tool works on now.
        const bool round = BrushResizeTool.target == &ResizeCrcBrushTool;
        SelectTool(round ? static_cast<P_icon*>(&BrushCrcTool) : &BrushBoxTool, true, -1);
    } else {
        HideToolPreview();
        // Without its undo state the old brush would be lost for good.
        if (!BrushImage.Empty() && !PushUndo(BrushImage, "ResetBr", nullptr, -1, -1, -1, -1)) return;
        MakeResetBrush();
    }
    if (CurrentTool == &PenOneTool || CurrentTool == &PenDiscTool) SelectTool(&PenContTool, true, -1);
}

void CropBrush() {
    if (!OptimBrush || BrushImage.Empty()) return;
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    const int oldLeft = MouseX - ax, oldTop = MouseY - ay;
    const int w = BrushImage.Width(), h = BrushImage.Height();
    int top = 0, bottom = h - 1, left = 0, right = w - 1;
    if (h > 1) {
        while (top < h - 1 && RowTransparent(top, 0, w - 1)) ++top;
        while (bottom > top && RowTransparent(bottom, 0, w - 1)) --bottom;
    }
    if (w > 1) {
        while (left < w - 1 && ColumnTransparent(left, top, bottom)) ++left;
        while (right > left && ColumnTransparent(right, top, bottom)) --right;
    }
    if (top == 0 && left == 0 && bottom == h - 1 && right == w - 1) return;
    Buffer kept;
    if (!AllocBrushSized(kept, right - left + 1, bottom - top + 1)) return;
    kept.Copy(BrushImage, Pair<int>{-left, -top}, kCopyAll);
    if (!TakeBrush(kept)) return;
    BrushAnchorOffset(ax, ay);
    if (MouseX != -32768) MoveCursorTo(oldLeft + left + ax, oldTop + top + ay);
    ColorizeBrush(false);
}

void ScaleBrush(double fx, double fy) {
    if (BrushImage.Empty()) return;
    const double w = BrushImage.Width(), h = BrushImage.Height();
    const double limit = double(kBrushSideLimit);
    const double sw = Guarded(std::trunc(w * fx), -limit - 1, limit + 1, 0);
    const double sh = Guarded(std::trunc(h * fy), -limit - 1, limit + 1, 0);
    const int64_t nw = int64_t(std::fabs(sw)), nh = int64_t(std::fabs(sh));
    SuspendTool();
    Buffer scaled;
    if (AllocBrushSized(scaled, nw, nh)) {
        Fill(scaled, BrushState.keyColour);
        scaled.Scale(BrushImage, Pair<int>{int(sw), int(sh)}, Pair<int>{0, 0}, kTransparent, AntiAlias ? 1 : 0);
        // A brush never vanishes.
        if (nw == 1 && nh == 1 && *scaled.At(0, 0) == BrushState.keyColour) *scaled.At(0, 0) = DrawingColourPixel();
        scaled.ChColor(BrushState.keyColour, kTransparent);
        if (TakeBrush(scaled)) {
            CropBrush();
            ColorizeBrush(false);
        }
    }
    ResumeTool();
}

void RotateBrush(float angle) {
    if (BrushImage.Empty() || !std::isfinite(angle)) return;
    const int w = BrushImage.Width(), h = BrushImage.Height();
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    const double limit = double(kBrushSideLimit) + 1;
    const int64_t nw = int64_t(Guarded(std::trunc(std::fabs(c) * w + std::fabs(s) * h), 0, limit, 0));
    const int64_t nh = int64_t(Guarded(std::trunc(std::fabs(s) * w + std::fabs(c) * h), 0, limit, 0));
    Buffer turned;
    if (!AllocBrushSized(turned, nw, nh)) return;
    Fill(turned, kTransparent);
    Matrix2D m = Matrix2D::Unit;
    m.m[0][0] = c;
    m.m[0][1] = -s;
    m.m[1][0] = s;
    m.m[1][1] = c;
    // The brush turns about its centre: its bounds are shifted to put the
    // centre at (0, 0) for the transform and back afterwards.
    const Rect original = BrushImage.bounds;
    BrushImage.bounds = Rect{-(w / 2), -(h / 2), w - 1 - w / 2, h - 1 - h / 2};
    // The transform works on pixel areas: the middle of the centre pixel,
    // (0.5, 0.5), is brought to the middle of the new centre pixel, or a
    // quarter turn of an odd brush would lose a row to the edge.
    const int offsetX = int(std::lround(double(nw / 2) + 0.5 - (0.5 * c + 0.5 * s)));
    const int offsetY = int(std::lround(double(nh / 2) + 0.5 - (0.5 * c - 0.5 * s)));
    turned.XFormLin(BrushImage, m, Pair<int>{offsetX, offsetY}, kTransparent, AntiAlias ? 1 : 0);
    BrushImage.bounds = original;
    TakeBrush(turned);
}

bool SaveUnder(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    savedFrom = nullptr;
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (!doc || doc->Empty()) return false;
    const int64_t w = int64_t(x2) - x1 + 1, h = int64_t(y2) - y1 + 1;
    if (SaveUnderBuf.Empty() || SaveUnderBuf.Width() != w || SaveUnderBuf.Height() != h) {
        Buffer fresh;
        if (!AllocBrushSized(fresh, w, h)) {
            SaveUnderBuf.Free();
            return false;
        }
        static_cast<Buffer&>(SaveUnderBuf) = std::move(fresh);
    }
    SaveUnderBuf.Copy(*doc, Pair<int>{-x1, -y1}, kCopyAll);
    savedFrom = doc;
    savedArea = Rect{x1, y1, x2, y2};
    return true;
}

void RestoreUnder(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Only into the picture and the place the pixels came from, and once.
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (SaveUnderBuf.Empty() || !doc || doc != savedFrom || !(savedArea == Rect{x1, y1, x2, y2})) return;
    savedFrom = nullptr;
    doc->Copy(SaveUnderBuf, Pair<int>{x1, y1}, kCopyAll);
    InvalidateImageRect(x1, y1, x2 + 1, y2 + 1);
}

void StampBrush(int x, int y, StampKind kind) {
    SetClipView();
    if (ColoredBrush.Empty()) return;
    const Rect area = BrushFootprint(Rect{x, y, x, y});
    ToolHost& host = CurrentToolHost();
    if (kind == StampKind::Preview) {
        // Shown over the view from a copy of the brush; a brush too large to
        // copy is not shown.
        Buffer patch;
        if (!AllocBrushSized(patch, BrushWidth(), BrushHeight())) return;
        patch.Copy(ColoredBrush, Pair<int>{0, 0}, kCopyAll);
        patch.bounds = area;
        host.ShowPreviewPatch(std::move(patch));
        host.RepaintView();
        return;
    }
    if (!KeepUnderStamp(x, y)) return;
    StampInto(ViewClip, x, y);
    InvalidateBrushFootprint(Rect{x, y, x, y});
    host.RepaintView();
}

void StampBrushQuiet(int x, int y) {
    if (KeepUnderStamp(x, y)) StampInto(ViewClip, x, y);
}

void PreviewBrushOutline(int, int) {
    // The preview never reached the picture: taking it off the view is all,
    // wherever it was shown and whatever the brush is by now.
    CurrentToolHost().ClearPreview();
}

float BrushLine(int x1, int y1, int x2, int y2, float spacing, float phase) {
    // 16.16 fixed point; spacings past the range (or not numbers at all)
    // stamp once at the start and never again on this segment.
    const double most = double(std::numeric_limits<int32_t>::max());
    const int64_t step = int64_t(Guarded(double(spacing) * kFixedOne, 0, most, most));
    int64_t acc = int64_t(Guarded(double(phase) * kFixedOne, -most, most, kFixedOne));
    SetClipView();
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int64_t err = 2 * minor - major;
    int x = x1, y = y1;
    for (int64_t i = 0; i <= major; ++i) {
        acc -= kFixedOne;
        if (acc <= 0) {
            StampBrushQuiet(x, y);
            acc += step;
        }
        if (err >= 0) {
            if (xMajor) y += sy;
            else x += sx;
            err += 2 * minor - 2 * major;
        } else {
            err += 2 * minor;
        }
        if (xMajor) x += sx;
        else y += sy;
    }
    InvalidateBrushFootprint(Rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
    return float(double(acc) / kFixedOne);
}

void BrushCurve(int x0, int y0, int x1, int y1, int x2, int y2, float spacing, int arrow) {
    ResetDirtyRect();
    float phase = 1;
    int px = x0, py = y0;
    for (int i = 1; i <= 16; ++i) {
        const double t = i / 16.0, u = 1 - t;
        const int qx = int(std::trunc(u * u * x0 + 2 * t * u * x1 + t * t * x2));
        const int qy = int(std::trunc(u * u * y0 + 2 * t * u * y1 + t * t * y2));
        phase = BrushLine(px, py, qx, qy, spacing, phase) + 1;
        ExtendDirtyRect(px, py, qx, qy);
        if (i < 16) {
            px = qx;
            py = qy;
        } else if (arrow >= 1 && arrow <= 4) {
            static const int lengths[] = {6, 16, 35, 60};
            for (int side : {-30, 30}) {
                const ToolPoint barb = PointToward(qx, qy, px, py, side, lengths[arrow - 1]);
                BrushLine(barb.x, barb.y, qx, qy, 1, 1);
                ExtendDirtyRect(barb.x, barb.y, qx, qy);
            }
        }
    }
    if (UDBuffer* doc = CurrentToolHost().ActiveDocument()) {
        const Rect kept = BrushFootprint(DirtyRect);
        ExtendUndo(*doc, kept.left, kept.top, kept.right, kept.bottom);
    }
}

void ShowMarkerDot(int x, int y) {
    ToolHost& host = CurrentToolHost();
    SetClipView();
    UDBuffer* doc = host.ActiveDocument();
    const Rect& b = ViewClip.bounds;
    if (!doc || ViewClip.Empty() || x < b.left || x > b.right || y < b.top || y > b.bottom) {
        host.ClearPreview();
        return;
    }
    Buffer dot;
    if (!AllocBrushSized(dot, 1, 1)) return;
    uint32_t shown = *doc->At(x, y) ^ (kXorMarker & PixelTag::ColorMask);
    // Never the value that lets the picture through.
    if (shown == kTransparent) shown = 0;
    *dot.At(0, 0) = shown;
    dot.bounds = Rect{x, y, x, y};
    host.ShowPreviewPatch(std::move(dot));
}

void XorDot(int x, int y) {
    ToolHost& host = CurrentToolHost();
    const std::vector<Buffer>& shown = host.ShownPreview();
    if (shown.size() == 1 && shown[0].bounds == (Rect{x, y, x, y})) {
        host.ClearPreview();
        return;
    }
    ShowMarkerDot(x, y);
}

void RestoreBrushAfterUndo() {
    CropBrush();
    Buffer copy;
    if (!AllocBrushSized(copy, BrushImage.Width(), BrushImage.Height())) {
        LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION);
        ResetBrush();
        // A brush without its working copy cannot paint: it is reset even
        // when the old one could not be kept.
        if (ColoredBrush.Empty() || ColoredBrush.Width() != BrushImage.Width() ||
            ColoredBrush.Height() != BrushImage.Height())
            MakeResetBrush();
        return;
    }
    static_cast<Buffer&>(ColoredBrush) = std::move(copy);
    ColorizeBrush(false);
}
