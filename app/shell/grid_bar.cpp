// The grid tool's bar: spacing and origin of the grid, and two buttons that
// take them from the brush and from a clicked point.
#include <algorithm>

#include "shell/grid_bar.h"
#include "shell/main_form.h"
#include "spin_edit.h"
#include "text_fit.h"

namespace {

// A flag bit in a control's Tag. Here the two buttons and the empty Label5 carry it.
constexpr int kExpertTag = 1 << 12;  // shown from user level 1 up

}  // namespace

// Needs GridBar to exist already, since each control is parented to it as it is made. The controls
// are given no position of their own: ArrangeInRow is set first, and the order of the calls below
// is the order in which they join the bar.
void TMainForm::BuildGridBar() {
    GridBar->ArrangeInRow = true;
    auto label = [this](const char* name, const char* caption, int width) {
        auto* l = new TLabel(this);
        l->Name = name;
        l->SetCaption(caption);
        l->SetBounds(0, 0, width, 14);
        l->SetParent(GridBar);
        return l;
    };
    // The spacing fields start at 8 with a minimum of 1, which keeps a zero step out of their
    // range; the position fields start at their minimum of 0.
    auto spin = [this](const char* name, double minimum, double start) {
        auto* s = new TRxSpinEdit(this);
        s->Name = name;
        s->SetValueType(vtInteger);
        s->SetMinValue(minimum);
        s->SetMaxValue(16384);
        s->SetValue(start);
        s->SetWidth(62);
        s->SetParent(GridBar);
        return s;
    };
    auto button = [this](const char* name, const char* caption, int width, TNotifyEvent click) {
        auto* b = new TToolbarButton97(this);
        b->Name = name;
        b->SetCaption(caption);
        b->SetFlat(false);
        b->SetBounds(0, 0, width, 21);
        b->Tag = kExpertTag;
        b->OnClick = std::move(click);
        b->SetParent(GridBar);
        return b;
    };
    Label1 = label("Label1", "Delta X", 40);
    GridDx = spin("GridDx", 1, 8);
    Label2 = label("Label2", "Delta Y", 40);
    GridDy = spin("GridDy", 1, 8);
    Label3 = label("Label3", "X Position", 54);
    GridPx = spin("GridPx", 0, 0);
    Label4 = label("Label4", "Y Position", 54);
    GridPy = spin("GridPy", 0, 0);
    Label5 = label("Label5", "", 6);
    Label5->Tag = kExpertTag;
    BrushSizeBtn = button("BrushSizeBtn", "Br&ush Size", 70, [this](TObject* s) { SetGridDeltaFromBrush(s); });
    GridOrigBtn = button("GridOrigBtn", "&Set Origin", 70, [this](TObject* s) { SetGridOrigin(s); });
    FitGridBarTexts(*this);
}

// A label only grows: one 40 wide whose text needs 52 becomes 52, and a later shorter text leaves
// it at 52. The captionless Label5 keeps its width of 6.
void FitGridBarTexts(TMainForm& form) {
    if (!form.GridBar) return;
    for (TLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4})
        if (label) label->SetWidth(std::max(label->Width(), LabelWidthFor(label->Caption())));
    form.GridBar->AdjustSize();
}
