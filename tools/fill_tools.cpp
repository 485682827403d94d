// The flood fills and the pattern origin tool.
#include "fill_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The scanline growth. A pixel joins when it carries no mark and its
// channel distance to the reference is within the tolerance.
class RegionGrower {
public:
    RegionGrower(Buffer& clip, uint32_t reference, int tolerance, bool diagonal)
        : clip_(clip), ref_(reference), tol_(tolerance), reach_(diagonal ? 1 : 0) {}

    bool Joins(uint32_t pixel) const {
        return (pixel & PixelTag::Mark) == 0 && ChannelDistance(pixel, ref_) <= tol_;
    }

    // Marks the run of joining pixels through the marked pixel (x, y) and
    // queues the runs beside it.
    void SpreadFrom(int x, int y) {
        uint32_t* row = clip_.At(0, y);
        int l = x, r = x;
        while (l > clip_.bounds.left && Joins(row[l - 1])) row[--l] |= PixelTag::Mark;
        while (r < clip_.bounds.right && Joins(row[r + 1])) row[++r] |= PixelTag::Mark;
        const int a = std::max(l - reach_, clip_.bounds.left), b = std::min(r + reach_, clip_.bounds.right);
        if (y > clip_.bounds.top) QueueRuns(a, b, y - 1);
        if (y < clip_.bounds.bottom) QueueRuns(a, b, y + 1);
    }

    void Run() {
        while (!pending_.empty()) {
            const Seed s = pending_.back();
            pending_.pop_back();
            uint32_t* p = clip_.At(s.x, s.y);
            if (!Joins(*p)) continue;  // taken by a run met since it was queued
            *p |= PixelTag::Mark;
            SpreadFrom(s.x, s.y);
        }
    }

private:
    struct Seed {
        int x, y;
    };

    // One seed per run of joining pixels in columns a..b of row y.
    void QueueRuns(int a, int b, int y) {
        const uint32_t* row = clip_.At(0, y);
        bool inRun = false;
        for (int x = a; x <= b; ++x) {
            const bool joins = Joins(row[x]);
            if (joins && !inRun) pending_.push_back({x, y});
            inRun = joins;
        }
    }

    Buffer& clip_;
    uint32_t ref_;
    int tol_;
    int reach_;
    std::vector<Seed> pending_;
};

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
    RegionGrower grower(clip, reference, tolerance, diagonal);
    grower.SpreadFrom(x, y);
    grower.Run();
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

namespace {
template <class T>
T& Named(T& tool, const char* key, const char* bar) {
    tool.key = key;
    tool.barKey = bar;
    return tool;
}
}  // namespace

P_fill_solid FillSolidTool;
P_fill_pattern FillPatternTool;
P_fill_pos FillPosTool;
static const bool kFillNames = (Named(FillSolidTool, "SolidFillIcon", "SFILLBAR"),
                                Named(FillPatternTool, "PatFillIcon", "PFILLBAR"), true);
