#include <gtest/gtest.h>

#include "app/main_form_fixture.h"
#include "ui/pump.h"

namespace {

constexpr UINT kQueueDrained = WM_APP + 0x3A1;

// Alt held in the thread's key state, as the keyboard leaves it while the
// key is down; released on leaving.
struct AltHeld {
    BYTE saved[256];
    AltHeld() {
        GetKeyboardState(saved);
        BYTE state[256];
        GetKeyboardState(state);
        state[VK_MENU] = state[VK_LMENU] = 0x80;
        SetKeyboardState(state);
    }
    ~AltHeld() { SetKeyboardState(saved); }
};

class AltKey : public MainFormTest {
protected:
    void SetUp() override {
        NewImageWindow(416, 312, "");
        form->Show();
        // Entering the menu bar would start a menu loop: count it instead.
        form->HandleMessageNumber(WM_SYSCOMMAND, [this](TMessage& msg) {
            if ((msg.WParam & 0xFFF0) == SC_KEYMENU) {
                keyMenus += msg.LParam == 0 ? 1 : 0;
                msg.Result = 0;
            } else {
                form->DefaultHandler(msg);
            }
        });
        form->HandleMessageNumber(kQueueDrained, [this](TMessage& msg) {
            drained = true;
            msg.Result = 0;
        });
    }
    // Alt pressed and released alone on the main window, through the
    // program's message loop.
    void PressAltAlone() {
        drained = false;
        {
            AltHeld held;
            PostMessageW(form->Handle(), WM_SYSKEYDOWN, VK_MENU, 1 | (1u << 29));
            PostMessageW(form->Handle(), kQueueDrained, 0, 0);
            ASSERT_TRUE(PumpUntil([this] { return drained; }));
        }
        drained = false;
        PostMessageW(form->Handle(), WM_SYSKEYUP, VK_MENU, 1 | (1u << 30) | (1u << 31));
        PostMessageW(form->Handle(), kQueueDrained, 0, 0);
        ASSERT_TRUE(PumpUntil([this] { return drained; }));
    }

    int keyMenus = 0;
    bool drained = false;
};

TEST_F(AltKey, AltAloneNeverEntersTheMenuBar) {
    PressAltAlone();
    EXPECT_EQ(keyMenus, 0);
}

// The same key without the main window's key handler does enter it: the
// check above can see the menu being entered.
TEST_F(AltKey, WithoutTheKeyHandlerAltAloneEntersTheMenuBar) {
    form->OnKeyDown = nullptr;
    PressAltAlone();
    EXPECT_EQ(keyMenus, 1);
}

}  // namespace
