/*
 * Casts a solid shadow from the brush in one of four directions. The dialog takes direction and
 * depth; OK pushes an undo state, has CastDropShadow build a larger bitmap, and moves that into
 * BrushImage. Progress is reported along the way, and each report is also a chance to stop. When
 * the cast is stopped or memory runs out, the pushed state is undone. The brush is then cropped
 * and its coloured copy rebuilt. The dialog's position outlives it in two globals.
 */
#include "drop_shadow.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "application.h"
#include "brush_engine.h"
#include "brush_menu.h"
#include "brush_state.h"
#include "document/udbuffer.h"
#include "lang/lang.h"
#include "make.h"
#include "shell/long_operation.h"
#include "shell/progress.h"
#include "shell/main_form.h"
#include "stream.h"
#include "text_fit.h"
#include "tool_manager/tool_base.h"
#include "windows/image_forms.h"

// A left of -1 means no position has been kept yet, and FormCreate then centres the dialog.
int32_t DropShFormLeft = -1;
int32_t DropShFormTop = 0;

namespace {
constexpr int kHelpContext = 1210;
constexpr uint32_t kTransparent = PixelTag::Transparent;
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr int kMaxDepth = 999;

// Thrown and caught within OkBtnClick, to bring a stop before the cast and one during it to the
// same clean-up.
struct ShadowStopped {};

struct Placement {
    bool wider, taller;
    Pair<int> shadow, brush;  // in units of the depth
};
Placement PlacementOf(ShadowDirection direction) {
    switch (direction) {
    case ShadowDirection::East: return {true, false, {1, 0}, {0, 0}};
    case ShadowDirection::SouthEast: return {true, true, {1, 1}, {0, 0}};
    case ShadowDirection::South: return {false, true, {0, 1}, {0, 0}};
    case ShadowDirection::SouthWest: break;
    }
    // A shadow to the left would need negative coordinates, so the brush moves right by the depth
    // instead and the shadow only down. At depth 5 the brush lies at (5, 0) and the shadow at (0,
    // 5).
    return {true, true, {0, 1}, {1, 0}};
}
}  // namespace

// Leaves the brush itself unchanged. An empty result means that `step` asked to stop; a result
// beyond the brush limits, or one that cannot be allocated, throws EOutOfMemory.
Buffer CastDropShadow(Buffer& brush, ShadowDirection direction, int depth, uint32_t colour, const ShadowStep& step,
                      const holes::Key& holes) {
    const Placement p = PlacementOf(direction);
    // Worked out in 64 bits, so that neither the sums nor w * h can overflow before the limits are
    // checked. A 20 x 10 brush cast South-East at depth 5 needs 25 x 15.
    const int64_t w = int64_t(brush.Width()) + (p.wider ? depth : 0);
    const int64_t h = int64_t(brush.Height()) + (p.taller ? depth : 0);
    if (w < 1 || h < 1 || w > kBrushSideLimit || h > kBrushSideLimit || w * h > kBrushPixelLimit)
        throw EOutOfMemory("DropShadow");
    Buffer result;
    if (!result.Alloc({int(w), int(h)})) throw EOutOfMemory("DropShadow");
    // Everything starts transparent, because both passes below take a non-transparent pixel of the
    // result as covered.
    result.Box(Rect{0, 0, int(w) - 1, int(h) - 1}, kTransparent);
    // The brush is first laid at the shadow's place as a mask; the loop then turns its pixels into
    // the shadow colour.
    result.Copy(brush, {p.shadow.x * depth, p.shadow.y * depth}, kTransparent);
    // Holes are absent like transparent pixels: they cast no shadow.
    for (int y = 0; y < int(h); ++y) {
        // Rows become percent: row 50 of 200 reports 25.
        if (step && !step(int(int64_t(y) * 100 / h))) return Buffer();
        uint32_t* row = result.At(0, y);
        for (int x = 0; x < int(w); ++x)
            if (row[x] != kTransparent) row[x] = holes.IsHole(row[x]) ? kTransparent : colour;
    }
    // The brush over its shadow; the shadow shows through the brush's holes,
    // which stay holes where no shadow falls.
    const Pair<int> at{p.brush.x * depth, p.brush.y * depth};
    // Runs only after the shadow is complete, since the test on to[x] asks whether shadow lies
    // there. The brush's bounds need not start at 0, so its rows are shifted to the result's
    // origin.
    for (int y = brush.bounds.top; y <= brush.bounds.bottom; ++y) {
        const uint32_t* from = brush.At(brush.bounds.left, y);
        uint32_t* to = result.At(at.x, y - brush.bounds.top + at.y);
        for (int x = 0; x < brush.Width(); ++x) {
            if (from[x] == kTransparent || (holes.IsHole(from[x]) && to[x] != kTransparent)) continue;
            to[x] = from[x];
        }
    }
    // The answer is ignored here: a stop that arrives after the last row no longer discards the
    // finished result.
    if (step) step(100);
    return result;
}

