// The selection tools, the size keys of the fixed-size rectangle and the
// glue between its option bar and the tool.
#include "selection_tools.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "brush_engine.h"
#include "brush_menu.h"
#include "brush_state.h"
#include "document/undo.h"
#include "input/key_dispatch.h"
#include "input/mouse_dispatch.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/view_math.h"
#include "tool_objects.h"

// Turns presses of the rectangle, freehand, polygon and wand tools into a changed selection or,
// while InstBrush is on, into a new brush. The rectangles share P_cut::Click, which gets its
// second corner from the virtual SetCorner and works on the pixels directly; the other tools leave
// marks in the image and hand them to BrushFromSelection. An undo state has to exist before pixels
// change, so the outline tools and the wand push one of their own for the instant brush, and the
// outline tools remember it until it is used or rolled back. The last part ties the size options
// of CutResizeTool to its CutRatio, with CutRatioTrack deciding whether a changed option
// recalculates the ratio.
bool CutRatioTrack = true;

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;
// The fixed-size rectangle's options: its width and height, never below one
// pixel and never beyond the largest side a picture has.
constexpr double kMaxCutSide = 32768;
constexpr int kWidthOption = 1, kHeightOption = 2;
constexpr int kDefaultCutWidth = 416, kDefaultCutHeight = 312;
constexpr double kMaxTolerance = 765;  // every colour joins at this distance

bool Held(uint8_t bit) { return (MouseShift & bit) != 0; }

// Gives null for an empty document as well as for none, so callers need a single test before they
// use its size.
UDBuffer* Document() {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    return doc != nullptr && !doc->Empty() ? doc : nullptr;
}

// Rectangles here include their right and bottom pixels: an image 100 wide runs from 0 to 99.
Rect WholeImage(const UDBuffer& doc) { return Rect{0, 0, doc.Width() - 1, doc.Height() - 1}; }

// The result stays a double and may carry a fraction; callers that need whole pixels truncate it
// themselves.
double CutWidthOption(double fallback) { return GetOptionValue(kWidthOption, 1, kMaxCutSide, fallback); }
double CutHeightOption(double fallback) { return GetOptionValue(kHeightOption, 1, kMaxCutSide, fallback); }

std::string SizeText(int w, int h) { return "[" + std::to_string(w) + "," + std::to_string(h) + "]"; }

// The rectangle becomes the brush; with the right button it is also cut out
// of the image, leaving the background colour.
void RectangleToBrush(UDBuffer& doc, const Rect& r, const std::string& key) {
    // The state of the old brush is pushed before anything else can fail, so each later way out
    // has to take it back with undo. If this push fails there is nothing to take back.
    if (!BrushMenuUndo.push(BrushImage, key, nullptr, -1, 0, 0, 0)) return;
    Buffer pixels, colored;
    // The area is tested first, and the || stops there, so a rectangle over the limit is neither
    // narrowed to int nor allocated.
    const bool fits = r.Width() * r.Height() <= kBrushPixelLimit;
    if (!fits || !pixels.Alloc({int(r.Width()), int(r.Height())}) ||
        !colored.Alloc({int(r.Width()), int(r.Height())})) {
        LangMessageBox("BrTooBig", "Err", MB_ICONEXCLAMATION);
        BrushMenuUndo.undo(BrushImage, false);
        SelectPreviousTool(false);
        return;
    }
    // Only a cut changes the document, so only then is a state of it pushed, limited to r. It must
    // come before the area is painted over below.
    const bool cut = Held(mouseshift::Right);
    if (cut && !CurrentToolHost().PushUndo(doc, key, r)) {
        BrushMenuUndo.undo(BrushImage, false);
        return;
    }
    const uint32_t background = BackgroundColourPixel();
    // Reads the image before the cut overwrites it. Pixels of the background colour become
    // transparent, and subtracting r.left and r.top moves the corner of the rectangle to 0,0 of
    // the brush.
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) {
            const uint32_t v = BrushPixelOfImage(*doc.At(x, y));
            *pixels.At(x - r.left, y - r.top) = v == background ? PixelTag::Transparent : v;
        }
    // The clearing goes through the clip view, so only the part of r inside its bounds gets the
    // background colour, while the brush still holds all of r.
    if (cut) {
        SetClipView();
        const Rect area = r.Intersect(ViewClip.bounds);
        if (!area.IsEmpty()) ViewClip.Buffer::Box(area, background);
        ++doc.changes;
        InvalidateImageRect(r.left, r.top, r.right + 1, r.bottom + 1);
    }
    // The second buffer has to be filled before the moves below, since pixels gives up its
    // contents there.
    colored.Copy(pixels, {0, 0}, kAll);
    // Assigning through the Buffer base replaces the pixel storage only; the other members of
    // BrushImage, such as its change counter, stay and are updated separately.
    static_cast<Buffer&>(BrushImage) = std::move(pixels);
    static_cast<Buffer&>(ColoredBrush) = std::move(colored);
    ++BrushImage.changes;
    BrushState.hotX = int16_t(r.left);
    BrushState.hotY = int16_t(r.top);
    BrushState.keyColour = background;
    BrushState.custom = 1;
    int ax = 0, ay = 0;
    BrushAnchorOffset(ax, ay);
    MoveCursorTo(r.left + ax, r.top + ay);
    CropBrush();
    SetBrushPaintMode();
    SelectTool(&PenDiscTool, false, -1);
}

