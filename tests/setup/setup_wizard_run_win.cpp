// Setup.exe as the build ships it, walked through its wizard by messages
// from this process: Welcome, folder, group, ready, the installation, the
// last page; the installed program then starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "setup_text.h"
#include "desktop_support.h"
#include "win_fixture.h"

using namespace setup;
using namespace setup_test;

namespace {

TEST(WizardRun, WalksEveryPageInstallsAndTheProgramStarts) {
    const char* dist = std::getenv("QX_DIST_DIR");
    if (!dist) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    // The variable holds a path with forward slashes and no drive: /build/dist becomes
    // Z:\build\dist\Setup.exe.
    const std::string setupExe = ReplaceAll(std::string("Z:") + dist, "/", "\\") + "\\Setup.exe";
    TestFolder folder;
    const std::string app = folder / "Quillix Wizard";
    {
        // The braces end the life of this handle before the installed program is started.
        ProcessHandle setup(QuoteIfSpaced(setupExe) + " \"/DIR=" + app + "\" /GROUP=QuillixWizardTest");
        ASSERT_TRUE(setup.Started()) << setup.StartError();
        ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Welcome", "&Next >"));
        HWND wizard = nullptr;
        ASSERT_NO_FATAL_FAILURE(WaitForPage(setup.Id(), "Select Destination Directory", wizard));
        HWND edit = FindChild(wizard, "", "TEdit");
        ASSERT_NE(edit, nullptr);
        // The wizard must show the folder given by /DIR=, so pressing Next without typing installs
        // into the test's own folder.
        EXPECT_EQ(TextOf(edit), app);
        ASSERT_NO_FATAL_FAILURE(Press(wizard, "&Next >"));
        ASSERT_NO_FATAL_FAILURE(WaitForPage(setup.Id(), "Select Program Group", wizard));
        // Looked up again, as the handle from before was found on the folder page.
        edit = FindChild(wizard, "", "TEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(TextOf(edit), "QuillixWizardTest");
        ASSERT_NO_FATAL_FAILURE(Press(wizard, "&Next >"));
        ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Ready to Install", "&Install"));
        ASSERT_NO_FATAL_FAILURE(WaitForPage(setup.Id(), "Setup Completed", wizard));
        EXPECT_EQ(FindChild(wizard, "< &Back"), nullptr);  // no information page came after installing
        ASSERT_NO_FATAL_FAILURE(Press(wizard, "&Finish"));
        const auto code = setup.WaitForExit(120000);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0u);
    }
    for (const char* name : {"QUILLX.exe", "QGFX.dll", "English.lng", "unins000.exe", "unins000.dat"})
        EXPECT_TRUE(PathExists(app + "\\" + name)) << name;

    {
        ProcessHandle program(QuoteIfSpaced(app + "\\QUILLX.exe"), app);
        ASSERT_TRUE(program.Started()) << program.StartError();
        // Waiting also stops when the program ends, so a failed start does not use up the 90
        // seconds.
        bool shown = PollUntil(
            [&] {
                bool visible = false;
                // EnumWindows takes a plain function, and a lambda converts to one only without
                // captures. The process id and the result therefore travel through this struct. It
                // may live on the stack, as EnumWindows returns only after its last call.
                struct Search {
                    DWORD Process;
                    bool* Visible;
                } search{program.Id(), &visible};
                EnumWindows(
                    [](HWND window, LPARAM data) -> BOOL {
                        auto* s = reinterpret_cast<Search*>(data);
                        DWORD owner = 0;
                        GetWindowThreadProcessId(window, &owner);
                        if (owner == s->Process && IsWindowVisible(window)) *s->Visible = true;
                        // Returning FALSE ends the enumeration, so it stops at the first visible
                        // window of the program.
                        return !*s->Visible;
                    },
                    reinterpret_cast<LPARAM>(&search));
                return visible || !program.Running();
            },
            std::chrono::seconds(90));
        // The wait succeeds for a program that has ended too, so it must also still be running.
        EXPECT_TRUE(shown && program.Running()) << "the installed program did not show a window";
    }

    // Stands after the block above, so that the program's handle is gone first: a silent uninstall
    // ends with 0 only when the program no longer runs.
    ProcessHandle uninstall(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT");
    ASSERT_TRUE(uninstall.Started()) << uninstall.StartError();
    const auto uninstalled = uninstall.WaitForExit(120000);
    ASSERT_TRUE(uninstalled.has_value());
    EXPECT_EQ(*uninstalled, 0u);
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(90)));
}

// Cancel is pressed twice, answered first with No and then with Yes, to show that only Yes ends
// Setup.
TEST(WizardRun, CancelOnTheWelcomePageAsksAndEndsWithoutInstalling) {
    const char* dist = std::getenv("QX_DIST_DIR");
    if (!dist) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    const std::string setupExe = ReplaceAll(std::string("Z:") + dist, "/", "\\") + "\\Setup.exe";
    TestFolder folder;
    const std::string app = folder / "NotInstalled";
    ProcessHandle setup(QuoteIfSpaced(setupExe) + " \"/DIR=" + app + "\" /GROUP=QuillixWizardCancel");
    ASSERT_TRUE(setup.Started()) << setup.StartError();
    ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Welcome", "Cancel"));
    HWND question = nullptr;
    // The assignment inside the condition keeps the window found, to which the answer is then
    // posted.
    ASSERT_TRUE(PollUntil([&] { return (question = FindTopWindow(setup.Id(), "Exit Setup")) != nullptr; },
                          std::chrono::seconds(60)));
    // No keeps Setup running on the same page.
    PostMessageW(question, WM_COMMAND, IDNO, 0);
    // The box must be gone before Cancel is pressed again, or the next search could find the old
    // box and post Yes to it.
    ASSERT_TRUE(PollUntil([&] { return FindTopWindow(setup.Id(), "Exit Setup") == nullptr; }, std::chrono::seconds(30)));
    EXPECT_TRUE(setup.Running());
    ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Welcome", "Cancel"));
    ASSERT_TRUE(PollUntil([&] { return (question = FindTopWindow(setup.Id(), "Exit Setup")) != nullptr; },
                          std::chrono::seconds(60)));
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    const auto code = setup.WaitForExit(60000);
    ASSERT_TRUE(code.has_value());
    // 1 tells a cancelled Setup from a finished one, which ends with 0.
    EXPECT_EQ(*code, 1u);
    EXPECT_FALSE(FolderExists(app));
}

} // namespace
