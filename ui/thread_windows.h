#pragma once
// While a modal window of the program is up (a form shown modally, a message
// box), the program's other windows take no mouse or keyboard input.
#include <windows.h>

#include <vector>

// Disables every other visible, enabled top-level window of the calling
// thread for a scope and enables them again afterwards.
class ThreadWindowsDisabled {
public:
    explicit ThreadWindowsDisabled(HWND except) : except_(except) {
        EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(this));
        for (HWND h : disabled_) EnableWindow(h, FALSE);
    }
    ~ThreadWindowsDisabled() {
        for (HWND h : disabled_)
            if (IsWindow(h)) EnableWindow(h, TRUE);
    }
    ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
    ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

private:
    static BOOL CALLBACK Collect(HWND h, LPARAM self) {
        auto* me = reinterpret_cast<ThreadWindowsDisabled*>(self);
        if (h != me->except_ && IsWindowVisible(h) && IsWindowEnabled(h)) me->disabled_.push_back(h);
        return TRUE;
    }
    HWND except_;
    std::vector<HWND> disabled_;
};

// Clicks that reached the disabled windows while a modal window was up were
// meant for it: they must not act there once the windows are enabled.
inline void DropPendingClicks() {
    MSG pending;
    while (PeekMessageW(&pending, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
    }
}
