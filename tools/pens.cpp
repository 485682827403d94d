// Freehand pens, lines and curves.
#include "pens.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "brush_engine.h"
#include "document/guide_drawing.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_host.h"
#include "xor_marks.h"

namespace {

constexpr int kArrowLengths[] = {6, 16, 35, 60};
constexpr int kMaxSpacingValue = 9999;

UDBuffer* Document() { return CurrentToolHost().ActiveDocument(); }

bool RightButton() { return (MouseShift & mouseshift::Right) != 0; }

int Chebyshev(int x1, int y1, int x2, int y2) { return std::max(std::abs(x1 - x2), std::abs(y1 - y2)); }

// A spacing that the 16.16 stepping can take: never negative, never beyond
// what fits, and no NaN.
float SafeSpacing(double spacing) {
    if (!(spacing > 0)) return 0;
    return float(std::min(spacing, 1e6));
}

// The stroke's own state: the one of the whole image pushed for it.
const UndoEntry* StrokeState(const UDBuffer& doc) {
    return doc.undoList != nullptr && doc.undoList->whole ? doc.undoList : nullptr;
}

// Once narrowed, the stroke's state holds the pixels it may have changed;
// when every one of them is what it was, the stroke changed nothing and
// leaves no state behind.
void DropStateIfUnchanged(UDBuffer& doc, const UndoEntry* state) {
    const UndoEntry* e = doc.undoList;
    if (state == nullptr || e != state || e->whole || e->right < e->left || e->bottom < e->top) return;
    Buffer before;
    ReadUndoImage(doc, before, e->left, e->top, e->right, e->bottom);
    if (before.Empty() || before.Width() != e->right - e->left + 1 || before.Height() != e->bottom - e->top + 1)
        return;
    for (int y = e->top; y <= e->bottom; ++y)
        for (int x = e->left; x <= e->right; ++x)
            if (*before.At(x - e->left, y - e->top) != *doc.At(x, y)) return;
    DropUndo(doc);
}

// Narrows the undo state of the stroke to the brush's footprint over the
// rectangle of stamp points.
void RecordFootprint(int x1, int y1, int x2, int y2) {
    UDBuffer* doc = Document();
    if (doc == nullptr || ColoredBrush.Empty()) return;
    const Rect kept = BrushFootprint(Rect{x1, y1, x2, y2});
    const UndoEntry* state = StrokeState(*doc);
    ExtendUndo(*doc, kept.left, kept.top, kept.right, kept.bottom);
    DropStateIfUnchanged(*doc, state);
}

void RecordDirtyFootprint() {
    if (DirtyRect.right < DirtyRect.left || DirtyRect.bottom < DirtyRect.top) return;
    RecordFootprint(DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom);
}

// The state of the stroke now ending, before it is narrowed.
const UndoEntry* EndingState() {
    UDBuffer* doc = Document();
    return doc != nullptr ? StrokeState(*doc) : nullptr;
}

// A stroke counts as a change of the picture unless narrowing dropped its
// state (`state`, as EndingState gave it), which it does when the stroke
// changed no pixel.
void CountChange(const UndoEntry* state) {
    UDBuffer* doc = Document();
    if (doc == nullptr || (state != nullptr && doc->undoList != state)) return;
    ++doc->changes;
}

void ShowOffset(int startX, int startY) {
    CurrentToolHost().SetStatusText(2, "[" + std::to_string(ToolX - startX) + "," + std::to_string(ToolY - startY) + "]");
}

// The option bar's values, kept within what the tools can use; a missing
// control keeps the field's value.
void ReadOptions(StrokeOptions& o) {
    o.mode = int32_t(std::trunc(GetOptionValue(0, 0, 2, o.mode)));
    o.value = int32_t(std::trunc(GetOptionValue(1, 1, kMaxSpacingValue, o.value)));
    o.arrow = int32_t(std::trunc(GetOptionValue(2, 0, 4, o.arrow)));
}

void WriteOptions(const StrokeOptions& o) {
    SetOptionValue(0, o.mode);
    SetOptionValue(1, o.value);
    SetOptionValue(2, o.arrow);
    for (int i = 0; i < 3; ++i)
        SetOptionHandler(i, [](TObject* sender) {
            if (MainForm) MainForm->LineParamChange(sender);
        });
}

// The count of mode 2 divides by count - 1: at least two stamps.
int StampCount(const StrokeOptions& o) { return std::max(o.value, 2); }

// Spacing along a stroke of `length` steps; `value` as the option gives it.
double StrokeSpacing(const StrokeOptions& o, double value, double length) {
    switch (o.mode) {
    case 1: return std::max(value, 1.0);
    case 2: return length / (std::max(value, 2.0) - 1.0);
    default: return 1.0;
    }
}

void StampPreview(ShownPreview& shown, int x, int y) {
    StampBrush(x, y);
    shown = {ShownPreview::Brush, x, y};
}

// The rectangle between two points.
Rect Between(int x1, int y1, int x2, int y2) { return Rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}; }

