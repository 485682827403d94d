#pragma once
// The widths controls need to show their whole text in the font the
// controls use (the system's GUI font), so that a form laid out for one
// language, or one font, is widened where another needs more room.
#include <string>
#include <vector>

// The text as drawn: "&" marks the next letter and "&&" is one "&".
std::string ShownCaptionText(const std::string& caption);
// The width of the shown text in the controls' font.
int ControlTextWidth(const std::string& caption);

// Width of a label that shows its caption whole.
int LabelWidthFor(const std::string& caption);
// Width of a check box or radio button: the box, its gap and the caption.
int CheckWidthFor(const std::string& caption);
// Width of a drop-down list that shows its widest item beside its button.
int ComboWidthFor(const std::vector<std::string>& items);
// Width of a number box that shows `widest` beside its arrows.
int SpinEditWidthFor(const std::string& widest);
// Width of a radio group whose caption and every item show whole.
int RadioGroupWidthFor(const std::string& caption, const std::vector<std::string>& items);
