#pragma once
// Shapes outlined by the user and filled: the outline is drawn and the rows
// inside it marked in the image, then the fill group's current variant
// paints every marked pixel (see fill_tools.h). The freehand and polygon
// selection tools derive from these classes and share the edge drawing, the
// row marking and the closing test.
//
// Outline pixels carry the fill colour with the mark (bit 25); which pixels
// belong to the outline is kept in the shape's own mask, so a pixel that was
// transparent before (bit 24) counts as interior like any other.
#include <cstdint>
#include <vector>

#include "tool_manager/tool_base.h"

class P_filled : public P_icon {
public:
    P_filled();  // help 2600, undo, two steps

    int32_t startX = -1;         // -1: a polygon has no first corner yet
    int32_t startY = 0;
    int32_t firstDirection = -5; // vertical direction of the first slanted edge; -5 none yet
    int32_t lastDirection = 0;   // that of the last slanted edge
    int32_t edgeCount = 0;       // edges drawn since the first point

    // The first point of a shape at (x, y): directions and dirty rectangle
    // start afresh and the outline mask is emptied.
    void StartShape(int x, int y);
    // The closing edge from (x, y) to the first point, with the extra row
    // flip at the first point when the outline goes on there in the same
    // vertical direction as it began.
    void CloseOutline(int x, int y, uint32_t colour);
    // Forgets the outline (after Apply, or when a shape is given up).
    void EndShape();
    // True when (x, y) of the active document is an outline pixel.
    bool IsOutline(int x, int y) const;

    // Gives up an open shape when the tool is suspended in the middle of it:
    // the picture goes back to the state pushed at the first press, so no
    // outline or mark stays behind. A tool change does the same already.
    void Deactivate(P_icon* next) override;

private:
    friend void DrawEdge(P_filled&, int, int, int, int, uint32_t);
    void MarkOutline(int x, int y);

    std::vector<uint8_t> outline_;  // one byte per document pixel while a shape is open
    int maskWidth_ = 0;
    int maskHeight_ = 0;
    std::vector<int64_t> outlineAt_;  // the mask bytes set, to clear them fast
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
// Flips the interior marks of one image row from column x to the right end
// of the clip view (nothing right of it is ever painted, so nothing there is
// marked).
void FlipRowMarks(P_filled& shape, int x, int y);
// True when the shape has a first corner and at least two edges (so that a
// closing edge makes a polygon) and the pointer is within 10 view pixels of
// the first corner.
bool IsNearStart(const P_filled& shape);
// The fill colour of the last press: the background colour with the right
// button, else the drawing colour.
uint32_t ShapeFillColour();
