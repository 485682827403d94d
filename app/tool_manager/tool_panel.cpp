/*
 * Runs the tool panel: presses on the group buttons, the pop-up that offers a group's variants,
 * and the repeated work of the heartbeat. A left press on a group with several variants arms
 * IconTimer and leaves the group in its tag, from which ShowIconPanel builds the pop-up; a click
 * selects the group's current variant, and a pick in the pop-up changes it. Tags carry the
 * indexes: the group on a panel button and on the pop-up itself, the place within the group on a
 * pop-up button. Selections pass through Select, and IconPanel, IconPanelShown and
 * IconPanelAutoClose tie the handlers together.
 */
#include "tool_manager/tool_panel.h"

#include <algorithm>

#include "bitmap.h"
#include "lang/lang.h"
#include "panel.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"
#include "tool_objects.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

TIconPanel* IconPanel = nullptr;
bool IconPanelShown = false;
bool IconPanelAutoClose = true;

namespace {

constexpr int kCell = 32;            // a variant button of the pop-up
constexpr int kGroupButtonSize = 28;  // a group button of the tool panel
constexpr int kCursorCloseShape = -56;  // "CROSSOK": a click here closes the polygon

PanelSelectFunc panelSelect;

void Select(P_icon* tool, bool hidePreview, int variant) {
    if (panelSelect) panelSelect(tool, hidePreview, variant);
    else SelectTool(tool, hidePreview, variant);
}

// The group of a panel button (its tag), or -1.
int GroupOf(TObject* sender) {
    // ToolGroupCount is the index of the last group, -1 when there is none, so the upper bound is
    // inclusive. A null sender or one that is no component fails the cast and gives -1 too.
    auto* c = dynamic_cast<TComponent*>(sender);
    if (!c || c->Tag < 0 || c->Tag > ToolGroupCount) return -1;
    return c->Tag;
}

// Sets a flag for a scope and puts back what it was.
class FlagFor {
public:
    // old_ is read in the initializer list, before the body overwrites the flag.
    FlagFor(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
    ~FlagFor() { flag_ = old_; }
    FlagFor(const FlagFor&) = delete;
    FlagFor& operator=(const FlagFor&) = delete;

private:
    bool& flag_;
    bool old_;
};

}  // namespace

PanelSelectFunc SetPanelSelectFunc(PanelSelectFunc func) {
    PanelSelectFunc old = std::move(panelSelect);
    panelSelect = std::move(func);
    return old;
}

// The 4 extra pixels are a 2-pixel edge on each side of the cells. Five variants in 3 columns give
// 3 * 32 + 4 = 100 wide and two rows, 68 high. With button.left 1000 on a screen 1100 wide, 1028 +
// 100 passes the edge, so left becomes 900.
RECT IconPanelBounds(const RECT& button, int count, int columns, int screenWidth) {
    columns = std::max(columns, 1);
    int width = std::min(count, columns) * kCell + 4;
    int height = (count + columns - 1) / columns * kCell + 4;
    int left = button.left + kGroupButtonSize;
    if (left + width > screenWidth) {
        left = button.left - width;
        // Too wide for either side: as far right as still shows all of it.
        if (left < 0) left = std::max(0, screenWidth - width);
    }
    return RECT{left, button.top, left + width, button.top + height};
}

// --- the pop-up

TIconPanel::TIconPanel(TComponent* owner) : TForm(owner) {
    Name = "IconPanel";
    IconPanel = this;
    IconPanelAutoClose = true;
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    KeyPreview = true;
    SetBounds(0, 0, 318, 99);
    IconBevel = new TPanel(this);
    IconBevel->Name = "IconBevel";
    IconBevel->BevelOuter = bvRaised;
    IconBevel->ShowCaption = false;
    IconBevel->SetBounds(0, 0, 318, 99);
    IconBevel->SetParent(this);
    // The variant buttons don't exist until OnCreate runs, so DoCreate must come before any use of
    // Buttons.
    OnCreate = [this](TObject* s) { InitButtons(s); };
    OnKeyPress = [this](TObject* s, wchar_t& key) { CloseForm2(s, key); };
    OnDeactivate = [this](TObject* s) { CloseForm(s); };
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
}

TIconPanel::~TIconPanel() {
    // A newer pop-up may already be registered when this one is destroyed; its globals must then
    // stay as they are.
    if (IconPanel == this) {
        IconPanel = nullptr;
        IconPanelShown = false;
    }
}

void TIconPanel::InitButtons(TObject*) {
    for (int i = 0; i < kButtons; ++i) {
        auto* b = new TToolbarButton97(this);
        b->Name = "Icon" + std::to_string(i);
        b->Tag = i;
        b->SetBounds(0, 0, kCell, kCell);
        b->OnClick = [this](TObject* s) { IconSelected(s); };
        // Inside the bevel, so the bevel never paints over them.
        b->SetParent(IconBevel);
        Buttons[i] = b;
    }
}

// The form's tag is the group and the sender's tag the place in it: with first 10, the button
// tagged 2 picks variant 12. A tag outside the group selects nothing, but the pop-up still closes.
void TIconPanel::IconSelected(TObject* sender) {
    int g = Tag;
    auto* b = dynamic_cast<TComponent*>(sender);
    if (g >= 0 && g <= ToolGroupCount && b && b->Tag >= 0 && b->Tag < ToolGroups[g].count) {
        ToolGroup& group = ToolGroups[g];
        int v = group.first + b->Tag;
        if (group.button) {
            group.button->Glyph = ToolVariants[v].glyph;
            group.button->Invalidate();
        }
        group.current = v;
        Select(ToolVariants[v].tool, true, v);
    }
    Close();
}

void TIconPanel::CloseForm2(TObject*, wchar_t& key) {
    if (key == 27) Close();
}

void TIconPanel::CloseForm(TObject*) {
    // IconMouseClick clears the flag while it selects, so a focus change caused by the tool change
    // leaves the pop-up open.
    if (IconPanelAutoClose) Close();
}

void TIconPanel::FormClose(TObject*, TCloseAction& action) {
    IconPanelShown = false;
    // Forgotten here already, not just in the destructor, so a later CloseIconPanel does not close
    // this form again.
    if (IconPanel == this) IconPanel = nullptr;
    // The glyphs belong to the tables; a closed pop-up shows none of them.
    for (TToolbarButton97* b : Buttons)
        if (b) b->Glyph = nullptr;
    Hide();
    Release();
    action = caFree;
}

void CloseIconPanel() {
    if (IconPanel) IconPanel->Close();
}

void CloseOpenPopups() {
    CloseUndoListPopup();
    CloseIconPanel();
}

// --- the panel's buttons

void TMainForm::IconMouseDown(TObject* sender, TMouseButton button, TShiftState, int, int) {
    // A new press cancels the pop-up still pending from an earlier one, whichever button is
    // pressed.
    IconTimer->SetEnabled(false);
    int g = GroupOf(sender);
    if (g < 0) return;
    // Button 1 is the right button: it selects the group's right tool at once, with no variant. A
    // left press selects nothing here; that is left to IconMouseClick.
    if (button == 1) {
        if (!ToolGroups[g].rightTool) return;
        CloseIconPanel();
        Select(ToolGroups[g].rightTool, true, -1);
        return;
    }
    CloseIconPanel();
    if (ToolGroups[g].count >= 2) {
        // The timer keeps the group (the button's tag) for the pop-up.
        IconTimer->Tag = g;
        IconTimer->SetEnabled(true);
    }
}

void TMainForm::IconMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    // Letting go before the timer fires means a plain click, so no pop-up opens.
    IconTimer->SetEnabled(false);
    if (IconPanelShown && IconPanel) IconPanel->BringToFront();
    else if (GetActiveWindow() == Handle()) BringToFront();
}

