#pragma once
#include <windows.h>

#include <vector>

// Keeping windows where the user can reach them when their stored places
// came from another screen layout (a monitor that is gone, another size).
// RECTs as GetWindowRect gives them: right and bottom exclusive.

// A monitor: its whole rectangle and its work area (without the task bar).
struct MonitorAreas {
    RECT monitor;
    RECT work;
};

// The monitor with most of the window on it, else the one nearest to it.
MonitorAreas NearestMonitor(const RECT& window);

// The window moved, its size kept, the least distance that puts it inside
// the area; one larger than the area starts at the area's left or top.
RECT MoveInside(const RECT& window, const RECT& area);

// A window of which at least half lies on its nearest monitor stays; any
// other is pulled inside that monitor's work area.
RECT KeepOnMonitor(const RECT& window, const MonitorAreas& nearest);
// The same on the monitors present now.
RECT KeepOnPresentMonitor(const RECT& window);
// The main strip: as any window, but one pulled in goes to the top of the
// work area, so that the image windows that open below it have room.
RECT KeepStripOnMonitor(const RECT& strip, const MonitorAreas& nearest);

// A floating toolbar: inside the work area, and clear of the main window's
// caption and menu (`menuBand`, the strip from its top to its client area):
// one that would cover them goes below the strip, its top on the strip's
// last row (`stripBottom`, exclusive), as a bar dragged there snaps; when
// there is no room below, beside the strip.
RECT PlaceFloatingBar(const RECT& bar, const RECT& work, const RECT& menuBand, int stripBottom);

// A floating bar lands beside the bars placed before it rather than under
// one (two bars stored at the same place off the screen): left of the bar it
// would cover, else right of it, where that is in the work area and clear of
// the menu and the other bars; else where it is.
RECT BesideOtherBars(const RECT& bar, const std::vector<RECT>& placed, const RECT& work, const RECT& menuBand);
