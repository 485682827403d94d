// The flood fills and the pattern origin tool.
#include "fill_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "brush_engine.h"
#include "brush_state.h"
#include "buffer.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "input/colour_keys.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/tool_registry.h"

namespace {

constexpr int kToleranceLimit = 765;  // every reachable pixel joins at this distance

int ChannelDistance(uint32_t a, uint32_t b) {
    return std::abs(int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF)) +
           std::abs(int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF)) + std::abs(int(a & 0xFF) - int(b & 0xFF));
}

uint32_t Packed(int r, int g, int b) { return uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF); }

int ValueOf(uint32_t pixel) { return std::max({int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}); }

uint32_t FillColourOfPress() {
    return (MouseShift & mouseshift::Right) ? BackgroundColourPixel() : DrawingColourPixel();
}

int OptionInt(int index, int minimum, int maximum, int fallback) {
    return int(std::lround(GetOptionValue(index, minimum, maximum, fallback)));
}

// Whether a pixel joins the region: it carries no mark and its channel
// distance to the reference is within the tolerance. Tolerance 0 and a
// tolerance that takes every colour have their own cheaper tests.
struct JoinsWithin {
    uint32_t ref;
    int tol;
    bool operator()(uint32_t p) const { return (p & PixelTag::Mark) == 0 && ChannelDistance(p, ref) <= tol; }
};
struct JoinsExactly {
    uint32_t ref;  // colour bits only
    bool operator()(uint32_t p) const { return (p & (PixelTag::Mark | PixelTag::ColorMask)) == ref; }
};
struct JoinsUnmarked {
    bool operator()(uint32_t p) const { return (p & PixelTag::Mark) == 0; }
};

// The run-based growth from the marked seed (x, y): a stack of seeds, each
// grown to its whole run, which is marked and queues one seed per joining
// run in the rows above and below. Everything lives in locals: a store of a
// pixel could otherwise alias the bounds and force reloads in the hot loops.
// (The shape of the loop matters: with the stack walked at the loop's head,
// as here, a spiral maze of 16 megapixels fills in a third of the time it
// took when each run was grown first and the stack walked after it.)
template <class Joins>
void Grow(Buffer& clip, int x, int y, Joins joins, bool diagonal) {
    uint32_t* const origin = clip.pixels - clip.bounds.left - ptrdiff_t(clip.bounds.top) * clip.stride;
    const ptrdiff_t stride = clip.stride;
    const int left = clip.bounds.left, right = clip.bounds.right, top = clip.bounds.top, bottom = clip.bounds.bottom;
    const int reach = diagonal ? 1 : 0;
    std::vector<std::pair<int, int>> pending{{x, y}};
    bool seed = true;  // marked already, whatever its colour
    while (!pending.empty()) {
        const auto [sx, sy] = pending.back();
        pending.pop_back();
        uint32_t* row = origin + sy * stride;
        // A queued run that another run has taken since.
        if (!seed && !joins(row[sx])) continue;
        seed = false;
        int l = sx, r = sx;
        while (l > left && joins(row[l - 1])) --l;
        while (r < right && joins(row[r + 1])) ++r;
        for (int i = l; i <= r; ++i) row[i] |= PixelTag::Mark;
        const int a = std::max(l - reach, left), b = std::min(r + reach, right);
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < top || ny > bottom) continue;
            const uint32_t* n = origin + ny * stride;
            bool inRun = false;
            for (int i = a; i <= b; ++i) {
                const bool j = joins(n[i]);
                if (j && !inRun) pending.push_back({i, ny});
                inRun = j;
            }
        }
    }
}

}  // namespace

