/*
 * Keeps a list of the live docks and lays out the toolbars each one holds. ArrangeToolbars takes
 * the sorted bars from Toolbars, places the visible ones row by row, writes the settled DockRow
 * and DockPos back to them, then sizes the dock and has the parent realign.
 */
#include "dock.h"

#include <algorithm>
#include <map>

#include "toolbar.h"

namespace {
std::vector<TDock97*>& Docks() {
    static std::vector<TDock97*> docks;
    return docks;
}
}  // namespace

const std::vector<TDock97*>& TDock97::AllDocks() { return Docks(); }

TDock97::TDock97(TComponent* owner, TDockPosition position) : TControl(owner), position_(position) {
    // Indexed by TDockPosition, so the order must follow that enum.
    static const TAlign aligns[] = {alTop, alBottom, alLeft, alRight};
    SetBounds(0, 0, 0, 0);
    SetAlign(aligns[position]);
    Docks().push_back(this);
}

TDock97::~TDock97() {
    auto& d = Docks();
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
}

std::vector<TToolbar97*> TDock97::Toolbars() const {
    std::vector<TToolbar97*> bars;
    for (TControl* c : Controls())
        if (auto* t = dynamic_cast<TToolbar97*>(c)) bars.push_back(t);
    // Bars with equal row and position keep their order among the controls.
    std::stable_sort(bars.begin(), bars.end(), [](TToolbar97* a, TToolbar97* b) {
        return a->DockRow != b->DockRow ? a->DockRow < b->DockRow : a->DockPos < b->DockPos;
    });
    return bars;
}

// Rows of bars across the dock; the dock's depth is the sum of the rows.
void TDock97::ArrangeToolbars() {
    // A call that comes in while bars are being moved returns at once.
    if (arranging_) return;
    arranging_ = true;
    std::map<int, std::vector<TToolbar97*>> rows;
    for (TToolbar97* t : Toolbars())
        if (t->Visible()) rows[t->DockRow].push_back(t);
    int offset = 0, rowIndex = 0;
    for (auto& [row, bars] : rows) {
        int depth = 0, along = 0;
        for (TToolbar97* t : bars) {
            // Rows are renumbered without gaps: 0, 3 and 7 become 0, 1 and 2.
            t->DockRow = rowIndex;
            // Bars never overlap: after one ending at 100, a DockPos of 60 becomes 100, while 150
            // stays and leaves a gap.
            int pos = std::max(t->DockPos, along);
            if (Horizontal()) {
                t->SetBounds(pos, offset, t->Width(), t->Height());
                depth = std::max(depth, t->Height());
                along = pos + t->Width();
            } else {
                t->SetBounds(offset, pos, t->Width(), t->Height());
                depth = std::max(depth, t->Width());
                along = pos + t->Height();
            }
            t->DockPos = pos;
        }
        offset += depth;
        ++rowIndex;
    }
    bool changed = Horizontal() ? Height() != offset : Width() != offset;
    if (Horizontal()) SetHeight(offset);
    else SetWidth(offset);
    if (Parent()) Parent()->Realign();
    arranging_ = false;
    if (changed && OnResize2) OnResize2(this);
}
