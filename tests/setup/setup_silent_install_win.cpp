// A silent installation asks nothing: the shipped Setup.exe and its setup
// data, copied with one file's data damaged, run with "/SILENT". An optional
// file is skipped, which the exit code and the install log say; without a
// file the program needs, everything is taken back.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common_win.h"
#include "desktop_support.h"
#include "file_stream_win.h"
#include "install_log_win.h"
#include "key_put_aside.h"
#include "platform.h"
#include "setup_data.h"
#include "setup_text.h"
#include "win_fixture.h"

using namespace setup;
using namespace setup_test;

namespace {

// The shipped Setup.exe and its setup data copied into `to`, with bytes in
// the middle of the compressed data of the file named `damaged` changed.
void CopyWithDamagedFile(const std::string& dist, const std::string& to, const std::string& damaged) {
    for (const char* name : {"Setup.exe", "SETUP.0", "SETUP.1", "SETUP.2"})
        if (PathExists(dist + "\\" + name))
            ASSERT_TRUE(CopyFileW(Utf8ToWide(dist + "\\" + name).c_str(), Utf8ToWide(to + "\\" + name).c_str(), FALSE))
                << name;
    SetupData data;
    {
        Win32FileStream setup0(to + "\\SETUP.0");
        LoadSetupData(setup0, CurrentPlatform(), data);
    }
    for (size_t i = 0; i < data.Files.size(); ++i) {
        if (!SameTextIgnoringCase(FileNameOf(data.Files[i].DestName), damaged)) continue;
        const DataLocation& at = data.Locations[i];
        const std::string disk = to + "\\SETUP." + std::to_string(at.FirstDisk);
        std::string bytes = ReadText(disk);
        // Past the marker, well inside the stream and its disk file.
        const size_t middle = size_t(at.Offset) + 4 + size_t(data.Files[i].CompressedSize) / 2;
        ASSERT_LT(middle + 8, bytes.size()) << damaged << " runs on into the next disk file";
        for (size_t k = 0; k < 8; ++k) bytes[middle + k] = char(~bytes[middle + k]);
        WriteBytes(disk, Bytes(bytes.begin(), bytes.end()));
        return;
    }
    FAIL() << "the setup data install no " << damaged;
}

TEST(SilentInstall, AnOptionalFileIsSkippedWithAWarningARequiredOneTakesAllBack) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    const std::string dist = WithoutBackslash(FilePathOf(setupExe));
    KeyPutAside company(HKEY_CURRENT_USER, "Software\\Brenmor");
    KeyPutAside fileClass(HKEY_CLASSES_ROOT, "Quillix");
    struct Case {
        const char* damaged;
        DWORD exitCode;
        bool installed;
        const char* logEnd;
    };
    for (const Case& c : {Case{"ffqxc.dll", 2, true, "Installed with warnings (exit code 2): 1 file was skipped."},
                          Case{"QGFX.dll", 1, false, "Not installed: everything Setup had done was taken back"}}) {
        SCOPED_TRACE(c.damaged);
        TestFolder folder;
        const std::string source = folder / "source", app = folder / "Quillix Silent";
        CreateDirectoryW(Utf8ToWide(source).c_str(), nullptr);
        ASSERT_NO_FATAL_FAILURE(CopyWithDamagedFile(dist, source, c.damaged));
        const std::string log = InstallLogPath();
        DeleteFileW(Utf8ToWide(log).c_str());

        // A box would wait for an answer that never comes: the run ends within the limit.
        const auto code = RunToEnd(QuoteIfSpaced(source + "\\Setup.exe") + " \"/DIR=" + app +
                                       "\" /GROUP=QuillixSilentTest /SILENT",
                                   120000);
        ASSERT_TRUE(code.has_value()) << "Setup did not end: it waits for an answer";
        EXPECT_EQ(*code, c.exitCode);
        EXPECT_EQ(PathExists(app + "\\QUILLX.exe"), c.installed);
        EXPECT_FALSE(PathExists(app + "\\" + c.damaged));
        EXPECT_EQ(FolderExists(app), c.installed);

        const std::string written = ReadText(log);
        EXPECT_NE(written.find("Installing Quillix"), std::string::npos) << written;
        EXPECT_NE(written.find(app + "\\" + c.damaged), std::string::npos) << written;
        EXPECT_NE(written.find("The source file is corrupted"), std::string::npos) << written;
        EXPECT_NE(written.find(c.installed ? "Answered: Ignore" : "Answered: Cancel"), std::string::npos) << written;
        if (c.installed) EXPECT_NE(written.find("Skipped: " + app + "\\" + c.damaged), std::string::npos) << written;
        EXPECT_NE(written.find(c.logEnd), std::string::npos) << written;
        DeleteFileW(Utf8ToWide(log).c_str());

        if (c.installed) {
            const auto removed = RunToEnd(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT");
            ASSERT_TRUE(removed.has_value());
            EXPECT_EQ(*removed, 0u);
            EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(120)));
        }
        EXPECT_EQ(UninstallEntriesFor(app), 0);
    }
}

} // namespace
