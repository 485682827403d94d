// The tool manager's part in start-up, shutdown and the private messages.
#include "shell/private_messages.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_registry.h"

void startup::SelectStartTool(TMainForm*) { SelectTool(StartTool(), true, -1); }

// The tool frees its working buffers and reads its options back; no tool
// takes over.
void shutdown::DeactivateTool() { CurrentTool->Deactivate(nullptr); }

void ReselectPreviousTool() { SelectPreviousTool(true); }
