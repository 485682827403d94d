#pragma once
// The clone tool.
#include "tool_manager/tool_base.h"
