#pragma once
#include <vector>

class TMenuItem;

// Pushes AntiAlias to the image windows' anti-alias buttons (and lets the
// text tool's window redraw its preview).
void ApplyAntiAliasToWindows();
// Pushes InstBrush to the windows' instant-brush buttons and the selection
// tools; with deselect and InstBrush on, the active document's selection is
// dropped with an undo entry.
void ApplyInstBrushToWindows(bool deselect);

// The items of the Image menu the component scan added, in order: those
// after its first separator that are neither the form's own nor the filter
// plug-in menu.
std::vector<TMenuItem*> ComponentMenuItems();
