#pragma once
// Colour pick and colour replace.
#include "tool_manager/tool_base.h"
