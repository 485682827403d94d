#pragma once
#include "control.h"

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A plain container with an optional bevel and a centred caption.
class TPanel : public TControl {
public:
    explicit TPanel(TComponent* owner);
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    bool ShowCaption = true;

protected:
    std::string WindowClassName() const override { return "TPanel"; }
    void Paint(HDC dc) override;
};
