#pragma once
#include <functional>
#include <string>

#include "label.h"

enum TFileLabelDirection { drFromLeft, drFromRight };

// A label for a path: when the caption is wider than the label, whole parts
// between separators give way to "..." from one end until the rest fits.
// drFromRight keeps the right end (the file name) and drops from the left.
class TFileLabel : public TLabel {
public:
    explicit TFileLabel(TComponent* owner);
    TFileLabelDirection Direction = drFromRight;
    char Separator = '\\';

    // The caption as it is shown in the label's width.
    std::string ShownText();

    // The text fitted into width as measured; parts are dropped first, then
    // single characters when one part alone is still too wide.
    static std::string FitPath(const std::string& text, int width, const std::function<int(const std::string&)>& measure,
                               char separator, TFileLabelDirection direction);

protected:
    std::string WindowClassName() const override { return "TFileLabel"; }
    void Paint(HDC dc) override;
};

// Width in pixels of a line of text in the font labels use.
int LabelTextWidth(const std::string& text);