// The region is the connected set of pixels within the tolerance of the
// seed's colour. It is grown by runs: each run is marked whole and queues one
// seed per joining run in the rows above and below, so every pixel is looked
// at a bounded number of times and a winding region (a spiral maze) costs no
// more than a plain one. Already marked pixels never join, which also stops
// the growth when the reference itself carries a mark.
void GrowRegion(Buffer& clip, int x, int y, int tolerance, bool diagonal) {
    if (clip.Empty() || x < clip.bounds.left || x > clip.bounds.right || y < clip.bounds.top || y > clip.bounds.bottom)
        return;
    uint32_t* seed = clip.At(x, y);
    const uint32_t reference = *seed;
    *seed |= PixelTag::Mark;
    if (reference & PixelTag::Mark) return;
    if (tolerance < 0) return;
    if (tolerance == 0) Grow(clip, x, y, JoinsExactly{reference & PixelTag::ColorMask}, diagonal);
    else if (tolerance >= kToleranceLimit) Grow(clip, x, y, JoinsUnmarked{}, diagonal);
    else Grow(clip, x, y, JoinsWithin{reference, tolerance}, diagonal);
}

void FinishFill(UDBuffer& doc) {
    if (DirtyRect.left <= DirtyRect.right && DirtyRect.top <= DirtyRect.bottom) {
        ++doc.changes;
        InvalidateImageRect(0, 0, doc.Width(), doc.Height());
        CurrentToolHost().RepaintView();
    }
    ExtendUndo(doc, DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom);
}

P_fill::P_fill() {
    help = 2800;
    steps = 1;
    undo = true;
    grid = false;
    cursor = -55;
}

void P_fill::Click() {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (!doc) return;
    SetClipView();
    ResetDirtyRect();
    tolerance = OptionInt(0, -1, kToleranceLimit, tolerance);
    const bool eight = GrowsDiagonally() && GetOptionValue(1, 0, 1, diagonal) != 0;
    const uint32_t colour = FillColourOfPress();
    const bool inside = !ViewClip.Empty() && ToolX >= ViewClip.bounds.left && ToolX <= ViewClip.bounds.right &&
                        ToolY >= ViewClip.bounds.top && ToolY <= ViewClip.bounds.bottom;
    if (inside && !(CurrentTool == &FillSolidTool && *ViewClip.At(ToolX, ToolY) == colour)) {
        GrowRegion(ViewClip, ToolX, ToolY, tolerance, eight);
        ResetDirtyRect();
        Apply(colour);
    }
    FinishFill(*doc);
}

void P_fill::Activate() {
    SetToolPrompt(this, "FillIP");
    SetOptionValue(0, tolerance);
    SetOptionValue(1, diagonal);
    SetOptionValue(2, colourise);
    SetOptionHandler(2, FillFlagChange);
}

void P_fill::Deactivate(P_icon*) {
    tolerance = OptionInt(0, -1, kToleranceLimit, tolerance);
    if (GrowsDiagonally()) diagonal = GetOptionValue(1, 0, 1, diagonal) != 0;
}

void P_fill_solid::Apply(uint32_t colour) {
    if (ViewClip.Empty()) return;
    colour &= PixelTag::ColorMask;
    uint32_t table[256];
    if (colourise) {
        int h, s, v;
        RGBToHSV(int(colour >> 16) & 0xFF, int(colour >> 8) & 0xFF, int(colour) & 0xFF, &h, &s, &v);
        for (int i = 0; i < 256; ++i) {
            int r, g, b;
            HSVToRGB(h, s, i, &r, &g, &b);
            table[i] = Packed(r, g, b);
        }
    }
    for (int y = ViewClip.bounds.top; y <= ViewClip.bounds.bottom; ++y) {
        uint32_t* row = ViewClip.At(0, y);
        for (int x = ViewClip.bounds.left; x <= ViewClip.bounds.right; ++x) {
            uint32_t& p = row[x];
            if (!(p & PixelTag::Mark)) continue;
            p = colourise ? table[ValueOf(p)] : colour;
            ExtendDirtyRect(x, y, x, y);
        }
    }
}

void P_fill_pattern::Activate() {
    P_fill::Activate();
    SetOptionValue(4, originMode);
    SetOptionHandler(3, [](TObject* sender) {
        if (MainForm) MainForm->SetFillOrigin(sender);
        else SelectTool(&FillPosTool, true, -1);
    });
    SetOptionHandler(4, FillOptionChange);
}

