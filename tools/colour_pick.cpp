/*
 * Two one-click tools act on the picture's pixel under the press. One loads its colour into the
 * drawing or background swatch; the other recolours the pixels within a tolerance of it, limited
 * to the selection if there is one. Both show the colour under the pointer as it moves, and share
 * one bounds-checked pixel lookup.
 */
#include "colour_pick.h"

#include <cmath>
#include <cstdlib>

#include "document/udbuffer.h"
#include "document/undo.h"
#include "input/colour_keys.h"
#include "input/key_dispatch.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_host.h"

P_get_col GetColTool;
P_ch_col ChColTool;

namespace {

// Above the largest real distance, 3 * 255 = 765, so a marked pixel matches only at the highest
// limit, 1024.
constexpr int kMarkedDistance = 1024;

// The document pixel at an image point, or false outside the picture.
bool PixelAt(int x, int y, uint32_t& pixel) {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (!doc || doc->Empty() || x < 0 || y < 0 || x >= doc->Width() || y >= doc->Height()) return false;
    pixel = *doc->At(doc->bounds.left + x, doc->bounds.top + y);
    return true;
}

// A press reaches the tool before any move: its point is MouseX/Y.
bool PixelUnderPress(uint32_t& pixel) { return PixelAt(MouseX, MouseY, pixel); }

void ShowReadout() {
    uint32_t pixel;
    if (PixelAt(ToolX, ToolY, pixel)) CurrentToolHost().SetStatusText(2, ColourReadout(pixel, ColorInHex));
}

}  // namespace

std::string ColourReadout(uint32_t pixel, bool hex) {
    ColourValues c;
    c.r = int(pixel >> 16 & 0xFF);
    c.g = int(pixel >> 8 & 0xFF);
    c.b = int(pixel & 0xFF);
    return ColourPanelText(c, true, hex);
}

int ColourDistance(uint32_t a, uint32_t b) {
    if ((a | b) & PixelTag::Mark) return kMarkedDistance;
    auto channel = [](uint32_t p, int shift) { return int(p >> shift & 0xFF); };
    // For example, 0x102030 and 0x112233 differ by 1 + 2 + 3 = 6.
    return std::abs(channel(a, 16) - channel(b, 16)) + std::abs(channel(a, 8) - channel(b, 8)) +
           std::abs(channel(a, 0) - channel(b, 0));
}

P_get_col::P_get_col() {
    kind = toolkind::Transient;
    deselect = false;
    grid = false;
    help = 3200;
    steps = 1;
    key = "GetColIcon";
    cursor = -46;
}

void P_get_col::MouseMove() { ShowReadout(); }

void P_get_col::Activate() { SetToolPrompt(this, "GetColor"); }

void P_get_col::Click() {
    uint32_t pixel;
    if (!PixelUnderPress(pixel) || !MainForm) return;
    // The tag bits are not part of the colour and must not reach the swatch.
    pixel &= PixelTag::ColorMask;
    TPanel* swatch = (MouseShift & mouseshift::Right) ? MainForm->BackCol : MainForm->DrawCol;
    int h, s, v;
    RGBToHSV(int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF), &h, &s, &v);
    swatch->SetColor(ColorOfPixel(pixel));
    // Hue sits from bit 16 up, saturation in bits 8 to 15 and value in bits 0 to 7: 120, 255, 255
    // packs to 0x78FFFF. Saturation and value must stay within 255 or they spill into their
    // neighbour.
    swatch->Tag = h << 16 | s << 8 | v;
    RefreshToolColors();
}

P_ch_col::P_ch_col() {
    undo = true;
    deselect = false;
    grid = false;
    help = 3300;
    barKey = "CHBAR";
    steps = 1;
    key = "ChangeColIcon";
    cursor = -46;
}

void P_ch_col::MouseMove() { ShowReadout(); }

void P_ch_col::Activate() {
    SetToolPrompt(this, "ChangeColor");
    SetOptionValue(0, tolerance);
}

void P_ch_col::Deactivate(P_icon*) {
    const double value = GetOptionValue(0);
    // Clamped before the cast, because converting a double outside the int range is undefined; a
    // value that is not finite becomes 0.
    tolerance = std::isfinite(value) ? int32_t(std::clamp(std::trunc(value), -1e9, 1e9)) : 0;
}

void P_ch_col::Click() {
    ToolHost& host = CurrentToolHost();
    UDBuffer* doc = host.ActiveDocument();
    // A copy of the pixel, so recolouring the clicked pixel during the loop does not alter what
    // the rest are compared with.
    uint32_t reference;
    if (!doc || !PixelUnderPress(reference)) return;
    const uint32_t colour =
        ((MouseShift & mouseshift::Right) ? BackgroundColourPixel() : DrawingColourPixel()) & PixelTag::ColorMask;
    const double value = GetOptionValue(0);
    // A limit of -1 matches nothing, since distances start at 0; 0 takes the exact colour only,
    // and 1024 takes marked pixels as well.
    const int limit = std::isfinite(value) ? int(std::clamp(std::trunc(value), -1.0, 1024.0)) : 0;
    // Emptied first, so that the rectangle ends up holding this click's pixels alone and its
    // emptiness shows that nothing matched.
    ResetDirtyRect();
    SetClipView();
    const bool selection = doc->outline != nullptr;
    for (int y = ViewClip.bounds.top; y <= ViewClip.bounds.bottom && !ViewClip.Empty(); ++y)
        for (int x = ViewClip.bounds.left; x <= ViewClip.bounds.right; ++x) {
            uint32_t* p = ViewClip.At(x, y);
            if (ColourDistance(*p, reference) > limit) continue;
            // Within a selection only the selected pixels change, and stay selected.
            if (selection && !(*p & PixelTag::Selected)) continue;
            *p = selection ? colour | PixelTag::Selected : colour;
            ExtendDirtyRect(x, y, x, y);
        }
    // An empty rectangle drops the state pushed at the press.
    ExtendUndo(*doc, DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom);
    host.SetStatusText(2, "");
    if (DirtyRect.left <= DirtyRect.right) ++doc->changes;
    host.RepaintView();
}
