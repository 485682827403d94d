#pragma once
// Freehand pens, lines and curves.
#include "tool_manager/tool_base.h"
