// Their operations arrive with their tools; until then only the fields are real.
#include "unbuilt_tools.h"

namespace {
void Apply(P_icon& tool, const ToolFields& f) {
    tool.kind = f.kind;
    tool.undo = f.undo;
    tool.deselect = f.deselect;
    tool.outside = f.outside;
    tool.grid = f.grid;
    tool.help = f.help;
    tool.barKey = f.barKey;
    tool.steps = f.steps;
    tool.key = f.key;
    tool.cursor = f.cursor;
}
}  // namespace

UnbuiltTool::UnbuiltTool(const ToolFields& fields) { Apply(*this, fields); }
UnbuiltCommand::UnbuiltCommand(const ToolFields& fields) { Apply(*this, fields); }

using namespace toolkind;

// pens.h, grid.h
UnbuiltTool PenContTool({.undo = true, .outside = 1, .help = 2100, .key = "ContFhandIcon"});
UnbuiltTool PenDiscTool({.undo = true, .outside = 1, .help = 2100, .key = "DotFhandIcon"});
UnbuiltTool PenOneTool({.undo = true, .outside = 1, .help = 2100, .key = "SingleFhandIcon"});
UnbuiltTool LineTool({.undo = true, .outside = 1, .help = 2200, .barKey = "LINEBAR", .key = "SingleLineIcon"});
UnbuiltTool LineContTool({.undo = true, .outside = 1, .help = 2200, .barKey = "LINEBAR", .key = "ContLineIcon"});
UnbuiltTool SplineTool(
    {.undo = true, .outside = 1, .help = 2300, .barKey = "CURVEBAR", .steps = 3, .key = "SingleCurveIcon"});
UnbuiltTool SplineContTool(
    {.undo = true, .outside = 1, .help = 2300, .barKey = "CURVEBAR", .steps = 3, .key = "ContCurveIcon"});
UnbuiltTool GridTool({.kind = Toggle, .help = 3400, .barKey = "xxx", .steps = 0, .key = "GridIcon"});

// shapes.h, spray.h
UnbuiltTool BoxRectfTool({.undo = true, .outside = 1, .help = 2400, .key = "BoxRectfIcon"});
UnbuiltTool BoxRectTool({.undo = true, .outside = 1, .help = 2400, .key = "BoxRectIcon"});
UnbuiltTool BoxSqrfTool({.undo = true, .outside = 1, .help = 2400, .key = "BoxSqrfIcon"});
UnbuiltTool BoxSqrTool({.undo = true, .outside = 1, .help = 2400, .key = "BoxSqrIcon"});
UnbuiltTool CircleTool({.outside = 1, .help = 2500, .barKey = "CIRCLEBAR", .key = "CircleIcon"});
UnbuiltTool CirclefTool({.outside = 1, .help = 2500, .key = "CirclefIcon"});
UnbuiltTool EllipseTool({.outside = 1, .help = 2500, .barKey = "ELLIPSEBAR", .key = "EllipseIcon"});
UnbuiltTool EllipsefTool({.outside = 1, .help = 2500, .key = "EllipsefIcon"});
UnbuiltTool SprayTool({.undo = true, .help = 2900, .barKey = "SPRAYBAR", .key = "SprayIcon", .cursor = -51});
UnbuiltTool AirbrushTool({.undo = true, .help = 2900, .barKey = "AIRBRUSHBAR", .key = "ABrushIcon", .cursor = -50});

// clone.h, colour_pick.h, move_tool.h
UnbuiltTool CloneTool({.undo = true, .outside = 2, .help = 2700, .barKey = "CLONEBAR", .key = "CloneIcon"});
UnbuiltTool GetColTool(
    {.kind = Transient, .deselect = false, .grid = false, .help = 3200, .steps = 1, .key = "GetColIcon", .cursor = -46});
UnbuiltTool ChColTool({.undo = true, .deselect = false, .grid = false, .help = 3300, .barKey = "CHBAR", .steps = 1,
                       .key = "ChangeColIcon", .cursor = -46});
UnbuiltTool MoveTool({.deselect = false, .help = 3800, .key = "MoveSelIcon", .cursor = -53});

// the text tool
UnbuiltTool TextTool({.kind = Transient, .deselect = false, .help = 3100, .key = "TextIcon"});
