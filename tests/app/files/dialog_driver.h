#pragma once
// Drives the real system file dialogs, with our controls lent in, from a
// timer while their own modal loop runs.
#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

#include "files/custom_dialog.h"

// Acts on the open dialog step by step from a timer. A step may wait for a
// new dialog (the one before closed and another opened). A dialog still open
// once the steps ran out, or after the overall limit, is cancelled and the
// run counts as failed.
class DialogDriver {
public:
    struct Step {
        bool newDialog;
        std::function<bool(TCustomDialog&)> act;  // true: step done
    };

    DialogDriver(TCustomDialog& ext, std::vector<Step> steps) : ext_(ext), steps_(std::move(steps)) {
        Active() = this;
        timer_ = SetTimer(nullptr, 0, 20, Tick);
    }
    ~DialogDriver() {
        KillTimer(nullptr, timer_);
        Active() = nullptr;
    }
    bool AllStepsRan() const { return next_ == steps_.size(); }
    bool GaveUp() const { return gaveUp_; }

private:
    static DialogDriver*& Active() {
        static DialogDriver* active = nullptr;
        return active;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (DialogDriver* d = Active()) d->Step1();
    }
    void Step1() {
        ++ticks_;
        HWND open = ext_.DialogWindow;
        if (!open || !IsWindowVisible(open)) return;
        const bool limit = ticks_ > 1500;  // 30 seconds
        if (next_ < steps_.size() && !limit) {
            Step& s = steps_[next_];
            if (s.newDialog && open == lastDialog_) return;
            lastDialog_ = open;
            if (s.act(ext_)) {
                ++next_;
                idle_ = 0;
            }
            return;
        }
        if (++idle_ > 100 || limit) {
            gaveUp_ = true;
            ext_.Cancel();
        }
    }

    TCustomDialog& ext_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    HWND lastDialog_ = nullptr;
    UINT_PTR timer_ = 0;
    int ticks_ = 0, idle_ = 0;
    bool gaveUp_ = false;
};

inline bool PressOk(TCustomDialog& ext) {
    PostMessageW(ext.DialogWindow, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(ext.DialogWindow, IDOK)));
    return true;
}
