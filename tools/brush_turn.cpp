// The brush rotate and stretch tools, and the Brush menu's hand-over to the
// brush deformation tools.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>

#include "brush_deform.h"
#include "brush_engine.h"
#include "brush_menu.h"
#include "brush_state.h"
#include "document/udbuffer.h"
#include "settings/settings.h"
#include "tool_manager/tool_host.h"

namespace {

constexpr uint32_t kTransparent = PixelTag::Transparent;
constexpr uint32_t kCopyAll = 0xFFFFFFFFu;

int BrushW() { return BrushImage.Empty() ? 0 : BrushImage.Width(); }
int BrushH() { return BrushImage.Empty() ? 0 : BrushImage.Height(); }

// The size a brush of w x h takes when turned by `a` radians, as the brush
// engine makes it; past the brush limits when it would not fit.
struct Turned {
    int64_t w, h;
};
Turned TurnedSize(double a, int w, int h) {
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    const double limit = double(kBrushSideLimit) + 1;
    auto side = [&](double v) { return std::isfinite(v) ? int64_t(std::trunc(std::min(v, limit))) : 0; };
    return {side(c * w + s * h), side(s * w + c * h)};
}

// Degrees with two decimals and "." whatever the locale, then a grave accent.
std::string AngleText(double radians) {
    double degrees = radians * 180 / std::numbers::pi;
    if (!std::isfinite(degrees)) degrees = 0;
    std::array<char, 32> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), degrees, std::chars_format::fixed, 2);
    std::string shown = ec == std::errc{} ? std::string(text.data(), end) : std::string("0.00");
    if (shown == "-0.00") shown = "0.00";
    return shown + '`';
}

// The working brush's coordinates moved so that its centre pixel is at
// (0, 0), for as long as this lives.
class CentredBrush {
public:
    CentredBrush() : saved_(ColoredBrush.bounds) {
        const int w = ColoredBrush.Width(), h = ColoredBrush.Height();
        ColoredBrush.bounds = Rect{-(w >> 1), -(h >> 1), w - 1 - (w >> 1), h - 1 - (h >> 1)};
    }
    ~CentredBrush() { ColoredBrush.bounds = saved_; }
    CentredBrush(const CentredBrush&) = delete;
    CentredBrush& operator=(const CentredBrush&) = delete;

private:
    Rect saved_;
};

int AntiAliasMode() { return AntiAlias ? 1 : 0; }

}  // namespace

// --- P_rotate_brush

P_rotate_brush::P_rotate_brush() {
    kind = toolkind::Transient;
    outside = 2;
    help = 1200;
    key = "Rotate";
    cursor = -52;
}

void P_rotate_brush::Activate() { SetToolPrompt(this, "RotateBrush"); }

void P_rotate_brush::Deactivate(P_icon*) { shown_.Restore(); }

double P_rotate_brush::AngleAt(int x, int y) const {
    const int cx = posX + (BrushW() >> 1), cy = posY + (BrushH() >> 1);
    if (x == cx && y == cy) return 0;
    return std::atan2(double(cy) - y, double(x) - cx);
}

void P_rotate_brush::Click() {
    if (ToolStep == 0)
        Press();
    else
        Finish();
}

// The brush stays where it lies; the pointer goes to the handle at its right,
// where the angle is 0.
void P_rotate_brush::Press() {
    SetToolPrompt(this, "RotateBrush2");
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    posX = MouseX - ax;
    posY = MouseY - ay;
    MoveCursorTo(posX + BrushW(), posY + (BrushH() >> 1));
}

