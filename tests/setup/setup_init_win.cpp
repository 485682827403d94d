// Start-up: the setup data beside the program or named by "/SL", the stops,
// the folders, the platform branches and the private temporary folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "common_win.h"
#include "setup_errors.h"
#include "setup_samples.h"
#include "setup_state.h"
#include "setup_text.h"
#include "win_fixture.h"

using namespace setup;
using namespace setup_test;

namespace {

// Compared whole with what() of the stop, so a change of wording, punctuation or spacing in the
// program's message fails the test.
const char kMissing[] =
    "The file SETUP.0 is missing from the installation directory. "
    "Please correct the problem or obtain a new copy of the program.";

// Every test starts from the program's initial state and leaves no temporary folder.
class InitSetupTest : public ::testing::Test {
protected:
    // Installer is one global shared by the tests, so parameters, folders or flags left by an
    // earlier test would otherwise show up in this one.
    void SetUp() override { Installer = SetupState{}; }
    // The removal comes first, while Installer still holds the temporary folder's path; the reset
    // then clears it.
    void TearDown() override {
        RemoveTemporaryItems();
        Installer = SetupState{};
    }

    void WriteSetup(const SetupWriter& w) {
        std::vector<Bytes> files = w.Build();
        // The index becomes the extension: element 0 is written as SETUP.0, element 1 as SETUP.1.
        for (size_t i = 0; i < files.size(); ++i) WriteBytes(folder / ("SETUP." + std::to_string(i)), files[i]);
    }
    std::string Exe() const { return folder / "Setup.exe"; }
    // Only ESetupStop is turned into text; an unrelated exception passes through to the test
    // framework. A run that succeeds gives "(no stop)", which matches no expected text, so a stop
    // that fails to happen is visible in the failure message.
    std::string StopText(const std::vector<std::string>& params) {
        try {
            InitSetup(params);
        } catch (const ESetupStop& stop) {
            return stop.what();
        }
        return "(no stop)";
    }

    TestFolder folder;
};

} // namespace

TEST_F(InitSetupTest, LoadsTheSetupDataBesideTheProgram) {
    WriteSetup(SampleWriter());
    // No Setup.exe is written here: the first parameter only tells where to look for SETUP.0. The
    // switches are in different case on purpose, as both forms have to be accepted.
    InitSetup({Exe(), "/dir=D:\\Q", "/GROUP=Paint"});
    const SetupData& d = Installer.Data;
    EXPECT_EQ(d.Header.AppName, "Quillix");
    EXPECT_EQ(d.Files.size(), 2u);
    EXPECT_EQ(d.TotalSize, 103000);
    EXPECT_EQ(Installer.Folders.SourceDir, folder.Path());
    EXPECT_EQ(Installer.Command.DirParam, "D:\\Q");
    EXPECT_EQ(Installer.Command.GroupParam, "Paint");
    EXPECT_FALSE(Installer.RestartPending);
    EXPECT_TRUE(Installer.NeedsIcons);

    const SetupFolders& f = Installer.Folders;
    EXPECT_EQ(f.WinDir, WindowsFolder());
    EXPECT_EQ(f.SysDir, SystemFolder());
    // When the variable is not set, the drive is the first two characters of the Windows folder:
    // "C:\WINDOWS" gives "C:".
    EXPECT_EQ(f.SysDrive, EnvText("SystemDrive").empty() ? f.WinDir.substr(0, 2) : EnvText("SystemDrive"));
    EXPECT_FALSE(f.ProgFilesDir.empty());
    EXPECT_FALSE(f.ComFilesDir.empty());
    EXPECT_FALSE(f.UserFolders[2].empty());
    EXPECT_FALSE(f.SharedFolders[2].empty());
    EXPECT_FALSE(f.FontsDir.empty());
    for (const std::string& shell : f.UserFolders) {
        // A drive's root such as "C:\" has three characters and keeps its backslash. The length
        // test also keeps back() away from an empty string.
        if (shell.size() > 3) {
            EXPECT_NE(shell.back(), '\\') << shell;
        }
    }

    // The private temporary folder: "rv-", five base-32 digits, ".tmp", made and later removed.
    ASSERT_TRUE(FolderExists(f.TempDir));
    EXPECT_EQ(FilePathOf(f.TempDir), TempFolder());
    // Three characters for "rv-", five digits and four for ".tmp" make 12.
    EXPECT_EQ(FileNameOf(f.TempDir).size(), 12u);
    EXPECT_EQ(FileNameOf(f.TempDir).rfind("rv-", 0), 0u);
    // A file inside makes the removal deal with a folder that is not empty.
    WriteBytes(f.TempDir + "\\leftover.tmp", {'x'});
    // f refers into Installer, so the path is copied before a call that may change it.
    std::string temp = f.TempDir;
    RemoveTemporaryItems();
    EXPECT_FALSE(PathExists(temp));

    EXPECT_EQ(ResolveBraces("{win}\\x"), f.WinDir + "\\x");
    EXPECT_EQ(ResolveBraces("{src}"), folder.Path());
}

