#pragma once
// The grid toggle and the grid-origin tool.
#include "tool_manager/tool_base.h"