TDropShForm::TDropShForm(TComponent* owner) : TForm(owner) {
    Name = "DropShForm";
    SetCaption(" ");
    MakeToolDialog(kHelpContext, true);
    SetClientWidth(151);
    SetClientHeight(82);

    // Made in tab order: OK and Cancel, the two boxes, then Help.
    OkBtn = Make<TButton>(this, this, "OkBtn", 4, 58, 46, 21);
    OkBtn->SetCaption("&Ok");
    OkBtn->Hint = "Cast Shadow";
    OkBtn->SetDefault(true);
    OkBtn->OnClick = [this](TObject* s) { OkBtnClick(s); };
    CancelBtn = Make<TButton>(this, this, "CancelBtn", 52, 58, 46, 21);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->Hint = "Abandon Operation";
    CancelBtn->Cancel = true;
    CancelBtn->OnClick = [this](TObject* s) { CancelBtnClick(s); };
    ShDirLab = Make<TLabel>(this, this, "ShDirLab", 6, 8, 60, 16);
    ShDirLab->SetCaption("Direction");
    ShDir = Make<TComboBox>(this, this, "ShDir", 68, 4, 80, 22);
    ShDir->SetItems({"East", "South-East", "South", "South-West"});
    ShDir->Hint = "Shadow Direction";
    ShDirLab->FocusControl = ShDir;
    ShDepthLab = Make<TLabel>(this, this, "ShDepthLab", 6, 34, 60, 16);
    ShDepthLab->SetCaption("Depth in Points");
    ShDepth = Make<TRxSpinEdit>(this, this, "ShDepth", 68, 30, 80, 22);
    ShDepth->SetMinValue(1);
    ShDepth->SetMaxValue(kMaxDepth);
    ShDepth->SetValue(1);
    ShDepth->Hint = "Shadow Depth";
    ShDepthLab->FocusControl = ShDepth;
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 100, 58, 46, 21);
    HelpBtn->SetCaption("&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = "Drop Shadow";
    Cap->NumColors = 64;

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

// Called from the destructor body, while the base form still exists and its position can be read.
TDropShForm::~TDropShForm() { FormDestroy(this); }

void TDropShForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    // The base class fills in the style first; clearing the bits before that call would be lost.
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

// The labels and boxes take the room their texts need in the font in use;
// the dialog grows to hold them.
void TDropShForm::FitToTexts() {
    // Both labels get the width of the wider text, so that the two boxes line up.
    const int labelWidth = std::max(LabelWidthFor(ShDirLab->Caption()), LabelWidthFor(ShDepthLab->Caption()));
    const int boxLeft = std::max(ShDir->Left(), ShDirLab->Left() + labelWidth + 4);
    // "999" is the widest number the box can hold, matching kMaxDepth.
    const int boxWidth = std::max({ShDir->Width(), ComboWidthFor(ShDir->Items()), SpinEditWidthFor("999")});
    for (TLabel* label : {ShDirLab, ShDepthLab}) label->SetWidth(labelWidth);
    for (TControl* box : {static_cast<TControl*>(ShDir), static_cast<TControl*>(ShDepth)}) {
        box->SetLeft(boxLeft);
        box->SetWidth(boxWidth);
    }
    SetClientWidth(std::max(ClientWidth(), boxLeft + boxWidth + 3));
}

void TDropShForm::FormCreate(TObject*) {
    // Translation comes before fitting, because the translated texts are what gets measured, and
    // fitting before placing, because centring uses the final width.
    if (Lang) TranslateForm(Lang, "[DropShForm]");
    FitToTexts();
    ShDir->SetItemIndex(int(ShadowDirection::East));
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    if (DropShFormLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(DropShFormLeft);
        SetTop(DropShFormTop);
    }
}

void TDropShForm::FormDestroy(TObject*) {
    DropShFormLeft = Left();
    DropShFormTop = Top();
}

namespace {

// A large brush takes seconds: the run shows its progress on the active
// image window, can be stopped with Esc or Cancel, and always ends its bar.
class ShadowProgress {
public:
    ShadowProgress() {
        SetProgressName("Procin");
        ProgressStart(100);
    }
    // Runs on each way out of the scope, including the early return when the undo state cannot be
    // pushed.
    ~ShadowProgress() { ProgressEnd(); }
    ShadowProgress(const ShadowProgress&) = delete;
    ShadowProgress& operator=(const ShadowProgress&) = delete;

    // Reports the position and lets the bar paint; false once stopped.
    bool Step(int position) {
        ProgressStep(position);
        // Handling waiting messages here lets the key press or click that stops the run take
        // effect before the next line asks.
        if (Application) Application->ProcessMessages();
        return LongOperationRunning();
    }
};

}  // namespace

void TDropShForm::OkBtnClick(TObject*) {
    // Set before any work, so the dialog closes whatever the outcome, even when the brush is
    // empty.
    ModalResult = mrOk;
    if (BrushImage.Empty()) return;
    // The list's order must match the values of ShadowDirection. With nothing chosen, index -1
    // clamps to 0.
    const auto direction = ShadowDirection(std::clamp(ShDir->ItemIndex(), 0, 3));
    ShadowProgress progress;
    // A shadow that could not be undone is not cast.
    if (!BrushMenuUndo.push(BrushImage, "ShadBr", nullptr, -1, -1, -1, -1)) return;
    const int depth = std::clamp(int(std::trunc(ShDepth->Value())), 1, kMaxDepth);
    // The push took the first fifth, the cast takes the next three.
    const ShadowStep step = [&progress](int percent) { return progress.Step(20 + percent * 3 / 5); };
    try {
        // Catches a stop made while the undo state was being pushed, before any casting starts.
        if (!step(0)) throw ShadowStopped();
        // The brush paints into the active picture: its key tells the holes.
        const holes::Key holes = ActiveImage ? holes::Key(ActiveImage->keyColour) : holes::Key();
        Buffer composite = CastDropShadow(BrushImage, direction, depth, DrawingColourPixel(), step, holes);
        if (composite.Empty()) throw ShadowStopped();
        // Reached only with a finished result; until here BrushImage still holds the old brush.
        // The cast to Buffer& replaces just the bitmap part of the object.
        static_cast<Buffer&>(BrushImage) = std::move(composite);
    } catch (const std::bad_alloc&) {
        LangMessageBox("BrTooBig", "Err", MB_ICONEXCLAMATION);
        BrushMenuUndo.undo(BrushImage, false);
        SelectPreviousTool(true);
    } catch (const ShadowStopped&) {
        // Stopped by the user: the brush as it was, without the state.
        BrushMenuUndo.undo(BrushImage, false);
    }
    progress.Step(85);
    // Runs after success and after both failures. ColorizeBrush builds ColoredBrush from
    // BrushImage, so it has to follow the crop.
    CropBrush();
    ColorizeBrush(false);
}

void TDropShForm::CancelBtnClick(TObject*) { ModalResult = mrCancel; }

void TDropShForm::FormKeyDown(TObject* sender, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) CancelBtnClick(sender);
    else if (key == VK_RETURN) OkBtnClick(sender);
    else return;
    // Zeroing the key marks it as handled, so the form does not process it again; other keys
    // returned above untouched.
    key = 0;
}

void TDropShForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

void ShowDropShadowDialog() {
    auto form = std::make_unique<TDropShForm>(Application);
    // Runs FormCreate, so the texts, size and position are settled before the dialog appears.
    form->DoCreate();
    form->ShowModal();
}