void P_rotate_brush::MouseMove() {
    if (ToolStep == 0) {
        PreviewPlainBrush(shown_, ToolX, ToolY);
        return;
    }
    shown_.Restore();
    if (ColoredBrush.Empty()) return;
    angle = AngleAt(ToolX, ToolY);
    const int w = ColoredBrush.Width(), h = ColoredBrush.Height();
    const int cx = posX + (BrushW() >> 1), cy = posY + (BrushH() >> 1);
    const Turned turned = TurnedSize(angle, w, h);
    const int64_t rw = turned.w, rh = turned.h;
    const int64_t x1 = cx - (rw >> 1) - 1, y1 = cy - (rh >> 1) - 1, x2 = cx + (rw >> 1) + 1, y2 = cy + (rh >> 1) + 1;
    CurrentToolHost().SetStatusText(2, AngleText(angle));
    if (!shown_.Save(int(x1), int(y1), int(x2), int(y2))) return;
    Buffer& view = shown_.Canvas();
    const double c = std::cos(angle), s = std::sin(angle);
    Matrix2D m = Matrix2D::Unit;
    m.m[0][0] = c;
    m.m[0][1] = -s;
    m.m[1][0] = s;
    m.m[1][1] = c;
    // The middle of the centre pixel lands where the turned brush will have
    // its own, as the brush engine turns it, so the preview is the result.
    const int offsetX = int(cx - (rw >> 1) + std::lround(double(rw / 2) + 0.5 - (0.5 * c + 0.5 * s)));
    const int offsetY = int(cy - (rh >> 1) + std::lround(double(rh / 2) + 0.5 - (0.5 * c - 0.5 * s)));
    {
        CentredBrush centred;
        view.XFormLin(ColoredBrush, m, Pair<int>{offsetX, offsetY}, kTransparent, AntiAliasMode());
    }
    shown_.Show();
    CurrentToolHost().RepaintView();
}

void P_rotate_brush::HidePreview() { shown_.Restore(); }

// The turn is checked to fit before its undo state is pushed; the old brush
// stays when it does not.
void P_rotate_brush::Finish() {
    if (BrushImage.Empty()) return;
    const int w = BrushW(), h = BrushH();
    const int cx = posX + (w >> 1), cy = posY + (h >> 1);
    angle = AngleAt(ToolX, ToolY);
    const float turn = float(angle);
    const Turned turned = TurnedSize(double(turn), w, h);
    {
        Buffer probe, copy;
        if (!AllocDeformedBrush(probe, turned.w, turned.h) || !AllocDeformedBrush(copy, turned.w, turned.h)) return;
    }
    ToolHost& host = CurrentToolHost();
    if (!host.PushUndo(BrushImage, key, kWholeBrush)) return;
    const uint32_t* before = BrushImage.pixels;
    RotateBrush(turn);
    if (BrushImage.pixels == before) {
        // The heap refused after all: the state just pushed is taken back.
        host.RollBackNewest(BrushImage);
        return;
    }
    BrushState.custom = 1;
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    MoveCursorTo(cx - (BrushW() >> 1) + ax, cy - (BrushH() >> 1) + ay);
    CropBrush();
    ColorizeBrush(false);
}

// --- P_stretch_brush

P_stretch_brush::P_stretch_brush(const char* toolKey) {
    kind = toolkind::Transient;
    outside = 0;
    help = 1200;
    key = toolKey;
    cursor = -59;
}

P_stretch_brush_X::P_stretch_brush_X() : P_stretch_brush("StretchXBr") {}
P_stretch_brush_Y::P_stretch_brush_Y() : P_stretch_brush("StretchYBr") {}

int P_stretch_brush::NewWidth(int x) {
    const int d = x - posX;
    return d >= 0 ? d + 1 : d - 1;
}

int P_stretch_brush::NewHeight(int y) {
    const int d = y - posY;
    return d >= 0 ? d + 1 : d - 1;
}

int P_stretch_brush_X::NewHeight(int) { return BrushImage.Empty() ? 1 : BrushImage.Height(); }
int P_stretch_brush_Y::NewWidth(int) { return BrushImage.Empty() ? 1 : BrushImage.Width(); }

