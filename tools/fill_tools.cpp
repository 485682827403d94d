// The flood fills and the pattern origin tool.
#include "fill_tools.h"

#include "buffer.h"
#include "document/udbuffer.h"
#include "tool_manager/tool_registry.h"

P_fill::P_fill() {
    help = 2800;
    steps = 1;
    undo = true;
    grid = false;
    cursor = -55;
}

void P_fill::Click() {}
void P_fill::Activate() {}
void P_fill::Deactivate(P_icon*) {}

void P_fill_solid::Apply(uint32_t colour) {
    const uint32_t value = colour & PixelTag::ColorMask;
    for (int y = ViewClip.bounds.top; y <= ViewClip.bounds.bottom && !ViewClip.Empty(); ++y)
        for (int x = ViewClip.bounds.left; x <= ViewClip.bounds.right; ++x) {
            uint32_t* p = ViewClip.At(x, y);
            if (*p & PixelTag::Mark) {
                *p = value;
                ExtendDirtyRect(x, y, x, y);
            }
        }
}

void P_fill_pattern::Activate() {}
void P_fill_pattern::Apply(uint32_t colour) { FillSolidTool.Apply(colour); }

P_fill_pos::P_fill_pos() {
    kind = toolkind::Transient;
    steps = 1;
    help = 100;
}
void P_fill_pos::MouseMove() {}
void P_fill_pos::HidePreview() {}
void P_fill_pos::Click() {}
void P_fill_pos::Activate() {}

void GrowRegion(Buffer& clip, int x, int y, int, bool) { clip.At(x, y)[0] |= PixelTag::Mark; }

P_fill& CurrentFillVariant() {
    if (FillGroup >= 0) {
        if (auto* fill = dynamic_cast<P_fill*>(ToolVariants[ToolGroups[FillGroup].current].tool)) return *fill;
    }
    return FillSolidTool;
}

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
