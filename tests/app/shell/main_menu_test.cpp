/*
 * Guards against menu items and bar buttons that can be clicked but do nothing. The first tests
 * walk the real main window, its menu as a tree and its two bars as control lists, and accept an
 * empty handler only where the item or button is disabled. The later ones build a small menu from
 * seven entries and check which items come out enabled, which have a handler, and how a button
 * takes over both from its item. For menus the enabled state is read from the item object and
 * again from the system's menu, so that the two cannot drift apart.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/main_form_fixture.h"
#include "application.h"
#include "shell/main_form.h"
#include "shell/main_menu.h"
#include "shell/program_folder.h"
#include "shell/startup.h"
#include "toolbar_button.h"
#include "types.h"

namespace {


// What the user sees: the state of the item in the system's menu.
bool ShownGrey(const TMenuItem* item) {
    MENUITEMINFOW mii{sizeof(mii)};
    // Only the state is asked for, and FALSE makes the call look the item up by its command
    // identifier, not by its position.
    mii.fMask = MIIM_STATE;
    EXPECT_TRUE(GetMenuItemInfoW(item->Parent()->SubMenuHandle(), item->Command(), FALSE, &mii)) << item->Name;
    return (mii.fState & MFS_GRAYED) != 0;
}

// Depth first: an item with sub-items is entered and not visited itself, and separators are
// skipped, so visit sees only the items a user can run.
void ForEachCommand(TMenuItem* menu, const std::function<void(TMenuItem*)>& visit) {
    for (int i = 0; i < menu->Count(); ++i) {
        TMenuItem* item = menu->Items(i);
        if (item->Count() > 0) ForEachCommand(item, visit);
        else if (!item->IsSeparator()) visit(item);
    }
}

class MainMenu : public MainFormTest {};

TEST_F(MainMenu, EveryEnabledCommandHasAHandler) {
    TMainForm* f = form;
    int commands = 0;
    ForEachCommand(f->MainMenu->Items(), [&](TMenuItem* item) {
        ++commands;
        EXPECT_TRUE(!item->Enabled() || item->OnClick) << item->Name << " is enabled without a handler";
        EXPECT_TRUE(item->OnClick || ShownGrey(item)) << item->Name << " shows enabled without a handler";
    });
    // Counts the table's leaf rows: not a separator, and not followed by a deeper row. Levels 0,
    // 1, 1, 2, 1 give three leaves, the second, fourth and fifth, because rows one and three open
    // a menu. The walk must find at least as many commands, or the loop above could pass on an
    // empty menu.
    int rows = 0;
    const std::vector<MainMenuEntry>& table = MainMenuTable();
    for (size_t i = 0; i < table.size(); ++i)
        rows += std::string(table[i].caption) != "-" && (i + 1 == table.size() || table[i + 1].level <= table[i].level);
    EXPECT_GE(commands, rows) << "the whole menu was walked";
}

TEST_F(MainMenu, EveryEnabledBarButtonHasAHandler) {
    TMainForm* f = form;
    int buttons = 0;
    for (TControl* parent : {static_cast<TControl*>(f->Funcbar), static_cast<TControl*>(f->ToolPanel)})
        for (TControl* c : parent->Controls())
            if (auto* b = dynamic_cast<TToolbarButton97*>(c)) {
                ++buttons;
                EXPECT_TRUE(!b->Enabled() || b->OnClick) << b->Name;
            }
    EXPECT_GE(buttons, 15);
}

// A menu of its own on a scratch owner; its one built command runs the main
// window's AppDeactivate, which shows by the caption colour it sets.
struct MenuOfItsOwn : MainFormTest {
    // Must stand before menu, whose initializer takes its address; Item also looks names up
    // through it.
    TComponent owner{nullptr};
    TMainMenu* menu = new TMainMenu(&owner);

    MenuOfItsOwn() {
        MainMenuEntry built{{1, "TstBuilt", "&Built"}};
        built.handler = &TMainForm::AppDeactivate;
        MainMenuEntry off{{1, "TstOff", "&Off", "", false, false}};
        off.handler = &TMainForm::AppDeactivate;
        BuildMainMenu(menu, form,
                      {{{0, "TstMenu", "&Test"}},
                       built,
                       {{1, "TstSep", "-"}},
                       {{1, "TstNotBuilt", "&Not built"}},
                       {{1, "TstSub", "&Sub"}},
                       {{2, "TstInner", "&Inner"}},
                       off});
    }
    TMenuItem* Item(const char* name) { return owner.Find<TMenuItem>(name); }
    // The two colours start out different, so they are equal afterwards only if the click copied
    // one to the other. An empty click changes nothing and gives false.
    bool Runs(const TNotifyEvent& click) {
        InactiveCaptionColor = 0x123456;
        form->Cap->InactiveEndColor = 0;
        if (click) click(nullptr);
        return form->Cap->InactiveEndColor == 0x123456;
    }
};

TEST_F(MenuOfItsOwn, OnlyItemsWithAHandlerOrSubItemsAreEnabled) {
    struct Case {
        const char* name;
        bool enabled;
        bool handler;
    } cases[] = {
        {"TstMenu", true, false},      // a menu of the bar opens
        {"TstBuilt", true, true},
        {"TstNotBuilt", false, false},
        {"TstSub", true, false},       // a sub-menu opens, though all it holds is grey
        {"TstInner", false, false},
        {"TstOff", false, true},       // disabled by the table stays so
    };
    for (const Case& c : cases) {
        TMenuItem* item = Item(c.name);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->Enabled(), c.enabled) << c.name;
        EXPECT_EQ(bool(item->OnClick), c.handler) << c.name;
        // An item whose parent has no menu handle has no system state to query, so only its object
        // is checked.
        if (item->Parent()->SubMenuHandle()) {
            EXPECT_EQ(ShownGrey(item), !c.enabled) << c.name;
        }
    }
    EXPECT_TRUE(Runs(Item("TstBuilt")->OnClick)) << "the handler runs on the form";
}

TEST_F(MenuOfItsOwn, AButtonFollowsItsMenuItem) {
    auto* button = new TToolbarButton97(&owner);
    struct Case {
        const char* item;  // nullptr: no item
        bool enabled;
    } cases[] = {{"TstBuilt", true}, {"TstNotBuilt", false}, {nullptr, false}, {"TstBuilt", true}};
    // One button goes through all the rows, so the last row shows that it recovers its handler and
    // enabled state after having had no item.
    for (const Case& c : cases) {
        TakeCommandOf(button, c.item ? Item(c.item) : nullptr);
        const char* what = c.item ? "item" : "none";
        EXPECT_EQ(button->Enabled(), c.enabled) << what;
        EXPECT_EQ(Runs(button->OnClick), c.enabled) << what;
    }
}

}  // namespace
