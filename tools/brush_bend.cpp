// The bend and shear tools, and what every brush deformation tool shares:
// the remembered preview area and the plain brush preview.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <utility>

#include "brush_deform.h"
#include "brush_engine.h"
#include "brush_state.h"
#include "document/udbuffer.h"
#include "tool_manager/tool_host.h"

namespace {

constexpr uint32_t kTransparent = PixelTag::Transparent;
constexpr uint32_t kCopyAll = 0xFFFFFFFFu;

// Copies `count` pixels of `source` from (sx, sy) stepping (dx, dy) to the
// target from (tx, ty) with the same step, skipping transparent ones and
// whatever falls outside the target.
void CopyLine(Buffer& target, const Buffer& source, int sx, int sy, int tx, int ty, int dx, int dy, int count) {
    if (target.Empty() || source.Empty()) return;
    const Rect& b = target.bounds;
    for (int i = 0; i < count; ++i, sx += dx, sy += dy, tx += dx, ty += dy) {
        if (tx < b.left || tx > b.right || ty < b.top || ty > b.bottom) continue;
        const uint32_t p = *source.At(sx, sy);
        if (p != kTransparent) *target.At(tx, ty) = p;
    }
}

// Column j of the source with its top at (x, y).
void CopyColumn(Buffer& target, const Buffer& source, int j, int x, int y) {
    CopyLine(target, source, source.bounds.left + j, source.bounds.top, x, y, 0, 1, source.Height());
}

// Row i of the source with its left end at (x, y).
void CopyRow(Buffer& target, const Buffer& source, int i, int x, int y) {
    CopyLine(target, source, source.bounds.left, source.bounds.top + i, x, y, 1, 0, source.Width());
}

int BrushW() { return BrushImage.Empty() ? 0 : BrushImage.Width(); }
int BrushH() { return BrushImage.Empty() ? 0 : BrushImage.Height(); }

}  // namespace

// --- shared

bool PreviewArea::Save(int x1, int y1, int x2, int y2) {
    Restore();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    canvas_.Free();
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (!doc || doc->Empty()) return false;
    if (!AllocDeformedBrush(canvas_, int64_t(x2) - x1 + 1, int64_t(y2) - y1 + 1)) return false;
    canvas_.bounds = Rect{x1, y1, x2, y2};
    // Beyond the picture nothing is shown.
    canvas_.Box(canvas_.bounds, kTransparent);
    canvas_.Copy(*doc, Pair<int>{0, 0}, 0xFFFFFFFFu);
    area_ = canvas_.bounds;
    return true;
}

void PreviewArea::Show() {
    if (canvas_.Empty()) return;
    CurrentToolHost().ShowPreviewPatch(std::move(canvas_));
    shown_ = true;
}

void PreviewArea::Restore() {
    canvas_.Free();
    if (!shown_) return;
    shown_ = false;
    CurrentToolHost().ClearPreview();
}

bool AllocDeformedBrush(Buffer& target, int64_t w, int64_t h) {
    if (w < 1 || h < 1 || w > kBrushSideLimit || h > kBrushSideLimit || w * h > kBrushPixelLimit) return false;
    try {
        return target.Alloc(Pair<int>{int(w), int(h)});
    } catch (const std::bad_alloc&) {
        target.Free();
        return false;
    }
}

void PreviewPlainBrush(PreviewArea& area, int x, int y) {
    area.Restore();
    if (ColoredBrush.Empty()) return;
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    const int left = x - ax, top = y - ay;
    if (!area.Save(left, top, left + ColoredBrush.Width() - 1, top + ColoredBrush.Height() - 1)) return;
    area.Canvas().Copy(ColoredBrush, Pair<int>{left, top}, kTransparent);
    area.Show();
    CurrentToolHost().RepaintView();
}

// --- P_bend_brush

P_bend_brush::P_bend_brush(const char* toolKey) {
    kind = toolkind::Transient;
    outside = 2;
    help = 1200;
    key = toolKey;
    cursor = -59;
}

void P_bend_brush::Begin(const char* promptKey, const char* secondPromptKey) {
    SetToolPrompt(this, promptKey);
    secondPrompt = secondPromptKey;
}

void P_bend_brush::Activate() { Begin("BendBrush", "BendBrush2"); }

void P_bend_brush::Deactivate(P_icon*) { shown_.Restore(); }

void P_bend_brush::CursorToStart() { MoveCursorTo(originX + BrushW() / 2, originY + BrushH() / 2); }