// Shows a guide over the view; the picture is not touched.
void ShowGuideMarks(const ShownPreview& g) {
    if (Document() == nullptr) return;
    if (g.kind == ShownPreview::Line) {
        // (x1, y1) start, (x2, y2) end: the arrow's barbs point back from the end.
        ToolPoint barbs[2] = {{g.x2, g.y2}, {g.x2, g.y2}};
        const bool arrow = g.arrow >= 1 && g.arrow <= 4;
        if (arrow)
            for (int i = 0; i < 2; ++i)
                barbs[i] = PointToward(g.x2, g.y2, g.x1, g.y1, i == 0 ? -30 : 30, kArrowLengths[g.arrow - 1]);
        ShowXorMarks({Between(g.x1, g.y1, g.x2, g.y2), Between(barbs[0].x, barbs[0].y, g.x2, g.y2),
                      Between(barbs[1].x, barbs[1].y, g.x2, g.y2)},
                     [&](Buffer& mask) {
                         if (arrow)
                             for (const ToolPoint& p : barbs) DottedLine(mask, p.x, p.y, g.x2, g.y2, 1, 1);
                         DottedLine(mask, g.x1, g.y1, g.x2, g.y2, g.spacing, 1);
                     });
    } else if (g.kind == ShownPreview::Curve) {
        // (x1, y1) start, (x2, y2) control, (x3, y3) end; the curve stays
        // inside the triangle of its points, an arrow head within its length
        // of the end.
        const int reach = g.arrow >= 1 && g.arrow <= 4 ? kArrowLengths[g.arrow - 1] + 1 : 0;
        Rect box{std::min({g.x1, g.x2, g.x3}), std::min({g.y1, g.y2, g.y3}), std::max({g.x1, g.x2, g.x3}),
                 std::max({g.y1, g.y2, g.y3})};
        const Rect head{g.x3 - reach, g.y3 - reach, g.x3 + reach, g.y3 + reach};
        ShowXorMarks({box, head}, [&](Buffer& mask) {
            DottedCurve(mask, g.x1, g.y1, g.x2, g.y2, g.x3, g.y3, g.spacing, g.arrow, [](int, int, int, int) {});
        });
    }
}

void ShowGuide(ShownPreview& shown, const ShownPreview& guide) {
    shown = guide;
    ShowGuideMarks(shown);
}

// Takes back whatever is shown.
void HideShown(ShownPreview& shown) {
    const ShownPreview was = shown;
    shown.kind = ShownPreview::None;
    if (was.kind == ShownPreview::Brush)
        PreviewBrushOutline(was.x1, was.y1);
    else
        CurrentToolHost().ClearPreview();
}

// The state of the next segment of a chain; false leaves the chain without one.
bool PushNextSegment(P_icon& tool) {
    UDBuffer* doc = Document();
    return doc != nullptr && CurrentToolHost().PushStrokeUndo(*doc, tool.key);
}

// A chain whose next state could not be made ends: the press that started
// the next segment becomes no step at all.
bool EndBrokenChain(bool& broken) {
    if (!broken) return false;
    broken = false;
    ToolStep = 0;
    ResetDirtyRect();
    return true;
}

}  // namespace

int BezierLength(int sx, int sy, int cx, int cy, int ex, int ey) {
    int length = 0, px = sx, py = sy;
    for (int i = 1; i <= 16; ++i) {
        const double t = i / 16.0, u = 1 - t;
        const int qx = int(std::trunc(u * u * sx + 2 * t * u * cx + t * t * ex));
        const int qy = int(std::trunc(u * u * sy + 2 * t * u * cy + t * t * ey));
        length += Chebyshev(px, py, qx, qy);
        px = qx, py = qy;
    }
    return length;
}

ToolPoint CurveControlPoint(int sx, int sy, int ex, int ey, int px, int py) {
    return {2 * px - (sx + ex) / 2, 2 * py - (sy + ey) / 2};
}

// --- pens

P_pen::P_pen() {
    undo = true;
    outside = 1;
    help = 2100;
}

