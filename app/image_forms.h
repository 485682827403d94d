#pragma once
#include <vector>

class TForm;

// The image windows in table order. Image windows come with their own unit;
// until then there are none.
std::vector<TForm*> ImageFormList();

// A new untouched 416 x 312 window after the last one closed (its document
// marked as made at start-up), shown and sized, the tool resumed.
void MakeStartupBlankWindow();
// With more than one image window: closes every window whose document was
// made at start-up and has not been changed.
void CloseUntouchedStartupWindows();