void P_bend_brush::CursorToAnchor() {
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    MoveCursorTo(frameLeft + ax, frameTop + ay);
}

int P_bend_brush::FrameLeft(int) { return originX; }
int P_bend_brush::FrameTop(int) { return originY; }
int P_bend_brush::FrameWidth(int) { return BrushW(); }
int P_bend_brush::FrameHeight(int) { return BrushH(); }

void P_bend_brush::MouseMove() {
    if (ToolStep == 0 || PlainPreviewWhileDragging()) {
        PreviewPlainBrush(shown_, ToolX, ToolY);
        return;
    }
    shown_.Restore();
    if (ColoredBrush.Empty()) return;
    const int x = ToolX, y = ToolY;
    const int left = FrameLeft(x), top = FrameTop(y);
    const int w = FrameWidth(x), h = FrameHeight(y);
    if (!shown_.Save(left, top, left + w - 1, top + h - 1)) return;
    Deform(shown_.Canvas(), ColoredBrush, x, y, left, top);
    shown_.Show();
}

void P_bend_brush::HidePreview() { shown_.Restore(); }

void P_bend_brush::Click() {
    if (ToolStep == 0)
        Press();
    else
        Finish();
}

// The press picks the brush up where it lies under the pointer.
void P_bend_brush::Press() {
    SetToolPrompt(this, secondPrompt);
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    originX = MouseX - ax;
    originY = MouseY - ay;
    CursorToStart();
}

// The deformed brush is made before its undo state is pushed: when it cannot
// be had, or the state cannot be pushed, the old brush stays as it was.
void P_bend_brush::Finish() {
    if (BrushImage.Empty()) return;
    const int x = ToolX, y = ToolY;
    const int64_t w = FrameWidth(x), h = FrameHeight(y);
    Buffer colored, image;
    if (!AllocDeformedBrush(colored, w, h) || !AllocDeformedBrush(image, w, h)) return;
    colored.Box(colored.bounds, kTransparent);
    const int left = FrameLeft(x), top = FrameTop(y);
    Deform(colored, BrushImage, x, y, 0, 0);
    if (!CurrentToolHost().PushUndo(BrushImage, key, kWholeBrush)) return;
    frameLeft = left;
    frameTop = top;
    image.Copy(colored, Pair<int>{0, 0}, kCopyAll);
    static_cast<Buffer&>(BrushImage) = std::move(image);
    static_cast<Buffer&>(ColoredBrush) = std::move(colored);
    BrushState.custom = 1;
    CursorToAnchor();
    CropBrush();
    ColorizeBrush(false);
}

// --- bend

P_bend_brush_dir::P_bend_brush_dir(const char* toolKey, bool columns) : P_bend_brush(toolKey), columns_(columns) {}

P_bend_brush_UnD::P_bend_brush_UnD() : P_bend_brush_dir("BendUDBr", true) {}
P_bend_brush_LnR::P_bend_brush_LnR() : P_bend_brush_dir("BendLRBr", false) {}

bool P_bend_brush_dir::PlainPreviewWhileDragging() const { return (columns_ ? BrushW() : BrushH()) < 3; }

int P_bend_brush_dir::FrameLeft(int x) {
    return columns_ ? originX : std::min(x - BrushW() / 2, originX);
}
int P_bend_brush_dir::FrameTop(int y) {
    return columns_ ? std::min(y - BrushH() / 2, originY) : originY;
}
int P_bend_brush_dir::FrameWidth(int x) {
    return columns_ ? BrushW() : BrushW() + std::abs(originX + BrushW() / 2 - x);
}
int P_bend_brush_dir::FrameHeight(int y) {
    return columns_ ? BrushH() + std::abs(originY + BrushH() / 2 - y) : BrushH();
}

// Written for columns shifted vertically; for rows, x and y, width and
// height change places.
std::vector<int> P_bend_brush_dir::Shifts(int x, int y) const {
    const int n = columns_ ? BrushW() : BrushH();           // lines along the bend
    const int across = columns_ ? BrushH() : BrushW();      // length of each line
    const int originAlong = columns_ ? originX : originY;
    const int originAcross = columns_ ? originY : originX;
    const int along = columns_ ? x : y, acrossAt = columns_ ? y : x;
    // The line under the pointer peaks; the pointer beyond either end puts
    // the peak next to that end.
    int p = 1;
    if (originAlong < along) p = along < originAlong + n ? along - originAlong : n - 2;
    const double e = double(originAcross) + across / 2 - acrossAt;  // how far the pointer is before the middle
    const double up = acrossAt - across / 2 < originAcross ? 1 : 0;
    constexpr double kQuarter = std::numbers::pi / 2;
    std::vector<int> d(size_t(std::max(n, 0)));
    for (int j = 0; j < n; ++j) {
        const double s = j < p ? std::sin(kQuarter * j / (p + 1)) : std::cos(kQuarter * (j - p) / (n - p + 1));
        d[size_t(j)] = int(std::trunc((up - s) * e));
    }
    return d;
}

