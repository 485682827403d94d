// A user's whole life with the program, on the Setup.exe the build ships:
// install, link two file types in the program's Preferences, install again
// over it, uninstall once, and find nothing of the program left but the file
// the user made in its folder. The registry keys the program writes are put
// aside first and restored afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common_win.h"
#include "desktop_support.h"
#include "install_test_support.h"
#include "installed_program.h"
#include "key_put_aside.h"
#include "setup_text.h"
#include "win_fixture.h"

using namespace setup;
using namespace setup_test;

namespace {

// Every key and value below the key whose name or text holds `needle`
// (lower case), as "path\name".
void FindMentions(HKEY root, const std::wstring& path, const std::string& needle, std::vector<std::string>& found,
                  int depth = 0) {
    HKEY key = nullptr;
    if (depth > 40 || RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    const std::string where = WideToUtf8(path);
    std::vector<BYTE> data(65536);
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384, type = 0, size = DWORD(data.size());
        LONG result = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size);
        if (result == ERROR_MORE_DATA) continue;
        if (result != ERROR_SUCCESS) break;
        std::string text = WideToUtf8(std::wstring(name, nameLength));
        if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
            std::wstring value(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
            std::replace(value.begin(), value.end(), L'\0', L' ');
            text += "=" + WideToUtf8(value);
        }
        if (LowerCase(text).find(needle) != std::string::npos) found.push_back(where + "\\" + text);
    }
    const std::vector<std::wstring> names = SubkeyNames(key);
    RegCloseKey(key);
    for (const std::wstring& name : names) {
        const std::wstring sub = path.empty() ? name : path + L"\\" + name;
        if (LowerCase(WideToUtf8(name)).find(needle) != std::string::npos) found.push_back(WideToUtf8(sub));
        FindMentions(root, sub, needle, found, depth + 1);
    }
}

