#pragma once
#include "bitmap.h"
#include "control.h"

// Shows a picture it owns, at its top left.
class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    TBitmap Picture;

protected:
    std::string WindowClassName() const override { return "TImage"; }
    void Paint(HDC dc) override { Picture.Draw(dc, 0, 0); }
};
