/*
 * Builds a main menu from a table and checks that the items and the window's own menu agree, at
 * first and after changes. The fixture's handlers add item names to clicks, so a test can see
 * which items ran and in what order. Input arrives in three ways: as a shortcut through
 * IsShortCut, as WM_COMMAND, or as WM_INITMENUPOPUP when a popup opens.
 */
#include <gtest/gtest.h>

#include "form.h"
#include "menu.h"

namespace {

// Reads an entry by position, not by command id. The buffer starts zeroed, so a position that does
// not exist gives an empty string.
std::string EntryText(HMENU menu, UINT pos) {
    wchar_t buf[128] = {};
    GetMenuStringW(menu, pos, buf, 128, MF_BYPOSITION);
    return WideToUtf8(buf);
}

struct MenuFixture : ::testing::Test {
    // Declared before menu because the menu is created with the form as its owner. The destructor
    // deletes just the form.
    TForm* form = new TForm(nullptr);
    TMainMenu* menu = new TMainMenu(form);
    std::vector<std::string> clicks;
    MenuFixture() {
        // The first number is the level, 0 being the bar; an item goes under the nearest item
        // above it that is one level up, so Deep1 lands in Sub1. After the shortcut come checked,
        // enabled and the radio group.
        menu->Build({
            {0, "File1", "&File"},
            {1, "New1", "&New...", "Ctrl+N"},
            {1, "Sep1", "-"},
            {1, "Exit1", "E&xit", "Alt+X"},
            {0, "Options1", "&Options"},
            {1, "Paint1", "&Paint", "F2", true, true, 1},
            {1, "Color1", "&Color", "F3", false, true, 1},
            {1, "Locked1", "&Locked", "F8", false, false},
            {1, "Sub1", "&More"},
            {2, "Deep1", "&Deep", "Shift+Ctrl+O"},
            {5, "Lost", "no item at level 4 above it: left out"},
        });
        form->SetMenu(menu);
        for (const char* n : {"File1", "New1", "Options1", "Locked1", "Sub1", "Deep1"}) {
            // A copy for each handler to keep, since the handlers run long after this loop. Items
            // not in the list, such as Exit1, leave no trace in clicks.
            std::string name = n;
            form->Find<TMenuItem>(n)->OnClick = [this, name](TObject*) { clicks.push_back(name); };
        }
    }
    ~MenuFixture() override { delete form; }
};

TEST_F(MenuFixture, TableBuildsNamedItemsWithCaptionsAndShortcuts) {
    HMENU bar = menu->Handle();
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(EntryText(bar, 0), "&File");
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(EntryText(file, 0), "&New...   \tCtrl+N") << "blanks keep the text clear of the shortcut";
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(EntryText(file, 2), "E&xit   \tAlt+X");
    auto* deep = form->Find<TMenuItem>("Deep1");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->Parent(), form->Find<TMenuItem>("Sub1"));
    EXPECT_EQ(form->FindComponent("Lost"), nullptr);
    EXPECT_EQ(form->Find<TMenuItem>("new1"), form->Find<TMenuItem>("New1")) << "names ignore case";
}

