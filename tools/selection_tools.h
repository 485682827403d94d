#pragma once
// The selection tools: rectangle, fixed-size rectangle, freehand, polygon and
// wand. They select into tag bit 26 of the active document or, with the
// instant brush on, make the outlined area the brush.
#include <cstdint>

#include "document/udbuffer.h"
#include "fill_tools.h"
#include "filled_shapes.h"
#include "tool_manager/tool_base.h"

// The two rectangle tools: the click orders the corners and selects.
class P_cut : public P_icon {
public:
    P_cut();
    void Click() override;
    // Takes the first corner; true when the tool waits for the second one.
    virtual bool SetCorner(int x, int y) = 0;

    int32_t cornerX = 0;  // the other corner of the rectangle
    int32_t cornerY = 0;
};

class P_cut_box : public P_cut {
public:
    P_cut_box();
    void MouseMove() override;
    void PaintOverlay() override;
    void HidePreview() override;
    void Activate() override;
    bool SetCorner(int x, int y) override;
};

// A rectangle of the option bar's size with its top-left corner at the click.
class P_cut_resize : public P_cut {
public:
    P_cut_resize();
    void MouseMove() override;
    void PaintOverlay() override;
    void HidePreview() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;
    bool SetCorner(int x, int y) override;

    double CutRatio = 0;     // height over width, kept by the size keys
    int32_t shownWidth = 0;  // the preview rectangle's size
    int32_t shownHeight = 0;
    int32_t savedWidth = 416;  // the size options from one activation to the next
    int32_t savedHeight = 312;
};

class P_cut_draw : public P_fill_draw {
public:
    P_cut_draw();
    void MouseMove() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

private:
    void Close(int x, int y);
    bool instantState_ = false;  // the state pushed for the instant brush is still ours
};

class P_cut_poly : public P_fill_poly {
public:
    P_cut_poly();
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

private:
    bool instantState_ = false;  // the state pushed for the instant brush is still ours
};

class P_cut_wand : public P_fill {
public:
    P_cut_wand();
    void Click() override;
    void Activate() override;
    bool GrowsDiagonally() const override { return false; }
    void Apply(uint32_t colour) override;
};

extern P_cut_box CutBoxTool;
extern P_cut_resize CutResizeTool;
extern P_cut_draw CutDrawTool;
extern P_cut_poly CutPolyTool;
extern P_cut_wand CutWandTool;

// False while the size keys change both options, so that the options'
// change handlers keep CutRatio.
extern bool CutRatioTrack;

// The pixels of the active document marked with bit 25 become the selection
// (with Ctrl added, with Alt taken away) or, with the instant brush on, the
// brush. The document's newest undo state must hold it as it was before the
// marks; it is rolled back unless the right button cut the pixels out (it
// is then narrowed to the cut).
void BrushFromSelection();
// After bit 26 changed inside the selection box: the box shrinks to the
// selected pixels and the outline is traced again, or the selection goes.
void FinishSelectionChange(UDBuffer& document);
// A colour that occurs least among the first `count` pixels of ColoredBrush.
uint32_t FindUnusedColour(int count);

// Marks on the active view, in image points; drawing one twice removes it.
void XorCrossOnView(int x, int y);
void InvalidateCrossOnView(int x, int y);
void XorRectOnView(int x1, int y1, int x2, int y2);
void InvalidateRectOnView(int x1, int y1, int x2, int y2);
