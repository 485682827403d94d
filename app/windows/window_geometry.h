#pragma once
#include <windows.h>

#include <vector>

#include "shell/strip_geometry.h"

// The image windows' geometry rules as functions on rectangles: snapping
// while a window is dragged, which windows touch, and resizing touching
// windows together.

// Smallest size a linked resize leaves any window.
constexpr int kMinImageWindowWidth = 192;
constexpr int kMinImageWindowHeight = 96;

// The window being dragged (proposed: R and B exclusive) snaps to the work
// area's edges from 3 pixels away and cannot leave it, parks below the main
// window (mainBottomRow: its last row), and snaps beside and below the other
// image windows (in table order; a later one wins). Size is kept.
void SnapImageWindowMoving(RECT& proposed, const RECT& workArea, int mainBottomRow,
                           const std::vector<WindowBox>& otherWindows);

// Which side of its owner a neighbour lies on.
enum NeighbourSide { nsAbove = 0, nsRight = 1, nsBelow = 2, nsLeft = 3 };

struct Neighbour {
    int side;
    int index;  // the neighbour's index in the list given to FindNeighbours
};

struct NeighbourCandidate {
    WindowBox box;
    bool minimized;
};

// The neighbour list of every window: for each pair at most one link, the
// first whose edges coincide (only the edge coordinates are compared).
std::vector<std::vector<Neighbour>> FindNeighbours(const std::vector<NeighbourCandidate>& windows);

// A window taking part in a linked resize.
struct LinkedWindow {
    WindowBox box;
    std::vector<Neighbour> neighbours;
    int visit = 0;  // 0 not visited, 1 limited, 2 done
};

// The user sizes window `self` by its edge `sizingEdge` (WMSZ_*) to `proposed`
// (R and B exclusive): the windows whose edges touch the moving edges move
// theirs along (their boxes change here), every window of the linked group
// keeps the minimum size, and the proposed rectangle is cut back by what the
// group could not follow. The sized window's own box is left to the system.
void LinkedResize(std::vector<LinkedWindow>& windows, int self, int sizingEdge, RECT& proposed);
