/*
 * Builds the GDI font on demand in Handle and keeps it until Changed deletes it.
 */
#include "font.h"

TFont::~TFont() { Changed(); }

void TFont::Changed() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
}

HFONT TFont::Handle() {
    if (!handle_) {
        HDC dc = GetDC(nullptr);
        // A negative height means character height without internal leading: 8 points at 96 pixels
        // per inch give -11.
        int height = -MulDiv(size_, GetDeviceCaps(dc, LOGPIXELSY), 72);
        ReleaseDC(nullptr, dc);
        handle_ = CreateFontW(height, 0, 0, 0, bold_ ? FW_BOLD : FW_NORMAL, italic_, underline_, FALSE, DWORD(charset_),
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                              Utf8ToWide(name_).c_str());
    }
    return handle_;
}
