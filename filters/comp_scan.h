#pragma once
// The start-up scan of the components folder (program folder + "Comps"):
// the component table, the effect groups' sub-menus in the Image menu and
// the tool-panel buttons of components with an icon.
#include <string>
#include <vector>

class TMenuItem;

// Scans when "UseQXC" is on: fills CompTable, EffectGroups and the menus.
// Tool buttons are added only by the first scan of a main window.
void ScanComponents();

// Adds an item to the menu the scan is filling: a separator first when that
// menu holds exactly one item, a new column every 20 items. A component's
// item gets CompCount as its tag and selects the component when clicked.
TMenuItem* AddCompMenuItem(const std::string& caption, bool isComponent);

// Removes every menu item the scans added and empties EffectGroups.
void DeleteComponentGroups();

// Component files of the last scan that are modules for another processor
// (32-bit ones), which this program cannot load; full paths.
const std::vector<std::string>& FailedComponents();
