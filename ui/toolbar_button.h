#pragma once
#include "control.h"

class TBitmap;

// A toolbar button: a glyph or a short caption, flat (edge only under the
// mouse) or raised, optionally latched Down within a group.
class TToolbarButton97 : public TControl {
public:
    explicit TToolbarButton97(TComponent* owner);

    bool Flat() const { return flat_; }
    void SetFlat(bool f) { flat_ = f; Invalidate(); }
    bool Down() const { return down_; }
    void SetDown(bool d);
    int GroupIndex = 0;
    bool AllowAllUp = false;
    TBitmap* Glyph = nullptr;  // not owned
    // A repeating button clicks when pressed and again every RepeatInterval
    // ms after the first RepeatDelay ms while it is held with the pointer
    // over it; letting go does not click again.
    bool Repeating = false;
    unsigned RepeatDelay = 400;
    unsigned RepeatInterval = 100;

protected:
    std::string WindowClassName() const override { return "TToolbarButton97"; }
    void Paint(HDC dc) override;
    void WndProc(TMessage& msg) override;

private:
    void StartRepeat(unsigned ms);
    void StopRepeat();
    bool flat_ = true, down_ = false, hot_ = false, pressed_ = false, repeating_ = false;
};
