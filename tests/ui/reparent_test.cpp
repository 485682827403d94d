/*
 * Checks that moving controls between parents, forms and docks leaves a native window tree that
 * still matches the control tree. The fixture builds a chain of four controls below one form and
 * makes the windows once the chain is complete; the tests then move the chain, or destroy part of
 * it, and compare. CountChildWindows gives the number of windows below a handle, while
 * ExpectWindowsMatchControls checks each control's window against its parent's.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dock.h"
#include "form.h"
#include "panel.h"
#include "toolbar.h"
#include "toolbar_button.h"

#include "child_windows.h"

namespace {

// Every control below root has a live window whose parent window is its
// parent control's, and the window leads back to the control.
void ExpectWindowsMatchControls(TControl* root, const std::string& where) {
    for (TControl* c : root->Controls()) {
        SCOPED_TRACE(where + ": " + std::string(c->Name.begin(), c->Name.end()));
        // A failed ASSERT leaves only this level of the recursion. It has to come before Handle,
        // which would make a missing window and so hide the loss.
        ASSERT_TRUE(c->HandleAllocated());
        HWND h = c->Handle();
        EXPECT_TRUE(IsWindow(h));
        EXPECT_EQ(GetParent(h), root->Handle());
        EXPECT_EQ(TControl::FromHandle(h), c);
        ExpectWindowsMatchControls(c, where);
    }
}

// Two top-level forms; the first holds a chain panel -> panel -> two buttons.
struct Chain : ::testing::Test {
    std::unique_ptr<TForm> first = std::make_unique<TForm>(nullptr);
    std::unique_ptr<TForm> second = std::make_unique<TForm>(nullptr);
    TPanel* child = nullptr;
    TPanel* grandchild = nullptr;
    std::vector<TToolbarButton97*> buttons;

    void SetUp() override {
        child = Make<TPanel>(first.get(), "Child", 0, 0, 200, 100);
        grandchild = Make<TPanel>(child, "Grandchild", 10, 10, 150, 60);
        for (int i = 0; i < 2; ++i)
            buttons.push_back(Make<TToolbarButton97>(grandchild, "Button" + std::to_string(i), 4 + 30 * i, 4, 28, 28));
        // The controls were parented while no window existed, so asking the form for its handle
        // makes the windows of the whole chain. The 4 are child, grandchild and two buttons:
        // windows at every depth, not just direct children.
        first->Handle();
        second->Handle();
        ASSERT_EQ(CountChildWindows(first->Handle()), 4);
    }

    template <typename T>
    T* Make(TControl* parent, const std::string& name, int x, int y, int w, int h) {
        // The first form is the owner of every control made here, whatever parent it is given.
        auto* c = new T(first.get());
        c->Name = name;
        c->SetBounds(x, y, w, h);
        c->SetParent(parent);
        return c;
    }
};

TEST_F(Chain, ReparentingKeepsEveryControlAtEveryDepth) {
    struct Case {
        const char* what;
        std::function<void(Chain&)> move;
        bool inSecond;  // where the chain ends up
    };
    // The cases run in order on the same chain, each starting where the one before left it; the
    // last expects the chain still in the second form.
    const Case cases[] = {
        {"child to another top-level form", [](Chain& c) { c.child->SetParent(c.second.get()); }, true},
        {"and back", [](Chain& c) { c.child->SetParent(c.first.get()); }, false},
        {"child made top-level and docked again",
         [](Chain& c) {
             c.child->SetParent(nullptr);
             EXPECT_EQ(GetParent(c.child->Handle()), nullptr);
             // Three now, because the child itself is the root of the count: the grandchild and
             // its two buttons.
             EXPECT_EQ(CountChildWindows(c.child->Handle()), 3);
             c.child->SetParent(c.second.get());
         },
         true},
        {"form given a new window", [](Chain& c) { c.second->SetBorderStyle(bsToolWindow); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.move(*this);
        TForm* holder = k.inSecond ? second.get() : first.get();
        TForm* other = k.inSecond ? first.get() : second.get();
        EXPECT_EQ(CountChildWindows(holder->Handle()), 4);
        EXPECT_EQ(CountChildWindows(other->Handle()), 0);
        ExpectWindowsMatchControls(holder, k.what);
    }
}

TEST_F(Chain, AControlForgetsItsHandleWhenItsOwnWindowGoes) {
    // Taken before the destruction, since asking for it afterwards would make a new window.
    HWND old = buttons[1]->Handle();
    DestroyWindow(child->Handle());  // behind the library's back
    for (TControl* c : {static_cast<TControl*>(child), static_cast<TControl*>(grandchild),
                        static_cast<TControl*>(buttons[0]), static_cast<TControl*>(buttons[1])})
        EXPECT_FALSE(c->HandleAllocated()) << std::string(c->Name.begin(), c->Name.end());
    EXPECT_FALSE(IsWindow(old));
    EXPECT_TRUE(first->HandleAllocated());
    // Asking again makes the whole chain anew.
    child->Handle();
    EXPECT_EQ(CountChildWindows(first->Handle()), 4);
    ExpectWindowsMatchControls(first.get(), "made again");
}

TEST_F(Chain, DockingAndFloatingABarKeepsItsControls) {
    auto* dock = new TDock97(first.get(), dpLeft);
    dock->SetParent(first.get());
    auto* bar = new TToolbar97(first.get(), first.get());
    bar->Name = "Bar";
    child->SetParent(bar);
    bar->Float(50, 50);
    bar->Show();
    auto inBar = [&] { return CountChildWindows(bar->Handle()); };
    EXPECT_EQ(inBar(), 4);
    // The second round docks a bar that has already been docked and floated once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(bar->DockTo(dock));
        EXPECT_EQ(GetParent(bar->Handle()), dock->Handle());
        EXPECT_EQ(inBar(), 4);
        ExpectWindowsMatchControls(bar, "docked");
        bar->Float(60, 70);
        EXPECT_TRUE(bar->Floating());
        EXPECT_EQ(inBar(), 4);
        ExpectWindowsMatchControls(bar, "floating");
        EXPECT_TRUE(IsWindowVisible(buttons[1]->Handle()));
    }
}

}  // namespace
