#pragma once
#include <windows.h>

#include <vector>

// The main strip's size and snapping rules, as functions on rectangles.

// Width of the strip: every menu-bar item (right - left + 1 of its
// rectangle), the window's frame, and 32 pixels.
int StripWidth(const std::vector<RECT>& menuItemRects, int windowWidth, int clientWidth);

// Maximised, the strip spans the work area with its side frames outside and
// keeps its height.
struct StripMaxPlacement {
    POINT position;
    POINT size;
};
StripMaxPlacement StripMaximized(const RECT& workArea, int currentHeight);

// The strip being dragged: kept inside the work area on the left and top,
// snapped to its right and bottom edges within 3 pixels, and parked on the top
// of the first image window (in table order) whose top is within 3 pixels of
// its bottom. Changes the proposed rectangle in place.
void SnapStripMoving(RECT& proposed, const RECT& workArea, const std::vector<int>& imageWindowTops);

// A window as left, top, width, height (what Left, Top, Width, Height give).
struct WindowBox {
    int left, top, width, height;
};

// Where a floating bar ends when it moved to `bar`: it sticks within 6 pixels
// to the work area's edges, to the strip's bottom edge (overlapping it by one
// pixel) and to the edges of the image windows. Tests read the starting
// position; each snap sets the coordinate at once, so a later one wins.
POINT SnapFloatingBar(const WindowBox& bar, const RECT& workArea, const WindowBox& strip,
                      const std::vector<WindowBox>& imageWindows);

// Client size that fits the strip to its docked toolbars.
struct StripFit {
    int clientWidth;
    int clientHeight;
};
StripFit FitStripToToolbars(int stripTag, bool standardDockVisible, int standardDockHeight, int contentsButtonRight,
                            const std::vector<SIZE>& bottomDockBars);
