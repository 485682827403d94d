/*
 * Checks a recently used file list against real registry values and a real menu. The fixture
 * builds a form with a File menu and a list that stores under a key named after the process. Tests
 * change the list through its calls or by sending the form a menu command, then read the result
 * back from the list, the menu handles and the registry. Lists made in one test share that key, so
 * a second one loads what the first has stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form.h"
#include "menu.h"
#include "mru_file_list.h"
#include "registry.h"

namespace {

using Entries = std::vector<std::string>;

std::string EntryText(HMENU menu, UINT pos) {
    wchar_t buf[MAX_PATH + 8] = {};
    GetMenuStringW(menu, pos, buf, int(std::size(buf)), MF_BYPOSITION);
    return WideToUtf8(buf);
}

struct MRUFixture : ::testing::Test {
    // The process id in the name keeps two runs at the same time from sharing stored entries.
    std::string top = "Software\\QuillixMRUTest" + std::to_string(GetCurrentProcessId());
    TForm* form = new TForm(nullptr);
    TMainMenu* menu = new TMainMenu(form);
    TMRUFileList* list = nullptr;
    Entries clicked;

    MRUFixture() {
        menu->Build({{0, "File1", "&File"}, {1, "Open1", "&Open..."}, {1, "Exit1", "E&xit"}});
        form->SetMenu(menu);
        list = MakeList();
    }
    TMRUFileList* MakeList() {
        auto* l = new TMRUFileList(form);
        l->SetMaxItems(4);
        l->RegistryKey = "\\" + top;
        l->KeyName = "MRU Items";
        l->OnMRUItemClick = [this](TObject*, const std::string& name) { clicked.push_back(name); };
        return l;
    }
    HMENU FilePopup() { return GetSubMenu(menu->Handle(), 0); }
    // The entries as the sub-menu shows them.
    Entries Shown() {
        Entries shown;
        // The sub-menu is attached at position 1, just after Open; without one the count is 0 and
        // the result stays empty.
        HMENU sub = GetSubMenu(FilePopup(), 1);
        for (int i = 0, n = sub ? GetMenuItemCount(sub) : 0; i < n; ++i) shown.push_back(EntryText(sub, UINT(i)));
        return shown;
    }
    Entries Stored() {
        Entries stored;
        TRegistry reg;
        if (!reg.OpenKeyReadOnly("\\" + top + "\\MRU Items")) return stored;
        for (int i = 0; reg.ValueExists("Item" + std::to_string(i)); ++i)
            stored.push_back(reg.ReadString("Item" + std::to_string(i)));
        // The loop stops at the first missing number, so a leftover Item3 after Item0 and Item1
        // would go unread; the count of all value names exposes it.
        EXPECT_EQ(reg.GetValueNames().size(), stored.size()) << "no stale values";
        return stored;
    }
    ~MRUFixture() override {
        delete form;
        TRegistry reg;
        reg.DeleteKey("\\" + top);
    }
};

TEST_F(MRUFixture, NewestFirstWithoutDoublesUpToTheMaximum) {
    struct Step {
        const char* add;
        Entries expect;
    } steps[] = {
        {"C:\\a.bmp", {"C:\\a.bmp"}},
        {"C:\\b.png", {"C:\\b.png", "C:\\a.bmp"}},
        {"C:\\A.BMP", {"C:\\A.BMP", "C:\\b.png"}},  // listed already: moves up
        {"C:\\c.gif: 3", {"C:\\c.gif: 3", "C:\\A.BMP", "C:\\b.png"}},
        {"C:\\d.pcx", {"C:\\d.pcx", "C:\\c.gif: 3", "C:\\A.BMP", "C:\\b.png"}},
        {"C:\\e.tga", {"C:\\e.tga", "C:\\d.pcx", "C:\\c.gif: 3", "C:\\A.BMP"}},  // full: the oldest drops
        {"", {"C:\\e.tga", "C:\\d.pcx", "C:\\c.gif: 3", "C:\\A.BMP"}},
    };
    for (const Step& s : steps) {
        list->AddItem(s.add);
        EXPECT_EQ(list->Items(), s.expect) << s.add;
        EXPECT_EQ(Stored(), s.expect) << "stored at once: " << s.add;
    }
    list->SetMaxItems(2);
    EXPECT_EQ(list->Items(), (Entries{"C:\\e.tga", "C:\\d.pcx"}));
    EXPECT_EQ(Stored(), list->Items());
    // The entry was added as C:\e.tga, so this removal also shows that case is ignored.
    list->RemoveItem("c:\\E.TGA");
    EXPECT_EQ(Stored(), (Entries{"C:\\d.pcx"}));
    list->Clear();
    EXPECT_EQ(Stored(), Entries{});
}

TEST_F(MRUFixture, SubMenuShowsTheEntriesAndReportsClicks) {
    list->AttachTo(form->Find<TMenuItem>("File1"), 1);
    auto* reopen = form->Find<TMenuItem>("Reopen");
    ASSERT_NE(reopen, nullptr) << "found by name, for translation";
    EXPECT_EQ(reopen->MenuIndex(), 1);
    EXPECT_FALSE(reopen->Enabled()) << "nothing to reopen yet";
    list->AddItem("C:\\one.bmp");
    list->AddItem("C:\\R&D\\two.png");
    EXPECT_TRUE(reopen->Enabled());
    // An ampersand in a path is doubled because a menu takes a single one as the mark of an access
    // key; the one before the number is such a mark.
    EXPECT_EQ(Shown(), (Entries{"&1 C:\\R&&D\\two.png", "&2 C:\\one.bmp"}));

    // The entry's command, as the menu sends it.
    SendMessageW(form->Handle(), WM_COMMAND, reopen->Items(1)->Command(), 0);
    EXPECT_EQ(clicked, (Entries{"C:\\one.bmp"}));
    EXPECT_EQ(list->Items().size(), 2u) << "an entry stays when clicked";

    // A handler that reopens the file moves it up while its own item runs.
    list->OnMRUItemClick = [this](TObject*, const std::string& name) {
        clicked.push_back(name);
        list->AddItem(name);
    };
    // Item 1 is one.bmp again. Its handler adds the same name, which changes the order to one.bmp,
    // two.png while the command is still being handled.
    SendMessageW(form->Handle(), WM_COMMAND, reopen->Items(1)->Command(), 0);
    EXPECT_EQ(list->Items(), (Entries{"C:\\one.bmp", "C:\\R&D\\two.png"}));
    EXPECT_EQ(Shown(), (Entries{"&1 C:\\one.bmp", "&2 C:\\R&&D\\two.png"}));

    list->RemoveOnClick = true;
    list->OnMRUItemClick = [this](TObject*, const std::string& name) { clicked.push_back(name); };
    // With RemoveOnClick set the handler must still get the name, although the entry is gone from
    // the list and the menu afterwards.
    SendMessageW(form->Handle(), WM_COMMAND, reopen->Items(0)->Command(), 0);
    EXPECT_EQ(clicked.back(), "C:\\one.bmp");
    EXPECT_EQ(list->Items(), (Entries{"C:\\R&D\\two.png"}));
    EXPECT_EQ(Shown(), (Entries{"&1 C:\\R&&D\\two.png"}));
}

TEST_F(MRUFixture, RestoresItsOwnEntries) {
    for (const char* e : {"C:\\1.bmp", "C:\\2.bmp", "C:\\3.bmp"}) list->AddItem(e);
    TMRUFileList* again = MakeList();
    again->LoadFromRegistry();
    EXPECT_EQ(again->Items(), (Entries{"C:\\3.bmp", "C:\\2.bmp", "C:\\1.bmp"}));

    // Entries beyond the first maximum wait for the length set later.
    list->SetMaxItems(12);
    for (int i = 4; i <= 12; ++i) list->AddItem("C:\\" + std::to_string(i) + ".bmp");
    TMRUFileList* later = MakeList();
    later->SetMaxItems(8);
    later->LoadFromRegistry();
    // A maximum of 8 does not cut the 12 entries while loading; the next SetMaxItems does, from 12
    // to 10, and drops the oldest two from the registry as well.
    EXPECT_EQ(later->Items().size(), 12u);
    later->SetMaxItems(10);
    EXPECT_EQ(later->Items().size(), 10u);
    EXPECT_EQ(later->Items().front(), "C:\\12.bmp");
    EXPECT_EQ(Stored().size(), 10u);

    // Damaged stores: values of another type are passed over.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\" + top + "\\MRU Items", false));
    // Item1 held C:\11.bmp. With an integer in its place the load skips it and closes the gap, so
    // 9 of the 10 entries remain and 10.bmp moves to index 1.
    reg.WriteInteger("Item1", 5);
    TMRUFileList* damaged = MakeList();
    damaged->LoadFromRegistry();
    EXPECT_EQ(damaged->Items().size(), 9u);
    EXPECT_EQ(damaged->Items()[1], "C:\\10.bmp");
}

}  // namespace
