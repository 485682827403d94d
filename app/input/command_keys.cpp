/*
 * Decides what a key means without touching a window or a global. ComposeKeyCode folds the
 * modifiers into one integer, and the other functions compare that integer as a whole, so a key
 * with an extra modifier is a different key. CommandForKey first gives way to the focused control,
 * then looks the code up in one switch and returns a KeyAction for the caller to carry out.
 * Alt+digit is answered apart from the table, by WindowKeyNumber.
 */
#include "input/command_keys.h"

namespace {
bool IsDigitKey(int code) {
    return (code >= '0' && code <= '9') || code == VK_OEM_PERIOD || (code >= VK_NUMPAD0 && code <= VK_NUMPAD9) ||
           code == VK_ADD || code == VK_SUBTRACT;
}

bool IsEditingKey(int code) {
    switch (code) {
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
    case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_BACK: case VK_CLEAR: case VK_DELETE: return true;
    default: return false;
    }
}

bool CtrlWithoutAlt(int code) { return (code & keycode::Ctrl) && !(code & keycode::Alt); }

// Do takes the colour component before the amount; commands that have only an amount go through
// Amount, which leaves `which` at 0.
KeyAction Do(KeyCommand c, int which = 0, int amount = 0) { return {c, which, amount, false}; }
KeyAction Amount(KeyCommand c, int amount) { return {c, 0, amount, false}; }
}  // namespace

// The mask keeps the virtual key below the modifier bits, so adding them cannot collide:
// Shift+Ctrl+D is 0x44 + 0x100 + 0x200 = 0x344.
int ComposeKeyCode(WORD virtualKey, TShiftState shift) {
    int code = virtualKey & 0xFF;
    if (shift & ssShift) code += keycode::Shift;
    if (shift & ssCtrl) code += keycode::Ctrl;
    if (shift & ssAlt) code += keycode::Alt;
    return code;
}

bool ReservedForControl(int code, FocusTag focus) {
    if (!focus) return false;
    const int tag = *focus;
    if ((tag & reservedkeys::Digits) && IsDigitKey(code)) return true;
    // Ctrl+Alt counts as kept here, because Windows reports AltGr that way and those keys type
    // characters.
    if ((tag & reservedkeys::AllButCtrl) && !CtrlWithoutAlt(code)) return true;
    if ((tag & reservedkeys::Editing) && IsEditingKey(code)) return true;
    return false;
}

KeyAction CommandForKey(int code, FocusTag focus, bool typedInput) {
    if (ReservedForControl(code, focus)) return {};
    // The editing keys leave typed input and focused controls alone.
    const bool guarded = typedInput || focus.has_value();
    // A guarded key yields an empty action, which the caller treats as no command, so Ctrl+C in a
    // focused edit field does not copy from the picture.
    auto editing = [guarded](KeyCommand c) { return guarded ? KeyAction{} : Do(c); };
    constexpr int S = keycode::Shift, C = keycode::Ctrl, A = keycode::Alt;
    switch (code) {
    case VK_RETURN: return Do(KeyCommand::Unfocus);
    // With a control focused, the first Escape only drops the focus; it takes a second one to go
    // back to the previous tool.
    case VK_ESCAPE: return Do(focus ? KeyCommand::Unfocus : KeyCommand::PreviousTool);
    case VK_ADD: return Amount(KeyCommand::Zoom, 1);
    case S + VK_ADD: return Amount(KeyCommand::Zoom, 2);
    case VK_SUBTRACT: return Amount(KeyCommand::Zoom, -1);
    case S + VK_SUBTRACT: return Amount(KeyCommand::Zoom, -2);
    case 'Z': return Do(KeyCommand::FitZoom);
    case VK_LEFT: return Amount(KeyCommand::ScrollHorz, -16);
    case VK_RIGHT: return Amount(KeyCommand::ScrollHorz, 16);
    case VK_UP: return Amount(KeyCommand::ScrollVert, -16);
    case VK_DOWN: return Amount(KeyCommand::ScrollVert, 16);
    case VK_HOME: return Do(KeyCommand::ScrollLeftEnd);
    case VK_END: return Do(KeyCommand::ScrollRightEnd);
    case VK_PRIOR: return Do(KeyCommand::ScrollTopEnd);
    case VK_NEXT: return Do(KeyCommand::ScrollBottomEnd);
    case S + C + 'D': return Do(KeyCommand::EditDrawColour);
    case S + C + 'B': return Do(KeyCommand::EditBackColour);
    case S + VK_UP: return Do(KeyCommand::SwapColours);
    case S + VK_DOWN: return Do(KeyCommand::FlipColourMode);
    // The pairs follow the rows of the numeric pad: Home and Page Up step component 0, Left and
    // Right component 1, End and Page Down component 2.
    case S + VK_HOME: return Do(KeyCommand::ColourKey, 0, -1);
    case S + VK_PRIOR: return Do(KeyCommand::ColourKey, 0, 1);
    case S + VK_LEFT: return Do(KeyCommand::ColourKey, 1, -1);
    case S + VK_RIGHT: return Do(KeyCommand::ColourKey, 1, 1);
    case S + VK_END: return Do(KeyCommand::ColourKey, 2, -1);
    case S + VK_NEXT: return Do(KeyCommand::ColourKey, 2, 1);
    case C + VK_LEFT: return Do(KeyCommand::DecCutWidth);
    case C + VK_RIGHT: return Do(KeyCommand::IncCutWidth);
    case C + VK_UP: return Do(KeyCommand::DecCutHeight);
    case C + VK_DOWN: return Do(KeyCommand::IncCutHeight);
    case C + VK_HOME: return Do(KeyCommand::ShrinkCutSize);
    case C + VK_NEXT: return Do(KeyCommand::GrowCutSize);
    case S + VK_DELETE:
    case C + 'X': return editing(KeyCommand::Cut);
    case C + VK_INSERT:
    case C + 'C': return editing(KeyCommand::Copy);
    case S + VK_INSERT:
    case C + 'V': return editing(KeyCommand::Paste);
    case C + VK_DELETE: return editing(KeyCommand::Delete);
    case C + 'Z': return Do(KeyCommand::Undo);
    // The middle key of the numeric pad reports VK_CLEAR with Num Lock off and VK_NUMPAD5 with it
    // on.
    case VK_CLEAR:
    case VK_NUMPAD5: return Do(KeyCommand::CycleBrushAnchor);
    case VK_OEM_PERIOD: return Do(KeyCommand::ResetBrush);
    case C + 'L': return Do(KeyCommand::ToggleClipping);
    case C + 'T': return Do(KeyCommand::ToggleAntiAlias);
    // When Alt itself is pressed its modifier bit is already set, hence A + VK_MENU and not
    // VK_MENU alone.
    case A + VK_MENU: return {KeyCommand::SwallowAlt, 0, 0, true};
    case A + VK_F4: return {KeyCommand::CloseProgram, 0, 0, true};
    case VK_F1: return {KeyCommand::Help, 0, 0, true};
    default: return {};
    }
}

int WindowKeyNumber(int code) {
    // The range test also turns away further modifiers: Alt+Shift+1 is 0x531, above Alt+9 at
    // 0x439.
    if (code < keycode::Alt + '0' || code > keycode::Alt + '9') return 0;
    const int digit = code - keycode::Alt - '0';
    return digit == 0 ? 10 : digit;
}
