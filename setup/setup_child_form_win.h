// The base of the installer's dialogs that stay with its full-screen window:
// owned by that window, hidden with it while the program is minimised, and
// drawn in its palette.
#pragma once

#include "form.h"

namespace setup {

// Realises the palette for the window when it becomes active
// (WM_QUERYNEWPALETTE) or another window changed the system palette
// (WM_PALETTECHANGED); true when the message was answered (msg.Result).
bool AnswerPaletteMessage(HWND window, HPALETTE palette, TMessage& msg);

class TSetupChildForm : public TForm {
public:
    using TForm::TForm;
    // Set when the program itself hid the form, so that restoring the
    // minimised program does not bring it back.
    bool Dismissed = false;

    // The class library's palette query: the main window's palette.
    HPALETTE GetPalette() const;

protected:
    void WndProc(TMessage& msg) override;
};

} // namespace setup
