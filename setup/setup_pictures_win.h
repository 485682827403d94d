// The installer's pictures, drawn from the pixel tables in
// setup_pictures_win.cpp: the wizard picture, the next-disk picture, and the
// drive and folder pictures of the folder controls.
#pragma once

#include <string>

#include <windows.h>

#include "gdi_objects_win.h"

namespace setup {

// "WIZARDIMAGE", "DISKIMAGE", "NFC_FLOPPY", "NFC_HARD", "NFC_NETWORK",
// "NFC_CDROM", "NFC_RAM", "NFC_CLOSEDFOLDER", "NFC_OPENFOLDER",
// "NFC_CURRENTFOLDER", and each "NFC_" name with "95" appended. An unknown
// name gives no bitmap.
GdiObject<HBITMAP> LoadSetupPicture(const std::string& name);

// Draws a bitmap with every pixel of the transparent colour left out.
void DrawTransparent(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent);
// A copy of the picture with its bottom-left pixel's colour replaced by background.
GdiObject<HBITMAP> PictureOver(HBITMAP picture, COLORREF background);
SIZE BitmapSize(HBITMAP bitmap);

} // namespace setup
