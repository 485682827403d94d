// Uninstalling or installing again while the installed program runs, on the
// Setup.exe the build ships: the program started from its folder as a user
// starts it, then the uninstaller (or Setup) run silently and with its
// dialog. Nothing is removed or replaced while the program runs; once it is
// closed (and has written its settings), Retry goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "common_win.h"
#include "desktop_support.h"
#include "install_log_win.h"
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
    // Posted and not sent: PostMessageW returns at once, so a program slow to close holds up only
    // the wait below, which has a limit.
    PostMessageW(main, WM_CLOSE, 0, 0);
    // WaitForExit gives no value when the time runs out. The exit code itself is not looked at.
    return quillx.WaitForExit(120000).has_value();
}

// One installation goes through both ways of uninstalling. The refused silent run comes first, as
// it must leave all in place for the run with the dialog.
TEST(UninstallWhileTheProgramRuns, NothingGoesUntilItIsClosedThenEverythingGoes) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    // The checks near the end ask whether Software\Brenmor exists, so a key left by another
    // installation would spoil them. Both objects live until the test returns, past the last of
    // these checks.
    KeyPutAside company(HKEY_CURRENT_USER, "Software\\Brenmor");
    KeyPutAside fileClass(HKEY_CLASSES_ROOT, "Quillix");
    TestFolder folder;
    // The blank in the folder name is wanted: without quotes the command lines below would break
    // at it.
    const std::string app = folder / "Quillix Running";
    // A fatal failure inside a helper leaves only the helper. This wrapper ends the test as well,
    // which could not go on without an installation.
    ASSERT_NO_FATAL_FAILURE(InstallSilently(setupExe, app, "QuillixRunningTest"));
    const std::string uninstaller = QuoteIfSpaced(app + "\\unins000.exe");
    // Holds only until Retry is pressed. It uses EXPECT, so one missing file does not hide the
    // others, and the text passed in tells which step removed it.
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
    // 5 is the refusal because the program runs; a finished uninstall ends with 0, as checked
    // further down.
    EXPECT_EQ(*silent, 5u);
    expectInstalled("the silent uninstall");
    // The uninstaller must not have ended the program by itself. The part with the dialog also
    // needs it running.
    ASSERT_TRUE(quillx.Running());

    // With the dialog: asked to close the program; closed, Retry goes on.
    ProcessHandle uninstall(uninstaller);
    ASSERT_TRUE(uninstall.Started()) << uninstall.StartError();
    const HWND question = UninstallBoxSaying(uninstall.Id(), "Are you sure");
    ASSERT_NE(question, nullptr);
    // WM_COMMAND with the button's id is what a dialog gets from a click, so this works without
    // the mouse or the focus.
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    const HWND running = UninstallBoxSaying(uninstall.Id(), "close it and press Retry");
    ASSERT_NE(running, nullptr);
    // Read while the box is still open, as its texts go with it. It must name the very file that
    // runs, not just the product.
    const std::string asked = ChildTexts(running);
    EXPECT_NE(asked.find("Quillix is running; close it and press Retry."), std::string::npos) << asked;
    EXPECT_NE(asked.find(app + "\\QUILLX.exe"), std::string::npos) << asked;
    expectInstalled("the question");

    // The program has to end before Retry is posted, or the uninstaller would find it running
    // again.
    ASSERT_TRUE(CloseProgram(quillx, main)) << "the program did not end when its window was closed";
    // Makes sure there is a key to remove. Without it, the last check of this test would pass even
    // if the uninstaller left the registry alone.
    EXPECT_TRUE(KeyExists("Software\\Brenmor\\QX")) << "the program wrote no settings when it closed";
    PostMessageW(running, WM_COMMAND, IDRETRY, 0);
    const HWND done = UninstallBoxSaying(0, "removed", std::chrono::seconds(120));
    ASSERT_NE(done, nullptr);
    const std::string last = ChildTexts(done);
    PostMessageW(done, WM_COMMAND, IDOK, 0);
    EXPECT_NE(last.find("Quillix was successfully removed from your computer."), std::string::npos) << last;
    // 99 takes the place of a missing exit code, so running out of time fails the same check as a
    // wrong code.
    EXPECT_EQ(uninstall.WaitForExit(60000).value_or(99), 0u);
    // The folder may go a little after the process has ended, so it is polled for instead of
    // checked once.
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(120)));
    EXPECT_EQ(UninstallEntriesFor(app), 0);
    EXPECT_FALSE(KeyExists("Software\\Brenmor"));
}

// The installation as it was: its files, its log's bytes and its one entry.
class InstallationKept {
public:
    // Reads the log's bytes at once, so the object must be made after the installation and before
    // anything that might change it.
    explicit InstallationKept(const std::string& app) : app_(app), log_(ReadText(app + "\\unins000.dat")) {}
    void Expect(const char* after) const {
        for (const char* name : {"QUILLX.exe", "QGFX.dll", "libstdc++-6.dll", "English.lng", "unins000.exe"})
            EXPECT_TRUE(PathExists(app_ + "\\" + name)) << name << " after " << after;
        // Comparing the whole contents also finds a record added to the log, which a check that
        // the file exists would miss.
        EXPECT_EQ(ReadText(app_ + "\\unins000.dat"), log_) << after;
        // A second log beside the first would mean that Setup had begun an installation of its
        // own.
        EXPECT_FALSE(PathExists(app_ + "\\unins001.dat")) << after;
        EXPECT_EQ(UninstallEntriesFor(app_), 1) << after;
    }

private:
    std::string app_, log_;
};

