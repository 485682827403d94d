// Setup.exe as the build ships it installs the program headlessly into a
// temporary folder, the installed program starts, and the installed
// uninstaller takes everything away again.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "common_win.h"
#include "desktop_support.h"
#include "pe_sections.h"
#include "setup_text.h"
#include "win_fixture.h"
#include "../../graphics/utf8.h"

using namespace setup;
using namespace setup_test;

namespace {

// Carries the wanted process id into the EnumWindows callback and the answer back out. The
// callback only ever sets found to true, so an answer from one pass survives the later ones.
struct WindowSearch {
    DWORD process;
    bool found;
};

// Returning FALSE ends the enumeration, which makes EnumWindows report FALSE as well. The result
// therefore has to be read from found, not from the return value of EnumWindows.
BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process && IsWindowVisible(window)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

// The files directly in the folder, by name.
std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Utf8ToWide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // The entries "." and ".." carry the directory attribute, so this test drops them together
        // with real subfolders.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(WideToUtf8(found.cFileName));
    }
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

} // namespace

TEST(ShippedSetup, InstallsTheProgramWhichStartsAndUninstallsCleanly) {
    const char* dist = std::getenv("QX_DIST_DIR");
    if (!dist) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    // A value such as /b/dist becomes Z:\b\dist\Setup.exe, so drive Z: has to stand for the root
    // of the file system that ctest names.
    std::string setupExe = ReplaceAll(std::string("Z:") + dist, "/", "\\") + "\\Setup.exe";
    TestFolder folder;
    const std::string app = folder / "Quillix";

    // The quotes enclose the whole /DIR= argument, which keeps it in one piece when the temporary
    // path holds a space.
    auto installed = RunToEnd(QuoteIfSpaced(setupExe) + " \"/DIR=" + app + "\" /GROUP=QuillixDistTest /SILENT");
    ASSERT_TRUE(installed);
    ASSERT_EQ(*installed, 0u);
    for (const char* name : {"QUILLX.exe", "QGFX.dll", "English.lng", "unins000.exe", "unins000.dat"})
        EXPECT_TRUE(PathExists(app + "\\" + name)) << name;
    EXPECT_EQ(UninstallEntriesFor(app), 1);
    // What a user gets carries no debug information and stays small.
    size_t folderSize = 0;
    for (const std::string& name : FileNamesIn(app)) {
        const std::string content = ReadText(app + "\\" + name);
        folderSize += content.size();
        if (IsModuleName(name)) EXPECT_TRUE(DebugSectionsOf(content).empty()) << name;
    }
    EXPECT_LE(folderSize, size_t(8) * 1024 * 1024);

    // The installed program starts: it shows a window and is still running then.
    std::wstring line = Utf8ToWide(QuoteIfSpaced(app + "\\QUILLX.exe"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               Utf8ToWide(app).c_str(), &startup, &process));
    WindowSearch search{process.dwProcessId, false};
    bool shown = PollUntil(
        [&] {
            EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
            // Polling also ends when the process has exited, to save the full wait after a failed
            // start. The result is true in that case too, which is why the check below asks for
            // search.found as well.
            return search.found || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        },
        std::chrono::seconds(90));
    EXPECT_TRUE(shown && search.found);
    TerminateProcess(process.hProcess, 0);
    // TerminateProcess only starts the termination. Windows does not delete the file of a running
    // program, so the uninstaller must not begin before the process is gone.
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    auto uninstalled = RunToEnd(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT");
    ASSERT_TRUE(uninstalled);
    EXPECT_EQ(*uninstalled, 0u);
    // The folder may vanish a little after the uninstaller has returned, so its absence is polled
    // for instead of checked once.
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(90)));
    EXPECT_EQ(UninstallEntriesFor(app), 0);
}