void P_bend_brush_dir::Deform(Buffer& target, const Buffer& source, int x, int y, int left, int top) {
    const std::vector<int> d = Shifts(x, y);
    const int n = int(d.size());
    if (columns_) {
        for (int j = 0; j < n && j < source.Width(); ++j) CopyColumn(target, source, j, left + j, top + d[size_t(j)]);
    } else {
        for (int i = 0; i < n && i < source.Height(); ++i) CopyRow(target, source, i, left + d[size_t(i)], top + i);
    }
}

// --- shear

P_shear_brush::P_shear_brush(const char* toolKey, bool columns) : P_bend_brush(toolKey), columns_(columns) {}

P_shear_brush_UnD::P_shear_brush_UnD() : P_shear_brush("ShearUDBr", true) {}
P_shear_brush_LnR::P_shear_brush_LnR() : P_shear_brush("ShearLRBr", false) {}

void P_shear_brush::Activate() { Begin("ShearBrush", "ShearBrush2"); }

// The bottom-right pixel, where the shear is 0.
void P_shear_brush::CursorToStart() { MoveCursorTo(originX + BrushW() - 1, originY + BrushH() - 1); }

int P_shear_brush::FrameLeft(int x) { return columns_ ? originX : std::min(originX, x - BrushW() + 1); }
int P_shear_brush::FrameTop(int y) { return columns_ ? std::min(originY, y - BrushH() + 1) : originY; }
int P_shear_brush::FrameWidth(int x) {
    return columns_ ? BrushW() : std::abs(originX + BrushW() - 1 - x) + BrushW();
}
int P_shear_brush::FrameHeight(int y) {
    return columns_ ? std::abs(originY + BrushH() - 1 - y) + BrushH() : BrushH();
}

// A line walk from (0, 0) to (D, s M) that visits every k where it is steep,
// so that a column is copied at each height it passes and leaves no gap.
std::vector<Pair<int>> P_shear_brush::Walk(int x, int y) const {
    const int64_t m = columns_ ? int64_t(y) - (int64_t(originY) + BrushH() - 1)
                               : int64_t(x) - (int64_t(originX) + BrushW() - 1);
    const int s = m < 0 ? -1 : 1;
    const int64_t M = m < 0 ? -m : m;
    const int64_t D = std::max((columns_ ? BrushW() : BrushH()) - 1, 0);
    std::vector<Pair<int>> walk;
    walk.reserve(size_t(std::max(D, M) + 1));
    int64_t c = 0, k = 0;
    if (D < M) {
        int64_t e = 2 * D - M;
        for (;;) {
            walk.push_back(Pair<int>{int(std::min(c, D)), int(k)});
            if (k == s * M) break;
            k += s;
            if (e < 0) {
                e += 2 * D;
            } else {
                ++c;
                e += 2 * D - 2 * M;
            }
        }
    } else {
        int64_t e = 2 * M - D;
        for (;;) {
            walk.push_back(Pair<int>{int(c), int(k)});
            if (c == D) break;
            ++c;
            if (e < 0) {
                e += 2 * M;
            } else {
                k += s;
                e += 2 * M - 2 * D;
            }
        }
    }
    return walk;
}

void P_shear_brush::Deform(Buffer& target, const Buffer& source, int x, int y, int left, int top) {
    const std::vector<Pair<int>> walk = Walk(x, y);
    if (columns_) {
        const int shift = originY - FrameTop(y);
        for (const Pair<int>& w : walk)
            if (w.x < source.Width()) CopyColumn(target, source, w.x, left + w.x, top + shift + w.y);
    } else {
        const int shift = originX - FrameLeft(x);
        for (const Pair<int>& w : walk)
            if (w.x < source.Height()) CopyRow(target, source, w.x, left + shift + w.y, top + w.x);
    }
}

P_bend_brush_UnD BendBrushUnDTool;
P_bend_brush_LnR BendBrushLnRTool;
P_shear_brush_UnD ShearBrushUnDTool;
P_shear_brush_LnR ShearBrushLnRTool;
