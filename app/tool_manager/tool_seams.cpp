// Stand-ins for the tool framework's units while they are being written.
// Each unit takes its own section out of this file; the file goes when empty.
#include "input/dispatch_state.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/tool_registry.h"

// --- tool base and manager (tool_base.cpp, tool_manager.cpp, window_tool_host.cpp)
P_icon IdleTool;
// Starts on IdleTool, the same object StartTool returns, so neither gives a null tool before a
// selection is made.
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
// Left and top start above right and bottom, so the rectangle begins empty. Taking minima and
// maxima with a first point (10, 20) then yields exactly 10, 20, 10, 20.
Rect DirtyRect{65535, 65535, -1, -1};
void SelectTool(P_icon*, bool, int) {}
void SelectPreviousTool(bool) {}
void SuspendTool() {}
void ResumeTool() {}
void SetToolPrompt(P_icon*, const std::string&) {}
void ResetDirtyRect() {}
void ExtendDirtyRect(int, int, int, int) {}
void PointerMoved(bool, bool) {}
void NotifyToolMove() {}
void HideToolPreview() {}
void InvalidateImageRect(int, int, int, int) {}
void SetClipView() {}
void MoveCursorTo(int, int) {}
// Hands back the first two coordinates unchanged and ignores the other four arguments.
ToolPoint PointToward(int x, int y, int, int, int, int) { return {x, y}; }
void ResetToolState() {}

// --- mouse dispatch (input/mouse_dispatch.cpp)
bool AxisLock = false;
int AxisDir = -1;
int AxisLockX = 0, AxisLockY = 0;
int DragStartX = 0, DragStartY = 0;

// --- tool registry and panel (tool_registry.cpp, tool_panel.cpp)
ToolVariant ToolVariants[kMaxToolVariants];
int ToolVariantCount = 0;
ToolGroup ToolGroups[kMaxToolGroups];
// An index, not a count: -1 means no group, and 0 would mean that one exists.
int ToolGroupCount = -1;
int FillGroup = -1;
// Registers nothing, so the result stays at -1 and must not be used as an index into ToolGroups.
int AddToolButton(const std::string&, P_icon*, int, int, HINSTANCE, int) { return ToolGroupCount; }
void SetGroupRightTool(P_icon*, int) {}
void RegisterTools(TMainForm*) {}
void AppendShortcutText(std::string&, int) {}
void DrawVariantMark(TBitmap&) {}
P_icon* StartTool() { return &IdleTool; }
// False for every tool, so no tool keeps the editing keys for itself.
bool TakesTypedInput(const P_icon*) { return false; }
void ClearToolTables() {}

// --- option bar (option_bar.cpp)
TControl* OptionControls[kMaxOptionControls];
int OptionCount = 0;
int BarLevel = -1;
OptionBarDescription ParseOptionBar(const std::string&) { return {}; }
void ShowOptionBar(P_icon*) {}
void HideOptionBar(P_icon*, P_icon*) {}
void BuildOptionBar(const std::string&) {}
double GetOptionValue(int) { return 0; }
void SetOptionValue(int, double) {}
// Returns the caller's own fallback, while the one-argument overload gives 0 for every option.
double GetOptionValue(int, double, double, double fallback) { return fallback; }
void SetOptionHandler(int, std::function<void(TObject*)>) {}
void SetOptionMouseDown(int, std::function<void(TObject*, int, unsigned, int, int)>) {}
void BeginBarUpdate() {}
void EndBarUpdate() {}
