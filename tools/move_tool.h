#pragma once
// The selection move tool.
#include "tool_manager/tool_base.h"