TEST_F(InitSetupTest, ReadsTheDataNamedBySl) {
    Bytes setup0 = SampleWriter().Build()[0];
    Bytes exe = setup0;
    // The filler puts the setup data at offset 4096, the first number given after "/SL".
    exe.insert(exe.begin(), 4096, 'M');
    CreateDirectoryW(Utf8ToWide(folder / "media").c_str(), nullptr);
    std::string sl = folder / "media\\SETUP.EXE";
    WriteBytes(sl, exe);
    // "/SL" takes the three parameters after it, and normal reading goes on with "/GROUP=G". There
    // is no SETUP.0 beside the program, so the data can only come from the named file.
    InitSetup({Exe(), "/SL", sl, "4096", "0", "/GROUP=G"});
    EXPECT_EQ(Installer.Data.Header.AppName, "Quillix");
    EXPECT_EQ(Installer.Command.SlFile, sl);
    EXPECT_EQ(Installer.Folders.SourceDir, folder / "media");
    EXPECT_EQ(Installer.Command.GroupParam, "G");
}

TEST_F(InitSetupTest, StopsWithTheirTexts) {
    // Has to run before the steps below write a SETUP.0 into the folder.
    EXPECT_EQ(StopText({Exe()}), kMissing);
    EXPECT_TRUE(Installer.Folders.TempDir.empty());  // no temporary folder after a stop

    // With "/SL" a missing file is an I/O error, not the SETUP.0 message.
    EXPECT_THROW(InitSetup({Exe(), "/SL", folder / "none.exe", "0", "0"}), EInOutError);
    // The file is missing here too, yet the conversion error wins: the numbers are converted
    // before the file is opened.
    EXPECT_THROW(InitSetup({Exe(), "/SL", folder / "none.exe", "x", "0"}), EConvertError);

    Bytes bad = SampleWriter().Build()[0];
    bad[0] = 'X';
    WriteBytes(folder / "SETUP.0", bad);
    EXPECT_EQ(StopText({Exe()}),
              "The setup files are corrupted, or are incompatible with this version of Setup. "
              "Please correct the problem or obtain a new copy of the program.");
    Bytes damaged = SampleWriter().Build()[0];
    // The exclusive or flips one bit, so the byte changes whatever its value was. The start of the
    // data stays intact, which leads to the "corrupted" text without the "incompatible" one.
    damaged[damaged.size() - 5] ^= 0x20;
    WriteBytes(folder / "SETUP.0", damaged);
    EXPECT_EQ(StopText({Exe()}), "The setup files are corrupted. Please obtain a new copy of the program.");
}

TEST_F(InitSetupTest, OlderPlatformsTakeTheirOwnBranches) {
    SetupWriter w = SampleWriter();
    w.Icons.clear();
    w.Header.Flags |= HeaderFlag::RestartWhenDone;
    WriteSetup(w);
    {
        PlatformScope win32s({0x0301, false, false, true});
        // Version 3.1 is also below the required 4.0, so this text shows that Win32s is refused
        // before the version is compared.
        EXPECT_EQ(StopText({Exe()}), "This program will not run on Win32s.");
    }
    {
        PlatformScope win95(Win9x(0x0400));
        InitSetup({Exe()});
        const SetupFolders& f = Installer.Folders;
        EXPECT_EQ(f.SysDrive, f.WinDir.substr(0, 2));  // not NT: the Windows folder's drive
        EXPECT_TRUE(Installer.AdminRights);
        EXPECT_TRUE(Installer.RestartPending);
        EXPECT_FALSE(Installer.NeedsIcons);  // new shell, uninstaller, no icons
    }
    // The run above succeeded and made a temporary folder. TearDown removes only the last one, so
    // this one goes before the next InitSetup.
    RemoveTemporaryItems();
    Installer = SetupState{};
    {
        PlatformScope win31(Win9x(0x030A));
        // The entries need 4.0; the header too: "requires Windows version 4.0 or later".
        EXPECT_EQ(StopText({Exe()}), "This program requires Windows version 4.0 or later.");
    }
    w.Header.FromVersion = 0x0400030A;  // Windows 3.1 family on, NT 4.0 on
    // The folders are lowered with the header, or they would be dropped on 3.1. The files keep 4.0
    // and are left out without stopping Setup.
    for (auto& d : w.Dirs) d.FromVersion = 0x0400030A;
    WriteSetup(w);
    {
        PlatformScope win31(Win9x(0x030A));
        InitSetup({Exe()});
        const SetupFolders& f = Installer.Folders;
        EXPECT_EQ(f.ProgFilesDir, f.SysDrive + "\\Program Files");
        EXPECT_EQ(f.ComFilesDir, f.SysDrive + "\\Program Files\\Common Files");
        for (const std::string& shell : f.UserFolders) EXPECT_EQ(shell, "");
        EXPECT_EQ(f.FontsDir, f.SysDir);
        EXPECT_EQ(Installer.Data.Dirs.size(), 1u);
        EXPECT_EQ(Installer.Data.Files.size(), 0u);  // the files need 4.0
        EXPECT_TRUE(Installer.NeedsIcons);           // uninstaller on the old shell
    }
    {
        // 0x0333 is 3.51, as 0x33 is 51. It is above 3.10 but below NT's own minimum, so the high
        // word must be the one compared.
        PlatformScope nt351(Nt(0x0333));
        EXPECT_EQ(StopText({Exe()}), "This program requires Windows NT version 4.0 or later.");
    }
}
