#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form.h"
#include "menu.h"
#include "mru_file_list.h"
#include "registry.h"

namespace {

using Entries = std::vector<std::wstring>;

std::wstring EntryText(HMENU menu, UINT pos) {
    wchar_t buf[MAX_PATH + 8] = {};
    GetMenuStringW(menu, pos, buf, int(std::size(buf)), MF_BYPOSITION);
    return buf;
}

struct MRUFixture : ::testing::Test {
    std::wstring top = L"Software\\QuillixMRUTest" + std::to_wstring(GetCurrentProcessId());
    TForm* form = new TForm(nullptr);
    TMainMenu* menu = new TMainMenu(form);
    TMRUFileList* list = nullptr;
    Entries clicked;

    MRUFixture() {
        menu->Build({{0, L"File1", L"&File"}, {1, L"Open1", L"&Open..."}, {1, L"Exit1", L"E&xit"}});
        form->SetMenu(menu);
        list = MakeList();
    }
    TMRUFileList* MakeList() {
        auto* l = new TMRUFileList(form);
        l->SetMaxItems(4);
        l->RegistryKey = L"\\" + top;
        l->KeyName = L"MRU Items";
        l->OnMRUItemClick = [this](TObject*, const std::wstring& name) { clicked.push_back(name); };
        return l;
    }
    HMENU FilePopup() { return GetSubMenu(menu->Handle(), 0); }
    // The entries as the sub-menu shows them.
    Entries Shown() {
        Entries shown;
        HMENU sub = GetSubMenu(FilePopup(), 1);
        for (int i = 0, n = sub ? GetMenuItemCount(sub) : 0; i < n; ++i) shown.push_back(EntryText(sub, UINT(i)));
        return shown;
    }
    Entries Stored() {
        Entries stored;
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(L"\\" + top + L"\\MRU Items")) return stored;
        for (int i = 0; reg.ValueExists(L"Item" + std::to_wstring(i)); ++i)
            stored.push_back(reg.ReadString(L"Item" + std::to_wstring(i)));
        EXPECT_EQ(reg.GetValueNames().size(), stored.size()) << "no stale values";
        return stored;
    }
    ~MRUFixture() override {
        delete form;
        TRegistry reg;
        reg.DeleteKey(L"\\" + top);
    }
};

TEST_F(MRUFixture, NewestFirstWithoutDoublesUpToTheMaximum) {
    struct Step {
        const wchar_t* add;
        Entries expect;
    } steps[] = {
        {L"C:\\a.bmp", {L"C:\\a.bmp"}},
        {L"C:\\b.png", {L"C:\\b.png", L"C:\\a.bmp"}},
        {L"C:\\A.BMP", {L"C:\\A.BMP", L"C:\\b.png"}},  // listed already: moves up
        {L"C:\\c.gif: 3", {L"C:\\c.gif: 3", L"C:\\A.BMP", L"C:\\b.png"}},
        {L"C:\\d.pcx", {L"C:\\d.pcx", L"C:\\c.gif: 3", L"C:\\A.BMP", L"C:\\b.png"}},
        {L"C:\\e.tga", {L"C:\\e.tga", L"C:\\d.pcx", L"C:\\c.gif: 3", L"C:\\A.BMP"}},  // full: the oldest drops
        {L"", {L"C:\\e.tga", L"C:\\d.pcx", L"C:\\c.gif: 3", L"C:\\A.BMP"}},
    };
    for (const Step& s : steps) {
        list->AddItem(s.add);
        EXPECT_EQ(list->Items(), s.expect) << Narrow(s.add);
        EXPECT_EQ(Stored(), s.expect) << "stored at once: " << Narrow(s.add);
    }
    list->SetMaxItems(2);
    EXPECT_EQ(list->Items(), (Entries{L"C:\\e.tga", L"C:\\d.pcx"}));
    EXPECT_EQ(Stored(), list->Items());
    list->RemoveItem(L"c:\\E.TGA");
    EXPECT_EQ(Stored(), (Entries{L"C:\\d.pcx"}));
    list->Clear();
    EXPECT_EQ(Stored(), Entries{});
}

