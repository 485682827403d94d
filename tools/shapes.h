#pragma once
// Boxes and ellipses, outlined and filled.
#include "tool_manager/tool_base.h"
