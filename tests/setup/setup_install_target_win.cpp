// Where the shipped Setup.exe installs: a folder the wizard would refuse, or
// a group that leads out of the Start menu, is refused by a silent run too,
// before anything is written; and an uninstall log that names the installed
// files relative to Setup's current folder still removes them.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "common_win.h"
#include "desktop_support.h"
#include "install_log_win.h"
#include "install_test_support.h"
#include "installed_program.h"
#include "key_put_aside.h"
#include "setup_text.h"
#include "uninstall_log_win.h"
#include "win_fixture.h"

using namespace setup;
using namespace setup_test;

namespace {

// The files and folders below the folder, as paths below it.
std::vector<std::string> Contents(const std::string& folder) {
    // Lists one level only: a subfolder appears by its name, without what it holds.
    std::vector<std::string> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(Utf8ToWide(folder + "\\*").c_str(), &data);
    // A folder that does not exist gives the same empty list as an empty one.
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        const std::string name = WideToUtf8(data.cFileName);
        // Windows lists these two entries for an ordinary folder, so without the test an empty
        // folder would not come out empty.
        if (name != "." && name != "..") found.push_back(name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
}

std::string FullPath(const std::string& path) {
    wchar_t full[MAX_PATH * 4];
    // Works on the text alone, so the path need not exist: "C:\A\B\..\X" becomes "C:\A\X". When
    // the buffer is too small the result is the size needed, which is why n is also checked
    // against the size; the path then comes back unchanged.
    const DWORD n = GetFullPathNameW(Utf8ToWide(path).c_str(), DWORD(std::size(full)), full, nullptr);
    return n > 0 && n < std::size(full) ? WideToUtf8(full) : path;
}

// Where a group would put its folder: below the user's and the shared Programs folder.
std::vector<std::string> GroupFolders(const std::string& group) {
    // Resolving the ".." parts gives the place where an escaping group would really land, which is
    // where the test must look.
    return {FullPath(ShellFolder(CSIDL_PROGRAMS) + "\\" + group),
            FullPath(ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + group)};
}

// One case for both tests below, so that the silent run and the wizard are held to the same inputs
// and the same words.
struct Refusal {
    const char* name;
    std::string dir;    // relative to the test's folder when it starts with '@'
    std::string group;
    const char* reason;  // the wizard's own words
};

std::vector<Refusal> Refusals() {
    // The process number sets the name apart from folders that were there before; the clean-up
    // below deletes only folders whose path holds it.
    const std::string escaped = "QuillixEscaped" + std::to_string(GetCurrentProcessId());
    return {
        {"relative folder", "relative\\path", "QuillixTargetTest", "You must enter a full path with drive letter"},
        {"folder on a share", "\\\\server\\share\\Quillix", "QuillixTargetTest", "cannot install to a UNC pathname"},
        {"bad character", "@Quill*ix", "QuillixTargetTest", "cannot include any of the following characters"},
        {"group above the Start menu", "@Quillix", "..\\..\\..\\..\\..\\" + escaped,
         "The group name cannot include \".\" or \"..\" as a folder name."},
        {"group that climbs back out", "@Quillix", "Quillix\\..\\..\\..\\..\\..\\..\\" + escaped,
         "The group name cannot include \".\" or \"..\" as a folder name."},
        {"dots that Windows takes for ..", "@Quillix", "... \\" + escaped, "as a folder name."},
    };
}

std::string DirOf(const Refusal& r, const std::string& folder) {
    // With the test folder "C:\T", "@Quillix" becomes "C:\T\Quillix"; other texts are passed on as
    // they stand.
    return !r.dir.empty() && r.dir[0] == '@' ? folder + "\\" + r.dir.substr(1) : r.dir;
}

TEST(InstallTarget, ASilentRunRefusesWhatTheWizardRefusesAndWritesNothing) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    // The key must be gone at the start, because its presence after the run is taken as proof that
    // Setup wrote it.
    KeyPutAside company(HKEY_CURRENT_USER, "Software\\Brenmor");
    KeyPutAside fileClass(HKEY_CLASSES_ROOT, "Quillix");
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.name);
        TestFolder folder;  // also Setup's current folder
        const std::string dir = DirOf(r, folder.Path());
        const std::vector<std::string> groupFolders = GroupFolders(r.group);
        const std::string log = InstallLogPath();
        // An earlier run's log could hold the expected words, so it is deleted before Setup
        // starts.
        DeleteFileW(Utf8ToWide(log).c_str());

        // The quotes enclose the whole switch, since one of the groups contains a space. With the
        // test folder as current folder, "relative\path" would be created where Contents can see
        // it.
        ProcessHandle setup(QuoteIfSpaced(setupExe) + " \"/DIR=" + dir + "\" \"/GROUP=" + r.group + "\" /SILENT",
                            folder.Path());
        ASSERT_TRUE(setup.Started());
        const auto code = setup.WaitForExit(120000);
        ASSERT_TRUE(code.has_value()) << "Setup did not end: it waits for an answer";
        EXPECT_EQ(*code, 1u);

        const std::string written = ReadText(log);
        EXPECT_NE(written.find(r.reason), std::string::npos) << written;
        EXPECT_NE(written.find("Not installed"), std::string::npos) << written;
        EXPECT_EQ(written.find("Installing "), std::string::npos) << written;
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(Contents(folder.Path()).empty()) << Contents(folder.Path()).front();
        EXPECT_EQ(UninstallEntriesFor(folder.Path()), 0);
        // The entry is looked for under the folder as it was typed as well, as a relative or share
        // path does not contain the test folder.
        EXPECT_EQ(UninstallEntriesFor(dir), 0);
        EXPECT_FALSE(KeyExists("Software\\Brenmor"));
        for (const std::string& g : groupFolders) {
            EXPECT_FALSE(FolderExists(g)) << g;
            // Only the test's own name is ever taken away.
            if (FolderExists(g) && g.find("QuillixEscaped" + std::to_string(GetCurrentProcessId())) != std::string::npos)
                RemoveTree(g, true, true, nullptr, true);
        }
        DeleteFileW(Utf8ToWide(log).c_str());
    }
}

