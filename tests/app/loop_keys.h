#pragma once
// Keys and clicks as the system delivers them: posted to the window with the
// keyboard focus (the active window when no window has it), with the
// modifiers held in the thread's key state, and handled by the program's
// message loop. A step that does not come back within a limit ends the test
// program with a failure: a hung loop would never return to the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "application.h"
#include "types.h"

class LoopDriver {
public:
    LoopDriver() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &LoopDriver::MarkProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QxLoopDriverMark";
        RegisterClassW(&wc);
        mark_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        GetKeyboardState(savedKeys_);
    }
    ~LoopDriver() {
        SetKeyboardState(savedKeys_);
        DestroyWindow(mark_);
    }
    LoopDriver(const LoopDriver&) = delete;
    LoopDriver& operator=(const LoopDriver&) = delete;

    // The key pressed and released with the modifiers (ssShift, ssCtrl,
    // ssAlt) held around it, each modifier pressed before and released after,
    // as the keyboard sends them.
    void Press(WORD key, TShiftState mods, const std::string& what) {
        struct Mod {
            TShiftState bit;
            WORD vk, left;
        } const mods_[] = {{ssCtrl, VK_CONTROL, VK_LCONTROL}, {ssShift, VK_SHIFT, VK_LSHIFT}, {ssAlt, VK_MENU, VK_LMENU}};
        for (const Mod& m : mods_)
            if (mods & m.bit) {
                Hold(m.vk, m.left, true);
                Send(m.vk, true, what);
            }
        Send(key, true, what);
        Send(key, false, what);
        for (int i = 2; i >= 0; --i)
            if (mods & mods_[i].bit) {
                Send(mods_[i].vk, false, what);
                Hold(mods_[i].vk, mods_[i].left, false);
            }
    }

    // A left-button click at a point of a window's client area.
    void Click(HWND target, int x, int y, const std::string& what) {
        const LPARAM at = MAKELPARAM(x, y);
        Post(target, WM_LBUTTONDOWN, MK_LBUTTON, at, what);
        Post(target, WM_LBUTTONUP, 0, at, what);
    }

    // Posts a message and handles messages until it and whatever its
    // handling posted are done.
    void Post(HWND target, UINT msg, WPARAM w, LPARAM l, const std::string& what) {
        PostMessageW(target, msg, w, l);
        Settle(what);
    }

    // Handles every message posted so far, and those their handling posts.
    void Settle(const std::string& what) {
        for (int round = 0; round < 2; ++round) {
            marked_ = false;
            PostMessageW(mark_, WM_APP, 0, LPARAM(this));
            Watchdog watch(what);
            while (!marked_) {
                MSG msg;
                if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) Application->HandleMessage();
                else MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
        }
    }

private:
    // Ends the program with a failure when the loop is not back in time;
    // the limit only bounds a loop that would never come back.
    class Watchdog {
    public:
        explicit Watchdog(const std::string& what)
            : thread_([this, what] {
                  std::unique_lock<std::mutex> lock(mutex_);
                  if (!done_cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
                      std::printf("[  FAILED  ] the message loop did not come back from: %s\n", what.c_str());
                      std::fflush(stdout);
                      std::_Exit(3);
                  }
              }) {}
        ~Watchdog() {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                done_ = true;
            }
            done_cv_.notify_all();
            thread_.join();
        }

    private:
        std::mutex mutex_;
        std::condition_variable done_cv_;
        bool done_ = false;
        std::thread thread_;
    };

    static LRESULT CALLBACK MarkProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_APP) {
            reinterpret_cast<LoopDriver*>(l)->marked_ = true;
            return 0;
        }
        return DefWindowProcW(h, msg, w, l);
    }

    void Hold(WORD vk, WORD left, bool down) {
        BYTE state[256];
        GetKeyboardState(state);
        state[vk] = state[left] = down ? 0x80 : 0;
        SetKeyboardState(state);
    }

    // One key message to the window the keyboard would send it to.
    void Send(WORD key, bool down, const std::string& what) {
        HWND target = GetFocus();
        if (!target) target = GetActiveWindow();
        ASSERT_NE(target, nullptr) << "no window of the test takes keys";
        const bool alt = GetKeyState(VK_MENU) & 0x8000;
        const bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
        const bool sys = (alt && !ctrl) || key == VK_F10;
        UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        LPARAM l = 1 | (LPARAM(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16);
        if (alt) l |= LPARAM(1) << 29;
        if (!down) l |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
        Post(target, msg, key, l, what);
    }

    HWND mark_ = nullptr;
    std::atomic<bool> marked_{false};
    BYTE savedKeys_[256];
};
