// The base of the installer's dialogs that stay with its full-screen window:
// owned by that window, and hidden with it while the program is minimised.
#pragma once

#include "form.h"

namespace setup {

class TSetupChildForm : public TForm {
public:
    using TForm::TForm;
    // Set when the program itself hid the form, so that restoring the
    // minimised program does not bring it back.
    bool Dismissed = false;
};

} // namespace setup
