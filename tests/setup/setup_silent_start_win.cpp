// A silent run that cannot even read its setup data shows no box: the
// shipped Setup.exe copied beside setup data that are missing, unreadable,
// held open, a folder, or reached past their end. Each run ends with exit
// code 1 and says why in "Quillix Setup.log", which it writes anew.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "common_win.h"
#include "desktop_support.h"
#include "install_log_win.h"
#include "setup_text.h"
#include "setup_writer.h"
#include "win_fixture.h"

using namespace setup;
using namespace setup_test;

namespace {

// Holds a file open without letting anyone read it.
class HeldFile {
public:
    explicit HeldFile(const std::string& path)
        : handle_(CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

struct StartCase {
    const char* name;
    // Prepares the folder holding Setup.exe; may hold something open for the run.
    std::function<std::shared_ptr<void>(const std::string& folder)> prepare;
    // What follows Setup.exe on the command line (the folder replaces '@').
    std::string arguments;
    const char* reason;
};

void Copy(const std::string& from, const std::string& to) {
    ASSERT_TRUE(CopyFileW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(), FALSE)) << from;
}

TEST(SilentStart, EveryFailureBeforeInstallingEndsWithExitCodeOneAndItsReasonInTheLog) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    const std::string dist = WithoutBackslash(FilePathOf(setupExe));
    const std::string data = dist + "\\SETUP.0";
    const StartCase cases[] = {
        {"missing", [](const std::string&) { return nullptr; }, "/SILENT", "The file SETUP.0 is missing"},
        {"not setup data",
         [](const std::string& folder) {
             WriteBytes(folder + "\\SETUP.0", Bytes(4096, 0x5A));
             return nullptr;
         },
         "/SILENT", "The setup files are corrupted"},
        {"held open without read sharing",
         [&](const std::string& folder) -> std::shared_ptr<void> {
             Copy(data, folder + "\\SETUP.0");
             auto held = std::make_shared<HeldFile>(folder + "\\SETUP.0");
             EXPECT_TRUE(held->Held());
             return held;
         },
         "/SILENT", "Stopped: "},
        {"a folder of that name",
         [](const std::string& folder) {
             CreateDirectoryW(Utf8ToWide(folder + "\\SETUP.0").c_str(), nullptr);
             return nullptr;
         },
         "/SILENT", "Stopped: "},
        {"/SL offset past the end",
         [&](const std::string& folder) {
             Copy(data, folder + "\\SETUP.0");
             return nullptr;
         },
         "/SL @\\SETUP.0 999999999 0 /SILENT", "Seek beyond the end of"},
        {"/SL offset not a number",
         [&](const std::string& folder) {
             Copy(data, folder + "\\SETUP.0");
             return nullptr;
         },
         "/SL @\\SETUP.0 ten 0 /SILENT", "'ten' is not a valid integer value"},
    };
    const std::string log = InstallLogPath();
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        ASSERT_NO_FATAL_FAILURE(Copy(setupExe, folder / "Setup.exe"));
        const std::shared_ptr<void> held = c.prepare(folder.Path());
        // The last run's text must not be taken for this one's.
        const std::string earlier = "Installed (exit code 0).\r\n";
        WriteBytes(log, Bytes(earlier.begin(), earlier.end()));

        const auto code = RunToEnd(QuoteIfSpaced(folder / "Setup.exe") + " " +
                                       ReplaceAll(c.arguments, "@", folder.Path()),
                                   60000);
        ASSERT_TRUE(code.has_value()) << "Setup did not end: a box waits for an answer";
        EXPECT_EQ(*code, 1u);
        const std::string written = ReadText(log);
        EXPECT_NE(written.find(c.reason), std::string::npos) << written;
        EXPECT_NE(written.find("Not installed (exit code 1)."), std::string::npos) << written;
        EXPECT_EQ(written.find("Installed (exit code 0)"), std::string::npos) << written;
        // Nothing but the reason: one line for it and the closing one.
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
    }
    DeleteFileW(Utf8ToWide(log).c_str());
}

} // namespace
