/*
 * Works out where windows and bars should go so that they stay within reach on the present
 * monitors. Only NearestMonitor asks the system; the rest is arithmetic on the rectangles passed
 * in. Nothing here moves a window: the caller gets a rectangle of the same size back and applies
 * it.
 */
#include "shell/on_screen.h"

#include <algorithm>

namespace {
long long Area(const RECT& r) {
    return r.right > r.left && r.bottom > r.top ? (long long)(r.right - r.left) * (r.bottom - r.top) : 0;
}

// The comparisons are strict, so rectangles that merely share an edge don't overlap and bars may
// stand flush.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

RECT At(const RECT& r, int left, int top) { return {left, top, left + (r.right - r.left), top + (r.bottom - r.top)}; }

// The start wins when the size doesn't fit: 300 wide in 0..200 gives min(50, -100) = -100, then 0,
// so the left or top edge stays visible.
int Into(int start, int size, int areaStart, int areaEnd) {
    return std::max(areaStart, std::min(start, areaEnd - size));
}
}  // namespace

MonitorAreas NearestMonitor(const RECT& window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &info)) {
        RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return {screen, screen};
    }
    return {info.rcMonitor, info.rcWork};
}

RECT MoveInside(const RECT& window, const RECT& area) {
    return At(window, Into(window.left, window.right - window.left, area.left, area.right),
              Into(window.top, window.bottom - window.top, area.top, area.bottom));
}

RECT KeepOnMonitor(const RECT& window, const MonitorAreas& nearest) {
    RECT on{};
    IntersectRect(&on, &window, &nearest.monitor);
    // A window of no size counts by its top-left corner.
    const long long whole = Area(window);
    // Exactly half is enough: with 5000 of 10000 pixels on the monitor the window stays put.
    const bool mostlyOn = whole > 0 ? Area(on) * 2 >= whole
                                    : PtInRect(&nearest.monitor, POINT{window.left, window.top}) != FALSE;
    return mostlyOn ? window : MoveInside(window, nearest.work);
}

RECT KeepOnPresentMonitor(const RECT& window) { return KeepOnMonitor(window, NearestMonitor(window)); }

RECT KeepStripOnMonitor(const RECT& strip, const MonitorAreas& nearest) {
    const RECT kept = KeepOnMonitor(strip, nearest);
    if (EqualRect(&kept, &strip)) return strip;
    // A strip that had to move also goes to the top of the work area.
    return MoveInside(At(kept, kept.left, nearest.work.top), nearest.work);
}

RECT PlaceFloatingBar(const RECT& bar, const RECT& work, const RECT& menuBand, int stripBottom) {
    RECT placed = MoveInside(bar, work);
    if (!Overlap(placed, menuBand)) return placed;
    const int w = bar.right - bar.left;
    const RECT candidates[] = {
        At(placed, placed.left, stripBottom - 1),   // below the strip
        At(placed, menuBand.right, placed.top),     // right of it
        At(placed, menuBand.left - w, placed.top),  // left of it
    };
    // The order is the preference: the first spot wholly inside the work area wins.
    for (const RECT& c : candidates)
        if (Inside(c, work)) return c;
    return MoveInside(candidates[0], work);
}

RECT BesideOtherBars(const RECT& bar, const std::vector<RECT>& placed, const RECT& work, const RECT& menuBand) {
    auto free = [&](const RECT& r) {
        if (!Inside(r, work) || Overlap(r, menuBand)) return false;
        for (const RECT& p : placed)
            if (Overlap(r, p)) return false;
        return true;
    };
    if (free(bar)) return bar;
    const int w = bar.right - bar.left;
    for (const RECT& p : placed) {
        if (!Overlap(bar, p)) continue;
        for (const RECT& c : {At(bar, p.left - w, bar.top), At(bar, p.right, bar.top)})
            if (free(c)) return c;
    }
    // With no free spot beside a bar it overlaps, the bar stays where it was, overlap included.
    return bar;
}
