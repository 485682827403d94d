#pragma once
// The tool base, the shared tool state and the tool manager. Every tool is
// one static object of a class derived from P_icon; the manager keeps one of
// them current. Everything here runs on the user-interface thread.
#include <cstdint>
#include <string>

#include "geometry.h"

class TToolbarButton97;

// Bits of P_icon::kind.
namespace toolkind {
constexpr uint16_t Transient = 1;  // hands back to the previous tool when done
constexpr uint16_t OneShot = 2;    // a command: Activate does the work
constexpr uint16_t Toggle = 4;     // switched on and off; `steps` holds its state
}  // namespace toolkind

// Bits of MouseShift (the class library's shift state).
namespace mouseshift {
constexpr uint8_t Shift = 1, Alt = 2, Ctrl = 4, Left = 8, Right = 16, Middle = 32;
}

class P_icon {
public:
    P_icon() = default;
    virtual ~P_icon() = default;
    P_icon(const P_icon&) = delete;
    P_icon& operator=(const P_icon&) = delete;

    // The pointer moved; ToolX/ToolY hold the image point.
    virtual void MouseMove() {}
    // The view has repainted: redraw the on-screen marks (while ToolOverlay).
    virtual void PaintOverlay() {}
    // Remove whatever preview is drawn, on the view or in the image.
    virtual void HidePreview() {}
    // A press or release; ToolStep tells which (0, 1, 2 presses, 3 drag end).
    virtual void Click() {}
    // Became current (after its option bar was built); a toggle: switched on;
    // a one-shot command: do the command.
    virtual void Activate() {}
    // Stops being current; next is the tool taking over, null when suspended.
    virtual void Deactivate(P_icon* next) {}
    // Whether the first press of the steps (MouseShift already set) clears
    // the selection and pushes the undo state; a press that only sets
    // something up for later strokes leaves the history alone.
    virtual bool PressBeginsSteps() const { return true; }
    // Whether every pixel the tool's steps change is announced first with
    // SaveBeforeChange (the brush engine does it for its stamps): its state
    // then saves only what the steps touch.
    virtual bool SavesAsItPaints() const { return false; }

    uint16_t kind = 0;
    bool undo = false;      // the first press pushes an undo state keyed `key`
    bool deselect = true;   // the first press clears the selection first
    int16_t outside = 0;    // 0, 1 or 2: how the pointer is kept on the picture
    bool grid = true;       // points snap to the grid while it is on
    int32_t help = 100;     // help context while current
    std::string barKey;     // language key of the option bar; empty: none
    int32_t steps = 2;      // click steps (1..3); a toggle's on/off state
    TToolbarButton97* button = nullptr;  // the tool panel button of its group
    std::string key;        // text key: hint and undo description
    int32_t cursor = -59;   // screen cursor number while current ("CROSS")
    std::string prompt;     // status bar panel 3 text of the current step

    bool IsTransient() const { return (kind & toolkind::Transient) != 0; }
    bool IsOneShot() const { return (kind & toolkind::OneShot) != 0; }
    bool IsToggle() const { return (kind & toolkind::Toggle) != 0; }
};

// Gives a tool object its text key and option bar where it is defined;
// returns true so that a unit can name all its tools in one constant.
inline bool NameTool(P_icon& tool, const char* key, const char* bar = "") {
    tool.key = key;
    tool.barKey = bar;
    return true;
}

// The base of one-shot commands.
class P_func : public P_icon {
public:
    P_func() { kind = toolkind::OneShot; }
};

// The shared tool state.
extern P_icon* CurrentTool;      // IdleTool until start-up selects the first tool
extern int ToolStep;
extern int SuspendCount;
extern P_icon* LastTool;
extern P_icon* ReturnTool;
extern P_icon* SuspendedTool;
extern P_icon IdleTool;
extern int TransientVariant;
extern int MouseX, MouseY;       // -32768 after the pointer left the picture
extern int ToolX, ToolY;
extern bool OutsidePicture;
extern bool ToolOverlay;
extern uint8_t MouseShift;
extern int MouseHeld;
extern Rect DirtyRect;           // empty: (65535, 65535, -1, -1)

void SelectTool(P_icon* tool, bool hidePreview, int variant);
void SelectPreviousTool(bool hidePreview);
void SuspendTool();
void ResumeTool();
// The tool suspended for the life of a command that works outside it.
class ToolSuspension {
public:
    ToolSuspension() { SuspendTool(); }
    ~ToolSuspension() { ResumeTool(); }
    ToolSuspension(const ToolSuspension&) = delete;
    ToolSuspension& operator=(const ToolSuspension&) = delete;
};
void SetToolPrompt(P_icon* tool, const std::string& key);
void ResetDirtyRect();
void ExtendDirtyRect(int x1, int y1, int x2, int y2);
void PointerMoved(bool hide, bool notify);
void NotifyToolMove();
void HideToolPreview();
void InvalidateImageRect(int x1, int y1, int x2, int y2);
void SetClipView();
void MoveCursorTo(int x, int y);

struct ToolPoint {
    int x;
    int y;
    bool operator==(const ToolPoint&) const = default;
};
ToolPoint PointToward(int x, int y, int tx, int ty, int angle, int distance);

// Puts the shared tool state back to its start values (start-up and tests).
void ResetToolState();