TEST_F(MenuFixture, ChecksRadioGroupsAndEnablingReachTheWindowMenu) {
    // The positions in this popup are Paint1 0, Color1 1, Locked1 2 and Sub1 3.
    HMENU options = GetSubMenu(menu->Handle(), 1);
    auto* paint = form->Find<TMenuItem>("Paint1");
    auto* color = form->Find<TMenuItem>("Color1");
    EXPECT_TRUE(GetMenuState(options, 0, MF_BYPOSITION) & MF_CHECKED);
    color->SetChecked(true);
    EXPECT_FALSE(paint->Checked()) << "one radio item of a group is checked";
    EXPECT_FALSE(GetMenuState(options, 0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(options, 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(options, 2, MF_BYPOSITION) & MF_GRAYED);
    form->Find<TMenuItem>("Locked1")->SetEnabled(true);
    EXPECT_FALSE(GetMenuState(options, 2, MF_BYPOSITION) & MF_GRAYED);
    paint->SetCaption("&Paint mode");
    EXPECT_EQ(EntryText(options, 0), "&Paint mode   \tF2");
    paint->SetVisible(false);
    // A hidden item leaves the window's menu altogether, so those after it move up: Color1 goes
    // from position 1 to 0.
    EXPECT_EQ(GetMenuItemCount(options), 3);
    EXPECT_EQ(EntryText(options, 0), "&Color   \tF3");
}

TEST_F(MenuFixture, ShortcutsRunEnabledItemsAfterTheirMenusOpen) {
    EXPECT_TRUE(menu->IsShortCut(TextToShortCut("Ctrl+N")));
    // The menus above an item are clicked from the bar downwards before the item itself, as if the
    // user had opened them.
    EXPECT_EQ(clicks, (std::vector<std::string>{"File1", "New1"}));
    clicks.clear();
    EXPECT_TRUE(menu->IsShortCut(TextToShortCut("Shift+Ctrl+O")));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Options1", "Sub1", "Deep1"}));
    clicks.clear();
    EXPECT_TRUE(menu->IsShortCut(TextToShortCut("F8"))) << "a disabled item still owns its key";
    // The menu above is opened, but the disabled item itself does not run.
    EXPECT_EQ(clicks, (std::vector<std::string>{"Options1"}));
    clicks.clear();
    EXPECT_FALSE(menu->IsShortCut(TextToShortCut("Ctrl+Q")));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(MenuFixture, CommandsAndOpeningPopupsReachTheItems) {
    auto* item = form->Find<TMenuItem>("New1");
    // A command comes from a menu that is already open, so File1 is not clicked as it is with a
    // shortcut.
    SendMessageW(form->Handle(), WM_COMMAND, item->Command(), 0);
    SendMessageW(form->Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu->Handle(), 1)), 1);
    EXPECT_EQ(clicks, (std::vector<std::string>{"New1", "Options1"}));
}

TEST_F(MenuFixture, ItemsAddedAndRemovedLater) {
    auto* file = form->Find<TMenuItem>("File1");
    auto* reopen = new TMenuItem(form);
    reopen->Name = "Reopen";
    reopen->SetCaption("&Reopen");
    // Goes between New1 and the separator, making four entries of three.
    file->Insert(1, reopen);
    HMENU popup = GetSubMenu(menu->Handle(), 0);
    ASSERT_EQ(GetMenuItemCount(popup), 4);
    EXPECT_EQ(EntryText(popup, 1), "&Reopen");
    auto* entry = new TMenuItem(form);
    entry->SetCaption("C:\\a.bmp");
    reopen->Add(entry);
    EXPECT_NE(GetSubMenu(popup, 1), nullptr) << "an item with items opens a sub-menu";
    delete reopen;  // its own items stay with the form, detached
    EXPECT_EQ(GetMenuItemCount(popup), 3);
    EXPECT_EQ(entry->Parent(), nullptr);
}

TEST(ShortCut, TextRoundTrip) {
    // A text is read into a value, and the value is written back in one fixed spelling: Shift
    // comes before Ctrl and long key names are shortened, so shown may differ from text. Text with
    // no key, an unknown modifier or a function key outside F1 to F24 gives 0, which is written as
    // an empty string.
    struct Case {
        const char* text;
        TShortCut value;
        const char* shown;
    } cases[] = {
        {"Ctrl+N", TShortCut(scCtrl | 'N'), "Ctrl+N"},
        {"Shift+Ctrl+O", TShortCut(scShift | scCtrl | 'O'), "Shift+Ctrl+O"},
        {"Ctrl+Shift+Tab", TShortCut(scShift | scCtrl | VK_TAB), "Shift+Ctrl+Tab"},
        {"Alt+Backspace", TShortCut(scAlt | VK_BACK), "Alt+BkSp"},
        {"F12", TShortCut(VK_F12), "F12"},
        {"Ctrl+F4", TShortCut(scCtrl | VK_F4), "Ctrl+F4"},
        {"Shift+Delete", TShortCut(scShift | VK_DELETE), "Shift+Del"},
        {"", 0, ""},
        {"Ctrl+", 0, ""},
        {"Hyper+N", 0, ""},
        {"F25", 0, ""},
        {"F0", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToShortCut(c.text), c.value) << c.text;
        EXPECT_EQ(ShortCutToText(c.value), c.shown) << c.text;
    }
    EXPECT_EQ(ShortCut('N', ssCtrl | ssShift), TShortCut(scCtrl | scShift | 'N'));
}

}  // namespace