// The rectangle is selected, added (Ctrl) or taken away (Alt); the state the
// press pushed keeps what changed.
void RectangleToSelection(UDBuffer& doc, const Rect& r) {
    // The dirty rectangle gathers the old and the new selection box, and its final extent is what
    // the undo state is narrowed to. It therefore starts empty and must not be reset again on the
    // way.
    ResetDirtyRect();
    const bool alt = Held(mouseshift::Alt);
    // A press without Ctrl or Alt replaces the selection. The old box is recorded before Deselect,
    // while its coordinates are still those of the old selection.
    if (!alt && !Held(mouseshift::Ctrl) && doc.outline) {
        ExtendDirtyRect(doc.selLeft, doc.selTop, doc.selRight, doc.selBottom);
        Deselect(doc, false);
    }
    // What Alt takes away lies in the old box.
    if (doc.HasSelectionBox()) ExtendDirtyRect(doc.selLeft, doc.selTop, doc.selRight, doc.selBottom);
    // An empty rectangle, such as one drawn beside the image, changes no tag bits, but the steps
    // after this block still run; a plain press there just drops the old selection.
    if (!r.IsEmpty()) {
        Buffer view;
        view.Alloc(doc, r, true);
        if (alt) {
            // Clears the selection bit and leaves the rest of the pixel alone. The box is not
            // touched here; FinishSelectionChange shrinks it to what is left.
            view.Bool(1, ~PixelTag::Selected);
        } else {
            view.Bool(2, PixelTag::Selected);
            // The box grows to hold both areas: a box from 10 to 20 joined by a rectangle from 15
            // to 40 becomes 10 to 40.
            doc.selLeft = std::min(doc.selLeft, r.left);
            doc.selTop = std::min(doc.selTop, r.top);
            doc.selRight = std::max(doc.selRight, r.right);
            doc.selBottom = std::max(doc.selBottom, r.bottom);
        }
    }
    FinishSelectionChange(doc);
    // The box is read again because FinishSelectionChange may have moved its edges or removed it.
    if (doc.HasSelectionBox()) ExtendDirtyRect(doc.selLeft, doc.selTop, doc.selRight, doc.selBottom);
    ExtendUndo(doc, DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom);
    NotifyToolMove();
}

// An instant-brush outline pushes its own state of the whole image; a tool
// whose push failed gives up with nothing changed.
bool PushForInstantBrush(P_icon& tool, bool* pushed = nullptr) {
    // Without the instant brush there is nothing to push and the answer is true, with the caller's
    // flag left as it was. The flag is set only when a state was really made.
    if (!InstBrush) return true;
    UDBuffer* doc = Document();
    if (doc != nullptr && CurrentToolHost().PushUndo(*doc, tool.key, WholeImage(*doc))) {
        if (pushed) *pushed = true;
        return true;
    }
    SelectPreviousTool(false);
    return false;
}

// The marks become the selection or the brush; the shape's outline is done.
void TakeMarkedArea(P_filled& shape, bool& pushed) {
    // The flag is cleared first because BrushFromSelection uses up the pushed state. Were it still
    // set, the Deactivate that follows a change of tool could roll back an older state that has
    // nothing to do with this outline.
    pushed = false;
    ResetDirtyRect();
    BrushFromSelection();
    shape.EndShape();
    if (InstBrush) SelectTool(&PenDiscTool, false, -1);
}