TEST(InstallTarget, TheWizardRefusesTheSameOnItsPages) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.name);
        TestFolder folder;
        const std::string dir = DirOf(r, folder.Path());
        // The group name tells which page must refuse: the cases with a bad folder use exactly
        // this harmless group. A new case with another group is expected to fail on the group
        // page.
        const bool folderRefused = r.group == "QuillixTargetTest";
        ProcessHandle setup(QuoteIfSpaced(setupExe) + " \"/DIR=" + dir + "\" \"/GROUP=" + r.group + "\"",
                            folder.Path());
        ASSERT_TRUE(setup.Started());
        // A fatal failure inside a helper returns only from that helper; the wrapper ends this
        // test as well.
        ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Welcome", "&Next >"));
        const std::string page = folderRefused ? "Select Destination Directory" : "Select Program Group";
        // In the group cases the folder is acceptable, so its page has to let the wizard through.
        if (!folderRefused)
            ASSERT_NO_FATAL_FAILURE(PressOnPage(setup.Id(), "Select Destination Directory", "&Next >"));
        HWND wizard = nullptr;
        ASSERT_NO_FATAL_FAILURE(WaitForPage(setup.Id(), page, wizard));
        ASSERT_NO_FATAL_FAILURE(Press(wizard, "&Next >"));
        const HWND box = BoxSaying(setup.Id(), "", r.reason);
        ASSERT_NE(box, nullptr) << "no box says: " << r.reason;
        // Posted rather than sent, so the test does not wait for the handler inside Setup to
        // return.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        // The page stays, and so does the text to correct.
        ASSERT_TRUE(PollUntil([&] { return FindTopWindow(setup.Id(), "", "#32770") == nullptr; },
                              std::chrono::seconds(30)));
        EXPECT_NE(FindTopWindow(setup.Id(), page), nullptr);
        EXPECT_TRUE(Contents(folder.Path()).empty());

        ASSERT_NO_FATAL_FAILURE(Press(wizard, "Cancel"));
        HWND question = nullptr;
        // The lambda also stores the window it finds, which the answer below is posted to.
        ASSERT_TRUE(PollUntil([&] { return (question = FindTopWindow(setup.Id(), "Exit Setup")) != nullptr; },
                              std::chrono::seconds(30)));
        PostMessageW(question, WM_COMMAND, IDYES, 0);
        const auto code = setup.WaitForExit(60000);
        ASSERT_TRUE(code.has_value());
        // Cancelling ends with the same code as a refused silent run.
        EXPECT_EQ(*code, 1u);
    }
}

// The installed files' paths in the log made relative to `base`, as an older
// Setup logged them when it was given a relative folder.
void MakeLogRelative(const std::string& logPath, const std::string& base) {
    TUndoChanges log = ReadUninstallLog(logPath);
    auto relative = [&](const std::string& path) {
        // The backslash belongs to the comparison: with the base "C:\T", "C:\T\relative\path"
        // becomes "relative\path", while "C:\T2\x" is left alone.
        return StartsWithIgnoringCase(path, base + "\\") ? path.substr(base.size() + 1) : path;
    };
    log.UninstallFolder = relative(WithoutBackslash(log.UninstallFolder));
    int changed = 0;
    for (UndoRecord& r : log.Records) {
        if (r.Type != LogFile) continue;
        // The first text stands at the start of Data, and the rest is kept byte for byte. The min
        // keeps substr from throwing if Data is shorter than that text.
        const std::string first = r.Text(0), rest = r.Data.substr(std::min(r.Data.size(), first.size()));
        if (relative(first) == first) continue;
        r.Data = relative(first) + rest;
        ++changed;
    }
    // At least four records must change, or the uninstall would prove little. On failure the
    // function returns before the log is written.
    ASSERT_GT(changed, 3);
    WriteUninstallLog(log, logPath);
}

TEST(InstallTarget, AnUninstallLogWithRelativePathsStillRemovesTheFiles) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    KeyPutAside company(HKEY_CURRENT_USER, "Software\\Brenmor");
    KeyPutAside fileClass(HKEY_CLASSES_ROOT, "Quillix");
    TestFolder folder;
    const std::string app = folder / "relative\\path";
    ASSERT_NO_FATAL_FAILURE(InstallSilently(setupExe, app, "QuillixRelativeTest"));
    // The base is the test folder and not the program's own, so the logged paths keep the
    // "relative\path" part.
    ASSERT_NO_FATAL_FAILURE(MakeLogRelative(app + "\\unins000.dat", folder.Path()));
    // Read back from disk, to be sure that the uninstaller will meet the relative form.
    ASSERT_EQ(ReadUninstallLog(app + "\\unins000.dat").UninstallFolder, "relative\\path");

    // Started from another folder, as a user starts it from the list of programs.
    ProcessHandle uninstall(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT", WindowsFolder());
    ASSERT_TRUE(uninstall.Started());
    const auto code = uninstall.WaitForExit(240000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
    // The folder may outlast the first process, as a copy of the uninstaller finishes the work, so
    // its absence is polled for.
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(120)))
        << "left: " << (Contents(app).empty() ? std::string() : Contents(app).front());
    for (const char* name : {"QUILLX.exe", "QGFX.dll", "English.lng"}) EXPECT_FALSE(PathExists(app + "\\" + name)) << name;
    EXPECT_EQ(UninstallEntriesFor(app), 0);
}

} // namespace
