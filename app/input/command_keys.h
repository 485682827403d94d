#pragma once
// The keyboard's command table as a pure decision: from a key code with its
// modifier bits, the focused option-bar control and the current tool to what
// the key does. The image window's key handler carries the decision out.
#include <windows.h>

#include <optional>

#include "types.h"

// Modifier bits of a key code: the virtual key in the low byte.
namespace keycode {
constexpr int Shift = 0x100;
constexpr int Ctrl = 0x200;
constexpr int Alt = 0x400;
}  // namespace keycode

// Bits of an option-bar control's tag naming the keys it keeps for itself.
namespace reservedkeys {
constexpr int Digits = 1;      // digits, period, numeric-pad digits, plus and minus
constexpr int AllButCtrl = 2;  // every key but those with Ctrl (and no Alt)
constexpr int Editing = 4;     // arrows, Home, End, page keys, Backspace, Clear, Delete
}  // namespace reservedkeys

int ComposeKeyCode(WORD virtualKey, TShiftState shift);

// The tag of the main window's focused control, or nothing when no control
// of it has the focus.
using FocusTag = std::optional<int>;

// True when the focused control keeps the key (modifier bits included in the
// comparison, so a digit with Shift is not kept).
bool ReservedForControl(int code, FocusTag focus);

enum class KeyCommand {
    None,
    Unfocus,           // the focused control loses the focus
    PreviousTool,      // back to the previous tool
    Zoom,              // amount: steps of the zoom position (+/-)
    FitZoom,
    ScrollHorz,        // amount: view pixels
    ScrollVert,
    ScrollLeftEnd,     // horizontal position 0
    ScrollRightEnd,    // horizontal position at the picture's width
    ScrollTopEnd,
    ScrollBottomEnd,
    EditDrawColour,
    EditBackColour,
    SwapColours,
    FlipColourMode,
    ColourKey,         // which: 0 red/hue, 1 green/saturation, 2 blue/value; amount: -1 or +1
    DecCutWidth,
    IncCutWidth,
    DecCutHeight,
    IncCutHeight,
    ShrinkCutSize,
    GrowCutSize,
    Cut,
    Copy,
    Paste,
    Delete,
    Undo,
    CycleBrushAnchor,
    ResetBrush,
    ToggleClipping,
    ToggleAntiAlias,
    SwallowAlt,        // the Alt key alone: the menu bar is not entered
    CloseProgram,
    Help,
};

struct KeyAction {
    KeyCommand command = KeyCommand::None;
    int which = 0;
    int amount = 0;
    bool zeroKey = false;  // the key goes no further
    bool operator==(const KeyAction&) const = default;
};

// The command of a key that neither a tool nor a window key took.
// `typedInput`: the current tool takes typed input (the editing keys leave it
// alone). A key the focused control keeps does nothing here.
KeyAction CommandForKey(int code, FocusTag focus, bool typedInput);

// Alt+1 ... Alt+9, Alt+0: the window number 1 ... 10; 0 for any other code.
int WindowKeyNumber(int code);