// An outline left open by a change of tool takes back the state its tool
// pushed for the instant brush (the tool change rolls back only the states
// the dispatcher pushed).
void GiveUpOutline(bool& pushed, P_icon* next) {
    // Rolls back only when a state is still held, another tool takes over and an outline is open.
    // The flag is dropped in all cases, so the same state cannot be taken back twice.
    if (pushed && next != nullptr && ToolStep != 0)
        if (UDBuffer* doc = Document()) CurrentToolHost().RollBackNewest(*doc);
    pushed = false;
}

// Fills in the fields the selection tools share and returns the tool, which lets the calls be
// chained in one expression at start-up.
template <class T>
T& Fields(T& tool, const char* key, const char* bar, int steps, int outside, bool grid, int cursor) {
    tool.key = key;
    tool.barKey = bar;
    tool.steps = steps;
    tool.outside = int16_t(outside);
    tool.grid = grid;
    tool.cursor = cursor;
    tool.help = 3000;
    tool.deselect = false;
    tool.undo = true;
    return tool;
}

}  // namespace

// --- the rectangles

P_cut::P_cut() = default;

// For the box tool the first press ends inside SetCorner, and the second press skips that call
// because ToolStep is no longer 0. For the fixed-size tool SetCorner returns false, so a single
// press runs straight through with the far corner already calculated.
void P_cut::Click() {
    int x = MouseX, y = MouseY;
    if (ToolStep == 0 && SetCorner(x, y)) return;
    UDBuffer* doc = Document();
    if (doc == nullptr) return;
    // After the swaps cornerX, cornerY is the top left and x, y the bottom right: a corner at
    // 50,10 and a press at 20,40 give 20,10 and 50,40. The clamping below relies on this order.
    if (cornerX > x) std::swap(cornerX, x);
    if (cornerY > y) std::swap(cornerY, y);
    x = std::min(x, doc->Width() - 1);
    y = std::min(y, doc->Height() - 1);
    cornerX = std::max(cornerX, 0);
    cornerY = std::max(cornerY, 0);
    // A rectangle wholly beside the image comes out of the clamping inverted. With an image 100
    // wide, 120 to 130 turns into 120 to 99, which is replaced by the one standard empty
    // rectangle.
    const Rect r = Rect{cornerX, cornerY, x, y}.IsEmpty() ? Rect::Empty() : Rect{cornerX, cornerY, x, y};
    // The second corner is in: the next press starts a new rectangle.
    if (ToolStep != 0) SetToolPrompt(this, "CutBrush");
    // The brush ignores an empty rectangle, while the selection has to see it, as a press outside
    // may still deselect.
    if (InstBrush) {
        if (!r.IsEmpty()) RectangleToBrush(*doc, r, key);
    } else {
        RectangleToSelection(*doc, r);
    }
}

P_cut_box::P_cut_box() = default;

// Both end pixels count in the size shown, hence the + 1: from 10 to 14 is 5 pixels.
void P_cut_box::MouseMove() {
    PaintOverlay();
    if (ToolStep != 0)
        CurrentToolHost().SetStatusText(2, SizeText(std::abs(ToolX - cornerX) + 1, std::abs(ToolY - cornerY) + 1));
    ToolOverlay = true;
}

void P_cut_box::PaintOverlay() {
    if (ToolStep != 0)
        XorRectOnView(std::min(cornerX, ToolX), std::min(cornerY, ToolY), std::max(cornerX, ToolX),
                      std::max(cornerY, ToolY));
    else
        XorCrossOnView(ToolX, ToolY);
}

// Has to work out the same shape as PaintOverlay, so it must run while ToolStep, ToolX and ToolY
// still hold the values used for painting.
void P_cut_box::HidePreview() {
    if (ToolStep != 0)
        InvalidateRectOnView(std::min(cornerX, ToolX), std::min(cornerY, ToolY), std::max(cornerX, ToolX),
                             std::max(cornerY, ToolY));
    else
        InvalidateCrossOnView(ToolX, ToolY);
    ToolOverlay = false;
}

void P_cut_box::Activate() { SetToolPrompt(this, "CutBrush"); }

bool P_cut_box::SetCorner(int x, int y) {
    SetToolPrompt(this, "CutBrush2");
    cornerX = x;
    cornerY = y;
    return true;
}

P_cut_resize::P_cut_resize() = default;

// The size is read once into shownWidth and shownHeight, and both painting and hiding use these
// copies. If an option changes in between, HidePreview still covers the rectangle that is on the
// view.
void P_cut_resize::MouseMove() {
    shownWidth = TruncToInt(CutWidthOption(savedWidth));
    shownHeight = TruncToInt(CutHeightOption(savedHeight));
    PaintOverlay();
    CurrentToolHost().SetStatusText(2, SizeText(shownWidth, shownHeight));
    ToolOverlay = true;
}

