/*
 * Reports an empty form list; the two start-up calls do nothing.
 */
#include "image_forms.h"

std::vector<TForm*> ImageFormList() { return {}; }

void MakeStartupBlankWindow() {}

void CloseUntouchedStartupWindows() {}
