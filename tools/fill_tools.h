#pragma once
// The flood fills. P_fill grows a region of similar colour from a pixel and
// marks it with tag bit 25 in the clip view; Apply of a variant paints every
// marked pixel and clears its mark. The filled shapes, the filled boxes and
// ellipses and the selection tools mark a region themselves and then call
// Apply of the fill group's current variant (CurrentFillVariant):
//   mark pixels of ViewClip with bit 25; ResetDirtyRect(); CurrentFillVariant().Apply(colour);
// Apply changes every marked pixel of ViewClip, leaves none marked and grows
// DirtyRect to the changed pixels.
#include <cstdint>

#include "tool_manager/tool_base.h"

class Buffer;
class TObject;

class P_fill : public P_icon {
public:
    P_fill();  // help 2800, steps 1, undo, no grid, cursor -55
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;
    // Paints the marked pixels of ViewClip (see above).
    virtual void Apply(uint32_t colour) = 0;
    // False for a tool that grows to four neighbours whatever option 1 says
    // (the wand); its diagonal field is then left alone at Deactivate.
    virtual bool GrowsDiagonally() const { return true; }

    uint8_t colourise = 0;  // keep each pixel's brightness, take hue and saturation
    uint8_t diagonal = 0;   // grow to eight neighbours instead of four
    int32_t tolerance = 0;  // the largest colour distance that still joins
};

class P_fill_solid : public P_fill {
public:
    void Apply(uint32_t colour) override;
};

class P_fill_pattern : public P_fill {
public:
    void Activate() override;
    void Apply(uint32_t colour) override;
    int32_t originMode = 0;  // 0 the image's origin, 1 the brush's hot spot, 2 FillPosTool's origin
};

// Sets the pattern's origin with one click; not on the tool panel.
class P_fill_pos : public P_icon {
public:
    P_fill_pos();
    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;

    int32_t originX = 0;
    int32_t originY = 0;
};

extern P_fill_solid FillSolidTool;
extern P_fill_pattern FillPatternTool;
extern P_fill_pos FillPosTool;

// The fill group's current variant: what the filled shapes are painted with.
// The solid fill while the tool panel is not built.
P_fill& CurrentFillVariant();

// Marks with bit 25 the region of `clip` reached from (x, y) (clip
// coordinates) through pixels within `tolerance` of the seed's colour, four-
// or eight-connected. The seed is marked whatever its colour.
// A pixel already marked never joins (nor does anything when the seed was).
void GrowRegion(Buffer& clip, int x, int y, int tolerance, bool diagonal);

// After a tool's Apply: counts the change and repaints the view when
// DirtyRect is not empty, then narrows the undo state pushed at the press to
// DirtyRect (an empty one drops it).
class UDBuffer;
void FinishFill(UDBuffer& document);

// Option-bar glue bound by the fill tools' Activate: option 4 of the pattern
// bar into the pattern tool's origin mode, option 2 of both bars into the
// current fill tool's colourise flag.
void FillOptionChange(TObject* sender);
void FillFlagChange(TObject* sender);