void P_stretch_brush::Activate() { SetToolPrompt(this, "StretchBrush"); }

void P_stretch_brush::Deactivate(P_icon*) { shown_.Restore(); }

void P_stretch_brush::Click() {
    if (ToolStep == 0)
        Press();
    else
        Finish();
}

// The pointer goes to the brush's bottom-right pixel, where the new size is
// the old one.
void P_stretch_brush::Press() {
    SetToolPrompt(this, "StretchBrush2");
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    posX = MouseX - ax;
    posY = MouseY - ay;
    MoveCursorTo(posX + BrushW() - 1, posY + BrushH() - 1);
}

void P_stretch_brush::MouseMove() {
    if (ToolStep == 0) {
        PreviewPlainBrush(shown_, ToolX, ToolY);
        return;
    }
    shown_.Restore();
    const int w = NewWidth(ToolX), h = NewHeight(ToolY);
    CurrentToolHost().SetStatusText(2, "[" + std::to_string(w) + "," + std::to_string(h) + "]");
    if (ColoredBrush.Empty()) return;
    // A negative size reaches from the pointer back to the fixed side.
    const int left = w < 0 ? posX + w + 1 : posX, top = h < 0 ? posY + h + 1 : posY;
    if (!shown_.Save(posX, posY, posX + w, posY + h)) return;
    shown_.Canvas().Scale(ColoredBrush, Pair<int>{w, h}, Pair<int>{left, top}, kTransparent, AntiAliasMode());
    shown_.Show();
}

void P_stretch_brush::HidePreview() { shown_.Restore(); }

// The stretched brush is made before its undo state is pushed: when it
// cannot be had, or the state cannot be pushed, the old brush stays.
void P_stretch_brush::Finish() {
    const int w = NewWidth(ToolX), h = NewHeight(ToolY);
    const int64_t aw = std::llabs(int64_t(w)), ah = std::llabs(int64_t(h));
    Buffer colored, image;
    if (BrushImage.Empty() || !AllocDeformedBrush(colored, aw, ah) || !AllocDeformedBrush(image, aw, ah) ||
        !CurrentToolHost().PushUndo(BrushImage, key, kWholeBrush)) {
        SelectPreviousTool(false);
        return;
    }
    colored.Box(colored.bounds, BrushState.keyColour);
    colored.Scale(BrushImage, Pair<int>{w, h}, Pair<int>{0, 0}, kTransparent, AntiAliasMode());
    colored.ChColor(BrushState.keyColour, kTransparent);
    image.Copy(colored, Pair<int>{0, 0}, kCopyAll);
    static_cast<Buffer&>(BrushImage) = std::move(image);
    static_cast<Buffer&>(ColoredBrush) = std::move(colored);
    BrushState.custom = 1;
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    MoveCursorTo(posX - (w < 0 ? int(aw) - 1 : 0) + ax, posY - (h < 0 ? int(ah) - 1 : 0) + ay);
    CropBrush();
    ColorizeBrush(false);
    SelectPreviousTool(false);
}

P_rotate_brush RotateBrushTool;
P_stretch_brush StretchBrushTool("StretchBr");
P_stretch_brush_X StretchBrushXTool;
P_stretch_brush_Y StretchBrushYTool;

P_icon* BrushDragTool(BrushDrag drag) {
    switch (drag) {
    case BrushDrag::Stretch: return &StretchBrushTool;
    case BrushDrag::StretchX: return &StretchBrushXTool;
    case BrushDrag::StretchY: return &StretchBrushYTool;
    case BrushDrag::Rotate: return &RotateBrushTool;
    case BrushDrag::BendUnD: return &BendBrushUnDTool;
    case BrushDrag::BendLnR: return &BendBrushLnRTool;
    case BrushDrag::ShearUnD: return &ShearBrushUnDTool;
    case BrushDrag::ShearLnR: return &ShearBrushLnRTool;
    }
    return nullptr;
}
