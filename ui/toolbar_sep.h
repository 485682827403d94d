#pragma once
#include "control.h"

// A thin etched line between groups of controls on a toolbar.
class TToolbarSep97 : public TControl {
public:
    explicit TToolbarSep97(TComponent* owner);

protected:
    std::string WindowClassName() const override { return "TToolbarSep97"; }
    void Paint(HDC dc) override;
};
