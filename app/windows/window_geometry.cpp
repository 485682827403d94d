/*
 * Works out where image windows go while they are dragged, resized, fitted to a picture or pushed
 * by the strip, using plain rectangles and no window calls. FindNeighbours turns exact edge
 * contact into two-way links, and snapping produces just such contact. LinkedResize follows links
 * of this kind, so a shared border moves as one. The remaining functions compute minimum, fitted
 * and maximised sizes and shift windows as the strip's height changes. Results come back as return
 * values or in the caller's boxes.
 */
#include "windows/window_geometry.h"

#include "windows/zoom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Moves r without changing its size. Snaps run in order, work area, main window, then each other
// window, and a later one may override an earlier one. The work area tests are one-sided, so a
// window dragged beyond an edge is also pulled back, however far out it is.
void SnapImageWindowMoving(RECT& r, const RECT& workArea, int mainBottomRow, const std::vector<WindowBox>& others) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto setLeft = [&](LONG v) { r.left = v; r.right = v + w; };
    auto setRight = [&](LONG v) { r.right = v; r.left = v - w; };
    auto setTop = [&](LONG v) { r.top = v; r.bottom = v + h; };
    auto setBottom = [&](LONG v) { r.bottom = v; r.top = v - h; };

    if (r.left - workArea.left < 4) setLeft(workArea.left);
    else if (r.right > workArea.right - 4) setRight(workArea.right);
    if (r.top - workArea.top < 4) setTop(workArea.top);
    else if (r.bottom > workArea.bottom - 4) setBottom(workArea.bottom);

    if (std::abs(r.top - mainBottomRow) < 4) setTop(mainBottomRow);

    for (const WindowBox& o : others) {
        // The snapped left edge lands on o.left + o.width, the equality FindNeighbours tests. With
        // o.left 100 and width 300 the last column is 399, so a left edge at 402 is 3 away and
        // becomes 400.
        int lastColumn = o.left + o.width - 1, lastRow = o.top + o.height - 1;
        if (std::abs(r.left - lastColumn) < 4) setLeft(lastColumn + 1);
        else if (std::abs(r.right - o.left) < 4) setRight(o.left);
        if (std::abs(r.top - lastRow) < 4) setTop(lastRow + 1);
        else if (std::abs(r.bottom - o.top) < 4) setBottom(o.top);
    }
}

namespace {
void AddNeighbour(std::vector<Neighbour>& list, int side, int index) {
    for (Neighbour& n : list)
        if (n.index == index) {
            n.side = side;
            return;
        }
    list.push_back({side, index});
}
}  // namespace

// The result is parallel to the input, and a minimised window keeps an empty list. Each pair is
// compared once and entered in both lists with opposite sides, so a resize can start from either
// window. Only the first matching contact counts, and a gap of even one pixel makes no link.
std::vector<std::vector<Neighbour>> FindNeighbours(const std::vector<NeighbourCandidate>& windows) {
    std::vector<std::vector<Neighbour>> lists(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (windows[i].minimized || windows[j].minimized) continue;
            const WindowBox& a = windows[i].box;
            const WindowBox& b = windows[j].box;
            int ii = int(i), jj = int(j);
            if (b.left + b.width == a.left) {
                AddNeighbour(lists[i], nsLeft, jj);
                AddNeighbour(lists[j], nsRight, ii);
            } else if (b.top + b.height == a.top) {
                AddNeighbour(lists[i], nsAbove, jj);
                AddNeighbour(lists[j], nsBelow, ii);
            } else if (a.left + a.width == b.left) {
                AddNeighbour(lists[i], nsRight, jj);
                AddNeighbour(lists[j], nsLeft, ii);
            } else if (a.top + a.height == b.top) {
                AddNeighbour(lists[i], nsBelow, jj);
                AddNeighbour(lists[j], nsAbove, ii);
            }
        }
    }
    return lists;
}

