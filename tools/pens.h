#pragma once
// Freehand pens, lines and curves: tools that stamp the working brush along
// the pointer's path, along straight lines or along quadratic curves.
#include <cstdint>

#include "tool_manager/tool_base.h"

// What a tool has drawn for the pointer and must take back before the image
// changes: a brush stamp, a straight guide or a curve guide, drawn by
// exclusive or (guides) or with the pixels saved under it (the stamp).
struct ShownPreview {
    enum Kind { None, Brush, Line, Curve } kind = None;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    float spacing = 1;
    int arrow = 0;
};

class P_pen : public P_icon {
public:
    P_pen();
    // It paints through the brush engine only.
    bool SavesAsItPaints() const override { return true; }

    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;

    // Paints from (x0, y0) to (x1, y1); true when the stroke is complete.
    virtual bool Stroke(int x0, int y0, int x1, int y1) = 0;

    int32_t lastX = 0, lastY = 0;
    uint8_t stopped = 0;

private:
    void Finish();
    ShownPreview shown_;
};

class P_pen_one : public P_pen {
public:
    P_pen_one() { key = "SingleFhandIcon"; }
    bool Stroke(int x0, int y0, int x1, int y1) override;
};

class P_pen_cont : public P_pen {
public:
    P_pen_cont() { key = "ContFhandIcon"; }
    bool Stroke(int x0, int y0, int x1, int y1) override;
};

class P_pen_disc : public P_pen {
public:
    P_pen_disc() { key = "DotFhandIcon"; }
    bool Stroke(int x0, int y0, int x1, int y1) override;
};

// The spacing and arrow options shared by the line and curve tools.
struct StrokeOptions {
    int32_t arrow = 0;  // 0 none, 1..4 arrow head
    int32_t mode = 0;   // 0 every pixel, 1 every `value` pixels, 2 `value` stamps in all
    int32_t value = 2;
};

class P_line : public P_icon {
public:
    explicit P_line(const char* iconKey = "SingleLineIcon");
    // It paints through the brush engine only.
    bool SavesAsItPaints() const override { return true; }

    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    virtual int IsContinuous() { return 0; }

    int32_t startX = 0, startY = 0;
    StrokeOptions options;

private:
    ShownPreview shown_;
    bool chainBroken_ = false;  // the next segment's undo state could not be made
};

class P_line_cont : public P_line {
public:
    P_line_cont() : P_line("ContLineIcon") {}
    int IsContinuous() override { return 1; }
};

class P_spline : public P_icon {
public:
    explicit P_spline(const char* iconKey = "SingleCurveIcon");
    bool SavesAsItPaints() const override { return true; }

    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    virtual int IsContinuous() { return 0; }

    int32_t startX = 0, startY = 0, endX = 0, endY = 0;
    StrokeOptions options;

private:
    ShownPreview shown_;
    bool chainBroken_ = false;
};

class P_spline_cont : public P_spline {
public:
    P_spline_cont() : P_spline("ContCurveIcon") {}
    int IsContinuous() override { return 1; }
};

// The length of the curve S, C, E in Chebyshev steps over its 16 chords.
int BezierLength(int sx, int sy, int cx, int cy, int ex, int ey);
// The control point of the quadratic curve from S to E through P at its middle.
ToolPoint CurveControlPoint(int sx, int sy, int ex, int ey, int px, int py);

extern P_pen_cont PenContTool;
extern P_pen_disc PenDiscTool;
extern P_pen_one PenOneTool;
extern P_line LineTool;
extern P_line_cont LineContTool;
extern P_spline SplineTool;
extern P_spline_cont SplineContTool;