void P_pen::Activate() {
    SetToolPrompt(this, "Pen");
    ResetDirtyRect();
}

void P_pen::HidePreview() {
    if (shown_.kind != ShownPreview::None) HideShown(shown_);
}

void P_pen::MouseMove() {
    switch (ToolStep) {
    case 0:
        HidePreview();
        StampPreview(shown_, ToolX, ToolY);
        break;
    case 3:
        if (ToolX != lastX || ToolY != lastY) {
            Stroke(lastX, lastY, ToolX, ToolY);
            lastX = ToolX, lastY = ToolY;
        }
        ExtendDirtyRect(ToolX, ToolY, ToolX, ToolY);
        break;
    case 1: {
        // A quick click: the press's stamp is all; no second click is awaited.
        const UndoEntry* state = EndingState();
        ColorizeBrush(false);
        RecordDirtyFootprint();
        CountChange(state);
        StampPreview(shown_, ToolX, ToolY);
        ToolStep = 0;
        Activate();
        break;
    }
    default: break;
    }
}

void P_pen::Click() {
    if (ToolStep == 0) {
        ColorizeBrush(RightButton());
        lastX = MouseX, lastY = MouseY;
        ExtendDirtyRect(lastX, lastY, lastX, lastY);
        stopped = Stroke(lastX, lastY, lastX, lastY);
        if (!stopped) return;
        const UndoEntry* state = EndingState();
        ColorizeBrush(false);
        ToolStep = 2;
        RecordFootprint(lastX, lastY, lastX, lastY);
        CountChange(state);
    } else if (ToolStep == 3) {
        Stroke(ToolX, ToolY, ToolX, ToolY);
        ExtendDirtyRect(ToolX, ToolY, ToolX, ToolY);
        Finish();
    }
}

void P_pen::Finish() {
    const UndoEntry* state = EndingState();
    ColorizeBrush(false);
    ToolStep = 2;
    RecordDirtyFootprint();
    CountChange(state);
}

bool P_pen_one::Stroke(int, int, int x1, int y1) {
    StampBrush(x1, y1, StampKind::Real);
    return true;
}

bool P_pen_cont::Stroke(int x0, int y0, int x1, int y1) {
    BrushLine(x0, y0, x1, y1, 1, 1);
    return false;
}

bool P_pen_disc::Stroke(int, int, int x1, int y1) {
    StampBrush(x1, y1, StampKind::Real);
    return false;
}

// --- lines

P_line::P_line(const char* iconKey) {
    key = iconKey;
    undo = true;
    outside = 1;
    help = 2200;
    barKey = "LINEBAR";
}

void P_line::Activate() {
    SetToolPrompt(this, "LnStr");
    chainBroken_ = false;
    WriteOptions(options);
}

void P_line::Deactivate(P_icon*) {
    HidePreview();
    ReadOptions(options);
}

void P_line::HidePreview() {
    if (shown_.kind != ShownPreview::None) HideShown(shown_);
}

void P_line::MouseMove() {
    if (EndBrokenChain(chainBroken_)) SetToolPrompt(this, "LnStr");
    HidePreview();
    if (ToolStep == 0) {
        StampPreview(shown_, ToolX, ToolY);
        return;
    }
    ShowOffset(startX, startY);
    ReadOptions(options);
    const double count = StampCount(options);
    const double spacing = options.mode == 2 ? Chebyshev(startX, startY, ToolX, ToolY) / (count - 1)
                                             : StrokeSpacing(options, options.value, 0);
    ShownPreview guide{ShownPreview::Line, startX, startY, ToolX, ToolY};
    guide.spacing = SafeSpacing(spacing);
    guide.arrow = options.arrow;
    ShowGuide(shown_, guide);
}

