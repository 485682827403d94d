// The grid: snapping of tool points, its toggle, its bar's buttons and the
// tool that sets its origin.
#include "grid.h"

#include <cmath>
#include <cstdint>

#include "brush_engine.h"
#include "document/udbuffer.h"
#include "input/mouse_dispatch.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "spin_edit.h"
#include "tool_manager/option_bar.h"
#include "toolbar.h"

namespace {

constexpr int kMaxGridValue = 16384;

// A spin edit's value cut to an integer within [lo, hi]; `fallback` without
// the control.
int SpinValue(TRxSpinEdit* spin, int lo, int hi, int fallback) {
    if (spin == nullptr) return fallback;
    const double v = std::trunc(spin->Value());
    if (std::isnan(v)) return fallback;
    return v < lo ? lo : v > hi ? hi : int(v);
}

void SetSpin(TRxSpinEdit* spin, int value) {
    if (spin) spin->SetValue(value);
}

// Switching the grid moves the pointer onto the point the tool now gets.
void MovePointerToToolPoint(bool snap) {
    if (OutsidePicture || MouseX == -32768) return;
    int x = MouseX, y = MouseY;
    if (snap && CurrentTool->grid) SnapPoint(x, y, CurrentGrid());
    MoveCursorTo(x, y);
}

}  // namespace

void SnapPoint(int& x, int& y, const GridSpec& grid) {
    auto snap = [](int v, int step, int origin) {
        if (step < 1) return v;
        const int64_t r = origin % step;  // the sign of the dividend, as C++ has it
        const int64_t snapped = r + step * ((int64_t(v) + step / 2 - r) / step);
        return int(snapped);
    };
    x = snap(x, grid.w, grid.ox);
    y = snap(y, grid.h, grid.oy);
}

GridSpec CurrentGrid() {
    GridSpec g;
    if (!MainForm) return g;
    g.w = SpinValue(MainForm->GridDx, 1, kMaxGridValue, g.w);
    g.h = SpinValue(MainForm->GridDy, 1, kMaxGridValue, g.h);
    g.ox = SpinValue(MainForm->GridPx, 0, kMaxGridValue, g.ox);
    g.oy = SpinValue(MainForm->GridPy, 0, kMaxGridValue, g.oy);
    return g;
}

void SnapToGrid(int& x, int& y) {
    if (!GridTool.IsOn()) return;
    SnapPoint(x, y, CurrentGrid());
}

// --- the toggle

P_grid::P_grid() {
    kind = toolkind::Toggle;
    help = 3400;
    barKey = "xxx";
    steps = 0;
    key = "GridIcon";
}

void P_grid::Activate() {
    if (MainForm) {
        TToolbar97* bar = MainForm->GridBar;
        bar->DockRow = 1;
        bar->SetEnabled(true);
        for (TControl* c : bar->Controls()) {
            c->SetVisible((c->Tag >> 12) <= Level);
            c->SetEnabled(true);
        }
        bar->Show();
        bar->AdjustSize();
        MainForm->FitToToolbars();
    }
    MovePointerToToolPoint(true);
}

void P_grid::Deactivate(P_icon*) {
    HideOptionBar(this, nullptr);
    if (MainForm) MainForm->FitToToolbars();
    MovePointerToToolPoint(false);
}

// --- the origin tool

P_gridpos::P_gridpos() {
    kind = toolkind::Transient;
    grid = false;
    help = 3400;
    steps = 1;
}

void P_gridpos::Activate() { SetToolPrompt(this, "GridSet"); }

void P_gridpos::MouseMove() {
    HidePreview();
    StampBrush(ToolX, ToolY);
    shown_ = true;
    shownX_ = ToolX, shownY_ = ToolY;
}

void P_gridpos::HidePreview() {
    if (!shown_) return;
    shown_ = false;
    PreviewBrushOutline(shownX_, shownY_);
}

void P_gridpos::Click() {
    if (!MainForm) return;
    SetSpin(MainForm->GridPx, MouseX);
    SetSpin(MainForm->GridPy, MouseY);
}

// --- the grid bar's buttons

void TMainForm::SetGridDeltaFromBrush(TObject*) {
    if (BrushImage.Empty()) return;
    SetSpin(GridDx, BrushImage.Width());
    SetSpin(GridDy, BrushImage.Height());
}

void TMainForm::SetGridOrigin(TObject*) { SelectTool(&GridposTool, true, -1); }

P_grid GridTool;
P_gridpos GridposTool;
