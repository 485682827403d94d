#pragma once
// The grid tool's bar on the main window.
class TMainForm;

// The bar's labels show their texts whole in the font in use; called when
// the bar is built and whenever a language has been put in place.
void FitGridBarTexts(TMainForm& form);
