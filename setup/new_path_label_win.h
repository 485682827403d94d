// A label that shows a long path shortened with "..." so that it fits.
#pragma once

#include "label.h"

namespace setup {

class TNewPathLabel : public TLabel {
public:
    explicit TNewPathLabel(TComponent* owner);
    // The caption as it is drawn in the label's present width.
    std::string DisplayText();

protected:
    std::string WindowClassName() const override { return "TNewPathLabel"; }
    void Paint(HDC dc) override;

private:
    std::string Shortened(HDC dc, int width);
};

} // namespace setup
