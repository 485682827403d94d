#pragma once
// The filter plug-ins found by the start-up scan: their references
// ("module path#entry point") and names, by the index their menu items carry.
#include <string>
#include <vector>

class TMenuItem;

// The Image menu's "&Adobe" item holding the category sub-menus; null before
// the first filter of a scan was added.
extern TMenuItem* AdobeCategoryMenus;

// Scans the filter plug-in folder (when "UseAdobe" is on) and builds the
// Image menu's "&Adobe" sub-menus.
void ScanFilterPlugIns();
// The reference or name of the plug-in with this menu index; empty when
// there is none.
std::string PlugInRefAt(int index);
std::string PlugInNameAt(int index);
// Base names of the modules that failed to load in the last scan.
const std::vector<std::string>& FailedPlugIns();
