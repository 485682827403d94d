#pragma once
#include <windows.h>

// How many windows lie below parent, at any depth.
inline int CountChildWindows(HWND parent) {
    int n = 0;
    EnumChildWindows(
        parent, [](HWND, LPARAM count) { return ++*reinterpret_cast<int*>(count), TRUE; },
        reinterpret_cast<LPARAM>(&n));
    return n;
}
