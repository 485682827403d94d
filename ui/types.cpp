/*
 * Holds small helpers without state of their own for shift keys, colours, name comparison and
 * system errors.
 */
#include "types.h"

#include "exception.h"

#include <algorithm>

TShiftState KeyboardShiftState() {
    TShiftState s = 0;
    // A negative result means the high bit is set: the key is down.
    if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

COLORREF ColorToRGB(TColor color) {
    if (color & clSystemColor) return GetSysColor(color & 0xFF);
    return COLORREF(color);
}

uint32_t PixelOfColor(TColor color) {
    const COLORREF c = ColorToRGB(color);
    // Swaps red and blue: clBtnFace is resolved first, and a plain red 0x0000FF becomes 0xFF0000.
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

TColor ColorOfPixel(uint32_t pixel) {
    return TColor(RGB(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF));
}

bool SameText(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

EWin32Error EWin32Error::FromLastError(const std::string& call) {
    // Read before the message is built, since other calls may overwrite the error code.
    DWORD code = GetLastError();
    return EWin32Error(call + " failed (system error " + std::to_string(code) + ")");
}