TEST_F(MRUFixture, SubMenuShowsTheEntriesAndReportsClicks) {
    list->AttachTo(form->Find<TMenuItem>(L"File1"), 1);
    auto* reopen = form->Find<TMenuItem>(L"Reopen");
    ASSERT_NE(reopen, nullptr) << "found by name, for translation";
    EXPECT_EQ(reopen->MenuIndex(), 1);
    EXPECT_FALSE(reopen->Enabled()) << "nothing to reopen yet";
    list->AddItem(L"C:\\one.bmp");
    list->AddItem(L"C:\\R&D\\two.png");
    EXPECT_TRUE(reopen->Enabled());
    EXPECT_EQ(Shown(), (Entries{L"&1 C:\\R&&D\\two.png", L"&2 C:\\one.bmp"}));

    // The entry's command, as the menu sends it.
    SendMessageW(form->Handle(), WM_COMMAND, reopen->Items(1)->Command(), 0);
    EXPECT_EQ(clicked, (Entries{L"C:\\one.bmp"}));
    EXPECT_EQ(list->Items().size(), 2u) << "an entry stays when clicked";

    // A handler that reopens the file moves it up while its own item runs.
    list->OnMRUItemClick = [this](TObject*, const std::wstring& name) {
        clicked.push_back(name);
        list->AddItem(name);
    };
    SendMessageW(form->Handle(), WM_COMMAND, reopen->Items(1)->Command(), 0);
    EXPECT_EQ(list->Items(), (Entries{L"C:\\one.bmp", L"C:\\R&D\\two.png"}));
    EXPECT_EQ(Shown(), (Entries{L"&1 C:\\one.bmp", L"&2 C:\\R&&D\\two.png"}));

    list->RemoveOnClick = true;
    list->OnMRUItemClick = [this](TObject*, const std::wstring& name) { clicked.push_back(name); };
    SendMessageW(form->Handle(), WM_COMMAND, reopen->Items(0)->Command(), 0);
    EXPECT_EQ(clicked.back(), L"C:\\one.bmp");
    EXPECT_EQ(list->Items(), (Entries{L"C:\\R&D\\two.png"}));
    EXPECT_EQ(Shown(), (Entries{L"&1 C:\\R&&D\\two.png"}));
}

TEST_F(MRUFixture, RestoresItsOwnEntries) {
    for (const wchar_t* e : {L"C:\\1.bmp", L"C:\\2.bmp", L"C:\\3.bmp"}) list->AddItem(e);
    TMRUFileList* again = MakeList();
    again->LoadFromRegistry();
    EXPECT_EQ(again->Items(), (Entries{L"C:\\3.bmp", L"C:\\2.bmp", L"C:\\1.bmp"}));

    // Entries beyond the first maximum wait for the length set later.
    list->SetMaxItems(12);
    for (int i = 4; i <= 12; ++i) list->AddItem(L"C:\\" + std::to_wstring(i) + L".bmp");
    TMRUFileList* later = MakeList();
    later->SetMaxItems(8);
    later->LoadFromRegistry();
    EXPECT_EQ(later->Items().size(), 12u);
    later->SetMaxItems(10);
    EXPECT_EQ(later->Items().size(), 10u);
    EXPECT_EQ(later->Items().front(), L"C:\\12.bmp");
    EXPECT_EQ(Stored().size(), 10u);

    // Damaged stores: values of another type are passed over.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(L"\\" + top + L"\\MRU Items", false));
    reg.WriteInteger(L"Item1", 5);
    TMRUFileList* damaged = MakeList();
    damaged->LoadFromRegistry();
    EXPECT_EQ(damaged->Items().size(), 9u);
    EXPECT_EQ(damaged->Items()[1], L"C:\\10.bmp");
}

}  // namespace
