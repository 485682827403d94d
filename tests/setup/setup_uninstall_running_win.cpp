// Uninstalling while the installed program runs, on the Setup.exe the build
// ships: the program started from its folder as a user starts it, then the
// uninstaller run silently and with its dialog. Nothing is removed while the
// program runs; once it is closed (and has written its settings), Retry
// removes everything, the settings with it.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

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

// Closes the program as a user does: the first start's tip of the day, then
// its main window. True when it has ended.
bool CloseProgram(ProcessHandle& quillx, HWND main) {
    CloseTipOfTheDay(quillx);
    PostMessageW(main, WM_CLOSE, 0, 0);
    return quillx.WaitForExit(120000).has_value();
}

TEST(UninstallWhileTheProgramRuns, NothingGoesUntilItIsClosedThenEverythingGoes) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    KeyPutAside company(HKEY_CURRENT_USER, "Software\\Brenmor");
    KeyPutAside fileClass(HKEY_CLASSES_ROOT, "Quillix");
    TestFolder folder;
    const std::string app = folder / "Quillix Running";
    ASSERT_NO_FATAL_FAILURE(InstallSilently(setupExe, app, "QuillixRunningTest"));
    const std::string uninstaller = QuoteIfSpaced(app + "\\unins000.exe");
    auto expectInstalled = [&](const char* after) {
        for (const char* name : {"QUILLX.exe", "QGFX.dll", "libstdc++-6.dll", "English.lng", "unins000.exe",
                                 "unins000.dat"})
            EXPECT_TRUE(PathExists(app + "\\" + name)) << name << " after " << after;
        EXPECT_EQ(UninstallEntriesFor(app), 1) << after;
    };

    ProcessHandle quillx(QuoteIfSpaced(app + "\\QUILLX.exe"), app);
    ASSERT_TRUE(quillx.Started()) << quillx.StartError();
    const HWND main = MainWindowOf(quillx);
    ASSERT_NE(main, nullptr) << "the installed program shows no main window";

    // Silent: nothing removed, and an exit code that says why.
    const auto silent = RunToEnd(uninstaller + " /SILENT");
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(*silent, 5u);
    expectInstalled("the silent uninstall");
    ASSERT_TRUE(quillx.Running());

    // With the dialog: asked to close the program; closed, Retry goes on.
    ProcessHandle uninstall(uninstaller);
    ASSERT_TRUE(uninstall.Started()) << uninstall.StartError();
    const HWND question = UninstallBoxSaying(uninstall.Id(), "Are you sure");
    ASSERT_NE(question, nullptr);
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    const HWND running = UninstallBoxSaying(uninstall.Id(), "close it and press Retry");
    ASSERT_NE(running, nullptr);
    const std::string asked = ChildTexts(running);
    EXPECT_NE(asked.find("Quillix is running; close it and press Retry."), std::string::npos) << asked;
    EXPECT_NE(asked.find(app + "\\QUILLX.exe"), std::string::npos) << asked;
    expectInstalled("the question");

    ASSERT_TRUE(CloseProgram(quillx, main)) << "the program did not end when its window was closed";
    EXPECT_TRUE(KeyExists("Software\\Brenmor\\QX")) << "the program wrote no settings when it closed";
    PostMessageW(running, WM_COMMAND, IDRETRY, 0);
    const HWND done = UninstallBoxSaying(0, "removed", std::chrono::seconds(120));
    ASSERT_NE(done, nullptr);
    const std::string last = ChildTexts(done);
    PostMessageW(done, WM_COMMAND, IDOK, 0);
    EXPECT_NE(last.find("Quillix was successfully removed from your computer."), std::string::npos) << last;
    EXPECT_EQ(uninstall.WaitForExit(60000).value_or(99), 0u);
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(120)));
    EXPECT_EQ(UninstallEntriesFor(app), 0);
    EXPECT_FALSE(KeyExists("Software\\Brenmor"));
}

} // namespace
