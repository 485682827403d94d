#pragma once
#include <string>

#include "component.h"

class TForm;

// Paints a form's caption bar as a gradient from a begin to an end colour,
// with separate colours while the form is active and inactive.
class TMarsCaption : public TComponent {
public:
    TMarsCaption(TComponent* owner, TForm* form);

    TColor ActiveBeginColor = clActiveCaption;
    TColor ActiveEndColor = clBlack;
    TColor InactiveBeginColor = clInactiveCaption;
    TColor InactiveEndColor = clBlack;
    int NumColors = 128;
    // Shown instead of the form's caption when not empty.
    std::string Caption;
    // Repaints the caption after a colour change.
    void Update();

private:
    void PaintCaption(bool active);
    TForm* form_;
    bool active_ = false;
};