namespace {
// Edge codes of a linked resize.
enum Edge { edLeft = 0, edTop = 1, edRight = 2, edBottom = 3 };

// The edge of a neighbour that touches `edge` of its owner, when the
// neighbour lies on that side.
int TouchingEdge(int side, int edge) {
    if (side == nsAbove && edge == edTop) return edBottom;
    if (side == nsRight && edge == edRight) return edLeft;
    if (side == nsBelow && edge == edBottom) return edTop;
    if (side == nsLeft && edge == edLeft) return edRight;
    return -1;
}

// A shrinking move is cut so that the window keeps the minimum size; a window
// already below it is not made to grow the other way instead.
void LimitAmount(const WindowBox& b, int edge, int& amount) {
    // Amounts are screen movements, positive to the right or down, so the sign that shrinks
    // depends on the edge. A window 50 wider than the minimum cuts a left-edge move of 80 to 50;
    // one already 10 below it cuts the move to 0.
    switch (edge) {
    case edLeft:
        if (amount > 0 && b.width - amount < kMinImageWindowWidth) amount = std::max(0, b.width - kMinImageWindowWidth);
        break;
    case edTop:
        if (amount > 0 && b.height - amount < kMinImageWindowHeight)
            amount = std::max(0, b.height - kMinImageWindowHeight);
        break;
    case edRight:
        if (amount < 0 && b.width + amount < kMinImageWindowWidth) amount = std::min(0, kMinImageWindowWidth - b.width);
        break;
    case edBottom:
        if (amount < 0 && b.height + amount < kMinImageWindowHeight)
            amount = std::min(0, kMinImageWindowHeight - b.height);
        break;
    }
}

void MoveEdge(WindowBox& b, int edge, int amount) {
    switch (edge) {
    case edLeft: b.left += amount; b.width -= amount; break;
    case edTop: b.top += amount; b.height -= amount; break;
    case edRight: b.width += amount; break;
    case edBottom: b.height += amount; break;
    }
}

// Runs twice over the same chain. The first pass marks windows 0 to 1 and lets each one reduce the
// shared amount; the second moves those marked 1 and sets them to 2. Nothing moves until every
// limit is known, and the marks also end the recursion where windows link back to each other.
void Propagate(std::vector<LinkedWindow>& windows, int index, int edge, int& amount) {
    if (amount == 0) return;
    LinkedWindow& w = windows[size_t(index)];
    int wanted = w.visit == 0 ? 0 : 1;  // which neighbours the pass goes on to
    if (w.visit == 0) {
        w.visit = 1;
        LimitAmount(w.box, edge, amount);
    } else if (w.visit == 1) {
        MoveEdge(w.box, edge, amount);
        w.visit = 2;
    }
    for (const Neighbour& n : w.neighbours) {
        int touching = TouchingEdge(n.side, edge);
        if (touching < 0 || n.index < 0 || size_t(n.index) >= windows.size()) continue;
        if (windows[size_t(n.index)].visit != wanted) continue;
        Propagate(windows, n.index, touching, amount);
    }
}

void ResizeEdge(std::vector<LinkedWindow>& windows, int self, int edge, int requested, LONG& proposedEdge) {
    // Each direction is a pass of its own: a corner drag links both ways.
    for (LinkedWindow& w : windows) w.visit = 0;
    int amount = requested;
    Propagate(windows, self, edge, amount);
    // Marking the dragged window as done keeps its box unchanged in the second pass; its
    // correction goes into proposedEdge instead. If 80 was requested and a neighbour allows 50,
    // the proposed edge moves back by 30.
    windows[size_t(self)].visit = 2;
    if (amount != 0) Propagate(windows, self, edge, amount);
    proposedEdge += amount - requested;
}
}  // namespace

void LinkedResize(std::vector<LinkedWindow>& windows, int self, int sizingEdge, RECT& proposed) {
    if (self < 0 || size_t(self) >= windows.size()) return;
    const WindowBox& b = windows[size_t(self)].box;
    // Positive differences mean shrinking. For the left and top edges that is already a positive
    // movement; right and bottom need the sign turned.
    int dw = b.width - (proposed.right - proposed.left);
    int dh = b.height - (proposed.bottom - proposed.top);
    if (dw != 0) {
        if (sizingEdge == WMSZ_LEFT || sizingEdge == WMSZ_TOPLEFT || sizingEdge == WMSZ_BOTTOMLEFT)
            ResizeEdge(windows, self, edLeft, dw, proposed.left);
        else if (sizingEdge == WMSZ_RIGHT || sizingEdge == WMSZ_TOPRIGHT || sizingEdge == WMSZ_BOTTOMRIGHT)
            ResizeEdge(windows, self, edRight, -dw, proposed.right);
    }
    if (dh != 0) {
        if (sizingEdge == WMSZ_TOP || sizingEdge == WMSZ_TOPLEFT || sizingEdge == WMSZ_TOPRIGHT)
            ResizeEdge(windows, self, edTop, dh, proposed.top);
        else if (sizingEdge == WMSZ_BOTTOM || sizingEdge == WMSZ_BOTTOMLEFT || sizingEdge == WMSZ_BOTTOMRIGHT)
            ResizeEdge(windows, self, edBottom, -dh, proposed.bottom);
    }
}

