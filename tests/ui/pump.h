#pragma once
#include <windows.h>

#include <functional>

#include "application.h"

// Handles messages until done() holds or the time is up; the time only
// bounds a test that would otherwise hang.
inline bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 5000) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs) return false;
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) Application->HandleMessage();
        else Sleep(5);
        Application->ProcessMessages();
    }
    return true;
}
