/*
 * Runs many timers over one message-only window. Each event enters itself in the list's events_
 * under its own id, which is also its system timer id. SetInterval, SetEnabled and SetActive all
 * end in Schedule, which starts or kills the system timer; WM_TIMER comes back to WindowProc,
 * which finds the event by id and fires it. Event and list may go in either order: an event takes
 * itself out of the list, and the list clears its events' back pointers.
 */
#include "timer_list.h"

#include <algorithm>

#include "application.h"
#include "exception.h"

TRxTimerEvent::TRxTimerEvent(TComponent* owner, TRxTimerList* list) : TComponent(owner), list_(list) {
    // Ids count up and are not reused, so a queued tick of a destroyed event cannot match a newer
    // one.
    id_ = list_->nextId_++;
    list_->events_.push_back(this);
}

TRxTimerEvent::~TRxTimerEvent() {
    if (!list_) return;
    if (list_->window_) KillTimer(list_->window_, id_);
    auto& v = list_->events_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void TRxTimerEvent::SetInterval(unsigned ms) {
    interval_ = ms;
    if (list_) list_->Schedule(this);
}

void TRxTimerEvent::SetEnabled(bool on) {
    enabled_ = on;
    if (list_) list_->Schedule(this);
}

void TRxTimerEvent::Fire() {
    // Off before the handler runs, so a handler can call SetEnabled(true) to arm a one-shot event
    // again.
    if (!Cycled) SetEnabled(false);
    if (OnTimer) OnTimer(this);
}

TRxTimerList::TRxTimerList(TComponent* owner) : TComponent(owner) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TRxTimerList";
    // The result is not checked: for a second list the class already exists.
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, L"TRxTimerList", L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!window_) throw EWin32Error::FromLastError("CreateWindowEx");
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TRxTimerList::~TRxTimerList() {
    for (TRxTimerEvent* e : events_) e->list_ = nullptr;
    DestroyWindow(window_);  // its timers go with it
}

void TRxTimerList::SetActive(bool on) {
    active_ = on;
    for (TRxTimerEvent* e : events_) Schedule(e);
}

TRxTimerEvent* TRxTimerList::Add(const std::string& name, unsigned interval, bool enabled, bool cycled,
                                 TNotifyEvent onTimer) {
    auto* e = new TRxTimerEvent(Owner() ? Owner() : this, this);
    e->Name = name;
    // Written directly, so the timer starts once, in SetEnabled below.
    e->interval_ = interval;
    e->Cycled = cycled;
    e->OnTimer = std::move(onTimer);
    e->SetEnabled(enabled);
    return e;
}

void TRxTimerList::Schedule(TRxTimerEvent* e) {
    if (active_ && e->enabled_ && e->interval_ > 0) SetTimer(window_, e->id_, e->interval_, nullptr);  // restarts it
    else KillTimer(window_, e->id_);
}

LRESULT CALLBACK TRxTimerList::WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg != WM_TIMER) return DefWindowProcW(h, msg, w, l);
    auto* self = reinterpret_cast<TRxTimerList*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return 0;
    for (TRxTimerEvent* e : self->events_) {
        if (e->id_ != w) continue;
        if (!self->active_ || !e->enabled_) {
            KillTimer(h, w);  // a tick that was already queued
            return 0;
        }
        try {
            e->Fire();
        } catch (...) {
            TApplication::KeepEscapingException(std::current_exception());
        }
        // Leaves the loop at once: the handler may have added or removed events, which invalidates
        // the iterators.
        return 0;
    }
    KillTimer(h, w);
    return 0;
}