SIZE MinimumImageWindowSize(int sideDocksWidth, int nonDockHeight, int barsDepth) {
    int height = kMinImageWindowHeight;
    if (barsDepth > 0) height = std::max(height, nonDockHeight + barsDepth);
    return {kMinImageWindowWidth + std::max(0, sideDocksWidth), height};
}

// Sizes the window for the requested zoom, cuts it at the screen edge, then picks a zoom for the
// area left and sizes it again. The picture's sides are divisors and must be above zero. The
// minimum size is applied last and wins over the screen cut.
ImageWindowFit FitImageWindow(const ImageWindowFitRequest& r) {
    const int w = r.picture.cx, h = r.picture.cy, fw = r.frame.cx, fh = r.frame.cy;
    const double z = r.zoom;
    // The minimum counts the bars still to dock; their room is added after.
    const int minWidth = std::max(0, int(r.minimum.cx) - r.barRoom);
    int wantH = std::max(int(r.minimum.cy), int(std::trunc(h * z + 0.5 + fh + 2)));
    if (r.at.y + wantH >= r.screen.cy) wantH = r.screen.cy - r.at.y - 1;
    int wantW = std::max(minWidth, int(std::trunc(w * z + 0.5 + fw + 2)));
    if (r.at.x + wantW >= r.screen.cx) wantW = r.screen.cx - r.at.x - 1;
    const int aw = wantW - fw - 2, ah = wantH - fh - 2;
    ImageWindowFit fit{};
    fit.fitFactor = std::min(double(aw) / w, double(ah) / h);
    fit.zoom = ZoomFactorAt(ZoomPositionFor(fit.fitFactor));
    // The zoom comes from ZoomFactorAt and may differ from fitFactor, so the scaled side is
    // computed afresh and capped at the available area.
    int height = fh + std::min(int(std::trunc(h * fit.zoom + 0.5)), ah) + 2;
    int width = fw + std::min(int(std::trunc(w * fit.zoom + 0.5)), aw) + 2;
    // The picture may come out smaller than the minimum window: it is centred
    // in it, and the docked bars show whole.
    fit.size = {std::max(width, minWidth) + r.barRoom, std::max(height, int(r.minimum.cy))};
    return fit;
}

// The top overlaps the strip's last row, and the strip's height cancels out of the bottom edge.
// Work area 1920 x 1040 at 0,0 with a strip 100 high at the top gives left -4, top 99, width 1930,
// height 947.
WindowBox MaximizedImageWindow(const RECT& work, const WindowBox& strip) {
    return {work.left - 4, strip.top + strip.height - 1, work.right - work.left + 10,
            work.bottom - work.top - strip.height + 7};
}

// restTop remembers where a pushed window stood. When the strip grows from 60 to 100 rows at top
// 0, a window beside it at 80 moves to 99 and stores 80; when the strip shrinks back, the larger
// of 80 and 59 returns it to 80 and the memory is cleared.
void FollowStrip(std::vector<StripFollower>& windows, const WindowBox& before, const WindowBox& after,
                 const RECT& workArea) {
    const int oldRow = before.top + before.height - 1, newRow = after.top + after.height - 1;
    for (StripFollower& f : windows) {
        WindowBox& b = f.box;
        if (f.maximized) {
            b = MaximizedImageWindow(workArea, after);
            f.restTop = kNotPushed;
            continue;
        }
        const bool parked = b.top == oldRow;
        if (!parked) f.restTop = kNotPushed;  // moved since: it stays where the user put it
        if (newRow > oldRow) {
            const bool besideStrip = b.left < after.left + after.width && b.left + b.width > after.left;
            if (besideStrip && b.top >= after.top && b.top < newRow) {
                // Only the first push is stored, so a strip growing in several steps still leads
                // back to the original place.
                if (f.restTop == kNotPushed) f.restTop = b.top;
                b.top = newRow;
            }
        } else if (newRow < oldRow && parked) {
            b.top = f.restTop == kNotPushed ? newRow : std::max(f.restTop, newRow);
            if (b.top == f.restTop) f.restTop = kNotPushed;
        }
    }
}
