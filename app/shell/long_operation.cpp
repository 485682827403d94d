/*
 * Filters queued input while a long operation runs. OpStopped is the shared state: the gate lets
 * everything through while it is true, and Esc sets it. AllowDuringLongOperation objects keep a
 * list of controls, which the gate consults together with the progress target's Cancel button.
 */
#include "shell/long_operation.h"

#include <algorithm>

#include "application.h"
#include "control.h"
#include "shell/progress.h"

namespace {

// Stop controls of dialogs running an operation now.
std::vector<TControl*>& StopControls() {
    static std::vector<TControl*> controls;
    return controls;
}

// Paint, timer and other messages fall outside these ranges and still pass during a run.
bool IsInputMessage(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCXBUTTONDBLCLK);
}

// Controls without a window are skipped, so no handle is asked of them.
bool IsWithin(HWND target, TControl* control) {
    if (!control || !control->HandleAllocated() || !target) return false;
    HWND h = control->Handle();
    return target == h || IsChild(h, target);
}

bool MayReceiveInput(HWND target) {
    if (IsWithin(target, CurrentProgressTarget().CancelProgressBtn)) return true;
    for (TControl* c : StopControls())
        if (IsWithin(target, c)) return true;
    return false;
}

}  // namespace

bool LongOperationRunning() { return !OpStopped; }

void StopLongOperation() { OpStopped = true; }

bool LongOperationSwallows(const MSG& msg) {
    if (!LongOperationRunning() || !IsInputMessage(msg.message)) return false;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        StopLongOperation();
        return true;
    }
    return !MayReceiveInput(msg.hwnd);
}

void InstallLongOperationGate() {
    Application->OnMessage = [](MSG& msg, bool& handled) {
        if (LongOperationSwallows(msg)) handled = true;
    };
}

AllowDuringLongOperation::AllowDuringLongOperation(TControl* control) : control_(control) {
    StopControls().push_back(control);
}

AllowDuringLongOperation::~AllowDuringLongOperation() {
    auto& list = StopControls();
    auto it = std::find(list.begin(), list.end(), control_);
    // Removes one entry only, so a control named by two objects stays allowed until both are gone.
    if (it != list.end()) list.erase(it);
}
