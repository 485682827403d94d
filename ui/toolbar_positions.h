#pragma once
#include <string>

class TForm;

// The position store of the toolbars of a form: one registry key per bar
// (named after the bar) under baseKey of HKEY_CURRENT_USER, with the values
// "Rev", "Visible", "DockedTo", "DockRow", "DockPos", "FloatLeft", "FloatTop".
void RegSaveToolbarPositions(TForm* form, const std::string& baseKey);
// Bars with no stored position, or a position of another revision, stay as
// they are. A stored dock the form does not have, or may not hold the bar,
// puts the bar on its default dock.
void RegLoadToolbarPositions(TForm* form, const std::string& baseKey);

constexpr int ToolbarPositionsRev = 2000;
