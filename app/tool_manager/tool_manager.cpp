// The tool manager: makes a tool current, runs one-shot commands, switches
// toggles, and takes the current tool out of service around other work.
#include <exception>
#include <memory>

#include "bitmap.h"
#include "document/udbuffer.h"
#include "lang/lang.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/tool_panel.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"

namespace {

// The glyph each group button shows: a copy of its current variant's glyph,
// with the variant mark when the group has more than one variant. The
// buttons only borrow them.
std::unique_ptr<TBitmap> groupGlyphs[kMaxToolGroups];

// Undoes the state the current tool pushed at the first press of steps it
// has not finished; no redo state is made.
void RollBackUnfinishedSteps() {
    if (!CurrentTool->undo || ToolStep == 0) return;
    ToolHost& host = CurrentToolHost();
    if (UDBuffer* doc = host.ActiveDocument()) host.RollBackNewest(*doc);
}

// Re-arranging of the dock and the option bar waits until the tool change is
// complete, however it ends.
class BarUpdate {
public:
    BarUpdate() { BeginBarUpdate(); }
    ~BarUpdate() {
        EndBarUpdate();
        if (MainForm) MainForm->FitToToolbars();
    }
    BarUpdate(const BarUpdate&) = delete;
    BarUpdate& operator=(const BarUpdate&) = delete;
};

// A broken bar description must not stop the tool change: the tool works
// with its options' defaults.
template <typename F>
void SparingBar(F&& barCall) {
    try {
        barCall();
    } catch (const std::exception&) {
    }
}

// The index in ToolVariants of the tool's entry in group g, or -1.
int FindVariant(const ToolGroup& g, const P_icon* tool) {
    for (int i = g.first; i < g.first + g.count && i < kMaxToolVariants; ++i)
        if (ToolVariants[i].tool == tool) return i;
    return -1;
}

void ShowVariantOnButton(int groupIndex, ToolGroup& g, int variant, P_icon* tool) {
    g.current = variant;
    TToolbarButton97* button = tool->button;
    if (const TBitmap* glyph = ToolVariants[variant].glyph; glyph && !glyph->Empty()) {
        auto copy = std::make_unique<TBitmap>();
        copy->LoadFromPixels(glyph->Width(), glyph->Height(), glyph->ScanLine(0));
        if (g.count > 1) DrawVariantMark(*copy);
        button->Glyph = copy.get();
        groupGlyphs[groupIndex] = std::move(copy);
        button->Invalidate();
    }
    std::string hint = ToolVariantName(variant);
    AppendShortcutText(hint, g.shortcut);
    button->Hint = hint;
}

// Shows the tool on its group's button and presses the button.
void ShowOnGroupButton(P_icon* tool, int variant) {
    TToolbarButton97* button = tool->button;
    const int groupIndex = button->Tag;
    if (groupIndex >= 0 && groupIndex <= ToolGroupCount && groupIndex < kMaxToolGroups) {
        ToolGroup& g = ToolGroups[groupIndex];
        if (g.rightTool != tool) {
            const bool inGroup = variant >= g.first && variant < g.first + g.count && variant < kMaxToolVariants &&
                                 ToolVariants[variant].tool == tool;
            if (!inGroup) variant = FindVariant(g, tool);
            if (variant >= 0) ShowVariantOnButton(groupIndex, g, variant, tool);
        }
    }
    button->SetDown(true);
}

void SwitchToggle(P_icon* tool) {
    if (tool->steps == 0) {
        if (tool->button) tool->button->SetDown(true);
        tool->Activate();
    } else {
        tool->Deactivate(CurrentTool);
        if (tool->button) tool->button->SetDown(false);
    }
    tool->steps = tool->steps == 0 ? 1 : 0;
}

}  // namespace

void SelectTool(P_icon* tool, bool hidePreview, int variant) {
    if (!tool) return;
    ToolHost& host = CurrentToolHost();
    // Only the undo list: the variants pop-up selects through here and closes
    // itself, and a click on its group button must leave it open for a pick.
    CloseUndoListPopup();
    if (tool->IsToggle()) {
        // A toggle leaves the current tool alone, and so its suspension too.
        SwitchToggle(tool);
        return;
    }
    // The tool out of service is replaced: a pending resume must not bring it back.
    P_icon* outOfService = SuspendCount < 0 ? SuspendedTool : nullptr;
    SuspendCount = 0;
    SuspendedTool = nullptr;

    while (tool->IsOneShot()) {
        HideToolPreview();
        RollBackUnfinishedSteps();
        CurrentTool->Deactivate(tool);
        // Nothing of the old tool's previews outlives it.
        host.ClearPreview();
        tool->Activate();
        if (tool->button) tool->button->Hint = LangText(tool->key);
        P_icon* command = tool;
        if (ReturnTool) {
            tool = ReturnTool;
            ReturnTool = nullptr;
            variant = -1;
        } else {
            tool = outOfService ? outOfService : CurrentTool;
            variant = tool->IsTransient() ? TransientVariant : -1;
        }
        outOfService = nullptr;
        hidePreview = false;
        CurrentTool = command;
        // The command's own undo state is not an unfinished step to roll back.
        ToolStep = 0;
    }

    if (tool->IsTransient())
        TransientVariant = variant;
    else
        LastTool = tool;
    if (hidePreview) HideToolPreview();
    host.SetStatusText(2, "");

    BarUpdate barUpdate;
    SparingBar([&] { HideOptionBar(CurrentTool, tool); });
    RollBackUnfinishedSteps();
    CurrentTool->Deactivate(tool);
    host.ClearPreview();
    CurrentTool = tool;
    if (tool->button) ShowOnGroupButton(tool, variant);
    host.SetHelpContext(tool->help);
    ToolStep = 0;
    SparingBar([&] { ShowOptionBar(tool); });
    tool->Activate();
    // An Activate may have handed over to another tool already.
    host.SetViewCursors(CurrentTool->cursor);
    PointerMoved(false, true);
}

void SelectPreviousTool(bool hidePreview) { SelectTool(LastTool, hidePreview, -1); }

void SuspendTool() {
    if (SuspendCount < 0) return;
    --SuspendCount;
    HideToolPreview();
    // Its steps end as they do when another tool is chosen: the state that
    // unfinished steps pushed goes back, and no open state is left to the
    // work that follows.
    RollBackUnfinishedSteps();
    CurrentTool->Deactivate(nullptr);
    // Out of service, the tool shows nothing over any view.
    CurrentToolHost().ClearPreview();
    OutsidePicture = true;
    SuspendedTool = CurrentTool;
    CurrentTool = &IdleTool;
    ToolStep = 0;
}

void ResumeTool() {
    // Only a suspended tool comes back; a resume without its suspend does nothing.
    if (SuspendCount >= 0) return;
    ++SuspendCount;
    CurrentTool = SuspendedTool ? SuspendedTool : &IdleTool;
    CurrentTool->Activate();
    NotifyToolMove();
}