// The edges are inclusive, so a width of 416 at ToolX 100 ends at 515.
void P_cut_resize::PaintOverlay() { XorRectOnView(ToolX, ToolY, ToolX + shownWidth - 1, ToolY + shownHeight - 1); }

void P_cut_resize::HidePreview() {
    InvalidateRectOnView(ToolX, ToolY, ToolX + shownWidth - 1, ToolY + shownHeight - 1);
    ToolOverlay = false;
}

// Puts the saved size back into the option bar and calculates the ratio right here, so it is valid
// before a size key is pressed. The default size of 416 by 312 gives 0.75.
void P_cut_resize::Activate() {
    SetToolPrompt(this, "CutResize");
    SetOptionValue(kWidthOption, savedWidth);
    SetOptionValue(kHeightOption, savedHeight);
    CutRatio = CutHeightOption(savedHeight) / CutWidthOption(savedWidth);
    // MainForm is tested when the handler runs, not when it is bound, so a change that arrives
    // while there is no form does nothing.
    auto bind = [](int index, void (TMainForm::*handler)(TObject*)) {
        SetOptionHandler(index, [handler](TObject* sender) {
            if (MainForm) (MainForm->*handler)(sender);
        });
    };
    bind(0, &TMainForm::ResetSizeClick);
    bind(kWidthOption, &TMainForm::CutSizeChanged);
    bind(kHeightOption, &TMainForm::CutSizeChanged);
    bind(3, &TMainForm::DoubleAreaClick);
    bind(4, &TMainForm::HalveAreaClick);
}

// Takes the size from the options for the next Activate. Fractions are dropped: 100.5 is kept as
// 100.
void P_cut_resize::Deactivate(P_icon*) {
    savedWidth = TruncToInt(CutWidthOption(savedWidth));
    savedHeight = TruncToInt(CutHeightOption(savedHeight));
}

// Stores the far corner, not the pressed one: a press at 100 with a width of 416 gives 515, cut
// down to the last column of the image. Click then swaps the two so that the press becomes the top
// left. Returning false makes the tool finish with this press.
bool P_cut_resize::SetCorner(int x, int y) {
    cornerX = TruncToInt(CutWidthOption(savedWidth) + x - 1);
    cornerY = TruncToInt(CutHeightOption(savedHeight) + y - 1);
    if (UDBuffer* doc = Document()) {
        cornerX = std::min(cornerX, doc->Width() - 1);
        cornerY = std::min(cornerY, doc->Height() - 1);
    }
    return false;
}

// --- the outlines and the wand

P_cut_draw::P_cut_draw() = default;

void P_cut_draw::MouseMove() {
    if (ToolStep == 0) {
        P_fill_draw::MouseMove();  // the marker its HidePreview takes away
    } else if (ToolStep == 3) {
        // Each new edge starts where the last one ended, so the outline has no gaps however fast
        // the pointer moves. A move that stays on the same pixel adds nothing.
        if (ToolX != lastX || ToolY != lastY) {
            DrawEdge(*this, lastX, lastY, ToolX, ToolY, ShapeFillColour());
            lastX = ToolX;
            lastY = ToolY;
        }
    } else if (ToolStep == 1) {
        // A quick click: the clicked pixel alone, or what was outlined.
        ToolStep = 2;
        // Being back at the start is not enough to call it a click; edgeCount must also be 0, or a
        // small closed outline would be taken for a single pixel.
        if (ToolX == startX && ToolY == startY && edgeCount == 0) {
            // The pixel is written directly through the clip view, so the point has to be checked
            // against its bounds first.
            SetClipView();
            if (!ViewClip.Empty() && ToolX >= ViewClip.bounds.left && ToolX <= ViewClip.bounds.right &&
                ToolY >= ViewClip.bounds.top && ToolY <= ViewClip.bounds.bottom)
                *ViewClip.At(ToolX, ToolY) |= PixelTag::Mark;
            TakeMarkedArea(*this, instantState_);
        } else {
            Close(ToolX, ToolY);
        }
        // With the instant brush another tool has been selected by now, and its step must not be
        // advanced in place of this one's.
        if (CurrentTool == this) AdvanceToolStep();
    }
}

