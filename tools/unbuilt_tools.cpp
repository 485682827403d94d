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
