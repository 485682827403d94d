#pragma once
#include "control.h"

// A small field filled with one colour (Color, the class library's order)
// inside a sunken edge; a press on it runs OnMouseDown.
class TColorSwatch : public TControl {
public:
    explicit TColorSwatch(TComponent* owner);

protected:
    std::string WindowClassName() const override { return "TColorSwatch"; }
    void Paint(HDC dc) override;
};