void P_cut_draw::Click() {
    if (ToolStep != 0) {
        Close(MouseX, MouseY);
        return;
    }
    // The state has to exist before StartShape begins the outline. When the push fails, the
    // previous tool is already selected and nothing was started.
    if (!PushForInstantBrush(*this, &instantState_)) return;
    StartShape(MouseX, MouseY);
    // The first edge in MouseMove begins at the press.
    lastX = MouseX;
    lastY = MouseY;
}

void P_cut_draw::Close(int x, int y) {
    CloseOutline(x, y, ShapeFillColour());
    TakeMarkedArea(*this, instantState_);
}

void P_cut_draw::Activate() { SetToolPrompt(this, "CutDraw"); }

void P_cut_draw::Deactivate(P_icon* next) {
    GiveUpOutline(instantState_, next);
    P_fill_draw::Deactivate(next);
}

P_cut_poly::P_cut_poly() = default;

// The first press pushes the state and starts the polygon, later ones add corners through the base
// class, and one near the start closes it from the last corner.
void P_cut_poly::Click() {
    if (ToolStep == 0) {
        if (PushForInstantBrush(*this, &instantState_)) P_fill_poly::Click();
        return;
    }
    if (!IsNearStart(*this)) {
        P_fill_poly::Click();
        return;
    }
    CloseOutline(lastX, lastY, ShapeFillColour());
    // The next press begins a new polygon.
    startX = -1;
    TakeMarkedArea(*this, instantState_);
}

void P_cut_poly::Activate() {
    SetToolPrompt(this, "CutPoly");
    // Forgets the start point of an earlier polygon, just as closing one does.
    startX = -1;
}

void P_cut_poly::Deactivate(P_icon* next) {
    GiveUpOutline(instantState_, next);
    P_fill_poly::Deactivate(next);
}

P_cut_wand::P_cut_wand() {
    tolerance = 128;
    colourise = 0;
    diagonal = 0;
}

void P_cut_wand::Activate() {
    SetToolPrompt(this, "CutWand");
    SetOptionValue(0, tolerance);
}

// The region of similar colour around the pressed pixel, grown to four
// neighbours, becomes the selection or the brush.
void P_cut_wand::Click() {
    UDBuffer* doc = Document();
    if (doc == nullptr) return;
    // The option is read at the press and kept in the tool, so the next Activate shows the same
    // value again.
    tolerance = TruncToInt(GetOptionValue(0, -1, kMaxTolerance, tolerance));
    // No flag is passed, because the state is used within this same press and Deactivate never has
    // to take it back.
    if (!PushForInstantBrush(*this)) return;
    SetClipView();
    const int x = MouseX, y = MouseY;
    // A press outside the clip view grows no region, but the steps after it run all the same.
    if (!ViewClip.Empty() && x >= ViewClip.bounds.left && x <= ViewClip.bounds.right && y >= ViewClip.bounds.top &&
        y <= ViewClip.bounds.bottom)
        GrowRegion(ViewClip, x, y, tolerance, false);
    ResetDirtyRect();
    Apply(0);
    if (InstBrush) SelectTool(&PenDiscTool, false, -1);
}

// The colour is ignored: where a fill would paint the marked pixels, the wand turns them into the
// selection or the brush.
void P_cut_wand::Apply(uint32_t) { BrushFromSelection(); }

P_cut_box CutBoxTool;
P_cut_resize CutResizeTool;
P_cut_draw CutDrawTool;
P_cut_poly CutPolyTool;
P_cut_wand CutWandTool;
// The comma expression runs Fields for each tool during static initialisation. It must stay below
// the tool objects, since objects in one source file are constructed in the order of their
// definitions.
static const bool kCutFields = (Fields(CutBoxTool, "CutRectIcon", "", 2, 2, true, -59),
                                Fields(CutResizeTool, "CutPredefRectIcon", "CUTBAR", 1, 2, true, -59),
                                Fields(CutDrawTool, "CutFhandIcon", "", 2, 0, true, -59),
                                Fields(CutPolyTool, "CutPolygonIcon", "", 2, 0, true, -59),
                                Fields(CutWandTool, "CutWandIcon", "WANDBAR", 1, 0, false, -49), true);

// --- the size keys of the fixed-size rectangle

