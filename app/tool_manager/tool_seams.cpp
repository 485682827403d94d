// Stand-ins for the tool framework's units while they are being written.
// Each unit takes its own section out of this file; the file goes when empty.
#include "input/dispatch_state.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/tool_registry.h"

// --- key dispatch (input/key_dispatch.cpp)
bool ColourKeysRGB = false;

