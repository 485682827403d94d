/*
 * Answers the palette messages of the installer's dialogs with the main form's gradient palette.
 * WndProc offers each message to AnswerPaletteMessage first, and whatever that declines goes on to
 * TForm.
 */
#include "setup_child_form_win.h"

#include "application.h"
#include "main_form_win.h"

namespace setup {

bool AnswerPaletteMessage(HWND window, HPALETTE palette, TMessage& msg) {
    if (msg.Msg != WM_QUERYNEWPALETTE && msg.Msg != WM_PALETTECHANGED) return false;
    // Realising a palette can itself send this message, so answering our own would go round in
    // circles.
    if (msg.Msg == WM_PALETTECHANGED && reinterpret_cast<HWND>(msg.WParam) == window) {
        msg.Result = 0;  // our own realisation
        return true;
    }
    if (!palette) return false;
    HDC dc = GetDC(window);
    // The palette is forced to the background when another window made the change, and may take
    // the foreground when this window is asked.
    HPALETTE old = SelectPalette(dc, palette, msg.Msg == WM_PALETTECHANGED);
    const UINT changed = RealizePalette(dc);
    SelectPalette(dc, old, TRUE);
    ReleaseDC(window, dc);
    // Repaints only if some colours were mapped anew.
    if (changed != 0 && changed != GDI_ERROR) InvalidateRect(window, nullptr, TRUE);
    msg.Result = msg.Msg == WM_QUERYNEWPALETTE ? TRUE : 0;
    return true;
}

HPALETTE TSetupChildForm::GetPalette() const {
    auto* main = dynamic_cast<TMainForm*>(Application ? Application->MainForm() : nullptr);
    return main ? main->GradientPalette() : nullptr;
}

void TSetupChildForm::WndProc(TMessage& msg) {
    if (HandleAllocated() && AnswerPaletteMessage(Handle(), GetPalette(), msg)) return;
    TForm::WndProc(msg);
}

} // namespace setup
