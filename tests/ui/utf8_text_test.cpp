// Texts beyond ASCII: the library holds UTF-8 and the windows, menus, the
// registry and INI files see the same characters in UTF-16.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "edit.h"
#include "form.h"
#include "ini_file.h"
#include "menu.h"
#include "mru_file_list.h"
#include "pump.h"
#include "registry.h"
#include "status_bar.h"

namespace {

// Two-byte and three-byte characters, a pair of surrogates in UTF-16, an
// ampersand and a character at the very end that must not count as a blank.
const char* const kTexts[] = {
    "Grüße_画像.bmp",
    "Ελληνικά & Кириллица",
    "\xF0\x9F\x98\x80 beyond the basic plane",
    "ends in é",
};

std::wstring WindowText(HWND h) {
    wchar_t buf[256] = {};
    GetWindowTextW(h, buf, int(std::size(buf)));
    return buf;
}

struct Utf8Form : ::testing::Test {
    TForm* form = new TForm(nullptr);
    ~Utf8Form() override { delete form; }
};

TEST_F(Utf8Form, CaptionsAndEditTextsReachTheWindowAndComeBack) {
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    for (const char* text : kTexts) {
        form->SetCaption(text);
        EXPECT_EQ(WindowText(form->Handle()), Utf8ToWide(text)) << text;
        EXPECT_EQ(form->Caption(), text);
        // Typed into the window: the control's text is the same UTF-8.
        SetWindowTextW(edit->Handle(), Utf8ToWide(text).c_str());
        EXPECT_TRUE(PumpUntil([&] { return edit->Text() == text; })) << text << " came back as " << edit->Text();
    }
    // A caption set before the window exists is the one it is made with.
    auto* later = new TForm(nullptr);
    later->SetCaption(kTexts[0]);
    EXPECT_EQ(WindowText(later->Handle()), Utf8ToWide(kTexts[0]));
    delete later;
}

TEST_F(Utf8Form, MenuEntriesAndStatusPanelsShowTheSameCharacters) {
    auto* menu = new TMainMenu(form);
    menu->Build({{0, "File1", "&Datei"}, {1, "Item1", "Öffnen…", "Ctrl+O"}});
    form->SetMenu(menu);
    auto* bar = new TStatusBar(form);
    bar->SetParent(form);
    bar->Panels.Add()->SetWidth(300);
    form->Handle();
    HMENU file = GetSubMenu(menu->Handle(), 0);
    auto* item = form->Find<TMenuItem>("Item1");
    ASSERT_NE(item, nullptr);
    for (const char* text : kTexts) {
        item->SetCaption(text);
        wchar_t entry[256] = {};
        GetMenuStringW(file, 0, entry, int(std::size(entry)), MF_BYPOSITION);
        EXPECT_EQ(std::wstring(entry), Utf8ToWide(std::string(text) + "   \tCtrl+O")) << text;
        bar->Panels[0]->SetText(text);
        wchar_t shown[256] = {};
        SendMessageW(bar->Handle(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(shown));
        EXPECT_EQ(std::wstring(shown), Utf8ToWide(text)) << text;
        EXPECT_EQ(bar->ShownText(0), text);
    }
}

// A key of the test's own under HKEY_CURRENT_USER, removed afterwards.
struct Utf8Key : ::testing::Test {
    std::string key = "Software\\QuillixTests\\Utf8-" + std::to_string(GetCurrentProcessId());
    ~Utf8Key() override {
        TRegistry reg;
        reg.DeleteKey("\\" + key);
        reg.DeleteKey("\\Software\\QuillixTests");
    }
};

TEST_F(Utf8Key, RegistryNamesAndStringsAreStoredAsWideText) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key + "\\Fächer", true));
    for (const char* text : kTexts) reg.WriteString(text, text);
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(key + "\\Fächer", false));
    EXPECT_EQ(reg.GetValueNames().size(), std::size(kTexts));
    for (const char* text : kTexts) {
        EXPECT_TRUE(reg.ValueExists(text)) << text;
        EXPECT_EQ(reg.ReadString(text), text);
        wchar_t raw[256] = {};
        DWORD size = sizeof raw;
        ASSERT_EQ(RegQueryValueExW(reg.CurrentKey(), Utf8ToWide(text).c_str(), nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(raw), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::wstring(raw), Utf8ToWide(text)) << "what other programs read for " << text;
    }
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(key, false));
    const std::vector<std::string> keys = reg.GetKeyNames();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], "Fächer");
}

// A new INI file is written in the ANSI code page; one that starts as UTF-16
// holds any text.
TEST(Utf8Ini, ValuesRoundTripInAWideFileWithAWideName) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::string name = WideToUtf8(dir) + "qx_ini_Größe_" + std::to_string(GetCurrentProcessId()) + ".ini";
    HANDLE file = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "the file has its own name";
    const unsigned char bom[] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(file, bom, sizeof bom, &written, nullptr);
    CloseHandle(file);
    {
        TIniFile ini(name);
        for (const char* text : kTexts) ini.WriteString("Namen", text, text);
        for (const char* text : kTexts) EXPECT_EQ(ini.ReadString("Namen", text, "missing"), text);
        EXPECT_TRUE(ini.SectionExists("Namen"));
    }
    TIniFile again(name);
    EXPECT_EQ(again.ReadString("Namen", kTexts[0], "missing"), kTexts[0]) << "read back from the file";
    DeleteFileW(Utf8ToWide(name).c_str());
}

TEST(Utf8Mru, EntriesDifferingOnlyInTheCaseOfAccentedLettersAreOne) {
    TForm form(nullptr);
    TMRUFileList& list = *new TMRUFileList(&form);
    list.AddItem("C:\\Bilder\\grüße.bmp");
    list.AddItem("C:\\Bilder\\grüne.bmp");
    list.AddItem("C:\\BILDER\\GRÜßE.BMP");
    ASSERT_EQ(list.Items().size(), 2u);
    EXPECT_EQ(list.Items()[0], "C:\\BILDER\\GRÜßE.BMP") << "the same file moves up under its newest spelling";
}

}  // namespace
