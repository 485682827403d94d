#pragma once
// The drag tools that size the brush and the spray from a centre point, and
// the brush group's right-click command that hands over to one of them.
#include <cstdint>

#include "tool_manager/tool_base.h"

// The largest radius a drag gives: a brush side stays within 16383 pixels.
constexpr int kMaxDragRadius = 8191;

class P_resize : public P_icon {
public:
    P_resize();

    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    // Also taken when another tool is chosen mid-drag: the anchor and the
    // working brush come back as they were.
    void Deactivate(P_icon* next) override;

    virtual int16_t SizeFromDrag(int dx, int dy) = 0;
    // Draws the shape into ColoredBrush, already (2 radius + 1) pixels square.
    virtual void BuildShape() = 0;

    uint16_t savedAnchor = 0;
    int32_t centreX = 0, centreY = 0;
    int16_t radius = 0;

protected:
    void Begin(const char* promptKey);
    void Press(const char* promptKey);
    // The radius of the clicked point's distance from the centre.
    int16_t DraggedRadius();
    // Makes ColoredBrush the shape of `radius`; false when it has no pixels.
    bool ShapeColoredBrush();

private:
    void Finish();
    // What is drawn now, so that hiding takes back exactly that.
    bool dotShown_ = false;
    int dotX_ = 0, dotY_ = 0;
    bool previewShown_ = false;
};

class P_resize_crc : public P_resize {
public:
    int16_t SizeFromDrag(int dx, int dy) override;
    void BuildShape() override;
};

class P_resize_crc_brush : public P_resize_crc {};

class P_resize_box_brush : public P_resize {
public:
    int16_t SizeFromDrag(int dx, int dy) override;
    void BuildShape() override;
};

class P_resize_spray : public P_resize_crc {
public:
    P_resize_spray();
    void Click() override;
    void Activate() override;

    int16_t sprayRadius = 20;  // the spray and the airbrush read and write it
};

class P_brush_resize : public P_func {
public:
    P_brush_resize();
    void Activate() override;

    P_resize* target;  // the drag tool of the shape of the last preset
};

extern P_resize_crc_brush ResizeCrcBrushTool;
extern P_resize_box_brush ResizeBoxBrushTool;
extern P_resize_spray ResizeSprayTool;
extern P_brush_resize BrushResizeTool;
