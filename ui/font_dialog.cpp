/*
 * Runs the system's font dialog on a TFont. Execute translates Font into the system's records,
 * shows the dialog with other windows disabled, and translates the answer back; on cancel it
 * returns before touching Font.
 */
#include "font_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <cwchar>

#include "thread_windows.h"
#include "types.h"

// Copying through the setters makes the target drop its old GDI font; the handle itself is never
// shared.
void AssignFont(TFont& to, const TFont& from) {
    to.SetName(from.Name());
    to.SetSize(from.Size());
    to.SetBold(from.Bold());
    to.SetItalic(from.Italic());
    to.SetUnderline(from.Underline());
    to.SetCharset(from.Charset());
    to.Color = from.Color;
}

TFontDialog::TFontDialog(TComponent* owner) : TComponent(owner) {}

bool TFontDialog::Execute() {
    // The dialog's sizes are in the screen's pixels, as TFont makes its handle.
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    LOGFONTW face{};
    face.lfHeight = -MulDiv(Font.Size(), pixelsPerInch, 72);
    face.lfWeight = Font.Bold() ? FW_BOLD : FW_NORMAL;
    face.lfItalic = Font.Italic();
    face.lfUnderline = Font.Underline();
    face.lfCharSet = BYTE(Font.Charset());
    const std::wstring name = Utf8ToWide(Font.Name());
    // At most 31 characters are copied; the zeroed record supplies the closing null.
    wcsncpy(face.lfFaceName, name.c_str(), LF_FACESIZE - 1);

    CHOOSEFONTW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = OwnerWindow;
    choose.lpLogFont = &face;
    // CF_EFFECTS brings in underline and colour, and CF_INITTOLOGFONTSTRUCT makes the dialog start
    // from face.
    choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    choose.rgbColors = COLORREF(Font.Color);
    BOOL chosen;
    {
        // The system disables the owner only: the program's other windows
        // take no clicks while the dialog is up.
        ThreadWindowsDisabled others(choose.hwndOwner);
        chosen = ChooseFontW(&choose);
    }
    DropPendingClicks();
    if (!chosen) return false;

    Font.SetName(WideToUtf8(face.lfFaceName));
    const int height = face.lfHeight < 0 ? -face.lfHeight : face.lfHeight;
    // iPointSize counts tenths of a point, rounded here: 105 gives 11. Without it the pixel height
    // is converted back, so 11 pixels at 96 per inch give 8. The size never drops below 1.
    Font.SetSize(std::max(1, choose.iPointSize > 0 ? (choose.iPointSize + 5) / 10 : MulDiv(height, 72, pixelsPerInch)));
    Font.SetBold(face.lfWeight >= FW_BOLD);
    Font.SetItalic(face.lfItalic != 0);
    Font.SetUnderline(face.lfUnderline != 0);
    Font.SetCharset(face.lfCharSet);
    Font.Color = TColor(choose.rgbColors);
    return true;
}
