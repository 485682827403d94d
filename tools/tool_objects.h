#pragma once
// Every tool object of the tool panel and the brush tools, for code that
// names many of them at once (the tool table, start-up, the Brush menu and
// their tests). Code that uses one tool includes that tool's own header.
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
