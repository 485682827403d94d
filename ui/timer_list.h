#pragma once
#include <vector>

#include "component.h"

class TRxTimerList;

// One named timer of a timer list: fires OnTimer on the user-interface thread
// every Interval ms while Enabled. A one-shot event (Cycled false) switches
// itself off before its handler runs.
class TRxTimerEvent : public TComponent {
public:
    TRxTimerEvent(TComponent* owner, TRxTimerList* list);
    ~TRxTimerEvent() override;

    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool Cycled = true;
    TNotifyEvent OnTimer;

    TRxTimerList* List() const { return list_; }

private:
    friend class TRxTimerList;
    void Fire();

    TRxTimerList* list_;
    unsigned interval_ = 1000;
    bool enabled_ = false;
    UINT_PTR id_;
};

// The timers of a form. Inactive, none of its events fire.
class TRxTimerList : public TComponent {
public:
    explicit TRxTimerList(TComponent* owner);
    ~TRxTimerList() override;

    bool Active() const { return active_; }
    void SetActive(bool on);
    // Makes a named event owned by this list's owner.
    TRxTimerEvent* Add(const std::string& name, unsigned interval, bool enabled, bool cycled, TNotifyEvent onTimer);
    const std::vector<TRxTimerEvent*>& Events() const { return events_; }

private:
    friend class TRxTimerEvent;
    void Schedule(TRxTimerEvent* e);
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

    HWND window_ = nullptr;
    bool active_ = true;
    UINT_PTR nextId_ = 1;
    std::vector<TRxTimerEvent*> events_;
};
