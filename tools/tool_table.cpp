// The one registration table of the tool panel: every built-in tool, its
// group, glyph, shortcut and pop-up columns, in panel order.
#include <initializer_list>

#include "brush_presets.h"
#include "brush_size.h"
#include "comp_tools.h"
#include "custom_filter.h"
#include "ff_filter.h"
#include "shell/main_form.h"
#include "input/key_dispatch.h"
#include "shell/startup.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_registry.h"
#include "tool_objects.h"

namespace {

constexpr int Shift = 256, Ctrl = 512;

struct VariantRow {
    const char* glyph;
    P_icon* tool;
};

struct GroupRow {
    std::initializer_list<VariantRow> variants;
    int shortcut;
    int columns;
    int buttonGroupIndex;  // 1 radio buttons; 2 the grid toggle; 0 never stays down
    P_icon* rightTool;
    bool fills;            // the fill tools' group, read by the filled shapes
};

const GroupRow kToolTable[] = {
    {{{"BRUSH1", &BrushCrcTool},
      {"BRUSH11", &BrushCrc1Tool},
      {"BRUSH12", &BrushCrc2Tool},
      {"BRUSH13", &BrushCrc3Tool},
      {"BRUSH14", &BrushCrc4Tool},
      {"BRUSH2", &BrushBoxTool},
      {"BRUSH21", &BrushBox1Tool},
      {"BRUSH22", &BrushBox2Tool},
      {"BRUSH23", &BrushBox3Tool},
      {"BRUSH24", &BrushBox4Tool}},
     0, 5, 1, &BrushResizeTool, false},
    {{{"PEN1", &PenContTool}, {"PEN2", &PenDiscTool}, {"PEN3", &PenOneTool}}, 'P', 4, 1, nullptr, false},
    {{{"LINE1", &LineTool}, {"LINE2", &LineContTool}}, 'L', 4, 1, nullptr, false},
    {{{"SPLINE1", &SplineTool}, {"SPLINE2", &SplineContTool}}, 'U', 4, 1, nullptr, false},
    {{{"RECT1", &BoxRectfTool}, {"RECT2", &BoxRectTool}, {"RECT3", &BoxSqrfTool}, {"RECT4", &BoxSqrTool}},
     'R', 4, 1, nullptr, false},
    {{{"CRC1", &CircleTool}, {"CRC2", &CirclefTool}, {"CRC3", &EllipseTool}, {"CRC4", &EllipsefTool}},
     'C', 4, 1, nullptr, false},
    {{{"FILLDRAW", &FillDrawTool}, {"FILLPOLY", &FillPolyTool}}, 'D', 4, 1, nullptr, false},
    {{{"SPRAY1", &SprayTool}, {"SPRAY2", &AirbrushTool}}, 'S', 4, 1, nullptr, false},
    {{{"FILL1", &FillSolidTool}, {"FILL2", &FillPatternTool}}, 'F', 4, 1, nullptr, true},
    {{{"TEXT", &TextTool}}, 'T', 4, 1, nullptr, false},
    {{{"CUT1", &CutBoxTool},
      {"CUT2", &CutResizeTool},
      {"CUT3", &CutDrawTool},
      {"CUT4", &CutPolyTool},
      {"CUT5", &CutWandTool}},
     'B', 5, 1, nullptr, false},
    {{{"CLONE", &CloneTool}}, 'O', 4, 1, nullptr, false},
    {{{"GETCOL", &GetColTool}}, 'G', 4, 1, nullptr, false},
    {{{"CHCOL", &ChColTool}}, 'H', 4, 1, nullptr, false},
    {{{"GRID", &GridTool}}, Shift + '3', 4, 2, nullptr, false},
    {{{"MOVE", &MoveTool}}, 'V', 4, 1, nullptr, false},
    {{{"CLEAR", &ClearTool}}, Shift + Ctrl + 'C', 4, 0, nullptr, false},
};

// The tools that take typed input, so the editing keys leave them alone.
// The component brush's buttons are added by the component scan, one
// variant per component with an icon.
const P_icon* const kTypedInputTools[] = {&TextTool, &CustomFilterTool, &FFFilterTool, &ComponentTool,
                                          &ComponentBrushTool};

}  // namespace

void RegisterTools(TMainForm*) {
    // A second registration starts from empty tables rather than doubling them.
    ClearToolTables();
    for (const GroupRow& row : kToolTable) {
        int group = -1;
        bool first = true;
        for (const VariantRow& v : row.variants) {
            group = AddToolButton(v.glyph, v.tool, row.shortcut, row.buttonGroupIndex, nullptr,
                                  first ? row.columns : 0);
            first = false;
        }
        if (row.rightTool) SetGroupRightTool(row.rightTool, 0);
        if (row.fills) FillGroup = group;
    }
}

P_icon* StartTool() { return &PenContTool; }

bool IsSelectionTool(const P_icon* tool) {
    return tool == &CutBoxTool || tool == &CutResizeTool || tool == &CutDrawTool || tool == &CutPolyTool;
}
bool IsWandTool(const P_icon* tool) { return tool == &CutWandTool; }

// The bars start hidden: the circle tool's stands for the option bar, the
// grid tool's for the grid bar.
void startup::HideOptionBars(TMainForm*) {
    HideOptionBar(&CircleTool, nullptr);
    HideOptionBar(&GridTool, nullptr);
}

bool TakesTypedInput(const P_icon* tool) {
    for (const P_icon* t : kTypedInputTools)
        if (t == tool) return true;
    return false;
}
