#pragma once
// Shapes outlined by the user and filled: the outline is drawn and the rows
// inside it marked in the image, then the fill group's current variant
// paints every marked pixel (see fill_tools.h). The freehand and polygon
// selection tools derive from these classes and share the edge drawing, the
// row marking and the closing test.
#include <cstdint>

#include "tool_manager/tool_base.h"

class P_filled : public P_icon {
public:
    P_filled();  // help 2600, undo, two steps

    int32_t startX = -1;         // -1: a polygon has no first corner yet
    int32_t startY = 0;
    int32_t firstDirection = -5; // vertical direction of the first slanted edge; -5 none yet
    int32_t lastDirection = 0;   // that of the last slanted edge
};

class P_fill_draw : public P_filled {
public:
    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;

    int32_t lastX = 0;
    int32_t lastY = 0;
};

class P_fill_poly : public P_filled {
public:
    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;

    int32_t lastX = 0;
    int32_t lastY = 0;
};

extern P_fill_draw FillDrawTool;
extern P_fill_poly FillPolyTool;

// Draws one edge of the outline in the fill colour and marks the rows it
// crosses; `colour` is the fill colour without tag bits.
void DrawEdge(P_filled& shape, int x0, int y0, int x1, int y1, uint32_t colour);
// Flips the interior marks of one image row from column x to its right end.
void FlipRowMarks(P_filled& shape, int x, int y);
// True when the shape has a first corner and the pointer is within 10 view
// pixels of it.
bool IsNearStart(const P_filled& shape);
