// Stand-ins for the tool framework's units while they are being written.
// Each unit takes its own section out of this file; the file goes when empty.
#include "input/dispatch_state.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/tool_registry.h"

// --- key dispatch (input/key_dispatch.cpp)
bool ColourKeysRGB = false;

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
