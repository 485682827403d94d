#pragma once
// The grid toggle and the grid-origin tool.
#include "tool_manager/tool_base.h"

// Spacing and origin of the grid; the spacing is at least 1.
struct GridSpec {
    int w = 8, h = 8;
    int ox = 0, oy = 0;
};

// Moves (x, y) to the nearest point of the grid; a point halfway goes to the
// larger one.
void SnapPoint(int& x, int& y, const GridSpec& grid);
// The grid of the main window's grid bar, within the bar's limits.
GridSpec CurrentGrid();

// The toggle: on while its panel button is down; shows the grid bar.
class P_grid : public P_icon {
public:
    P_grid();
    void Activate() override;
    void Deactivate(P_icon* next) override;
    bool IsOn() const { return steps != 0; }
};

// One click sets the grid's origin, then the previous tool comes back.
class P_gridpos : public P_icon {
public:
    P_gridpos();
    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;

private:
    bool shown_ = false;
    int shownX_ = 0, shownY_ = 0;
};

extern P_grid GridTool;
extern P_gridpos GridposTool;
