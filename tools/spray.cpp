// Spray and airbrush.
#include "spray.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "brush_engine.h"
#include "brush_size.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "input/mouse_dispatch.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/view_math.h"

namespace {

// The radius sits in a 16-bit field; density and strength are kept to what
// a burst or a dab can use, whatever the bar's replaceable limits say.
constexpr double kMaxRadius = 32767;
constexpr double kMaxDensity = 10000;
constexpr double kMaxStrength = 1000;

std::minstd_rand airbrushGenerator;

UDBuffer* Document() {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    return doc && !doc->Empty() ? doc : nullptr;
}

bool RightButton() { return (MouseShift & mouseshift::Right) != 0; }

// The spray radius as the bar shows it; at least 1, because a burst divides by it.
int SprayRadius() {
    const double fallback = std::max<int>(ResizeSprayTool.sprayRadius, 1);
    return int(GetOptionValue(1, 1, kMaxRadius, fallback));
}

void TakeRadiusFromBar() { ResizeSprayTool.sprayRadius = int16_t(SprayRadius()); }

void BindSizeButton() {
    SetOptionValue(1, std::max<int>(ResizeSprayTool.sprayRadius, 1));
    SetOptionHandler(0, [](TObject* sender) {
        if (MainForm) MainForm->ResizeSprayClick(sender);
    });
}

// Ends a stroke: counts the change and narrows the undo state pushed at the
// press to what the stroke painted, grown by the brush's footprint. A stroke
// that painted nothing drops the state.
void EndStroke() {
    UDBuffer* doc = Document();
    if (!doc) return;
    ++doc->changes;
    if (DirtyRect.left > DirtyRect.right || DirtyRect.top > DirtyRect.bottom) {
        ExtendUndo(*doc, 1, 1, 0, 0);
        return;
    }
    const Rect kept = BrushFootprint(DirtyRect);
    ExtendUndo(*doc, kept.left, kept.top, kept.right, kept.bottom);
}

uint32_t Blend(uint32_t pixel, uint32_t colour, int alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int p = int((pixel >> shift) & 0xFF), c = int((colour >> shift) & 0xFF);
        const int v = std::clamp((p * (256 - alpha) + c * alpha) >> 8, 0, 255);
        out |= uint32_t(v) << shift;
    }
    return out;  // the tag byte is cleared
}

// Rows and columns of the image that the view shows (all of them without
// clipping); the ends are exclusive.
struct Visible {
    int left, top, right, bottom;
};

Visible VisiblePart(const UDBuffer& doc) {
    const int w = doc.Width(), h = doc.Height();
    if (!Clipping) return {0, 0, w, h};
    ToolHost& host = CurrentToolHost();
    const double z = UsableZoom(host);
    const POINT s = host.ScrollPosition();
    const SIZE c = host.ClientSize();
    return {std::max(TruncToInt(s.x / z), 0), std::max(TruncToInt(s.y / z), 0),
            std::min(TruncToInt((double(c.cx) + s.x) / z), w), std::min(TruncToInt((double(c.cy) + s.y) / z), h)};
}

class Dab {
public:
    Dab(UDBuffer& doc, int cx, int cy, int strength, uint32_t colour)
        : doc_(doc), cx_(cx), cy_(cy), strength_(strength), colour_(colour), visible_(VisiblePart(doc)) {}

    // A row of the disc from cx - half to cx + half.
    void Span(int half, int y) {
        if (y < visible_.top || y >= visible_.bottom) return;
        const int x1 = cx_ - half, x2 = cx_ + half;
        const double dy2 = double(y - cy_) * (y - cy_);
        const double rim = std::max(1.0, std::trunc(std::sqrt(double(x1 - cx_) * (x1 - cx_) + dy2)));
        for (int a = x1, b = x2; a <= b; ++a, --b) {
            const bool left = a >= visible_.left && a < visible_.right;
            const bool right = b >= visible_.left && b < visible_.right;
            if (!left && !right) continue;
            const double d = std::sqrt(double(a - cx_) * (a - cx_) + dy2);
            const int m = TruncToInt(std::sqrt(d / rim) * strength_);
            const int alpha = std::clamp(int(AirbrushRandom() % 5) + strength_ - m - 2, 0, 256);
            if (alpha == 0) continue;
            if (left) Paint(a, y, alpha);
            if (right && b != a) Paint(b, y, alpha);
        }
    }

private:
    void Paint(int x, int y, int alpha) {
        uint32_t* p = doc_.At(x, y);
        *p = Blend(*p, colour_, alpha);
    }

    UDBuffer& doc_;
    int cx_, cy_, strength_;
    uint32_t colour_;
    Visible visible_;
};

}  // namespace

uint32_t AirbrushRandom() { return uint32_t(airbrushGenerator()) & 0x7FFFFFFFu; }
void SeedAirbrushRandom(uint32_t seed) { airbrushGenerator.seed(seed); }

