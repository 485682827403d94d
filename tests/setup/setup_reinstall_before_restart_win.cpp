// Installing again after an uninstall that left a library for the next
// restart, and before that restart, on the Setup.exe the build ships: the
// library is held as a program that uses it holds it, the uninstall queues
// it, the program is installed again, and the restart runs. The installation
// stays whole and the program starts; what others queued still goes.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <string>
#include <vector>

#include "common_win.h"
#include "desktop_support.h"
#include "install_test_support.h"
#include "installed_program.h"
#include "key_put_aside.h"
#include "pending_deletes_kept.h"
#include "setup_text.h"
#include "uninstall_log_win.h"
#include "win_fixture.h"

using namespace setup;
using namespace setup_test;

namespace {

bool Queued(const std::string& path) {
    for (const std::string& f : PendingDeletesKept::Deletes())
        if (f.size() >= path.size() && SameTextIgnoringCase(f.substr(f.size() - path.size()), path)) return true;
    return false;
}

std::string QueueText() {
    std::string text;
    for (const std::string& name : PendingDeletesKept::Names()) text += "[" + name + "]";
    return text;
}

// What the system does at a restart with its queue; under Wine the prefix's
// boot program does it. Empty where there is none.
std::string RestartProgram() {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::string wineboot = WideToUtf8(system) + "\\wineboot.exe";
    return PathExists(wineboot) ? wineboot : std::string();
}

// Whether a boot program runs: Wine starts one with its server, and that one
// carries out the queue as well, whenever it gets to it.
bool BootRunning() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool running = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !running; more = Process32NextW(snapshot, &entry))
        running = SameTextIgnoringCase(WideToUtf8(entry.szExeFile), "wineboot.exe");
    CloseHandle(snapshot);
    return running;
}

TEST(ReinstallBeforeTheRestart, KeepsEveryInstalledFileAndTheProgramStarts) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    const std::string restart = RestartProgram();
    if (restart.empty()) GTEST_SKIP() << "no restart to run outside Wine";
    ASSERT_TRUE(PollUntil([] { return !BootRunning(); }, std::chrono::seconds(120))) << "the prefix's boot does not end";
    KeyPutAside company(HKEY_CURRENT_USER, "Software\\Brenmor");
    KeyPutAside fileClass(HKEY_CLASSES_ROOT, "Quillix");
    PendingDeletesKept pending;
    pending.Empty();
    TestFolder folder;
    const std::string app = folder / "Quillix Again", group = "QuillixAgainTest";
    const std::string library = app + "\\QGFX.dll";
    ASSERT_NO_FATAL_FAILURE(InstallSilently(setupExe, app, group));

    // Someone else's file waiting for the restart: it goes all the same.
    const std::string others = folder / "others.tmp";
    WriteBytes(others, Bytes{'o'});
    ASSERT_TRUE(MoveFileExW(Utf8ToWide(others).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));

    // Mapped as a module, as a program that uses it has it.
    HMODULE loaded = LoadLibraryExW(Utf8ToWide(library).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(RunToEnd(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT").value_or(99), 6u);
    // The uninstaller's copy deletes the uninstaller last.
    EXPECT_TRUE(PollUntil([&] { return !PathExists(app + "\\unins000.exe"); }, std::chrono::seconds(120)));
    FreeLibrary(loaded);
    ASSERT_TRUE(Queued(library)) << "the uninstall did not queue the library; queued: " << QueueText();

    ASSERT_NO_FATAL_FAILURE(InstallSilently(setupExe, app, group));
    EXPECT_FALSE(Queued(library));
    EXPECT_FALSE(Queued(app));
    EXPECT_TRUE(Queued(others));

    const auto restarted = RunToEnd(QuoteIfSpaced(restart) + " -r");
    ASSERT_TRUE(restarted.has_value());
    EXPECT_TRUE(PendingDeletesKept::Names().empty()) << "the restart left: " << QueueText();
    EXPECT_FALSE(PathExists(others));

    const TUndoChanges log = ReadUninstallLog(app + "\\unins000.dat");
    std::vector<std::string> installed;
    for (const UndoRecord& r : log.Records)
        if (r.Type == LogFile && StartsWithIgnoringCase(r.Text(0), app + "\\")) installed.push_back(r.Text(0));
    EXPECT_GE(installed.size(), 5u);
    for (const std::string& file : installed) EXPECT_TRUE(PathExists(file)) << file;
    EXPECT_TRUE(PathExists(library));
    EXPECT_TRUE(PathExists(app + "\\unins000.exe"));

    {
        ProcessHandle quillx(QuoteIfSpaced(app + "\\QUILLX.exe"), app);
        ASSERT_TRUE(quillx.Started()) << quillx.StartError();
        const HWND main = MainWindowOf(quillx);
        EXPECT_NE(main, nullptr) << "the program does not start after the restart";
        if (main) {
            CloseTipOfTheDay(quillx);
            PostMessageW(main, WM_CLOSE, 0, 0);
            EXPECT_TRUE(quillx.WaitForExit(120000).has_value()) << "the program did not end when closed";
        }
    }
    EXPECT_EQ(RunToEnd(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT").value_or(99), 0u);
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(120)));
}

} // namespace
