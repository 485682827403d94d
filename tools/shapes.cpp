// Boxes and ellipses, outlined with the brush or filled by the fill group's
// current variant.
#include "shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "brush_engine.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "fill_tools.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/view_math.h"
#include "xor_marks.h"

namespace {

// Draws boxes and ellipses from two points: the first press stores a corner or the centre, pointer
// moves show an XOR preview, and the next click draws. Outlined shapes run the brush along their
// edges, while filled ones mark an area and let the current fill variant colour it. Ellipses are
// built from straight chords taken from one integer sine table, and preview and drawing call the
// same geometry helpers so that they agree. Boxes only narrow an undo state that must already be
// there, whereas ellipses push their own just before drawing.
constexpr uint32_t kXorMarker = 0x808F8F8Fu;
constexpr int kMaxChords = 1024;
// A spacing value past this is as good as "one stamp"; it only keeps the
// bar's replaceable limits from reaching the arithmetic unchecked.
constexpr double kMaxSpacingValue = 1 << 20;

UDBuffer* Document() {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    return doc && !doc->Empty() ? doc : nullptr;
}

bool RightButton() { return (MouseShift & mouseshift::Right) != 0; }

// Accepts the corners in any order and gives a rectangle whose right and bottom pixels belong to
// it.
Rect Ordered(int x1, int y1, int x2, int y2) {
    return Rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Widened to 64 bits before the subtraction, so far apart corners cannot overflow. Both edges
// count: 10 to 14 is 5.
std::string SizeText(const Rect& r) {
    return "[" + std::to_string(int64_t(r.right) - r.left + 1) + "," + std::to_string(int64_t(r.bottom) - r.top + 1) +
           "]";
}

// Pushes the undo state of what the shape will change (within the
// document); false when there is nothing to change or no state was made.
bool PushShapeUndo(const std::string& key, Rect area) {
    // The area is cut to the document first, so a shape wholly outside makes no state. The redo
    // states go only after the push has succeeded; a failed one leaves them in place.
    UDBuffer* doc = Document();
    if (!doc) return false;
    area = area.Intersect(doc->bounds);
    if (area.IsEmpty()) return false;
    ToolHost& host = CurrentToolHost();
    if (!host.PushUndo(*doc, key, area)) return false;
    host.DropRedo(*doc);
    return true;
}

void NarrowUndo(const Rect& r) {
    if (UDBuffer* doc = Document()) ExtendUndo(*doc, r.left, r.top, r.right, r.bottom);
}

void CountChange() {
    if (UDBuffer* doc = Document()) ++doc->changes;
}

// Chords of an ellipse: their number for the larger radius.
int ChordCount(int rx, int ry) {
    // Larger ellipses get more chords, always a power of two: a radius up to 31 gives 16, a radius
    // of 100 gives 16 << 3 = 128, and from 192 on it is 1024. The full circle of the sine table
    // therefore divides evenly by the count.
    const int n = std::max(rx, ry) >> 5;
    return n > 6 ? kMaxChords : 16 << std::max(n, 0);
}

// A closed outline of count chords needs count + 1 points, the last one repeating the first.
struct Chords {
    int count = 0;
    std::array<ToolPoint, kMaxChords + 1> points;
};

// P0 at the top, then around through the left half and back.
void MakeChords(Chords& c, int cx, int cy, int rx, int ry) {
    const int32_t* s = SineTable();
    c.count = ChordCount(rx, ry);
    c.points[0] = {cx, cy - ry};
    for (int i = 1; i <= c.count; ++i) {
        const int k = (i * 1024 / c.count) & 1023;
        c.points[size_t(i)] = {TruncToInt(cx - double(rx) * s[k] / 512.0),
                               TruncToInt(cy - double(ry) * s[k + 256] / 512.0)};
    }
}

// In mode 1 the value is the spacing itself; in mode 2 it is the number of parts the outline is
// divided into, so 600 steps and a value of 12 give 50. The lower limit of 1 keeps the division
// from meeting zero.
float EllipseSpacing(const P_elpse& shape, int cx, int cy, int rx, int ry) {
    const double value = std::clamp<double>(shape.spacingValue, 1, kMaxSpacingValue);
    switch (shape.spacingMode) {
    case 1: return float(value);
    case 2: return float(EllipseSteps(cx, cy, rx, ry) / value);
    default: return 1.0f;
    }
}

}  // namespace

// Sine values scaled by 512 and built on the first call. A full circle is 1024 entries; the extra
// 256 let callers read the cosine at k + 256 without wrapping, up to index 1279.
const int32_t* SineTable() {
    static const std::array<int32_t, 1280> table = [] {
        std::array<int32_t, 1280> t{};
        const double twoPi = 2 * std::acos(-1.0);
        for (int k = 0; k < 1280; ++k) t[size_t(k)] = int32_t(std::trunc(512.0 * std::sin(twoPi * k / 1024.0)));
        return t;
    }();
    return table.data();
}

// --- drawing routines

void XorCrossInImage(int x, int y) {
    UDBuffer* doc = Document();
    if (!doc) return;
    const int w = doc->Width(), h = doc->Height();
    // The two thin strips cover just the lines of the cross, so the area reported is not the whole
    // picture.
    ShowXorMarks({Rect{x, 0, x, h - 1}, Rect{0, y, w - 1, y}}, [&](Buffer& mask) {
        mask.VLine(x, 0, h - 1, kXorMarker);
        mask.Box(Rect{0, y, w - 1, y}, kXorMarker);
    });
}

void XorRectInImage(int x1, int y1, int x2, int y2) {
    if (!Document()) return;
    const Rect r = Ordered(x1, y1, x2, y2);
    // Lists the four sides as separate strips, leaving the inside of the box out of the area
    // reported. They have to cover what the lambda draws.
    ShowXorMarks({Rect{r.left, r.top, r.right, r.top}, Rect{r.left, r.bottom, r.right, r.bottom},
                  Rect{r.left, r.top, r.left, r.bottom}, Rect{r.right, r.top, r.right, r.bottom}},
                 [&](Buffer& mask) { mask.Rectangle(r, kXorMarker); });
}

void FillEllipseSpans(int cx, int cy, int rx, int ry, uint32_t colour) {
    if (UDBuffer* doc = Document()) FillEllipseSpans(*doc, cx, cy, rx, ry, colour);
}

// Follows the left half of the outline from the top down and fills each row it reaches across to
// the mirrored point on the right. Only half of the chords are needed for that.
void FillEllipseSpans(Buffer& target, int cx, int cy, int rx, int ry, uint32_t colour) {
    const int32_t* s = SineTable();
    const int chords = ChordCount(rx, ry);
    const int step = 1024 / chords;
    // Mirrors x about the centre: with cx at 100, an x of 80 fills 80 to 120.
    auto span = [&](int x, int y) { target.Box(Rect{x, y, 2 * cx - x, y}, colour); };
    int x = cx, y = cy - ry;
    for (int i = 1; i <= chords / 2; ++i) {
        const int k = (i * step) & 1023;
        // The product is formed in 64 bits, since a large radius times 512 could exceed an int.
        const int tx = int(cx - int64_t(rx) * s[k] / 512);
        const int ty = int(cy - int64_t(ry) * s[k + 256] / 512);
        const int64_t dx = std::abs(int64_t(tx) - x), dy = std::abs(int64_t(ty) - y);
        const int sx = tx >= x ? 1 : -1, sy = ty >= y ? 1 : -1;
        // On a steep chord each step enters a new row, so each one draws a span. The error term
        // spreads the sideways steps: with dx 2 and dy 5 it starts at -1, and x moves in the
        // second and fourth rows.
        if (dx < dy) {
            int64_t error = 2 * dx - dy;
            while (y != ty) {
                y += sy;
                if (error < 0) {
                    error += 2 * dx;
                } else {
                    error += 2 * dx - 2 * dy;
                    x += sx;
                }
                span(x, y);
            }
        } else {
            // On a flat chord several steps stay in one row, so a span is drawn only when y moves
            // on. This keeps a row from being filled again for each pixel of the outline.
            int64_t error = 2 * dy - dx;
            while (x != tx) {
                x += sx;
                if (error < 0) {
                    error += 2 * dy;
                } else {
                    error += 2 * dy - 2 * dx;
                    y += sy;
                    span(x, y);
                }
            }
        }
        x = tx;
        y = ty;
    }
}

// Counts the pixel steps along the outline, the longer of the two distances for each chord.
// EllipseSpacing divides this length by the value of mode 2.
int EllipseSteps(int cx, int cy, int rx, int ry) {
    Chords c;
    MakeChords(c, cx, cy, rx, ry);
    int64_t steps = 0;
    for (int i = 1; i <= c.count; ++i) {
        const ToolPoint a = c.points[size_t(i - 1)], b = c.points[size_t(i)];
        steps += std::max(std::abs(int64_t(b.x) - a.x), std::abs(int64_t(b.y) - a.y));
    }
    return int(std::min<int64_t>(steps, INT32_MAX));
}

void EllipseGuide(const P_elpse& shape, int cx, int cy, int rx, int ry) {
    if (!Document()) return;
    Chords c;
    MakeChords(c, cx, cy, rx, ry);
    const float spacing = EllipseSpacing(shape, cx, cy, rx, ry);
    ShowXorMarks({Rect{cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1}}, [&](Buffer& mask) {
        // The phase returned by one chord is handed to the next, so the dots keep their spacing
        // across the joints. The starting value and the + 1 must match BrushEllipse, or the guide
        // would show stamps in other places than the brush puts them.
        float phase = 2.0f;
        for (int i = 1; i <= c.count; ++i) {
            const ToolPoint a = c.points[size_t(i - 1)], b = c.points[size_t(i)];
            phase = DottedLine(mask, a.x, a.y, b.x, b.y, spacing, phase) + 1.0f;
        }
    });
}

bool BrushEllipse(const P_elpse& shape, int cx, int cy, int rx, int ry) {
    // The state covers the footprint of the brush, because stamps reach beyond the path of the
    // ellipse. Without a state nothing is drawn and the caller gets false.
    if (!PushShapeUndo(shape.key, BrushFootprint(Rect{cx - rx, cy - ry, cx + rx, cy + ry}))) return false;
    Chords c;
    MakeChords(c, cx, cy, rx, ry);
    const float spacing = EllipseSpacing(shape, cx, cy, rx, ry);
    float phase = 2.0f;
    for (int i = 1; i <= c.count; ++i) {
        const ToolPoint a = c.points[size_t(i - 1)], b = c.points[size_t(i)];
        phase = BrushLine(a.x, a.y, b.x, b.y, spacing, phase) + 1.0f;
    }
    return true;
}

// --- boxes

P_box::P_box() {
    // Draw and FilledDraw only narrow an undo state, so one has to be pushed before they run.
    undo = true;
    outside = 1;
    help = 2400;
}

void P_box::MouseMove() {
    if (ToolStep != 0) MoveDrag();
    else MoveIdle();
}

void P_box::HidePreview() {
    if (ToolStep != 0) HideDrag();
    else HideIdle();
}

// Presses and releases find their point in MouseX, MouseY.
void P_box::Click() {
    if (ToolStep == 0) {
        SetToolPrompt(this, "Box2");
        cornerX = MouseX;
        cornerY = MouseY;
        return;
    }
    int x = MouseX, y = MouseY;
    // The same constraint as in RubberBox, so the box drawn is the one the preview showed.
    Constrain(x, y);
    CurrentToolHost().SetStatusText(2, "");
    Draw(x, y);
    CountChange();
}

void P_box::Activate() { SetToolPrompt(this, "BoxStr"); }

void P_box::HideIdle() { CurrentToolHost().ClearPreview(); }
void P_box::MoveIdle() { XorCrossInImage(ToolX, ToolY); }

// Constrains copies of the pointer position; ToolX and ToolY keep the real one.
Rect P_box::RubberBox() {
    int x = ToolX, y = ToolY;
    Constrain(x, y);
    return Ordered(cornerX, cornerY, x, y);
}

void P_box::MoveDrag() {
    const Rect r = RubberBox();
    XorRectInImage(r.left, r.top, r.right, r.bottom);
    CurrentToolHost().SetStatusText(2, SizeText(r));
}

void P_box::HideDrag() { CurrentToolHost().ClearPreview(); }

void P_box::Draw(int x, int y) {
    const int cx = cornerX, cy = cornerY;
    const bool right = RightButton();
    ColorizeBrush(right);
    // The sides run end to end, from the stored corner around and back to it.
    BrushLine(cx, cy, x, cy, 1.0f, 1.0f);
    BrushLine(x, cy, x, y, 1.0f, 1.0f);
    BrushLine(x, y, cx, y, 1.0f, 1.0f);
    BrushLine(cx, y, cx, cy, 1.0f, 1.0f);
    // The brush was recoloured for the right button only, and the next drawing must find it in its
    // normal colours.
    if (right) ColorizeBrush(false);
    // The dirty rectangle serves to put the two corners in order; the footprint then adds what the
    // brush covers beyond the sides.
    ResetDirtyRect();
    ExtendDirtyRect(cx, cy, x, y);
    NarrowUndo(BrushFootprint(DirtyRect));
}

void P_box::Constrain(int&, int&) {}

// Stretches the shorter distance to the longer one and keeps its direction: from a corner at 10,10
// the point 30,15 becomes 30,30. A distance of zero has no direction and stays zero.
void P_box::SquareConstrain(int& x, int& y) const {
    const int64_t dx = std::abs(int64_t(x) - cornerX), dy = std::abs(int64_t(y) - cornerY);
    auto sign = [](int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    if (dx < dy) x = int(cornerX + dy * sign(int64_t(x) - cornerX));
    else y = int(cornerY + dx * sign(int64_t(y) - cornerY));
}

void P_box::FilledDrag(bool show) {
    if (!show) {
        CurrentToolHost().ClearPreview();
        return;
    }
    const Rect r = RubberBox();
    ShowXorMarks({r}, [&](Buffer& mask) { mask.Box(r, kXorMarker); });
    CurrentToolHost().SetStatusText(2, SizeText(r));
}

void P_box::FilledDraw(int x, int y) {
    const Rect r = Ordered(cornerX, cornerY, x, y);
    SetClipView();
    // The left button only marks the area, and the fill variant below gives it its colour. The
    // right button writes the background colour straight away.
    ViewClip.Buffer::Box(r, RightButton() ? BackgroundColourPixel() : PixelTag::Mark);
    ResetDirtyRect();
    CurrentFillVariant().Apply(DrawingColourPixel());
    InvalidateImageRect(r.left, r.top, r.right + 1, r.bottom + 1);
    // Reset a second time so that nothing Apply may have added remains; the rectangle then holds
    // just the changed part of the box.
    ResetDirtyRect();
    // Only what the clip view let through has changed.
    const Rect changed = ViewClip.Empty() ? Rect::Empty() : r.Intersect(ViewClip.bounds);
    if (!changed.IsEmpty()) ExtendDirtyRect(changed.left, changed.top, changed.right, changed.bottom);
    NarrowUndo(changed);
}

// --- ellipses

P_elpse::P_elpse(bool circle, bool filled) : circle_(circle), filled_(filled) {
    outside = 1;
    help = 2500;
    promptKey0 = circle ? "CircleIO" : "EllipseIO";
    promptKey1 = circle ? "Circle2" : "Ellipse2";
}

// A circle takes the distance to the pointer, so 3 across and 4 down give 5. An ellipse takes each
// distance times the square root of 2, which puts the pointer on its outline, as both terms of the
// ellipse equation are then one half. A distance of 100 gives a radius of 141.
void P_elpse::TakeRadii(int x, int y) {
    const double dx = double(x) - centreX, dy = double(y) - centreY;
    if (circle_) {
        radiusX = radiusY = TruncToInt(std::sqrt(dx * dx + dy * dy) + 0.5);
    } else {
        radiusX = TruncToInt(std::fabs(std::sqrt(2.0) * dx) + 0.5);
        radiusY = TruncToInt(std::fabs(std::sqrt(2.0) * dy) + 0.5);
    }
}

// The current fields serve as fallbacks, so a value that cannot be read leaves the setting as it
// was.
void P_elpse::ReadSpacingOptions() {
    spacingMode = int32_t(GetOptionValue(0, 0, 2, spacingMode));
    spacingValue = int32_t(GetOptionValue(1, 1, kMaxSpacingValue, spacingValue));
}

void P_elpse::MouseMove() {
    if (ToolStep != 0)
        CurrentToolHost().SetStatusText(
            2, "[" + std::to_string(ToolX - centreX) + "," + std::to_string(ToolY - centreY) + "]");
    // Read on each move, before the marks are drawn, so the guide shows the spacing now in the
    // bar.
    if (!filled_) ReadSpacingOptions();
    ShowMarks();
}

void P_elpse::HidePreview() { CurrentToolHost().ClearPreview(); }

void P_elpse::ShowMarks() {
    if (ToolStep == 0) {
        XorCrossInImage(ToolX, ToolY);
        return;
    }
    // The radii are worked out again from the pointer each time, by the same rule the final
    // drawing uses.
    TakeRadii(ToolX, ToolY);
    const int cx = centreX, cy = centreY, rx = radiusX, ry = radiusY;
    if (filled_) {
        ShowXorMarks({Rect{cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1}},
                     [&](Buffer& mask) { FillEllipseSpans(mask, cx, cy, rx, ry, kXorMarker); });
    } else {
        EllipseGuide(*this, cx, cy, rx, ry);
    }
}

void P_elpse::Click() {
    if (ToolStep == 0) {
        SetToolPrompt(this, promptKey1);
        centreX = MouseX;
        centreY = MouseY;
        return;
    }
    CurrentToolHost().SetStatusText(2, "");
    // Draw sets this when it gets an undo state. Clearing it first keeps an earlier ellipse from
    // counting as a change when nothing was drawn now.
    drew_ = false;
    Draw(MouseX, MouseY);
    if (drew_) CountChange();
}

void P_elpse::Activate() {
    SetToolPrompt(this, promptKey0);
    // Filled ellipses have no spacing, so they neither set nor read the options.
    if (filled_) return;
    SetOptionValue(0, spacingMode);
    SetOptionValue(1, spacingValue);
    for (int option : {0, 1})
        SetOptionHandler(option, [](TObject* sender) {
            if (MainForm) MainForm->LineParamChange(sender);
        });
}

void P_elpse::Deactivate(P_icon*) {
    // Keeps the options for the next Activate, which writes them back to the bar.
    if (!filled_) ReadSpacingOptions();
}

void P_elpse::OutlineDraw(int x, int y) {
    const bool right = RightButton();
    ColorizeBrush(right);
    SetClipView();
    TakeRadii(x, y);
    drew_ = BrushEllipse(*this, centreX, centreY, radiusX, radiusY);
    // Runs whether or not the ellipse was drawn, so a failed undo push does not leave the brush
    // recoloured.
    if (right) ColorizeBrush(false);
}

void P_elpse::FilledDraw(int x, int y) {
    // A clip view left from before may belong to another picture.
    SetClipView();
    TakeRadii(x, y);
    const int cx = centreX, cy = centreY, rx = radiusX, ry = radiusY;
    // The state must be pushed before the marks are written, or it would contain them.
    drew_ = PushShapeUndo(key, BrushFootprint(Rect{cx - rx, cy - ry, cx + rx, cy + ry}));
    if (!drew_) return;
    // The marks go through the clip view, so none is left where the fill
    // does not reach.
    FillEllipseSpans(ViewClip, cx, cy, rx, ry, RightButton() ? BackgroundColourPixel() : PixelTag::Mark);
    ResetDirtyRect();
    CurrentFillVariant().Apply(DrawingColourPixel());
    InvalidateImageRect(cx - rx, cy - ry, cx + rx + 1, cy + ry + 1);
}

// A changed spacing is treated as a pointer move, since P_elpse::MouseMove is where the options
// are read and the guide is drawn.
void TMainForm::LineParamChange(TObject*) { PointerMoved(true, true); }

// --- the tool objects

P_box_rectf BoxRectfTool;
P_box_rect BoxRectTool;
P_box_sqrf BoxSqrfTool;
P_box_sqr BoxSqrTool;
P_circle CircleTool;
P_circlef CirclefTool;
P_ellipse EllipseTool;
P_ellipsef EllipsefTool;
// Names the tools during static initialisation, after the objects defined above. The && chain goes
// on only while NameTool returns true. Only the outlined circle and ellipse get a bar of their
// own, matching the options Activate fills in.
static const bool kShapeNames =
    NameTool(BoxRectfTool, "BoxRectfIcon") && NameTool(BoxRectTool, "BoxRectIcon") &&
    NameTool(BoxSqrfTool, "BoxSqrfIcon") && NameTool(BoxSqrTool, "BoxSqrIcon") &&
    NameTool(CircleTool, "CircleIcon", "CIRCLEBAR") && NameTool(CirclefTool, "CirclefIcon") &&
    NameTool(EllipseTool, "EllipseIcon", "ELLIPSEBAR") && NameTool(EllipsefTool, "EllipsefIcon");
