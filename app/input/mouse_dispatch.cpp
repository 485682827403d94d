#include "input/mouse_dispatch.h"

#include <cstdlib>
#include <string>

#include "document/udbuffer.h"
#include "input/dispatch_state.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/view_math.h"
#include "windows/image_forms.h"

bool AxisLock = false;
int AxisDir = -1;
int AxisLockX = 0, AxisLockY = 0;
int DragStartX = 0, DragStartY = 0;

namespace {

// A press released sooner and nearer than this is a click, not a drag.
constexpr int kClickMilliseconds = 300;
constexpr int kClickDistance = 16;
// View pixels the pointer must move before a lock picks its axis.
constexpr int kAxisDecision = 4;

// Holds the point to one axis while Shift keeps the lock.
void ApplyAxisLock(unsigned shift, int& x, int& y) {
    if ((shift & mouseshift::Shift) == 0) AxisLock = false;
    if (!AxisLock) {
        AxisDir = -1;
        return;
    }
    if (AxisDir == -1) {
        const int dx = std::abs(AxisLockX - x), dy = std::abs(AxisLockY - y);
        if (dy < dx && dx > kAxisDecision)
            AxisDir = 1;
        else if (dx < dy && dy > kAxisDecision)
            AxisDir = 0;
    }
    if (AxisDir == 1)
        y = AxisLockY;
    else if (AxisDir == 0)
        x = AxisLockX;
}

void TakeImagePoint(ToolHost& host, int x, int y) {
    const double z = UsableZoom(host);
    MouseX = TruncToInt(x / z);
    MouseY = TruncToInt(y / z);
    if (CurrentTool->grid) SnapToGrid(MouseX, MouseY);
}

// While a step is active, tools in outside mode 2 (and in mode 1 unless
// dragging from the first press) keep the pointer on the picture.
bool StepKeepsPointerOnPicture() {
    const int mode = CurrentTool->outside;
    return ToolStep != 0 && (mode == 2 || (mode == 1 && ToolStep != 3));
}

int ClampToPicture(int v, int size, double z) {
    if (v < 0) v = 0;
    if (v >= size * z) v = TruncToInt(z * (size - 1));
    return v;
}

// The first press of a tool's steps clears the selection and takes the undo
// snapshot; false when the snapshot could not be made.
bool BeginSteps(ToolHost& host) {
    UDBuffer* doc = host.ActiveDocument();
    if (!doc || !CurrentTool->PressBeginsSteps()) return true;
    if (CurrentTool->deselect) host.Deselect(*doc);
    if (!CurrentTool->undo) return true;
    const bool pushed = CurrentTool->SavesAsItPaints()
                            ? host.PushStrokeUndo(*doc, CurrentTool->key)
                            : host.PushUndo(*doc, CurrentTool->key, Rect{0, 0, doc->Width() - 1, doc->Height() - 1});
    if (!pushed) return false;
    host.DropRedo(*doc);
    return true;
}

}  // namespace

