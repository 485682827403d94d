#pragma once
#include "bitmap.h"
#include "toolbar_button.h"

// A 21 x 21 toolbar button that shows a picture of its own and toggles: a
// click presses it, the next releases it (it is alone in its group).
class TPictureButton : public TToolbarButton97 {
public:
    explicit TPictureButton(TComponent* owner);
    TBitmap Picture;  // shown as the glyph

protected:
    std::string WindowClassName() const override { return "TPictureButton"; }
};
