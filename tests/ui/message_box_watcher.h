#pragma once
// Answers the system's message boxes of one thread as a user would: another
// thread looks for them every few milliseconds, notes each box's text and
// presses its OK (or first) button. Boxes are modal, so the thread that shows
// one is held until the watcher answers it. A test may act on each box
// before it is answered, while the box's own loop runs.
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(DWORD thread = GetCurrentThreadId(), std::function<void(HWND)> beforeAnswer = {})
        : thread_(thread), beforeAnswer_(std::move(beforeAnswer)), worker_([this] { Watch(); }) {}
    ~MessageBoxWatcher() {
        stop_ = true;
        worker_.join();
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // The texts of the boxes answered so far, in order.
    std::vector<std::string> Texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    struct Search {
        DWORD thread;
        HWND found = nullptr;
    };
    static BOOL CALLBACK FindBox(HWND h, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        wchar_t cls[16] = {};
        GetClassNameW(h, cls, 16);
        if (IsWindowVisible(h) && std::wstring(cls) == L"#32770" && GetWindowThreadProcessId(h, nullptr) == s->thread) {
            s->found = h;
            return FALSE;
        }
        return TRUE;
    }
    static std::string BoxText(HWND box) {
        // The message box's text is its static control 0xFFFF.
        wchar_t text[1024] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 1024);
        char utf8[4096] = {};
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
        return utf8;
    }
    void Watch() {
        HWND answered = nullptr;
        while (!stop_) {
            Search s{thread_};
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&s));
            if (s.found && s.found != answered) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    texts_.push_back(BoxText(s.found));
                }
                answered = s.found;
                if (beforeAnswer_) beforeAnswer_(s.found);
                if (IsWindow(s.found)) {
                    HWND ok = GetDlgItem(s.found, IDOK);
                    PostMessageW(s.found, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED), LPARAM(ok));
                }
            } else if (!s.found) {
                answered = nullptr;
            }
            Sleep(10);
        }
    }

    DWORD thread_;
    std::function<void(HWND)> beforeAnswer_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::thread worker_;
};
