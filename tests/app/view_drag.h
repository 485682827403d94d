#pragma once
// The mouse on an image window's view as the system sends it: image points
// turned into the view pixels that show them at the current zoom.
#include <windows.h>

#include <cmath>

#include "windows/zoom.h"

// The view pixel that shows an image point.
inline LPARAM ViewPointOf(int x, int y) {
    const double z = GetZoomFactor();
    return MAKELPARAM(int(std::ceil(x * z)), int(std::ceil(y * z)));
}

// A drag with the left button from (x1, y) over (x2, y + 1) to (x3, y).
inline void DragAcrossView(HWND view, int x1, int x2, int x3, int y) {
    SendMessageW(view, WM_MOUSEMOVE, 0, ViewPointOf(x1, y));
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, ViewPointOf(x1, y));
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, ViewPointOf(x2, y + 1));
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, ViewPointOf(x3, y));
    SendMessageW(view, WM_LBUTTONUP, 0, ViewPointOf(x3, y));
}