void P_fill_pattern::Apply(uint32_t colour) {
    const int w = BrushImage.Width(), h = BrushImage.Height();
    if (BrushState.custom == 0 || BrushImage.Empty() || w <= 0 || h <= 0) {
        FillSolidTool.Apply(colour);
        return;
    }
    if (ViewClip.Empty()) return;
    int ox = 0, oy = 0;
    if (originMode == 1) {
        ox = w - BrushState.hotX % w;
        oy = h - BrushState.hotY % h;
    } else if (originMode == 2) {
        ox = FillPosTool.originX;
        oy = FillPosTool.originY;
    }
    const uint32_t background = BackgroundColourPixel() & PixelTag::ColorMask;
    auto wrap = [](int64_t v, int n) { return int(((v % n) + n) % n); };
    for (int y = ViewClip.bounds.top; y <= ViewClip.bounds.bottom; ++y) {
        uint32_t* row = ViewClip.At(0, y);
        const uint32_t* tile = BrushImage.At(BrushImage.bounds.left, BrushImage.bounds.top + wrap(int64_t(y) + oy, h));
        for (int x = ViewClip.bounds.left; x <= ViewClip.bounds.right; ++x) {
            uint32_t& p = row[x];
            if (!(p & PixelTag::Mark)) continue;
            ExtendDirtyRect(x, y, x, y);
            uint32_t b = tile[wrap(int64_t(x) + ox, w)];
            if (b == PixelTag::Mark) b = background;
            if (colourise) {
                int hb, sb, vb, r, g, bl;
                RGBToHSV(int(b >> 16) & 0xFF, int(b >> 8) & 0xFF, int(b) & 0xFF, &hb, &sb, &vb);
                HSVToRGB(hb, sb, (ValueOf(p) + vb) >> 1, &r, &g, &bl);
                p = Packed(r, g, bl);
            } else {
                // The brush pixel goes in with its tags, but never with a mark
                // that a later fill would take for part of its region.
                p = b & ~PixelTag::Mark;
            }
        }
    }
}

P_fill_pos::P_fill_pos() {
    kind = toolkind::Transient;
    steps = 1;
    help = 100;
}

void P_fill_pos::MouseMove() { StampBrush(ToolX, ToolY); }
void P_fill_pos::HidePreview() { PreviewBrushOutline(ToolX, ToolY); }

void P_fill_pos::Click() {
    int ax, ay;
    BrushAnchorOffset(ax, ay);
    const int w = BrushImage.Width(), h = BrushImage.Height();
    originX = ax - ToolX;
    originY = ay - ToolY;
    // Brought to the first non-negative value of its class, as adding the
    // tile's side until it is no longer negative does.
    if (originX < 0 && w > 0) originX = int(((int64_t(originX) % w) + w) % w);
    if (originY < 0 && h > 0) originY = int(((int64_t(originY) % h) + h) % h);
    FillPatternTool.originMode = 2;
}

void P_fill_pos::Activate() { SetToolPrompt(this, "FillPos"); }

P_fill& CurrentFillVariant() {
    if (FillGroup >= 0) {
        if (auto* fill = dynamic_cast<P_fill*>(ToolVariants[ToolGroups[FillGroup].current].tool)) return *fill;
    }
    return FillSolidTool;
}

void FillOptionChange(TObject*) {
    FillPatternTool.originMode = std::clamp(OptionInt(4, 0, 2, FillPatternTool.originMode), 0, 2);
}

void FillFlagChange(TObject*) {
    if (auto* fill = dynamic_cast<P_fill*>(CurrentTool)) fill->colourise = GetOptionValue(2, 0, 1, fill->colourise) != 0;
}

void TMainForm::SetFillOrigin(TObject*) { SelectTool(&FillPosTool, true, -1); }

P_fill_solid FillSolidTool;
P_fill_pattern FillPatternTool;
P_fill_pos FillPosTool;
static const bool kFillNames =
    NameTool(FillSolidTool, "SolidFillIcon", "SFILLBAR") && NameTool(FillPatternTool, "PatFillIcon", "PFILLBAR");