// Setup is run again over its own installation, silently and then through the wizard. Both runs
// must leave it untouched while the program runs.
TEST(SetupWhileTheProgramRuns, AsksToCloseItAndKeepsTheInstallationUntilItIsClosed) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    KeyPutAside company(HKEY_CURRENT_USER, "Software\\Brenmor");
    KeyPutAside fileClass(HKEY_CLASSES_ROOT, "Quillix");
    TestFolder folder;
    const std::string app = folder / "Quillix Again";
    const std::string group = "QuillixAgainTest";
    ASSERT_NO_FATAL_FAILURE(InstallSilently(setupExe, app, group));
    // Taken before the program starts, so the later comparisons are with the finished
    // installation.
    const InstallationKept before(app);

    ProcessHandle quillx(QuoteIfSpaced(app + "\\QUILLX.exe"), app);
    ASSERT_TRUE(quillx.Started());
    const HWND main = MainWindowOf(quillx);
    ASSERT_NE(main, nullptr) << "the installed program shows no main window";

    // Silent: nothing replaced, and the log says why.
    const std::string log = InstallLogPath();
    // The quotes enclose the whole switch, so the blank in the folder does not split it. The time
    // limit turns a Setup that waits for an answer into a failure instead of a test that hangs.
    const auto silent =
        RunToEnd(QuoteIfSpaced(setupExe) + " \"/DIR=" + app + "\" /GROUP=" + group + " /SILENT", 120000);
    ASSERT_TRUE(silent.has_value()) << "Setup did not end: it waits for an answer";
    EXPECT_EQ(*silent, 1u);
    const std::string written = ReadText(log);
    EXPECT_NE(written.find("Quillix is running; close it and press Retry."), std::string::npos) << written;
    EXPECT_NE(written.find(app + "\\QUILLX.exe"), std::string::npos) << written;
    // A silent Setup has nobody to ask, so it answers its own question with Cancel and ends with
    // 1.
    EXPECT_NE(written.find("Answered: Cancel"), std::string::npos) << written;
    EXPECT_NE(written.find("Not installed"), std::string::npos) << written;
    // Setup must notice the running program before it touches the files. This text in the log
    // would mean that it had tried to replace one in use.
    EXPECT_EQ(written.find("Access denied"), std::string::npos) << written;
    // The log has been read into memory, so the file can go; the messages above use the copy.
    DeleteFileW(Utf8ToWide(log).c_str());
    before.Expect("the silent Setup");
    ASSERT_TRUE(quillx.Running());

    // The wizard asks; closed, Retry installs.
    ProcessHandle setup(QuoteIfSpaced(setupExe) + " \"/DIR=" + app + "\" /GROUP=" + group);
    ASSERT_TRUE(setup.Started());
    ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Welcome", "&Next >"));
    ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Select Destination Directory", "&Next >"));
    // The folder is there from the first installation, so Setup asks before the next page, which
    // comes only after Yes.
    const HWND exists = BoxSaying(setup.Id(), "Directory Exists", "already exists");
    ASSERT_NE(exists, nullptr);
    PostMessageW(exists, WM_COMMAND, IDYES, 0);
    ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Select Program Group", "&Next >"));
    ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Ready to Install", "&Install"));
    // The question comes only after Install is pressed, so the wait is long.
    const HWND running = BoxSaying(setup.Id(), "", "close it and press Retry", std::chrono::seconds(120));
    ASSERT_NE(running, nullptr);
    const std::string asked = ChildTexts(running);
    EXPECT_NE(asked.find("Quillix is running; close it and press Retry."), std::string::npos) << asked;
    EXPECT_NE(asked.find(app + "\\QUILLX.exe"), std::string::npos) << asked;
    EXPECT_NE(FindChild(running, "Cancel"), nullptr);
    // The box is still unanswered here: nothing may be replaced before the user has decided.
    before.Expect("the question");

    ASSERT_TRUE(CloseProgram(quillx, main)) << "the program did not end when its window was closed";
    PostMessageW(running, WM_COMMAND, IDRETRY, 0);
    HWND wizard = nullptr;
    ASSERT_NO_FATAL_FAILURE(WaitForPage(setup.Id(), "Setup Completed", wizard));
    ASSERT_NO_FATAL_FAILURE(Press(wizard, "&Finish"));
    EXPECT_EQ(setup.WaitForExit(60000).value_or(99), 0u);
    EXPECT_TRUE(PathExists(app + "\\QUILLX.exe"));
    // Installing over the old one must reuse its entry, not add a second.
    EXPECT_EQ(UninstallEntriesFor(app), 1);

    // The same silent command that is refused with 5 while the program runs must now end with 0,
    // and remove what the two installations left.
    const auto removed = RunToEnd(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT");
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(*removed, 0u);
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(120)));
    EXPECT_EQ(UninstallEntriesFor(app), 0);
}

} // namespace
