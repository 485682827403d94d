#include <gtest/gtest.h>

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
        e->SetInterval(10);
    });
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(e->Interval(), 10u);
}

TEST_F(TimerFixture, AnExceptionInAHandlerReachesTheMessageLoop) {
    list->Add("Bad", 10, true, false, [](TObject*) { throw Exception("timer failed"); });
    EXPECT_THROW(PumpUntil([] { return false; }, 300), Exception);
}

}  // namespace
