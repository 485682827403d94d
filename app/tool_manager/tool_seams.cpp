// Stand-ins for the tool framework's units while they are being written.
// Each unit takes its own section out of this file; the file goes when empty.
#include "input/dispatch_state.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/tool_registry.h"

// --- key dispatch (input/key_dispatch.cpp)
bool ColourKeysRGB = false;

// --- tool registry and panel (tool_registry.cpp, tool_panel.cpp)
ToolVariant ToolVariants[kMaxToolVariants];
int ToolVariantCount = 0;
ToolGroup ToolGroups[kMaxToolGroups];
int ToolGroupCount = -1;
int FillGroup = -1;
int AddToolButton(const std::string&, P_icon*, int, int, HINSTANCE, int) { return ToolGroupCount; }
void SetGroupRightTool(P_icon*, int) {}
void RegisterTools(TMainForm*) {}
void AppendShortcutText(std::string&, int) {}
void DrawVariantMark(TBitmap&) {}
P_icon* StartTool() { return &IdleTool; }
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
double GetOptionValue(int, double, double, double fallback) { return fallback; }
void SetOptionHandler(int, std::function<void(TObject*)>) {}
void SetOptionMouseDown(int, std::function<void(TObject*, int, unsigned, int, int)>) {}
void BeginBarUpdate() {}
void EndBarUpdate() {}
