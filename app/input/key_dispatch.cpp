/*
 * Turns a key press into at most one result, tried in a fixed order: a tool shortcut, a window
 * switch, a key left to the focused control, then a table command. ImageFormKeyDown works out the
 * key code and the focus tag, asks the matchers in that order and hands table commands to
 * PerformKeyCommand, which changes forms, swatches and global settings. Matching is not free of
 * effects, as MatchToolKey may move a group on to its next variant. Modifier keys also act on the
 * side: Shift starts the axis lock that the mouse dispatch applies, and Ctrl or Alt changes the
 * selection cursor.
 */
#include "input/key_dispatch.h"

#include <algorithm>
#include <cmath>

#include "application.h"
#include "input/colour_keys.h"
#include "input/dispatch_state.h"
#include "input/mouse_dispatch.h"
#include "menu.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_registry.h"
#include "toolbar.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "windows/zoom.h"

bool ColourKeysRGB = false;

namespace {
// Screen cursors of the selection tools while Ctrl adds or Alt subtracts.
constexpr int kCursorCrossPlus = -58;
constexpr int kCursorCrossMinus = -57;
constexpr int kCursorWandPlus = -48;
constexpr int kCursorWandMinus = -47;
constexpr int kColourPanel = 2;

// Cut, copy, paste, delete and undo run through the menu item's own Click. Without a main form or
// an item of that name nothing happens.
void ClickMenuItem(const char* name) {
    if (!MainForm) return;
    if (TMenuItem* item = MainForm->Find<TMenuItem>(name)) item->Click();
}

void ShowColourText(TImageForm* form, const ColourValues& c) {
    if (form) form->StatusBar->Panels[kColourPanel]->SetText(ColourPanelText(c, ColourKeysRGB, ColorInHex));
}

// Reads MainForm unchecked, so callers must test it first. Hue, saturation and value come from the
// tag, not from the pixel.
ColourValues DrawColourValues() {
    return ColourOfSwatch(PixelOfColor(MainForm->DrawCol->Color()), MainForm->DrawCol->Tag);
}

void ZoomBy(int amount) {
    if (!MainForm) return;
    // A step of 2 taken one position before the maximum stops at the maximum.
    const int position = std::clamp(MainForm->Zoom->Position() + amount, kMinZoomPosition, kMaxZoomPosition);
    MainForm->Zoom->SetPosition(position);
    if (ActiveImage && ActiveImage->outline) ScaleOutline(*ActiveImage);
    ApplyZoom();
}

// Calls the form's scroll handler directly once the bar has its new position.
void ScrollTo(TImageForm* form, TControlScrollBar& bar, int position) {
    bar.SetPosition(position);
    form->MaxSizeScroll(form->MaxSize);
}

SelectionKind SelectionKindOf(const P_icon* tool) {
    if (IsSelectionTool(tool)) return SelectionKind::Outline;
    if (IsWandTool(tool)) return SelectionKind::Wand;
    return SelectionKind::None;
}
}  // namespace

// Ctrl wins when both modifiers are held. The caller reads 0 as "leave the cursor as it is", not
// as a cursor number.
int SelectionModifierCursor(SelectionKind kind, int code) {
    const bool ctrl = code & keycode::Ctrl, alt = code & keycode::Alt;
    if (kind == SelectionKind::None || !(ctrl || alt)) return 0;
    if (kind == SelectionKind::Outline) return ctrl ? kCursorCrossPlus : kCursorCrossMinus;
    return ctrl ? kCursorWandPlus : kCursorWandMinus;
}

ToolKeyMatch MatchToolKey(int code) {
    if (code == 0) return {};
    for (int g = 0; g <= ToolGroupCount && g < kMaxToolGroups; ++g) {
        ToolGroup& group = ToolGroups[g];
        // A shortcut of 0 means none is set. The first group that matches wins, and within a group
        // the right shortcut is tested before the ordinary one.
        if (group.rightShortcut != 0 && code == group.rightShortcut) return {true, group.rightTool, -1};
        if (group.shortcut != 0 && code == group.shortcut) {
            // The variant wraps within its group: with first 5, count 3 and current 7 the next is
            // 5 + (2 + 1) % 3 = 5. If another tool is current, the key returns to the group's last
            // variant without advancing.
            if (group.count > 0 && ToolVariants[group.current].tool == CurrentTool && ToolStep == 0)
                group.current = group.first + (group.current - group.first + 1) % group.count;
            return {true, ToolVariants[group.current].tool, group.current};
        }
    }
    return {};
}

