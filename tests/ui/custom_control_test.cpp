/*
 * Sends window messages straight to a custom control through Perform and checks which events its
 * handlers receive. Each test builds its own Host, hangs lambdas on the control's events, performs
 * messages and compares what the lambdas recorded. The results are read right after Perform
 * returns, with no message pumping in between.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "custom_control.h"
#include "form.h"

namespace {

struct Host {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TCustomControl* control = nullptr;
    Host() {
        control = new TCustomControl(form.get());
        control->SetBounds(0, 0, 50, 40);
        control->SetParent(form.get());
        // The result is dropped: the call is there for its effect, after the control has its
        // bounds and parent.
        form->Handle();
    }
};

TEST(CustomControl, MouseMoveCarriesButtonsAndPosition) {
    Host h;
    struct Case {
        WPARAM keys;
        TShiftState buttons;
    } cases[] = {{0, 0}, {MK_LBUTTON, ssLeft}, {MK_RBUTTON, ssRight}, {MK_MBUTTON, ssMiddle},
                 {MK_LBUTTON | MK_RBUTTON, ssLeft | ssRight}};
    for (const Case& c : cases) {
        // Start values no case expects, so an event that never fires fails the comparison instead
        // of passing by chance.
        TShiftState seen = 0xFFFF;
        int x = -1, y = -1;
        h.control->OnMouseMove = [&](TObject*, TShiftState s, int px, int py) { seen = s, x = px, y = py; };
        h.control->Perform(WM_MOUSEMOVE, c.keys, MAKELPARAM(7, 9));
        // The shift state may carry other bits, so the button bits are masked out before
        // comparing.
        EXPECT_EQ(seen & (ssLeft | ssRight | ssMiddle), c.buttons) << c.keys;
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 9);
    }
}

TEST(CustomControl, DoubleClickAndFocusEvents) {
    Host h;
    std::vector<int> events;
    h.control->OnDblClick = [&](TObject*) { events.push_back(1); };
    h.control->OnEnter = [&](TObject*) { events.push_back(2); };
    h.control->OnExit = [&](TObject*) { events.push_back(3); };
    h.control->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(1, 1));
    h.control->Perform(WM_SETFOCUS);
    h.control->Perform(WM_KILLFOCUS);
    EXPECT_EQ(events, (std::vector<int>{1, 2, 3}));
}

// A key handler that clears the key takes it: the default handling never sees it.
TEST(CustomControl, KeyHandlersMayTakeTheKey) {
    Host h;
    int defaultSaw = 0;
    // These stand in for the default handling and count how often a message gets that far.
    h.control->HandleMessageNumber(WM_KEYDOWN, [&](TMessage&) { ++defaultSaw; });
    h.control->HandleMessageNumber(WM_CHAR, [&](TMessage&) { ++defaultSaw; });
    struct Case {
        UINT msg;
        WPARAM key;
        bool take;
        int reachesDefault;
    } cases[] = {{WM_KEYDOWN, 'A', false, 1}, {WM_KEYDOWN, 'A', true, 0}, {WM_CHAR, 'a', false, 1},
                 {WM_CHAR, 'a', true, 0}};
    for (const Case& c : cases) {
        WPARAM seen = 0;
        // The key comes by reference, so it is noted before it is cleared; zero is what marks it
        // as taken.
        h.control->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { seen = key; if (c.take) key = 0; };
        h.control->OnKeyPress = [&](TObject*, wchar_t& key) { seen = key; if (c.take) key = 0; };
        defaultSaw = 0;
        h.control->Perform(c.msg, c.key);
        EXPECT_EQ(seen, c.key) << c.msg;
        EXPECT_EQ(defaultSaw, c.reachesDefault) << c.msg << (c.take ? " taken" : "");
    }
}

}  // namespace