namespace mousedispatch {

void Press(unsigned shift, int x, int y) {
    ToolHost& host = CurrentToolHost();
    P_icon* const t0 = CurrentTool;
    // The press that activated its window is not meant for the tool.
    if (host.ImageChangeTimerRunning()) return;
    host.CaptureMouse(true);
    ApplyAxisLock(shift, x, y);
    ViewMouseX = x;
    ViewMouseY = y;
    TakeImagePoint(host, x, y);
    MouseShift = uint8_t(shift);
    MouseHeld = 1;
    HideToolPreview();
    if (ToolStep == 0 && !BeginSteps(host)) {
        MouseHeld = 0;
        host.CaptureMouse(false);
        return;
    }
    CurrentTool->Click();
    if (CurrentTool == t0 && ToolStep == 0) {
        host.StartDragTimer(kClickMilliseconds);
        DragStartX = MouseX;
        DragStartY = MouseY;
        if (t0->steps > 1) {
            ToolStep = 3;
            NotifyToolMove();
        } else if (t0->IsTransient()) {
            SelectPreviousTool(true);
        }
    } else if (ToolStep == 1 || ToolStep == 2) {
        AdvanceToolStep();
    }
}

void PressBesidePicture(unsigned shift, int x, int y) {
    if (!StepKeepsPointerOnPicture()) return;
    const SIZE view = CurrentToolHost().ViewSize();
    if (x < 0) x = 0;
    if (x > view.cx - 1) x = view.cx - 1;
    if (y < 0) y = 0;
    if (y > view.cy - 1) y = view.cy - 1;
    Press(shift, x, y);
}

void Move(unsigned shift, int x, int y) {
    ToolHost& host = CurrentToolHost();
    ApplyAxisLock(shift, x, y);
    ViewMouseX = x;
    ViewMouseY = y;
    if (StepKeepsPointerOnPicture()) {
        if (UDBuffer* doc = host.ActiveDocument()) {
            const double z = UsableZoom(host);
            x = ClampToPicture(x, doc->Width(), z);
            y = ClampToPicture(y, doc->Height(), z);
        }
    }
    TakeImagePoint(host, x, y);
    MouseShift = uint8_t(shift);
    host.SetStatusText(1, std::to_string(MouseX) + "," + std::to_string(MouseY));
    // A move that keeps the image point calls no tool operation.
    if (OutsidePicture || MouseX != ToolX || MouseY != ToolY) PointerMoved(true, true);
}

void Leave() {
    ToolHost& host = CurrentToolHost();
    ViewMouseX = -1;
    ViewMouseY = -1;
    if (StepKeepsPointerOnPicture()) {
        POINT p = host.PointerInView();
        const SIZE view = host.ViewSize();
        if (p.x > view.cx - 1) p.x = view.cx - 1;
        if (p.y > view.cy - 1) p.y = view.cy - 1;
        if (p.x < 0) p.x = 0;
        if (p.y < 0) p.y = 0;
        Move(MouseShift, p.x, p.y);
        return;
    }
    if (ToolStep == 3 && CurrentTool->outside == 1) return;
    MouseX = -32768;
    MouseY = -32768;
    MouseShift = 0;
    if (OutsidePicture) return;
    HideToolPreview();
    OutsidePicture = true;
    for (int panel = 1; panel <= 3; ++panel) host.SetStatusText(panel, "");
}

void Release() {
    if (MouseHeld == 0) return;  // its press was dropped
    ToolHost& host = CurrentToolHost();
    MouseHeld = 0;
    host.CaptureMouse(false);
    if (ToolStep != 3) return;
    const bool quick = host.DragTimerRunning() && std::abs(DragStartX - MouseX) < kClickDistance &&
                       std::abs(DragStartY - MouseY) < kClickDistance;
    if (quick) {
        // A click in place: the tool waits for its second point.
        host.StopDragTimer();
        HideToolPreview();
        ToolStep = 1;
        PointerMoved(false, true);
        return;
    }
    P_icon* const t1 = CurrentTool;
    HideToolPreview();
    CurrentTool->Click();
    if (CurrentTool != t1) return;
    if (ToolStep == 3) ToolStep = 1;
    AdvanceToolStep();
}

void PaintOverlay() {
    if (ToolOverlay) CurrentTool->PaintOverlay();
}

void BeginAxisLock() {
    if (OutsidePicture || AxisDir != -1) return;
    AxisLock = true;
    AxisLockX = ViewMouseX;
    AxisLockY = ViewMouseY;
}

void EndAxisLock() { AxisLock = false; }

void ResetState() {
    AxisLock = false;
    AxisDir = -1;
    AxisLockX = AxisLockY = 0;
    DragStartX = DragStartY = 0;
}

}  // namespace mousedispatch

void AdvanceToolStep() {
    if (ToolStep < CurrentTool->steps - 1) {
        ++ToolStep;
        PointerMoved(false, true);
        return;
    }
    if (CurrentTool->IsTransient()) {
        SelectPreviousTool(false);
        return;
    }
    ToolStep = 0;
    ResetDirtyRect();
    // Steps that ended without narrowing their state leave an ordinary one.
    if (UDBuffer* doc = CurrentToolHost().ActiveDocument()) CurrentToolHost().EndStrokeUndo(*doc);
    PointerMoved(false, true);
}