void TMainForm::IconMouseClick(TObject* sender) {
    int g = GroupOf(sender);
    if (g < 0) return;
    {
        // The inner block ends the guard right after the selection, so losing the focus closes the
        // pop-up again from then on.
        FlagFor keepOpen(IconPanelAutoClose, false);
        int current = ToolGroups[g].current;
        Select(ToolVariants[current].tool, true, current);
    }
    if (IconPanelShown && IconPanel) IconPanel->BringToFront();
}

void TMainForm::ShowIconPanel(TObject*) {
    // Stopped first, so one press opens one pop-up.
    IconTimer->SetEnabled(false);
    CloseIconPanel();
    int g = IconTimer->Tag;
    // A group registered without a main window has no button to place the pop-up at.
    if (g < 0 || g > ToolGroupCount || !ToolGroups[g].button) return;
    const ToolGroup& group = ToolGroups[g];
    RECT at{};
    GetWindowRect(group.button->Handle(), &at);
    RECT r = IconPanelBounds(at, group.count, group.columns, GetSystemMetrics(SM_CXSCREEN));
    int width = r.right - r.left, height = r.bottom - r.top;

    auto* panel = new TIconPanel(this);
    // Runs InitButtons, which fills the Buttons array that the loop below reads.
    panel->DoCreate();
    panel->SetBounds(r.left, r.top, width, height);
    panel->IconBevel->SetBounds(0, 0, width, height);
    int columns = std::max(group.columns, 1);
    // All kButtons buttons exist whatever the group's size, so those past its count are hidden.
    for (int i = 0; i < TIconPanel::kButtons; ++i) {
        TToolbarButton97* b = panel->Buttons[i];
        if (i >= group.count) {
            b->Hide();
            continue;
        }
        const ToolVariant& v = ToolVariants[group.first + i];
        b->Glyph = v.glyph;
        b->Hint = ToolVariantName(group.first + i);
        b->SetFlat(FlatIcons);
        // Cells fill row by row inside the 2-pixel edge: with 3 columns, i = 4 lands in column 1,
        // row 1, at (34, 34).
        b->SetBounds((i % columns) * kCell + 2, (i / columns) * kCell + 2, kCell, kCell);
        b->Show();
    }
    IconPanelShown = true;
    // IconSelected reads the group from this tag, so it is set before the pop-up can be clicked.
    panel->Tag = g;
    panel->Show();
}

