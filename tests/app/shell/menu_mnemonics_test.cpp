// Every menu of the main window, as the system shows it with the built
// language file applied, underlines a different letter on each of its items:
// Alt+letter and the letters typed in an open menu pick one item.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "lang/lang.h"
#include "menu.h"
#include "shell/main_menu.h"
#include "tools/language_scope.h"
#include "utf8.h"

namespace {

// The letter after the first single '&', in upper case; 0 when none.
wchar_t Underlined(const std::wstring& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        return wchar_t(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(UINT_PTR(text[i + 1])))));
    }
    return 0;
}

struct MenuSeen {
    std::string path;
    std::map<wchar_t, std::vector<std::string>> items;  // letter, captions of the items showing it
};

// Walks a menu and its sub-menus as they open: each drop-down is told it
// opens first, so that captions that follow the program's state are set.
void Walk(HWND owner, HMENU menu, const std::string& path, bool dropDown, std::vector<MenuSeen>& seen) {
    if (dropDown) SendMessageW(owner, WM_INITMENUPOPUP, WPARAM(menu), 0);
    MenuSeen here{path, {}};
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        wchar_t text[512] = {};
        GetMenuStringW(menu, UINT(i), text, 512, MF_BYPOSITION);
        const std::string caption = WideToUtf8(text);
        if (wchar_t letter = Underlined(text)) here.items[letter].push_back(caption);
        if (HMENU sub = GetSubMenu(menu, i)) Walk(owner, sub, path + " > " + caption, true, seen);
    }
    seen.push_back(here);
}

class MenuMnemonics : public MainFormTest {};

TEST_F(MenuMnemonics, NoMenuRepeatsALetter) {
    const struct Case {
        const char* language;
        bool applied;  // the language file's captions replace the built-in ones
    } cases[] = {{"none", false}, {"English", true}};
    // A caption the language file words otherwise than the built-in table.
    const std::string previous = EnglishEntries({"PrevImage1.Caption"}).at(0).second;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TMainForm* f = MakeStartUpMainForm();
        form = f;
        std::unique_ptr<EnglishLanguageScope> language;
        if (c.applied) {
            language = std::make_unique<EnglishLanguageScope>();
            TranslateForm(Lang, "[Translations]");
        }
        ASSERT_EQ(f->Find<TMenuItem>("PrevImage1")->Caption() == previous, c.applied)
            << "the language file's captions are shown only when it is applied";
        // Two pictures, so that the Window menu lists windows as well.
        NewImageWindow(40, 30, "");
        NewImageWindow(40, 30, "");
        std::vector<MenuSeen> seen;
        Walk(f->Handle(), GetMenu(f->Handle()), "menu bar", false, seen);
        int dropDowns = 0;
        for (const MenuSeen& m : seen) {
            dropDowns += m.path != "menu bar";
            for (const auto& [letter, captions] : m.items) {
                std::string all;
                for (const std::string& caption : captions) all += " \"" + caption + "\"";
                EXPECT_EQ(captions.size(), 1u) << m.path << ":" << all << " show the same letter";
            }
        }
        // Every drop-down of the table was walked (the recent files add one).
        int tableDropDowns = 0;
        const std::vector<MainMenuEntry>& table = MainMenuTable();
        for (size_t i = 0; i + 1 < table.size(); ++i) tableDropDowns += table[i + 1].level > table[i].level;
        EXPECT_GE(dropDowns, tableDropDowns);
        CloseAllImageWindows();
    }
}

}  // namespace
