#pragma once
// Boxes and ellipses, outlined and filled. Every preview is an exclusive-or
// drawing in the image's own pixels, so that drawing it twice removes it.
#include <cstdint>
#include <string>

#include "tool_manager/tool_base.h"

class Buffer;

// The shared sine table: entry k is trunc(512 sin(2 pi k / 1024)) for
// k = 0 .. 1279; entry k + 256 is the cosine of k.
const int32_t* SineTable();

// Boxes between two corners.
class P_box : public P_icon {
public:
    void MouseMove() override;
    void PaintOverlay() override {}
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon*) override {}

    // The rubber shape's slots; the outline versions live here.
    virtual void HideIdle();
    virtual void HideDrag();
    virtual void MoveIdle();
    virtual void MoveDrag();
    virtual void Draw(int x, int y);
    virtual void Constrain(int& x, int& y);

    int32_t cornerX = 0;
    int32_t cornerY = 0;

protected:
    P_box();
    // The box between the corner and the constrained tool point, ordered.
    Rect RubberBox();
    // The filled variants' slots.
    void FilledDrag(bool show);
    void FilledDraw(int x, int y);
    void SquareConstrain(int& x, int& y) const;
};

class P_box_rect : public P_box {};

class P_box_sqr : public P_box {
public:
    void Constrain(int& x, int& y) override { SquareConstrain(x, y); }
};

class P_box_rectf : public P_box {
public:
    void MoveDrag() override { FilledDrag(true); }
    void HideDrag() override { FilledDrag(false); }
    void Draw(int x, int y) override { FilledDraw(x, y); }
};

class P_box_sqrf : public P_box {
public:
    void MoveDrag() override { FilledDrag(true); }
    void HideDrag() override { FilledDrag(false); }
    void Draw(int x, int y) override { FilledDraw(x, y); }
    void Constrain(int& x, int& y) override { SquareConstrain(x, y); }
};

// Circles and ellipses from a centre through a second point.
class P_elpse : public P_icon {
public:
    void MouseMove() override;
    void PaintOverlay() override {}
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    virtual void Draw(int x, int y) = 0;

    int32_t centreX = 0;
    int32_t centreY = 0;
    int32_t radiusX = 0;
    int32_t radiusY = 0;
    std::string promptKey0;
    std::string promptKey1;
    int32_t spacingMode = 0;   // 0 every pixel, 1 every `spacingValue` pixels, 2 `spacingValue` stamps in all
    int32_t spacingValue = 2;

protected:
    P_elpse(bool circle, bool filled);
    // Stores the radii for a second point at (x, y).
    void TakeRadii(int x, int y);
    // The cross, guide or filled shape at the pointer, over the view.
    void ShowMarks();
    // The spacing options of the bar, clamped to what the outline can use.
    void ReadSpacingOptions();
    void OutlineDraw(int x, int y);
    void FilledDraw(int x, int y);

    bool circle_;
    bool filled_;
    bool drew_ = false;  // the last Draw changed the picture
};

class P_circle : public P_elpse {
public:
    P_circle() : P_elpse(true, false) {}
    void Draw(int x, int y) override { OutlineDraw(x, y); }
};
class P_circlef : public P_elpse {
public:
    P_circlef() : P_elpse(true, true) {}
    void Draw(int x, int y) override { FilledDraw(x, y); }
};
class P_ellipse : public P_elpse {
public:
    P_ellipse() : P_elpse(false, false) {}
    void Draw(int x, int y) override { OutlineDraw(x, y); }
};
class P_ellipsef : public P_elpse {
public:
    P_ellipsef() : P_elpse(false, true) {}
    void Draw(int x, int y) override { FilledDraw(x, y); }
};

extern P_box_rectf BoxRectfTool;
extern P_box_rect BoxRectTool;
extern P_box_sqrf BoxSqrfTool;
extern P_box_sqr BoxSqrTool;
extern P_circle CircleTool;
extern P_circlef CirclefTool;
extern P_ellipse EllipseTool;
extern P_ellipsef EllipsefTool;

// Shown over the view in place of the previous preview (the image is not
// touched): a cross through the whole active image at (x, y), by exclusive
// or, the crossing pixel keeping its colour; the outline of the box between
// two corners (any order), by exclusive or.
void XorCrossInImage(int x, int y);
void XorRectInImage(int x1, int y1, int x2, int y2);
// A filled ellipse of horizontal spans, one span on every row below its top
// row; a colour with bit 31 is combined by exclusive or.
void FillEllipseSpans(int cx, int cy, int rx, int ry, uint32_t colour);
void FillEllipseSpans(Buffer& target, int cx, int cy, int rx, int ry, uint32_t colour);
// The ellipse as a closed polygon of chords: its length in steps, its dotted
// guide and its brush outline.
int EllipseSteps(int cx, int cy, int rx, int ry);
// The dotted guide, shown over the view like the cross.
void EllipseGuide(const P_elpse& shape, int cx, int cy, int rx, int ry);
// Pushes the undo state of the rectangle it will change first; false (and
// nothing drawn) when that failed.
bool BrushEllipse(const P_elpse& shape, int cx, int cy, int rx, int ry);