void P_line::Click() {
    if (ToolStep == 0) {
        SetToolPrompt(this, "LnEnd");
        startX = MouseX, startY = MouseY;
        return;
    }
    const int endX = MouseX, endY = MouseY;
    ReadOptions(options);
    CurrentToolHost().SetStatusText(2, "");
    const bool right = RightButton();
    ColorizeBrush(right);
    const double value = GetOptionValue(1, 1, kMaxSpacingValue, options.value);
    const float spacing = SafeSpacing(StrokeSpacing(options, value, Chebyshev(startX, startY, endX, endY)));
    ResetDirtyRect();
    if (options.arrow >= 1 && options.arrow <= 4)
        for (int angle : {-30, 30}) {
            const ToolPoint p = PointToward(endX, endY, startX, startY, angle, kArrowLengths[options.arrow - 1]);
            BrushLine(p.x, p.y, endX, endY, 1, 1);
            ExtendDirtyRect(p.x, p.y, endX, endY);
        }
    BrushLine(startX, startY, endX, endY, spacing, 1);
    ExtendDirtyRect(startX, startY, endX, endY);
    const UndoEntry* state = EndingState();
    RecordDirtyFootprint();
    if (right) ColorizeBrush(false);
    CountChange(state);
    if (IsContinuous() == 0) {
        SetToolPrompt(this, "LnStr");  // ready for the next line
        return;
    }
    ToolStep = 0;
    chainBroken_ = !PushNextSegment(*this);
    SetToolPrompt(this, "LnEnd");
    startX = endX, startY = endY;
}

// --- curves

P_spline::P_spline(const char* iconKey) {
    key = iconKey;
    undo = true;
    outside = 1;
    help = 2300;
    barKey = "CURVEBAR";
    steps = 3;
}

void P_spline::Activate() {
    SetToolPrompt(this, "SplnStr");
    chainBroken_ = false;
    WriteOptions(options);
}

void P_spline::Deactivate(P_icon*) {
    HidePreview();
    ReadOptions(options);
}

void P_spline::HidePreview() {
    if (shown_.kind != ShownPreview::None) HideShown(shown_);
}

void P_spline::MouseMove() {
    if (EndBrokenChain(chainBroken_)) SetToolPrompt(this, "SplnStr");
    HidePreview();
    if (ToolStep == 0) {
        StampPreview(shown_, ToolX, ToolY);
        return;
    }
    ReadOptions(options);
    const double count = StampCount(options);
    ShownPreview guide;
    if (ToolStep == 2) {
        const ToolPoint c = CurveControlPoint(startX, startY, endX, endY, ToolX, ToolY);
        const double spacing = options.mode == 2
                                   ? (BezierLength(startX, startY, c.x, c.y, endX, endY) - 0.05) / (count - 1)
                                   : StrokeSpacing(options, options.value, 0);
        guide = {ShownPreview::Curve, startX, startY, c.x, c.y, endX, endY};
        guide.spacing = SafeSpacing(spacing);
        guide.arrow = options.arrow;
    } else {
        ShowOffset(startX, startY);
        const double spacing = options.mode == 2 ? Chebyshev(startX, startY, ToolX, ToolY) / (count - 1)
                                                 : StrokeSpacing(options, options.value, 0);
        guide = {ShownPreview::Line, startX, startY, ToolX, ToolY};
        guide.spacing = SafeSpacing(spacing);
    }
    ShowGuide(shown_, guide);
}

void P_spline::Click() {
    if (ToolStep == 0) {
        SetToolPrompt(this, "SplnEnd");
        startX = MouseX, startY = MouseY;
        return;
    }
    if (ToolStep == 1 || ToolStep == 3) {
        SetToolPrompt(this, "SplnCtr");
        endX = MouseX, endY = MouseY;
        CurrentToolHost().SetStatusText(2, "");
        return;
    }
    const bool right = RightButton();
    ColorizeBrush(right);
    ReadOptions(options);
    const ToolPoint c = CurveControlPoint(startX, startY, endX, endY, MouseX, MouseY);
    const double value = GetOptionValue(1, 1, kMaxSpacingValue, options.value);
    const float spacing =
        SafeSpacing(StrokeSpacing(options, value, BezierLength(startX, startY, c.x, c.y, endX, endY) - 0.05));
    // The curve narrows the undo state itself.
    UDBuffer* doc = Document();
    const UndoEntry* state = doc ? StrokeState(*doc) : nullptr;
    BrushCurve(startX, startY, c.x, c.y, endX, endY, spacing, options.arrow);
    if (doc) DropStateIfUnchanged(*doc, state);
    if (right) ColorizeBrush(false);
    CountChange(state);
    if (IsContinuous() == 0) {
        SetToolPrompt(this, "SplnStr");  // ready for the next curve
        return;
    }
    startX = endX, startY = endY;
    ToolStep = 0;
    chainBroken_ = !PushNextSegment(*this);
    OutsidePicture = true;
    SetToolPrompt(this, "SplnEnd");
}

P_pen_cont PenContTool;
P_pen_disc PenDiscTool;
P_pen_one PenOneTool;
P_line LineTool;
P_line_cont LineContTool;
P_spline SplineTool;
P_spline_cont SplineContTool;