int WindowToActivate(int code, int windowCount, int activeIndex) {
    const int number = WindowKeyNumber(code);
    // Key numbers start at 1 and indexes at 0: Alt+3 with three windows gives index 2, while Alt+4
    // gives -1.
    if (number == 0 || number > windowCount || number - 1 == activeIndex) return -1;
    return number - 1;
}

FocusTag MainWindowFocusTag() {
    if (!MainForm || !MainForm->HandleAllocated()) return {};
    HWND focus = GetFocus();
    // Focus on the main window itself counts as no focused control, so its keys are free for the
    // commands.
    if (!focus || focus == MainForm->Handle()) return {};
    // The focus may sit in a system window inside one of our controls.
    TControl* control = nullptr;
    // Climbs to the nearest window that belongs to a control, such as from the inner edit field of
    // a combo box to the combo box. The tag returned is that control's, not that of a parent found
    // in the next loop.
    for (HWND h = focus; h && !control; h = GetParent(h)) control = TControl::FromHandle(h);
    if (!control || control == MainForm) return {};
    // A bar floating off the main window still belongs to it.
    for (TControl* c = control; c; c = c->Parent()) {
        if (c == MainForm) return control->Tag;
        if (auto* bar = dynamic_cast<TToolbar97*>(c); bar && bar->ParentForm() == MainForm) return control->Tag;
    }
    return {};
}

KeyOutcome ImageFormKeyDown(TImageForm* form, WORD& key, TShiftState shift) {
    // Tools read the same MouseShift that pointer events set, so a modifier pressed without moving
    // the mouse is recorded too.
    MouseShift = uint8_t(shift);
    const int code = ComposeKeyCode(key, shift);
    // Repeats of a held Shift move the anchor along until the direction is known.
    if (shift & ssShift) mousedispatch::BeginAxisLock();
    if (!InstBrush && form)
        if (int cursor = SelectionModifierCursor(SelectionKindOf(CurrentTool), code)) form->ShowBuf->Cursor = cursor;

    const FocusTag focus = MainWindowFocusTag();
    const bool reserved = ReservedForControl(code, focus);

    KeyOutcome outcome;
    if (ToolKeyMatch match = MatchToolKey(code); match.matched) {
        outcome.kind = KeyOutcome::Kind::Tool;
        outcome.tool = match.tool;
        outcome.variant = match.variant;
        // A matched shortcut ends the search even when its group has no tool to select; the key
        // does not fall through to the command table.
        if (match.tool) SelectTool(match.tool, true, match.variant);
        return outcome;
    }
    // Alt+digit stops here even when there is no such window, with outcome.window left at -1. If
    // the active form is not in the table, active stays -1 and no existing index is ruled out.
    if (WindowKeyNumber(code) != 0) {
        int active = -1;
        for (int i = 0; i < ImageFormCount; ++i)
            if (ImageForms[i] == ActiveImageForm) active = i;
        outcome.kind = KeyOutcome::Kind::Window;
        outcome.window = WindowToActivate(code, ImageFormCount, active);
        if (outcome.window >= 0) ActivateImage(outcome.window);
        return outcome;
    }
    // The key keeps its value, so the focused control still receives it.
    if (reserved) {
        outcome.kind = KeyOutcome::Kind::Reserved;
        return outcome;
    }
    outcome.action = CommandForKey(code, focus, TakesTypedInput(CurrentTool));
    if (outcome.action.command == KeyCommand::None) return outcome;
    outcome.kind = KeyOutcome::Kind::Command;
    if (outcome.action.zeroKey) key = 0;
    PerformKeyCommand(form, outcome.action);
    return outcome;
}

void ImageFormKeyUp(TImageForm* form, WORD&, TShiftState shift) {
    // Releasing any key ends the lock, but AxisDir keeps its value until the next pointer event
    // clears it, and BeginAxisLock refuses to start a new lock before then.
    mousedispatch::EndAxisLock();
    // While Ctrl or Alt is still down the add or subtract cursor has to stay.
    if (!form || (shift & (ssAlt | ssCtrl))) return;
    if (SelectionKindOf(CurrentTool) != SelectionKind::None) form->ShowBuf->Cursor = CurrentTool->cursor;
}