void SprayBurst() {
    if (ToolStep != 3) return;
    UDBuffer* doc = Document();
    if (!doc) return;
    const int r = SprayRadius();
    const int stamps = TruncToInt(GetOptionValue(2, 0, kMaxDensity, SprayTool.density) * 2.0) - 1;
    if (stamps <= 0) return;
    SetClipView();
    const double toRadians = std::acos(-1.0) / 180.0;
    Rect burst{65535, 65535, -1, -1};
    for (int i = 0; i < stamps; ++i) {
        // Two draws for the distance, then one for the angle, in this order.
        int b = -r + std::rand() % r;
        b += std::rand() % r;
        const double a = (std::rand() % 360) * toRadians;
        const int x = TruncToInt(std::cos(a) * b + ToolX);
        const int y = TruncToInt(std::sin(a) * b + ToolY);
        StampBrushQuiet(x, y);
        ExtendDirtyRect(x, y, x, y);
        burst = Rect{std::min(burst.left, x), std::min(burst.top, y), std::max(burst.right, x),
                     std::max(burst.bottom, y)};
    }
    // One repaint for the whole burst.
    InvalidateBrushFootprint(burst);
    CurrentToolHost().RepaintView();
}

void AirbrushDab() {
    if (ToolStep != 3) return;
    UDBuffer* doc = Document();
    if (!doc) return;
    const int cx = ToolX, cy = ToolY;
    const int radius = SprayRadius();
    const int strength = TruncToInt(GetOptionValue(2, 0, kMaxStrength, AirbrushTool.strength) * 2.4 + 12);
    const uint32_t colour = AirbrushTool.backgroundStroke ? BackgroundColourPixel() : DrawingColourPixel();
    if (!SaveBeforeChange(*doc, Rect{cx - radius, cy - radius, cx + radius, cy + radius})) return;
    Dab dab(*doc, cx, cy, strength, colour);
    // The disc in rows from a midpoint circle; the centre row once.
    int i = 0, j = radius, t = 3 - 2 * radius;
    while (j >= i) {
        if (t < 0) {
            if (i != 0) dab.Span(j, cy + i);
            dab.Span(j, cy - i);
            ++i;
            t += 4 * i + 6;
        } else {
            dab.Span(i, cy + j);
            dab.Span(i, cy - j);
            if (j > i) {
                if (i != 0) dab.Span(j, cy + i);
                dab.Span(j, cy - i);
            }
            ++i;
            t += 4 * (i - j) + 10;
            --j;
        }
    }
    InvalidateImageRect(cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
    CurrentToolHost().RepaintView();
    ExtendDirtyRect(cx - radius, cy - radius, cx + radius, cy + radius);
}

// --- the spray

P_spray::P_spray() {
    undo = true;
    help = 2900;
    cursor = -51;
}

void P_spray::MouseMove() {
    switch (ToolStep) {
    case 0: StampBrush(ToolX, ToolY); break;
    case 1:
        // A quick click: one burst and the stroke ends at once.
        ToolStep = 3;
        SprayBurst();
        Click();
        AdvanceToolStep();
        break;
    case 3: SprayBurst(); break;
    default: break;
    }
}

void P_spray::HidePreview() {
    if (ToolStep == 0) PreviewBrushOutline(ToolX, ToolY);
}

void P_spray::Click() {
    if (ToolStep == 0) {
        ColorizeBrush(RightButton());
        ResetDirtyRect();
        return;
    }
    ColorizeBrush(false);
    EndStroke();
}

void P_spray::Activate() {
    SetToolPrompt(this, "SprayIP");
    BindSizeButton();
    SetOptionValue(2, density);
}

void P_spray::Deactivate(P_icon*) {
    TakeRadiusFromBar();
    density = int32_t(GetOptionValue(2, 0, kMaxDensity, density));
}

// --- the airbrush

P_airbrush::P_airbrush() {
    undo = true;
    help = 2900;
    cursor = -50;
}

void P_airbrush::MouseMove() {
    switch (ToolStep) {
    case 0: ShowMarkerDot(ToolX, ToolY); break;
    case 1:
        ToolStep = 3;
        AirbrushDab();
        Click();
        AdvanceToolStep();
        break;
    case 3: AirbrushDab(); break;
    default: break;
    }
}

void P_airbrush::HidePreview() {
    if (ToolStep == 0) CurrentToolHost().ClearPreview();
}

void P_airbrush::Click() {
    if (ToolStep == 0) {
        backgroundStroke = RightButton();
        ResetDirtyRect();
        return;
    }
    EndStroke();
}

void P_airbrush::Activate() {
    SetToolPrompt(this, "AirBrushIP");
    BindSizeButton();
    SetOptionValue(2, strength);
}

void P_airbrush::Deactivate(P_icon*) {
    TakeRadiusFromBar();
    strength = int32_t(GetOptionValue(2, 0, kMaxStrength, strength));
}

void TMainForm::ResizeSprayClick(TObject*) { SelectTool(&ResizeSprayTool, true, -1); }

// --- the tool objects

P_spray SprayTool;
P_airbrush AirbrushTool;
static const bool kSprayNames = (SprayTool.key = "SprayIcon", SprayTool.barKey = "SPRAYBAR",
                                 AirbrushTool.key = "ABrushIcon", AirbrushTool.barKey = "AIRBRUSHBAR", true);
