// The Options menu: the bars' visibility and the brush's colour modes.
#include "brush_engine.h"
#include "brush_state.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"

namespace {
void CheckItem(TMainForm* form, const char* name, bool checked) {
    if (auto* item = form->Find<TMenuItem>(name)) item->SetChecked(checked);
}

// Shows or hides a bar; either way it leaves the dock it was in and floats on
// the main window, where the item brings it back.
void ToggleBar(TMainForm* form, TToolbar97* bar, const char* item) {
    const bool show = !bar->Visible();
    if (show) {
        if (!bar->Floating()) bar->Float();
        bar->SetVisible(true);
    } else {
        // Hidden first, so that it does not flash up as it leaves its dock.
        bar->SetVisible(false);
        if (!bar->Floating()) bar->Float();
    }
    CheckItem(form, item, show);
}
}  // namespace

void TMainForm::ToolbarVisibClick(TObject*) { ToggleBar(this, Toolbar, "ToolbarVisib"); }
void TMainForm::ToolbarClose(TObject*) { CheckItem(this, "ToolbarVisib", false); }
void TMainForm::PaletteVisibClick(TObject*) { ToggleBar(this, Palettebar, "PaletteVisib"); }
void TMainForm::PalettebarClose(TObject*) { CheckItem(this, "PaletteVisib", false); }

void TMainForm::StdFuncVisibClick(TObject*) {
    const bool show = !FuncDock->Visible();
    FuncDock->SetVisible(show);
    Funcbar->SetVisible(show);
    CheckItem(this, "StdFuncVisib", show);
    FitToToolbars();
}

void TMainForm::Paint1Click(TObject*) {
    SetBrushPaintMode();
    PointerMoved(true, true);
}

void TMainForm::Color1Click(TObject*) {
    SetBrushColorMode();
    PointerMoved(true, true);
}

void TMainForm::Replace1Click(TObject*) {
    SetBrushReplaceMode();
    PointerMoved(true, true);
}