void PerformKeyCommand(TImageForm* form, const KeyAction& action) {
    switch (action.command) {
    case KeyCommand::None:
    case KeyCommand::SwallowAlt: break;
    case KeyCommand::Unfocus:
        // Tests whether there is a tag, not its value, so a focused control with tag 0 loses the
        // focus as well.
        if (MainForm && MainForm->HandleAllocated() && MainWindowFocusTag()) SetFocus(MainForm->Handle());
        break;
    case KeyCommand::PreviousTool: SelectPreviousTool(true); break;
    case KeyCommand::Zoom: ZoomBy(action.amount); break;
    case KeyCommand::FitZoom: ToggleFitZoom(); break;
    case KeyCommand::ScrollHorz:
        if (form) ScrollTo(form, form->MaxSize->HorzScrollBar, form->MaxSize->HorzScrollBar.Position() + action.amount);
        break;
    case KeyCommand::ScrollVert:
        if (form) ScrollTo(form, form->MaxSize->VertScrollBar, form->MaxSize->VertScrollBar.Position() + action.amount);
        break;
    case KeyCommand::ScrollLeftEnd:
        if (form) ScrollTo(form, form->MaxSize->HorzScrollBar, 0);
        break;
    case KeyCommand::ScrollRightEnd:
        // The target is the picture's full scaled width: 416 pixels at factor 2 ask for position
        // 832.
        if (form) ScrollTo(form, form->MaxSize->HorzScrollBar, int(std::trunc(GetZoomFactor() * form->document.Width())));
        break;
    case KeyCommand::ScrollTopEnd:
        if (form) ScrollTo(form, form->MaxSize->VertScrollBar, 0);
        break;
    case KeyCommand::ScrollBottomEnd:
        if (form) ScrollTo(form, form->MaxSize->VertScrollBar, int(std::trunc(GetZoomFactor() * form->document.Height())));
        break;
    case KeyCommand::EditDrawColour:
        if (MainForm) EditSwatchColour(MainForm->DrawCol);
        break;
    case KeyCommand::EditBackColour:
        if (MainForm) EditSwatchColour(MainForm->BackCol);
        break;
    case KeyCommand::SwapColours:
        if (!MainForm) break;
        {
            // Both values are saved before DrawCol is overwritten. The tag must travel with its
            // colour, or the next colour key would start from the other swatch's hue, saturation
            // and value.
            const TColor drawColour = MainForm->DrawCol->Color();
            const int drawTag = MainForm->DrawCol->Tag;
            MainForm->DrawCol->SetColor(MainForm->BackCol->Color());
            MainForm->DrawCol->Tag = MainForm->BackCol->Tag;
            MainForm->BackCol->SetColor(drawColour);
            MainForm->BackCol->Tag = drawTag;
        }
        RefreshToolColors();
        break;
    case KeyCommand::FlipColourMode:
        ColourKeysRGB = !ColourKeysRGB;
        if (MainForm) ShowColourText(form, DrawColourValues());
        break;
    case KeyCommand::ColourKey:
        if (!MainForm) break;
        {
            // Starting from the tag keeps a grey's hue: with h 200, s 0 and v 128, a saturation
            // step gives s 1 at hue 200, where values derived from the pixel would restart at hue
            // 0. Colour and tag are therefore written back together.
            const ColourValues c = AdjustColour(DrawColourValues(), ColourKeysRGB, action.which, action.amount);
            ShowColourText(form, c);
            MainForm->DrawCol->SetColor(ColorOfPixel(PixelOfValues(c)));
            MainForm->DrawCol->Tag = TagOfValues(c);
        }
        RefreshToolColors();
        break;
    case KeyCommand::DecCutWidth: DecCutWidth(); break;
    case KeyCommand::IncCutWidth: IncCutWidth(); break;
    case KeyCommand::DecCutHeight: DecCutHeight(); break;
    case KeyCommand::IncCutHeight: IncCutHeight(); break;
    case KeyCommand::ShrinkCutSize: ShrinkCutSize(); break;
    case KeyCommand::GrowCutSize: GrowCutSize(); break;
    case KeyCommand::Cut: ClickMenuItem("Cut1"); break;
    case KeyCommand::Copy: ClickMenuItem("Copy1"); break;
    case KeyCommand::Paste: ClickMenuItem("Paste1"); break;
    case KeyCommand::Delete: ClickMenuItem("Delete1"); break;
    case KeyCommand::Undo: ClickMenuItem("Undo1"); break;
    case KeyCommand::CycleBrushAnchor: CycleBrushAnchor(); break;
    case KeyCommand::ResetBrush: ResetBrush(); break;
    case KeyCommand::ToggleClipping:
        Clipping = !Clipping;
        SetClipView();
        break;
    case KeyCommand::ToggleAntiAlias:
        // With a window the button's handler does the work; without one only the setting is
        // flipped.
        if (form) form->AntiAliasBtnClick(form->AntiAliasBtn);
        else AntiAlias = !AntiAlias;
        break;
    case KeyCommand::CloseProgram:
        // Posted, not sent, so the close is handled after this key handler has returned and not
        // while it is still running.
        if (MainForm && MainForm->HandleAllocated()) PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        break;
    case KeyCommand::Help:
        if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(CurrentTool->help));
        break;
    }
}
