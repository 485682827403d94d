#pragma once
#include <vector>

#include "control.h"

class TToolbar97;

enum TDockPosition { dpTop, dpBottom, dpLeft, dpRight };

// An edge of a form into which toolbars dock. It sizes itself to the rows of
// bars it holds (nothing when it holds none) and aligns to its edge.
class TDock97 : public TControl {
public:
    TDock97(TComponent* owner, TDockPosition position);
    ~TDock97() override;

    TDockPosition Position() const { return position_; }
    bool AllowDrag = true;
    bool Horizontal() const { return position_ == dpTop || position_ == dpBottom; }

    // Bars docked here, in row and position order.
    std::vector<TToolbar97*> Toolbars() const;
    void ArrangeToolbars();
    TNotifyEvent OnResize2;  // after the dock changed its size

    static const std::vector<TDock97*>& AllDocks();

protected:
    std::string WindowClassName() const override { return "TDock97"; }

private:
    TDockPosition position_;
    bool arranging_ = false;
};
