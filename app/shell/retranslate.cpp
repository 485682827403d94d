/*
 * Brings windows, menus and tool hints that already exist up to date after a change of language or
 * of a shared switch. The two Apply functions copy a global flag to the image windows' buttons, so
 * the caller sets the flag first. Retranslate gets the component items from ComponentMenuItems and
 * pairs them with CompTable and EffectGroups purely by counting, so the menu and the tables must
 * keep the same order.
 */
#include "shell/retranslate.h"

#include "adobe_plugins.h"
#include "application.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "document/udbuffer.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "shell/grid_bar.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "text_form.h"
#include "text_tool.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

TMenuItem* ImageMenu() { return MainForm ? MainForm->Find<TMenuItem>("Image1") : nullptr; }

// A component's display name as its menu item shows it.
std::string ComponentCaption(int index) {
    // An index past the table yields a bare "&", so a menu with more items than components gets
    // empty captions instead of a read out of range.
    if (index < 0 || index >= CompCount) return "&";
    return "&" + CompDescText(CompTable[size_t(index)].name);
}

}  // namespace

std::vector<TMenuItem*> ComponentMenuItems() {
    std::vector<TMenuItem*> items;
    TMenuItem* menu = ImageMenu();
    if (!menu) return items;
    bool afterSeparator = false;
    for (int i = 0; i < menu->Count(); ++i) {
        TMenuItem* item = menu->Items(i);
        // Everything up to and including the first separator is passed over; later separators are
        // not treated specially here and depend on the test below.
        if (!afterSeparator) {
            afterSeparator = item->IsSeparator();
            continue;
        }
        // The form's own items have names; the scan's have none.
        if (item->Tag == -1 || !item->Name.empty() || item == AdobeCategoryMenus) continue;
        items.push_back(item);
    }
    return items;
}

void ApplyAntiAliasToWindows() {
    if (CurrentTool == &TextTool) TextSettingsChanged(false);
    for (int i = 0; i < ImageFormCount; ++i) ImageForms[i]->AntiAliasBtn->SetDown(AntiAlias);
}

void ApplyInstBrushToWindows(bool deselect) {
    for (int i = 0; i < ImageFormCount; ++i) ImageForms[i]->InstBrushBtn->SetDown(InstBrush);
    // The selection is dropped only when the brush is on and the caller asks for it; the tools are
    // updated in either case by the call that follows.
    if (InstBrush && deselect && ActiveImage) Deselect(*ActiveImage, true);
    startup::ApplyInstantBrush();
}

// The strip is measured again first, because its width follows from the menu's items. The help
// file's name is a language text too, so it is set anew near the end.
void TMainForm::Retranslate() {
    startup::SetStripWidth(this);
    FitGridBarTexts(*this);

    for (int i = 0; i < ImageFormCount; ++i) {
        TImageForm* form = ImageForms[i];
        UpdateCaption(form, 0);
        form->AntiAliasBtn->Hint = LangText("AABtn");
        form->InstBrushBtn->Hint = LangText("IBBtn");
    }

    // The scan added one item per component, or one per group with Browse,
    // a separator and the group's components, in the table's order.
    int component = 0, group = 0;
    // For a menu of A, then a group holding Browse, a separator, B and C, the components count A =
    // 0, B = 1, C = 2, while the group takes entry 0 of EffectGroups. The two counters run
    // independently.
    for (TMenuItem* item : ComponentMenuItems()) {
        if (item->Count() == 0) {
            item->SetCaption(ComponentCaption(component++));
            continue;
        }
        item->Items(0)->SetCaption(LangText("Browse"));
        if (group < int(EffectGroups.size())) item->SetCaption("&" + CompDescText(EffectGroups[size_t(group)]));
        ++group;
        // Starts at 2 because item 0 is Browse and item 1 the separator; neither uses up a
        // component.
        for (int s = 2; s < item->Count(); ++s) item->Items(s)->SetCaption(ComponentCaption(component++));
    }

    // ToolGroupCount is itself a valid index here, hence the <=; the second test keeps the loop
    // inside the array.
    for (int g = 0; g <= ToolGroupCount && g < kMaxToolGroups; ++g) {
        ToolGroup& group = ToolGroups[g];
        if (!group.button) continue;
        const ToolVariant& variant = ToolVariants[group.current];
        std::string hint;
        if (variant.tool == &ComponentBrushTool || variant.tool == &ComponentTool) {
            // The search does not stop at a match, so the last component with this variant gives
            // the hint; without one the hint holds no name.
            for (int c = 0; c < CompCount; ++c)
                if (CompTable[size_t(c)].toolVariant == group.current) hint = CompDescText(CompTable[size_t(c)].name);
        } else if (variant.tool) {
            hint = LangText(variant.tool->key);
        }
        AppendShortcutText(hint, group.shortcut);
        group.button->Hint = hint;
    }

    startup::SetHelpFile();
    SelectPreviousTool(true);
}
