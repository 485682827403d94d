#pragma once
// The tool objects of the tool panel whose own units are not written yet.
// Each is the one object of its tool, carrying the fields its tool has
// (kind, undo, deselect, outside, grid, help, bar, steps, key, cursor), so
// that the panel, the shortcuts, the pop-ups and the option bars work now.
// Their operations arrive with their tools: each tool's unit replaces its
// object here by one of its own class, under the same name.
#include <cstdint>

#include "tool_manager/tool_base.h"
// Tools already built in their own units, for code that finds every tool here.
#include "brush_presets.h"
#include "brush_size.h"
#include "clone.h"
#include "colour_pick.h"
#include "fill_tools.h"
#include "filled_shapes.h"
#include "grid.h"
#include "move_tool.h"
#include "pens.h"
#include "selection_tools.h"
#include "shapes.h"
#include "spray.h"
#include "text_tool.h"

// The fields a tool object starts with; anything not named keeps the base's
// default.
struct ToolFields {
    uint16_t kind = 0;
    bool undo = false;
    bool deselect = true;
    int16_t outside = 0;
    bool grid = true;
    int32_t help = 100;
    const char* barKey = "";
    int32_t steps = 2;
    const char* key = "";
    int32_t cursor = -59;
};

// A tool whose operations do nothing yet.
class UnbuiltTool : public P_icon {
public:
    explicit UnbuiltTool(const ToolFields& fields);
};

// A one-shot command whose work is not written yet.
class UnbuiltCommand : public P_func {
public:
    explicit UnbuiltCommand(const ToolFields& fields);
};
