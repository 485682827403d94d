#pragma once
// The selection tools: rectangle, fixed-size rectangle, freehand, polygon and wand.
#include "tool_manager/tool_base.h"
