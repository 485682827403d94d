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

protected:
    std::string WindowClassName() const override { return "TToolbarButton97"; }
    void Paint(HDC dc) override;
    void WndProc(TMessage& msg) override;

private:
    bool flat_ = true, down_ = false, hot_ = false, pressed_ = false;
};
