#include <gtest/gtest.h>

#include "form.h"
#include "menu.h"

namespace {

std::wstring EntryText(HMENU menu, UINT pos) {
    wchar_t buf[128] = {};
    GetMenuStringW(menu, pos, buf, 128, MF_BYPOSITION);
    return buf;
}

struct MenuFixture : ::testing::Test {
    TForm* form = new TForm(nullptr);
    TMainMenu* menu = new TMainMenu(form);
    std::vector<std::string> clicks;
    MenuFixture() {
        menu->Build({
            {0, L"File1", L"&File"},
            {1, L"New1", L"&New...", L"Ctrl+N"},
            {1, L"Sep1", L"-"},
            {1, L"Exit1", L"E&xit", L"Alt+X"},
            {0, L"Options1", L"&Options"},
            {1, L"Paint1", L"&Paint", L"F2", true, true, 1},
            {1, L"Color1", L"&Color", L"F3", false, true, 1},
            {1, L"Locked1", L"&Locked", L"F8", false, false},
            {1, L"Sub1", L"&More"},
            {2, L"Deep1", L"&Deep", L"Shift+Ctrl+O"},
            {5, L"Lost", L"no item at level 4 above it: left out"},
        });
        form->SetMenu(menu);
        for (const wchar_t* n : {L"File1", L"New1", L"Options1", L"Locked1", L"Sub1", L"Deep1"}) {
            std::string name = Narrow(n);
            form->Find<TMenuItem>(n)->OnClick = [this, name](TObject*) { clicks.push_back(name); };
        }
    }
    ~MenuFixture() override { delete form; }
};

TEST_F(MenuFixture, TableBuildsNamedItemsWithCaptionsAndShortcuts) {
    HMENU bar = menu->Handle();
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(EntryText(bar, 0), L"&File");
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(EntryText(file, 0), L"&New...\tCtrl+N");
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(EntryText(file, 2), L"E&xit\tAlt+X");
    auto* deep = form->Find<TMenuItem>(L"Deep1");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->Parent(), form->Find<TMenuItem>(L"Sub1"));
    EXPECT_EQ(form->FindComponent(L"Lost"), nullptr);
    EXPECT_EQ(form->Find<TMenuItem>(L"new1"), form->Find<TMenuItem>(L"New1")) << "names ignore case";
}

TEST_F(MenuFixture, ChecksRadioGroupsAndEnablingReachTheWindowMenu) {
    HMENU options = GetSubMenu(menu->Handle(), 1);
    auto* paint = form->Find<TMenuItem>(L"Paint1");
    auto* color = form->Find<TMenuItem>(L"Color1");
    EXPECT_TRUE(GetMenuState(options, 0, MF_BYPOSITION) & MF_CHECKED);
    color->SetChecked(true);
    EXPECT_FALSE(paint->Checked()) << "one radio item of a group is checked";
    EXPECT_FALSE(GetMenuState(options, 0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(options, 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(options, 2, MF_BYPOSITION) & MF_GRAYED);
    form->Find<TMenuItem>(L"Locked1")->SetEnabled(true);
    EXPECT_FALSE(GetMenuState(options, 2, MF_BYPOSITION) & MF_GRAYED);
    paint->SetCaption(L"&Paint mode");
    EXPECT_EQ(EntryText(options, 0), L"&Paint mode\tF2");
    paint->SetVisible(false);
    EXPECT_EQ(GetMenuItemCount(options), 3);
    EXPECT_EQ(EntryText(options, 0), L"&Color\tF3");
}

TEST_F(MenuFixture, ShortcutsRunEnabledItemsAfterTheirMenusOpen) {
    EXPECT_TRUE(menu->IsShortCut(TextToShortCut(L"Ctrl+N")));
    EXPECT_EQ(clicks, (std::vector<std::string>{"File1", "New1"}));
    clicks.clear();
    EXPECT_TRUE(menu->IsShortCut(TextToShortCut(L"Shift+Ctrl+O")));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Options1", "Sub1", "Deep1"}));
    clicks.clear();
    EXPECT_TRUE(menu->IsShortCut(TextToShortCut(L"F8"))) << "a disabled item still owns its key";
    EXPECT_EQ(clicks, (std::vector<std::string>{"Options1"}));
    clicks.clear();
    EXPECT_FALSE(menu->IsShortCut(TextToShortCut(L"Ctrl+Q")));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(MenuFixture, CommandsAndOpeningPopupsReachTheItems) {
    auto* item = form->Find<TMenuItem>(L"New1");
    SendMessageW(form->Handle(), WM_COMMAND, item->Command(), 0);
    SendMessageW(form->Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu->Handle(), 1)), 1);
    EXPECT_EQ(clicks, (std::vector<std::string>{"New1", "Options1"}));
}

TEST_F(MenuFixture, ItemsAddedAndRemovedLater) {
    auto* file = form->Find<TMenuItem>(L"File1");
    auto* reopen = new TMenuItem(form);
    reopen->Name = L"Reopen";
    reopen->SetCaption(L"&Reopen");
    file->Insert(1, reopen);
    HMENU popup = GetSubMenu(menu->Handle(), 0);
    ASSERT_EQ(GetMenuItemCount(popup), 4);
    EXPECT_EQ(EntryText(popup, 1), L"&Reopen");
    auto* entry = new TMenuItem(form);
    entry->SetCaption(L"C:\\a.bmp");
    reopen->Add(entry);
    EXPECT_NE(GetSubMenu(popup, 1), nullptr) << "an item with items opens a sub-menu";
    delete reopen;  // its own items stay with the form, detached
    EXPECT_EQ(GetMenuItemCount(popup), 3);
    EXPECT_EQ(entry->Parent(), nullptr);
}

TEST(ShortCut, TextRoundTrip) {
    struct Case {
        const wchar_t* text;
        TShortCut value;
        const wchar_t* shown;
    } cases[] = {
        {L"Ctrl+N", TShortCut(scCtrl | 'N'), L"Ctrl+N"},
        {L"Shift+Ctrl+O", TShortCut(scShift | scCtrl | 'O'), L"Shift+Ctrl+O"},
        {L"Ctrl+Shift+Tab", TShortCut(scShift | scCtrl | VK_TAB), L"Shift+Ctrl+Tab"},
        {L"Alt+Backspace", TShortCut(scAlt | VK_BACK), L"Alt+BkSp"},
        {L"F12", TShortCut(VK_F12), L"F12"},
        {L"Ctrl+F4", TShortCut(scCtrl | VK_F4), L"Ctrl+F4"},
        {L"Shift+Delete", TShortCut(scShift | VK_DELETE), L"Shift+Del"},
        {L"", 0, L""},
        {L"Ctrl+", 0, L""},
        {L"Hyper+N", 0, L""},
        {L"F25", 0, L""},
        {L"F0", 0, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToShortCut(c.text), c.value) << Narrow(c.text);
        EXPECT_EQ(ShortCutToText(c.value), c.shown) << Narrow(c.text);
    }
    EXPECT_EQ(ShortCut('N', ssCtrl | ssShift), TShortCut(scCtrl | scShift | 'N'));
}

}  // namespace
