/*
 * Keeps the state the tools share and passes pointer movement on to the current tool. A move goes
 * through PointerMoved, which removes the old preview and then lets NotifyToolMove copy the mouse
 * point to ToolX/ToolY, update OutsidePicture and call the tool. CurrentTool is called without a
 * null check, so it must always point at an object; IdleTool fills that role at the start. Windows
 * are reached only through the current tool host, with image points scaled by the zoom on the way
 * out.
 */
#include "tool_manager/tool_base.h"

#include <cmath>
#include <utility>

#include "document/guide_drawing.h"
#include "document/udbuffer.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/view_math.h"

P_icon IdleTool;
P_icon* CurrentTool = &IdleTool;
int ToolStep = 0;
int SuspendCount = 0;
P_icon* LastTool = nullptr;
P_icon* ReturnTool = nullptr;
P_icon* SuspendedTool = nullptr;
int TransientVariant = 0;
int MouseX = -32768, MouseY = -1;
int ToolX = -1, ToolY = -1;
bool OutsidePicture = true;
bool ToolOverlay = false;
uint8_t MouseShift = 0;
int MouseHeld = 0;
Rect DirtyRect{65535, 65535, -1, -1};

// Repeats the initial values of the definitions above, so a changed start value has to be changed
// in both places.
void ResetToolState() {
    CurrentTool = &IdleTool;
    ToolStep = 0;
    SuspendCount = 0;
    LastTool = nullptr;
    ReturnTool = nullptr;
    SuspendedTool = nullptr;
    TransientVariant = 0;
    MouseX = -32768;
    MouseY = -1;
    ToolX = -1;
    ToolY = -1;
    OutsidePicture = true;
    ToolOverlay = false;
    MouseShift = 0;
    MouseHeld = 0;
    ResetDirtyRect();
}

void ResetDirtyRect() { DirtyRect = Rect{65535, 65535, -1, -1}; }

// Corners may come in either order. The inverted empty rectangle makes the first call set every
// side: (10, 5, 3, 8) on an empty one gives 3, 5, 10, 8.
void ExtendDirtyRect(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 < DirtyRect.left) DirtyRect.left = x1;
    if (y1 < DirtyRect.top) DirtyRect.top = y1;
    if (x2 > DirtyRect.right) DirtyRect.right = x2;
    if (y2 > DirtyRect.bottom) DirtyRect.bottom = y2;
}

ToolPoint PointToward(int x, int y, int tx, int ty, int angle, int distance) {
    const Pair<int> p = TurnedPointToward(x, y, tx, ty, angle, distance);
    return {p.x, p.y};
}

void SetToolPrompt(P_icon* tool, const std::string& key) {
    if (tool) tool->prompt = LangText(key);
}

namespace {
bool InsideActiveDocument(int x, int y) {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    return doc && !doc->Empty() && x >= 0 && y >= 0 && x < doc->Width() && y < doc->Height();
}

// Tools in outside mode 1 keep following the pointer off the picture while
// one of their steps is active.
bool ToolFollowsOutside() { return CurrentTool->outside == 1 && ToolStep != 0; }
}  // namespace

void NotifyToolMove() {
    ToolX = MouseX;
    ToolY = MouseY;
    OutsidePicture = !InsideActiveDocument(MouseX, MouseY);
    if (!OutsidePicture || ToolFollowsOutside()) CurrentTool->MouseMove();
}

void HideToolPreview() {
    if (!OutsidePicture || ToolFollowsOutside()) CurrentTool->HidePreview();
}

// Hiding comes first because HideToolPreview tests OutsidePicture as the previous move left it;
// after NotifyToolMove, a pointer that had just left the picture could leave its preview behind.
void PointerMoved(bool hide, bool notify) {
    CurrentToolHost().SetStatusText(3, CurrentTool->prompt);
    // The press of a second click is still down: the tool has nothing to show yet.
    if (ToolStep == 1 && MouseHeld) return;
    if (hide) HideToolPreview();
    if (notify) NotifyToolMove();
}

// The corners are sorted first so that the one-pixel margin, added in view pixels after scaling,
// always widens the area.
void InvalidateImageRect(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    ToolHost& host = CurrentToolHost();
    const double z = UsableZoom(host);
    host.InvalidateView(RECT{TruncToInt(x1 * z - 1), TruncToInt(y1 * z - 1), TruncToInt(x2 * z + 1),
                             TruncToInt(y2 * z + 1)});
}

void SetClipView() {
    ToolHost& host = CurrentToolHost();
    UDBuffer* doc = host.ActiveDocument();
    if (!doc || doc->Empty()) {
        ViewClip.Free();
        return;
    }
    const Rect area = Clipping ? VisibleImageArea(host) : Rect::Unbounded();
    ViewClip.Alloc(*doc, area, true);
}

// Takes an image point and stores it after clamping; with a right limit of 100, x = 150 becomes
// 99. Only the warp uses view pixels.
void MoveCursorTo(int x, int y) {
    ToolHost& host = CurrentToolHost();
    const Rect visible = VisibleImageArea(host);
    // The right and bottom limits are the first column and row past the view.
    int right = visible.right, bottom = visible.bottom;
    if (UDBuffer* doc = host.ActiveDocument()) {
        if (doc->Width() < right) right = doc->Width();
        if (doc->Height() < bottom) bottom = doc->Height();
    }
    if (x < visible.left) x = visible.left;
    if (x >= right) x = right - 1;
    if (y < visible.top) y = visible.top;
    if (y >= bottom) y = bottom - 1;
    MouseX = x;
    MouseY = y;
    const double z = UsableZoom(host);
    host.WarpPointer(TruncToInt(x * z), TruncToInt(y * z));
}
