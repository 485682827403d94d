/*
 * Keeps maximum, position and colour in fields and mirrors them to the system progress window. The
 * setters also work before that window exists; CreateHandle then sends it the stored values.
 * ShownPosition and ShownMax ask the window itself and give 0 when there is none.
 */
#include "progress_bar.h"

#include <commctrl.h>

#include <algorithm>

TDSProgress::TDSProgress(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 150, 16); }

const char* TDSProgress::SystemClassName() const {
    // The static runs the registration once, at the first call, before the returned name can be
    // used to create a window.
    static const bool ready = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_PROGRESS_CLASS};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)ready;
    return PROGRESS_CLASSA;
}

void TDSProgress::CreateHandle() {
    TControl::CreateHandle();
    PushRange();
    SendMessageW(Handle(), PBM_SETBARCOLOR, 0, LPARAM(ColorToRGB(barColor_)));
}

void TDSProgress::SetMax(int max) {
    max_ = std::max(max, 0);
    // A lower maximum pulls the position along: position 80 with a new maximum of 50 becomes 50.
    position_ = std::min(position_, max_);
    PushRange();
}

void TDSProgress::SetPosition(int position) {
    position_ = std::clamp(position, 0, max_);
    if (HandleAllocated()) SendMessageW(Handle(), PBM_SETPOS, WPARAM(position_), 0);
}

void TDSProgress::SetBarColor(TColor color) {
    barColor_ = color;
    if (HandleAllocated()) SendMessageW(Handle(), PBM_SETBARCOLOR, 0, LPARAM(ColorToRGB(color)));
}

void TDSProgress::PushRange() {
    if (!HandleAllocated()) return;
    // The range goes first because the control cuts a position to its current range: with the
    // default of 0 to 100, a position of 300 would be cut to 100.
    SendMessageW(Handle(), PBM_SETRANGE32, 0, LPARAM(max_));
    SendMessageW(Handle(), PBM_SETPOS, WPARAM(position_), 0);
}

int TDSProgress::ShownPosition() { return HandleAllocated() ? int(SendMessageW(Handle(), PBM_GETPOS, 0, 0)) : 0; }

int TDSProgress::ShownMax() {
    return HandleAllocated() ? int(SendMessageW(Handle(), PBM_GETRANGE, FALSE, 0)) : 0;
}