namespace {

// Runs `change` on the two size options while the fixed-size rectangle is
// current; it gets them and the image's size.
template <class Change>
void ChangeCutSize(Change change) {
    if (CurrentTool != &CutResizeTool) return;
    UDBuffer* doc = Document();
    if (doc == nullptr) return;
    const double w = CutWidthOption(CutResizeTool.savedWidth), h = CutHeightOption(CutResizeTool.savedHeight);
    change(w, h, double(doc->Width()), double(doc->Height()));
}

void SetCutSize(double w, double h) {
    SetOptionValue(kWidthOption, w);
    SetOptionValue(kHeightOption, h);
}

// One pixel smaller (-1) or larger (+1) along the longer side, the other
// side following the kept ratio.
void StepCutSize(double w, double h, int step) {
    // The kept ratio is used instead of h / w, so rounding does not add up over repeated steps.
    // With 0.75, growing 416 by 312 gives 417 by 313, and the next step 418 by 314.
    const double ratio = CutResizeTool.CutRatio;
    // Between the two option changes the new width stands beside the old height. With tracking on,
    // CutSizeChanged would take a wrong ratio from that pair, so it stays off until both are set.
    CutRatioTrack = false;
    if (std::trunc(h) < std::trunc(w)) {
        w += step;
        h = std::trunc(w * ratio + 0.5);
    } else {
        h += step;
        // Equal sides also come here, as the test above is strict. A ratio of 0 cannot be divided
        // by, so the width then stays as it is.
        w = ratio > 0 ? std::trunc(h / ratio + 0.5) : w;
    }
    SetCutSize(std::clamp(w, 1.0, kMaxCutSide), std::clamp(h, 1.0, kMaxCutSide));
    CutRatioTrack = true;
}

}  // namespace

// Changing one side alone is meant to change the ratio: 416 by 312 becomes 415 by 312, about
// 0.752. The early return also keeps the divisor above zero.
void DecCutWidth() {
    ChangeCutSize([](double w, double h, double, double) {
        if (w <= 1) return;
        CutResizeTool.CutRatio = h / (w - 1);
        SetOptionValue(kWidthOption, w - 1);
    });
}

// Growing stops at the width of the image, not at the general limit of the option.
void IncCutWidth() {
    ChangeCutSize([](double w, double h, double W, double) {
        if (w >= W) return;
        CutResizeTool.CutRatio = h / (w + 1);
        SetOptionValue(kWidthOption, w + 1);
    });
}

void DecCutHeight() {
    ChangeCutSize([](double w, double h, double, double) {
        if (h <= 1) return;
        CutResizeTool.CutRatio = (h - 1) / w;
        SetOptionValue(kHeightOption, h - 1);
    });
}

void IncCutHeight() {
    ChangeCutSize([](double w, double h, double, double H) {
        if (h >= H) return;
        CutResizeTool.CutRatio = (h + 1) / w;
        SetOptionValue(kHeightOption, h + 1);
    });
}

// Both sides must be above 1, so a rectangle one pixel high is not made narrower by this key.
void ShrinkCutSize() {
    ChangeCutSize([](double w, double h, double, double) {
        if (w > 1 && h > 1) StepCutSize(w, h, -1);
    });
}

// Growth ends as soon as either side reaches that of the image, even if the other still has room.
void GrowCutSize() {
    ChangeCutSize([](double w, double h, double W, double H) {
        if (w < W && h < H) StepCutSize(w, h, +1);
    });
}

// --- the fixed-size rectangle's option bar

void TMainForm::CutSizeChanged(TObject*) {
    PointerMoved(true, true);
    if (CutRatioTrack) {
        const double w = CutWidthOption(CutResizeTool.savedWidth);
        CutResizeTool.CutRatio = CutHeightOption(CutResizeTool.savedHeight) / w;
    }
}

// Tracking stays on here, so the ratio follows the default size back to 0.75.
void TMainForm::ResetSizeClick(TObject*) { SetCutSize(kDefaultCutWidth, kDefaultCutHeight); }

// Doubles each side, so 416 by 312 becomes 832 by 624. The sides are tested separately: 10000 by
// 300 becomes 10000 by 600, and the ratio changes with it.
void TMainForm::DoubleAreaClick(TObject*) {
    for (int index : {kWidthOption, kHeightOption}) {
        const double v = GetOptionValue(index);
        if (v < 8192) SetOptionValue(index, v * 2);
    }
}

// A side of 1 or less is left alone. An odd side leaves a fraction in the option, 3 giving 1.5,
// which the tool truncates when it reads the size.
void TMainForm::HalveAreaClick(TObject*) {
    for (int index : {kWidthOption, kHeightOption}) {
        const double v = GetOptionValue(index);
        if (v > 1) SetOptionValue(index, v / 2);
    }
}
