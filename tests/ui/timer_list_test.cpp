/*
 * Drives timers with short intervals through a real message loop and counts the ticks that arrive.
 * Handlers run while PumpUntil dispatches messages on the test's own thread, so plain local
 * counters captured by reference need no locking. A positive check pumps until a count is reached;
 * a negative one pumps with a condition that can't come true and then looks whether the count has
 * moved.
 */
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "exception.h"
#include "form.h"
#include "pump.h"
#include "timer_list.h"

namespace {

struct TimerFixture : ::testing::Test {
    TForm* owner = new TForm(nullptr);
    TRxTimerList* list = new TRxTimerList(owner);
    ~TimerFixture() override { delete owner; }
};

TEST_F(TimerFixture, PeriodicEventKeepsFiringOnTheCallingThread) {
    int ticks = 0;
    DWORD thread = 0;
    TRxTimerEvent* e = list->Add("Beat", 10, true, true, [&](TObject* s) {
        ++ticks;
        thread = GetCurrentThreadId();
        EXPECT_EQ(s, owner->FindComponent("Beat"));
    });
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(thread, GetCurrentThreadId());
    EXPECT_TRUE(e->Enabled());
    e->SetEnabled(false);
    int stopped = ticks;
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, stopped);
}

TEST_F(TimerFixture, OneShotSwitchesItselfOffBeforeItsHandler) {
    int ticks = 0;
    bool enabledInHandler = true;
    TRxTimerEvent* e = nullptr;
    e = list->Add("Once", 10, true, false, [&](TObject*) {
        ++ticks;
        enabledInHandler = e->Enabled();
    });
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(enabledInHandler);
    // Started again, it fires once more.
    e->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, 2);
}

TEST_F(TimerFixture, InactiveListAndDisabledEventsDoNotFire) {
    int ticks = 0;
    // Switched off before the event is added, so the enabled event is held back by the list alone.
    // The disabled one adds 100 to the count, which lets the check for less than 100 below tell
    // which of the two fired.
    list->SetActive(false);
    TRxTimerEvent* e = list->Add("Quiet", 10, true, true, [&](TObject*) { ++ticks; });
    list->Add("Off", 10, false, true, [&](TObject*) { ticks += 100; });
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, 0);
    list->SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; }));
    EXPECT_LT(ticks, 100);
    e->SetEnabled(false);
}

TEST_F(TimerFixture, AHandlerCanChangeItsOwnInterval) {
    int ticks = 0;
    TRxTimerEvent* e = nullptr;
    e = list->Add("Drag", 100, true, true, [&](TObject*) {
        ++ticks;
        // The first tick comes after the interval of 100 and the later ones after 10, so the
        // change has to take hold from inside the timer's own handler.
        e->SetInterval(10);
    });
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(e->Interval(), 10u);
}

TEST_F(TimerFixture, AnExceptionInAHandlerReachesTheMessageLoopWhichShowsItAndGoesOn) {
    std::vector<std::string> shown;
    Application->OnException = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& x) {
            shown.push_back(x.Message());
        }
    };
    int good = 0;
    // Both run on: the failing one is shown at each of its ticks.
    list->Add("Bad", 10, true, true, [](TObject*) { throw Exception("timer failed"); });
    list->Add("Good", 10, true, true, [&](TObject*) { ++good; });
    const bool done = PumpUntil([&] { return shown.size() >= 2 && good >= 2; });
    // The handler refers to the local list of messages, so it is taken off before the ASSERT,
    // which could leave the test early.
    Application->OnException = nullptr;
    ASSERT_TRUE(done);
    EXPECT_EQ(shown[0], "timer failed");
}

}  // namespace
