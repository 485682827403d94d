#pragma once
#include "control.h"

// A progress bar over the system's progress window: Position runs from 0 to
// Max and is kept inside that range.
class TDSProgress : public TControl {
public:
    explicit TDSProgress(TComponent* owner);

    int Max() const { return max_; }
    void SetMax(int max);
    int Position() const { return position_; }
    void SetPosition(int position);
    TColor BarColor() const { return barColor_; }
    void SetBarColor(TColor color);

    // What the window holds (for checks against the system control).
    int ShownPosition();
    int ShownMax();

protected:
    std::string WindowClassName() const override { return "TDSProgress"; }
    const char* SystemClassName() const override;
    void CreateHandle() override;

private:
    void PushRange();
    int max_ = 100;
    int position_ = 0;
    TColor barColor_ = clHighlight;
};
