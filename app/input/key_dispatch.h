#pragma once
// The keys of the image windows and the main window: tool shortcuts, window
// keys, the command table and the add/subtract cursors of the selection
// tools. The forms' key handlers are thin calls into these functions.
#include <windows.h>

#include "input/command_keys.h"
#include "types.h"

class P_icon;
class TImageForm;
class TPanel;

// What a key did, for the forms and for tests.
struct KeyOutcome {
    enum class Kind { None, Tool, Window, Reserved, Command };
    Kind kind = Kind::None;
    P_icon* tool = nullptr;  // Tool: the tool selected
    int variant = -1;        // Tool: its variant index, -1 for a group's right tool
    int window = -1;         // Window: the index activated, -1 when none was
    KeyAction action;        // Command
};

// A tool group's shortcut or right shortcut: the tool to select and its
// variant. A group's shortcut pressed while the tool of its current variant
// is current (and between no steps) moves the group on to its next variant.
struct ToolKeyMatch {
    bool matched = false;
    P_icon* tool = nullptr;
    int variant = -1;
};
ToolKeyMatch MatchToolKey(int code);

// The window index an Alt+digit key activates, or -1 (no such window, or it
// is already the active one). Only meaningful when WindowKeyNumber(code) != 0.
int WindowToActivate(int code, int windowCount, int activeIndex);

// The view cursor of a selection tool while Ctrl (adding) or Alt
// (subtracting) is held; 0 when the key changes nothing.
enum class SelectionKind { None, Outline, Wand };
int SelectionModifierCursor(SelectionKind kind, int code);

// The tag of the main window's focused control, nothing when none has the focus.
FocusTag MainWindowFocusTag();

// A key pressed while `form` (an image window) or the main window has the
// focus; `key` becomes 0 when the key must go no further.
KeyOutcome ImageFormKeyDown(TImageForm* form, WORD& key, TShiftState shift);
// A key released.
void ImageFormKeyUp(TImageForm* form, WORD& key, TShiftState shift);
// Carries out a command of the table for the image window `form`.
void PerformKeyCommand(TImageForm* form, const KeyAction& action);

// Work of units that come later, reached through these calls.
// The selection tools (box, resize, freehand, polygon) and the magic wand.
bool IsSelectionTool(const P_icon* tool);
bool IsWandTool(const P_icon* tool);
// The fixed-size rectangle's size keys.
void DecCutWidth();
void IncCutWidth();
void DecCutHeight();
void IncCutHeight();
void ShrinkCutSize();
void GrowCutSize();
// The brush engine.
void CycleBrushAnchor();
void ResetBrush();
// The colour dialog for one of the two swatches, and the tools taking the
// swatches' colours.
void EditSwatchColour(TPanel* swatch);
void RefreshToolColors();
