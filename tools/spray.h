#pragma once
// Spray and airbrush.
#include "tool_manager/tool_base.h"
