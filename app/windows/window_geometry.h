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

// The smallest image window: its picture area (the window beside the bars
// docked at its sides) keeps the minimum size, and the window is tall enough
// to show every docked bar whole. `sideDocksWidth`: the side docks' widths
// together; `nonDockHeight`: the window's height less the docks' height
// (caption, status bar, frame); `barsDepth`: how far down the lowest docked
// bar reaches in its dock (0 without bars).
SIZE MinimumImageWindowSize(int sideDocksWidth, int nonDockHeight, int barsDepth);

// What fitting a window that is not maximised to its picture starts from.
struct ImageWindowFitRequest {
    SIZE picture;   // the document's width and height
    double zoom;    // the zoom in force
    SIZE frame;     // window size less the scroll box's client size
    POINT at;       // the window's left and top
    SIZE screen;
    SIZE minimum;   // MinimumImageWindowSize, counting bars still to dock
    int barRoom;    // width kept for bars that will dock into empty docks
};
struct ImageWindowFit {
    double fitFactor;  // the factor that fits the available area (SetZoomFactor takes the level)
    double zoom;       // the level it gives
    SIZE size;         // the window's new size
};
// The window's size for its picture at the largest zoom level that fits the
// screen from where the window stands: small pictures are enlarged to fill
// the minimum window, large ones reduced; never below the minimum.
ImageWindowFit FitImageWindow(const ImageWindowFitRequest& request);

// A maximised image window fills the work area below the strip, its side
// frames outside.
WindowBox MaximizedImageWindow(const RECT& workArea, const WindowBox& strip);

// An image window below the strip. `restTop` is where the strip's growth
// pushed it from, kNotPushed when it was not pushed.
constexpr int kNotPushed = -0x7FFFFFFF;
struct StripFollower {
    WindowBox box;
    bool maximized;
    int restTop;
};
// The strip's height changed from `before` to `after` (its top stays): the
// image windows keep clear of it. Growing, it pushes every window that it
// would now cover (one whose top lies in the strip and that overlaps it
// sideways) down to its new last row; shrinking, the windows parked on its
// old last row go up with it, but those it pushed no higher than where they
// were. Maximised windows take the new maximised placement. A window moved
// since it was pushed is not brought back.
void FollowStrip(std::vector<StripFollower>& windows, const WindowBox& before, const WindowBox& after,
                 const RECT& workArea);
