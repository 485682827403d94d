#pragma once
#include "toolbar_button.h"

// A push button drawn by the class library: raised, with a caption or a
// glyph, optionally latched Down within a group.
class TSpeedButton : public TToolbarButton97 {
public:
    explicit TSpeedButton(TComponent* owner);

protected:
    std::string WindowClassName() const override { return "TSpeedButton"; }
};