// The files below a folder, as paths relative to it.
void FilesBelow(const std::string& folder, const std::string& below, std::vector<std::string>& found) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(Utf8ToWide(folder + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = WideToUtf8(data.cFileName);
        if (name == "." || name == "..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            FilesBelow(folder + "\\" + name, below + name + "\\", found);
        else
            found.push_back(below + name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

std::string ClassOfExtension(const std::string& ext) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Utf8ToWide(ext).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "(none)";
    std::string cls;
    const bool read = ReadRegistryString(key, "", cls);
    RegCloseKey(key);
    return read ? cls : std::string("(none)");
}

// The command the system opens a file of the type with; empty when none.
std::string ShellOpenCommand(const std::string& ext) {
    wchar_t command[1024] = {};
    DWORD size = 1024;
    if (AssocQueryStringW(0, ASSOCSTR_COMMAND, Utf8ToWide(ext).c_str(), L"open", command, &size) != S_OK) return {};
    return WideToUtf8(command);
}

// The program as the user drives it: the first start's level question, the
// Preferences dialog opened from its menu, two file types ticked on its
// Extensions page, OK, and the program closed.
void LinkFileTypesInPreferences(const std::string& program, const std::string& folder,
                                const std::vector<std::string>& kinds) {
    ProcessHandle quillx(QuoteIfSpaced(program), folder);
    ASSERT_TRUE(quillx.Started()) << quillx.StartError();
    HWND main = nullptr;
    ASSERT_TRUE(PollUntil(
        [&] {
            if (HWND level = FindTopWindow(quillx.Id(), "", "TAskLevelForm"))
                if (HWND expert = FindChild(level, "&Expert")) PostMessageW(expert, BM_CLICK, 0, 0);
            main = FindTopWindow(quillx.Id(), "", "TMainForm");
            return main != nullptr || !quillx.Running();
        },
        std::chrono::seconds(120)));
    ASSERT_NE(main, nullptr) << "the installed program shows no main window";
    // The first start's tip of the day, a modal dialog, is closed first.
    CloseTipOfTheDay(quillx);
    // Options (Alt+O), up from the first item to the last one: "Preferences...".
    HWND prefs = nullptr;
    ASSERT_TRUE(PollUntil(
        [&] {
            if ((prefs = FindTopWindow(quillx.Id(), "Preferences")) != nullptr) return true;
            if (HWND menu = FindTopWindow(quillx.Id(), "", "#32768")) {
                PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
                PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
            } else {
                PostMessageW(main, WM_SYSCOMMAND, SC_KEYMENU, 'o');
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return (prefs = FindTopWindow(quillx.Id(), "Preferences")) != nullptr;
        },
        std::chrono::seconds(60)))
        << "the Preferences dialog did not open";
    HWND tabs = FindChild(prefs, "", "TListBox");
    ASSERT_NE(tabs, nullptr);
    SendMessageW(tabs, LB_SETCURSEL, 6, 0);  // "Extensions"
    PostMessageW(prefs, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tabs), LBN_SELCHANGE), LPARAM(tabs));
    HWND box = nullptr;
    ASSERT_TRUE(PollUntil([&] { return (box = FindChild(prefs, "", "TRxCheckListBox")) != nullptr; },
                          std::chrono::seconds(30)));
    const int rows = int(SendMessageW(box, LB_GETCOUNT, 0, 0));
    const int height = std::max(1, int(SendMessageW(box, LB_GETITEMHEIGHT, 0, 0)));
    for (const std::string& kind : kinds) {
        int row = -1;
        for (int i = 0; i < rows && row < 0; ++i) {
            wchar_t text[256] = {};
            if (SendMessageW(box, LB_GETTEXTLEN, i, 0) < 255) SendMessageW(box, LB_GETTEXT, i, LPARAM(text));
            if (LowerCase(WideToUtf8(text)).find(LowerCase(kind)) != std::string::npos) row = i;
        }
        ASSERT_GE(row, 0) << "no row for " << kind;
        SendMessageW(box, LB_SETTOPINDEX, row, 0);
        const int top = int(SendMessageW(box, LB_GETTOPINDEX, 0, 0));
        const LPARAM at = MAKELPARAM(4, (row - top) * height + height / 2);
        PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, at);  // on the row's check box
        PostMessageW(box, WM_LBUTTONUP, 0, at);
    }
    HWND ok = FindChild(prefs, "&Ok");
    ASSERT_NE(ok, nullptr);
    PostMessageW(ok, BM_CLICK, 0, 0);
    ASSERT_TRUE(PollUntil([&] { return !IsWindow(prefs) || !IsWindowVisible(prefs); }, std::chrono::seconds(60)));
    PostMessageW(main, WM_CLOSE, 0, 0);
    const auto code = quillx.WaitForExit(120000);
    ASSERT_TRUE(code.has_value()) << "the program did not end when its window was closed";
}

TEST(Lifecycle, InstallLinkReinstallUninstallLeavesNothingButTheUsersFile) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    // What the program and its installation write in the user's registry.
    KeyPutAside company(HKEY_CURRENT_USER, "Software\\Brenmor");
    KeyPutAside fileClass(HKEY_CLASSES_ROOT, "Quillix");
    KeyPutAside png(HKEY_CLASSES_ROOT, ".png");
    KeyPutAside pcx(HKEY_CLASSES_ROOT, ".pcx");
    TestFolder folder;
    const std::string app = folder / "Quillix Life";
    const std::string group = "QuillixLifecycleTest";
    const std::string install = QuoteIfSpaced(setupExe) + " \"/DIR=" + app + "\" /GROUP=" + group + " /SILENT";

    auto first = RunToEnd(install);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(*first, 0u);
    ASSERT_TRUE(PathExists(app + "\\QUILLX.exe"));

    ASSERT_NO_FATAL_FAILURE(LinkFileTypesInPreferences(app + "\\QUILLX.exe", app, {"pcx", "portable network"}));
    ASSERT_EQ(ClassOfExtension(".png"), "Quillix");
    ASSERT_EQ(ClassOfExtension(".pcx"), "Quillix");
    // What a double-click on a picture of either type starts.
    for (const char* ext : {".png", ".pcx"})
        EXPECT_EQ(ShellOpenCommand(ext), "\"" + app + "\\QUILLX.exe\" \"%1\"") << ext;

    auto second = RunToEnd(install);
    ASSERT_TRUE(second.has_value());
    ASSERT_EQ(*second, 0u);
    // One installation, one uninstaller and one entry.
    EXPECT_TRUE(PathExists(app + "\\unins000.exe"));
    EXPECT_FALSE(PathExists(app + "\\unins001.exe"));
    EXPECT_FALSE(PathExists(app + "\\unins001.dat"));
    std::vector<std::string> entries;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        FindMentions(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", LowerCase(app), entries);
    EXPECT_EQ(entries.size(), 1u) << (entries.empty() ? "" : entries.back());

    // A component the user made with the program: the user's, not the program's.
    WriteBytes(app + "\\Comps\\Mine.qxc", Bytes{'M', 'Z'});
    ASSERT_TRUE(PathExists(app + "\\Comps\\Mine.qxc")) << "Comps: " << FolderExists(app + "\\Comps");

    ProcessHandle uninstall(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT");
    ASSERT_TRUE(uninstall.Started()) << uninstall.StartError();
    const DWORD copy = ChildOf(uninstall.Id());
    ASSERT_NE(copy, 0u) << "the uninstaller handed over to no copy";
    EXPECT_EQ(uninstall.WaitForExit(240000).value_or(99), 0u);
    // The uninstaller's second half, its copy, goes on after the first ends;
    // it removes the uninstaller and then the folders, which are looked at
    // once it has ended (a folder it is removing cannot be listed meanwhile).
    EXPECT_TRUE(ProcessEnded(copy, 120000));
    EXPECT_FALSE(PathExists(app + "\\unins000.exe"));

    std::vector<std::string> left;
    FilesBelow(app, "", left);
    EXPECT_EQ(left, std::vector<std::string>{"Comps\\Mine.qxc"}) << "the folder is there: " << FolderExists(app);
    for (const std::string& programs : {ShellFolder(CSIDL_COMMON_PROGRAMS), ShellFolder(CSIDL_PROGRAMS)})
        EXPECT_FALSE(FolderExists(programs + "\\" + group)) << programs;
    std::vector<std::string> mentions;
    FindMentions(HKEY_CURRENT_USER, L"", LowerCase(app), mentions);
    FindMentions(HKEY_LOCAL_MACHINE, L"Software", LowerCase(app), mentions);
    FindMentions(HKEY_CLASSES_ROOT, L"", "quillix", mentions);
    for (const std::string& m : mentions) ADD_FAILURE() << "left in the registry: " << m;
    EXPECT_FALSE(KeyExists("Software\\Brenmor"));
    EXPECT_NE(ClassOfExtension(".png"), "Quillix");
    EXPECT_NE(ClassOfExtension(".pcx"), "Quillix");
    EXPECT_EQ(ShellOpenCommand(".png").find("QUILLX"), std::string::npos);
}

} // namespace