// The timer serves as a flag: while it is enabled its time has not run out, and firing merely
// switches it off.
void TMainForm::DragIsSure(TObject*) { DragTimer->SetEnabled(false); }

void TMainForm::ImageChangeTimerTimer(TObject*) { ImageChangeTimer->SetEnabled(false); }

// --- the heartbeat

void TMainForm::ActivateIconFunc(TObject*) {
    bool haveImage = ImageFormCount > 0;
    if (haveImage) {
        // Nothing while the windows are between documents.
        if (!ActiveImageForm || ActiveImage != &ActiveImageForm->document) return;
        if (CurrentTool == &SprayTool) SprayBurst();
        else if (CurrentTool == &AirbrushTool) AirbrushDab();
        if (!OutsidePicture && (CurrentTool == &FillPolyTool || CurrentTool == &CutPolyTool)) {
            auto* shape = dynamic_cast<P_filled*>(CurrentTool);
            int cursor = shape && IsNearStart(*shape) ? kCursorCloseShape : CurrentTool->cursor;
            if (ActiveImageForm->ShowBuf->Cursor != cursor) ActiveImageForm->ShowBuf->Cursor = cursor;
        }
        // The outline is drawn when the count is 0, and the count runs 0, 1, 2, 0, so it moves on
        // every third beat.
        if (ActivityTicks == 0 && ActiveImage->viewOutline) DrawMarchingAnts(*ActiveImage, true);
        ActivityTicks = (ActivityTicks + 1) % 3;
    }
    // The Undo and Redo buttons follow the lists also with no window open.
    bool canUndo = haveImage && ToolStep == 0 && ActiveImage && ActiveImage->undoList;
    // Both buttons stay off while a tool is between its steps, when ToolStep is not 0.
    bool canRedo = haveImage && ToolStep == 0 && ActiveImage && ActiveImage->redoList;
    if (UndoBtn->Enabled() != canUndo) UndoBtn->SetEnabled(canUndo);
    if (RedoBtn->Enabled() != canRedo) RedoBtn->SetEnabled(canRedo);
    if (haveImage && NeighboursStale) {
        // Cleared before the rebuild, so a request raised during it is kept for the next beat.
        NeighboursStale = false;
        RebuildNeighbours();
    }
}
