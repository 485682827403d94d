// The installation engine, headless with scripted answers: setup data made
// by the writer (one file spanning two disk files) installed into a
// temporary folder, checked, rolled back after a late failure, and taken
// away again by the uninstaller.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "disk_data.h"
#include "file_stream_win.h"
#include "install_engine_win.h"
#include "uninstall_log_win.h"
#include "desktop_support.h"
#include "install_test_support.h"
#include "pending_deletes_kept.h"
#include "setup_samples.h"
#include "setup_text.h"

using namespace setup;
using namespace setup_test;

namespace {

// Makes bytes that look random but are the same for the same size and seed, so a test can call it
// again for the expected data instead of keeping a copy. The + 1 gives seed 0 a start value of 1,
// since these shifts and XORs would never leave zero.
Bytes Noise(size_t size, uint32_t seed) {
    Bytes b(size);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint8_t& v : b) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v = uint8_t(x);
    }
    return b;
}

Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The bytes of the built uninstaller, or nothing when QX_BIN_DIR is not set or the file is not
// there. Tests that have to run the real program skip themselves on nothing.
std::optional<Bytes> BuiltUninstaller() {
    const char* bin = std::getenv("QX_BIN_DIR");
    if (!bin) return std::nullopt;
    // The variable holds a path with forward slashes, which is turned into one on drive Z:.
    // ReadText gives the text "(missing)" for a file it cannot find, so the next line tests for
    // that.
    std::string text = ReadText(ReplaceAll(std::string("Z:") + bin, "/", "\\") + "\\unins.exe");
    if (text == "(missing)") return std::nullopt;
    return Bytes(text.begin(), text.end());
}

constexpr uint64_t kFileTime = 0x01DA5B3C12340000ull;  // a local time, whole seconds
// The number of HKEY_CURRENT_USER, in the form in which a registry entry of the setup data stores
// its root key.
constexpr uint32_t kHkcu = 0x80000001u;

// Each test gets a temporary folder, a registry key of its own and a host that answers from a
// list. A test usually builds setup data with FullWriter, passes them through Load, which fills
// the global Installer, and runs an engine made with Places. ExpectNothingLeft then checks the
// same paths and keys after a roll-back or an uninstall.
class InstallEngineTest : public ::testing::Test {
protected:
    ComSession com;  // shell links
    InstallerScope scope;
    TestFolder root;
    QuillixTestsKey key{"Engine"};
    ScriptedHost host;
    // What the engine wanted replaced at the next restart, as pairs of the waiting file and its
    // destination. Places puts a callback in that fills this list, so no replacement is queued
    // with the system.
    std::vector<std::pair<std::string, std::string>> scheduled;
    // These paths are made from root, so root has to be declared above them: members are
    // initialised in the order of their declaration.
    const std::string src = root / "src", app = root / "app", programs = root / "programs";
    const std::string common = root / "common";
    // 300000 bytes against a disk size of 200000 in FullWriter, so this file cannot fit in one
    // disk file.
    Bytes big = Noise(300000, 1);
    // Set by FullWriter to whether the setup holds shared files; ExpectNothingLeft reads it to
    // know whether keep.dll must still be there.
    bool shared_ = true;

    // Sends the uninstall entry and the shared counts to the test's own key. The callback keeps a
    // pointer to the fixture, so an engine made with these places must not outlive the test.
    InstallPlaces Places() {
        InstallPlaces p;
        p.UninstallRoot = HKEY_CURRENT_USER;
        p.UninstallKey = key / "Uninstall";
        p.SharedCounts = {HKEY_CURRENT_USER, key / "SharedDLLs"};
        p.ScheduleReplace = [this](const std::string& t, const std::string& d) { scheduled.emplace_back(t, d); };
        return p;
    }

    // A file entry for every Windows version with a fixed time. AlwaysOverwrite keeps version
    // questions out of the tests, where an unexpected question would use up a scripted answer.
    FileItem File(const std::string& dest, uint8_t flags = 0) {
        FileItem f;
        f.FromVersion = kAnyWindows;
        f.DestName = dest;
        f.LastWriteTime = kFileTime;
        f.CopyMode = CopyMode::AlwaysOverwrite;
        f.Flags = flags;
        return f;
    }

    // Everything the engine does, in one setup.
    // Without shared files for the real uninstaller: it counts shared use
    // under the machine's key, which tests leave alone (the undo run's own
    // tests cover shared files in uninstall mode).
    SetupWriter FullWriter(bool withUninstaller = true, bool withShared = true) {
        shared_ = withShared;
        SetupWriter w;
        // The limit that splits big.bin: Build then gives SETUP.0, SETUP.1 and SETUP.2, and the
        // tests of missing and cut-off disks count on these names.
        w.DiskSize = 200000;  // the big file runs on into the second disk file
        InstallHeader& h = w.Header;
        h.AppName = "Quillix Test";
        h.AppVerName = "Quillix Test 1.0";
        h.DefaultDirName = "{pf}\\Quillix";
        h.DefaultGroupName = "Quillix Test";
        h.FromVersion = kAnyWindows;
        h.Flags = HeaderFlag::UseAppFolder | (withUninstaller ? HeaderFlag::WithUninstaller : 0);
        DirItem d;
        d.FromVersion = kAnyWindows;
        d.Name = "{app}\\Data";
        w.Dirs.push_back(d);
        d.Name = "{app}\\Docs";  // folders of files alone are never logged
        w.Dirs.push_back(d);

        FileItem f = File("{app}\\big.bin");
        // An attribute the test can look for afterwards, to show that the entry's attributes reach
        // the installed file.
        f.Attributes = FILE_ATTRIBUTE_HIDDEN;
        w.AddFile(f, big);
        w.AddFile(File("{app}\\Docs\\small.txt"), TextBytes("hello"));
        if (withShared) {
            // Two shared files with different histories: this one has no count before the
            // installation, while Load gives keep.dll a count of 3. So one must go with the
            // uninstall and the other stay.
            w.AddFile(File("{app}\\shared.dll", FileFlag::SharedFile), TextBytes("shared"));
            w.AddFile(File(common + "\\keep.dll", FileFlag::SharedFile), TextBytes("kept"));
        }
        if (withUninstaller) {
            std::optional<Bytes> unins = BuiltUninstaller();
            // Two bytes do where no built uninstaller is found: the tests that start the program
            // have skipped themselves by then, and the others look just at its name, its records
            // and its entry.
            w.AddFile(File("{app}\\unins.exe", FileFlag::Uninstaller), unins ? *unins : TextBytes("MZ"));
        }
        // This must stay the last file added here. Tests damage Files.back() to make a run fail
        // after every other file has been copied.
        w.AddFile(File("{app}\\last.txt"), TextBytes("the last file"));

        IniItem ini;
        ini.FromVersion = kAnyWindows;
        // The INI file lies beside the application folder, not in it, so removing the folder does
        // not remove the entry: the section has to be undone by itself.
        ini.File = Ini();
        ini.Section = "Paths";
        ini.Key = "Home";
        ini.Value = "{app}";
        ini.Flags = IniFlag::WriteValue | IniFlag::DeleteSectionAtUninstall;
        w.IniEntries.push_back(ini);

        // Takes the data as bytes and stores them as a string with its length, so zero bytes in a
        // binary value are kept.
        auto reg = [&](const std::string& name, uint8_t type, Bytes data, uint8_t flags) {
            RegItem r;
            r.FromVersion = kAnyWindows;
            r.RootKey = kHkcu;
            r.Subkey = key / "App";
            r.ValueName = name;
            r.ValueType = type;
            r.ValueData = std::string(data.begin(), data.end());
            r.Flags = flags;
            w.RegEntries.push_back(r);
        };
        // The flag stands on this value alone, yet ExpectNothingLeft wants the whole App key gone,
        // with Count and Blob in it.
        reg("Home", RegType::String, TextBytes("{app}"), RegFlag::DeleteKeyAtUninstall);
        reg("Count", RegType::DWord, {1, 2, 3, 4}, 0);
        // 300 bytes, more than one byte can count: a length cut to its low 8 bits would leave 44.
        reg("Blob", RegType::Binary, Noise(300, 2), 0);

        IconItem icon;
        icon.FromVersion = kAnyWindows;
        icon.Name = "{group}\\Quillix Test";
        icon.Target = "{app}\\big.bin";
        icon.WorkingDir = "{app}";
        w.Icons.push_back(icon);

        EraseItem a, b;
        a.FromVersion = b.FromVersion = kAnyWindows;
        a.Name = "{app}\\*.log";
        b.Name = "{app}\\*.tmp";
        // The order matters to the log test, which expects these two in reverse: first *.tmp, then
        // *.log.
        w.DeleteAtUninstall = {a, b};
        return w;
    }

    // Writes the built parts as SETUP.0, SETUP.1 and so on into the source folder and reads them
    // back, so the engine works on data that have been through the file format and not on the
    // writer's own objects.
    void Load(const SetupWriter& w) {
        std::vector<Bytes> files = w.Build();
        CreateDirectoryW(Utf8ToWide(src).c_str(), nullptr);
        for (size_t i = 0; i < files.size(); ++i) WriteBytes(src + "\\SETUP." + std::to_string(i), files[i]);
        LoadFromSource();
    }

    // The setup data lying in the source folder.
    void LoadFromSource() {
        {
            // The stream has a block of its own, so SETUP.0 is closed again before anything else
            // uses the source folder.
            Win32FileStream setup0(src + "\\SETUP.0");
            LoadSetupData(setup0, CurrentPlatform(), Installer.Data);
        }
        SetupFolders& f = Installer.Folders;
        f.SourceDir = src;
        f.AppDir = app;
        f.WinDir = WindowsFolder();
        f.SysDir = SystemFolder();
        // The user's and the shared folder both point to the same place, so the link is found at
        // Link() whichever of the two the engine picks.
        f.UserFolders[2] = f.SharedFolders[2] = programs;
        f.GroupName = "Quillix Test";
        f.FontsDir = f.SysDir;
        Installer.NeedsIcons = true;
        // The shared file outside the application already counts three users.
        HKEY k = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(key / "SharedDLLs").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &k, nullptr);
        std::wstring three = L"3", name = Utf8ToWide(common + "\\keep.dll");
        // The count is stored as text here. The size is in bytes: the digit and its closing NUL,
        // two bytes each, make 4.
        RegSetValueExW(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(three.c_str()), 4);
        RegCloseKey(k);
    }

    // A count may be stored as text or as a number, and both are given back as text. Of a number
    // just the first byte is read, enough for the small counts here: 4 is stored as 04 00 00 00.
    std::string SharedCount(const std::string& file) {
        auto v = ReadValue(key / "SharedDLLs", file);
        if (!v) return "(none)";
        if (v->Type == REG_SZ) return WideValueText(*v);
        return std::to_string(v->Data.empty() ? 0 : v->Data[0]);
    }

    std::string Ini() const { return root / "settings.ini"; }
    std::string Link() const { return programs + "\\Quillix Test\\Quillix Test.lnk"; }
    // The entry is named after AppVerName with "_rv1" added, so a first installation and one that
    // carries it on both have this name.
    std::string UninstallEntry() const { return key / "Uninstall\\Quillix Test 1.0_rv1"; }

    // What a roll-back or an uninstall must leave: nothing of the installation.
    void ExpectNothingLeft(const char* after) {
        EXPECT_FALSE(FolderExists(app)) << after;
        EXPECT_FALSE(PathExists(Link())) << after;
        EXPECT_FALSE(FolderExists(programs + "\\Quillix Test")) << after;
        EXPECT_FALSE(KeyExists(UninstallEntry())) << after;
        EXPECT_FALSE(KeyExists(key / "App")) << after;
        EXPECT_EQ(SharedCount(app + "\\shared.dll"), "(none)") << after;
        // Load wrote 3. The installation makes it 4 and the undo must bring it back to 3; a setup
        // without shared files must not have touched it.
        EXPECT_EQ(SharedCount(common + "\\keep.dll"), "3") << after;
        if (shared_) {
            EXPECT_TRUE(PathExists(common + "\\keep.dll")) << after;  // others still use it
        }
        EXPECT_TRUE(SectionHasNoKeys("Paths", Ini())) << after;
    }

    // The test installation with a library of its own in the program folder.
    void InstallWithLibrary(const Bytes& library) {
        // No shared files here, because the caller goes on to run the real uninstaller. The
        // library is added after last.txt, so Files.back() is the library in these tests.
        SetupWriter w = FullWriter(true, false);
        w.AddFile(File("{app}\\plugin.dll"), library);
        Load(w);
        InstallEngine engine(host, Places());
        ASSERT_TRUE(engine.RunInstallation());
    }
    // Whether one of the queued deletions ends in `path`.
    static bool Queued(const std::vector<std::string>& queued, const std::string& path) {
        // Compares just the end of each queued name, without regard to case, so anything the
        // system puts before the path does not matter. The size test comes first because the
        // subtraction would wrap round for a name shorter than the path.
        for (const std::string& f : queued)
            if (f.size() >= path.size() && SameTextIgnoringCase(f.substr(f.size() - path.size()), path)) return true;
        return false;
    }
};

TEST_F(InstallEngineTest, InstallsFilesRegistryIniLinksAndTheLog) {
    Load(FullWriter());
    // The rest of the test would pass without a file that spans two disks, so the setup is checked
    // for one first.
    ASSERT_NE(Installer.Data.Locations[0].FirstDisk, Installer.Data.Locations[0].LastDisk)
        << "the big file should span two disk files";
    InstallEngine engine(host, Places());
    ASSERT_TRUE(engine.RunInstallation()) << (host.Messages.empty() ? "" : host.Messages[0]);
    EXPECT_TRUE(host.Messages.empty());
    EXPECT_TRUE(host.Exceptions.empty()) << host.Exceptions[0];
    // After a good run no records wait in memory for a roll-back; they are in unins000.dat, which
    // is read further down.
    EXPECT_TRUE(engine.Log().Empty());

    // Files: bytes, time, attributes.
    EXPECT_TRUE(ReadText(app + "\\big.bin") == std::string(big.begin(), big.end()));
    EXPECT_EQ(ReadText(app + "\\Docs\\small.txt"), "hello");
    EXPECT_EQ(ReadText(app + "\\last.txt"), "the last file");
    EXPECT_TRUE(PathAttributes(app + "\\big.bin") & FILE_ATTRIBUTE_HIDDEN);
    FILETIME written{}, local{};
    ASSERT_TRUE(GetLastWriteTime(app + "\\big.bin", written));
    // The setup data hold a local time but the file system gives UTC, so the time is converted
    // before it is compared with kFileTime.
    FileTimeToLocalFileTime(&written, &local);
    EXPECT_EQ(uint64_t(local.dwHighDateTime) << 32 | local.dwLowDateTime, kFileTime);
    EXPECT_TRUE(FolderExists(app + "\\Data"));
    // The entry names unins.exe, but the engine installs it under the first free number, here 000.
    EXPECT_EQ(engine.UninstallerPath(), app + "\\unins000.exe");
    EXPECT_TRUE(PathExists(app + "\\unins000.exe"));

    // Registry, INI, link, shared counts.
    auto home = ReadValue(key / "App", "Home");
    ASSERT_TRUE(home);
    EXPECT_EQ(WideValueText(*home), app);
    auto count = ReadValue(key / "App", "Count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->Type, DWORD(REG_DWORD));
    EXPECT_EQ(count->Data, (Bytes{1, 2, 3, 4}));
    auto blob = ReadValue(key / "App", "Blob");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->Data, Noise(300, 2));  // the whole length, not its low 8 bits
    wchar_t ini[MAX_PATH] = {};
    GetPrivateProfileStringW(L"Paths", L"Home", L"", ini, MAX_PATH, Utf8ToWide(Ini()).c_str());
    EXPECT_EQ(WideToUtf8(ini), app);
    EXPECT_TRUE(PathExists(Link()));
    auto display = ReadValue(UninstallEntry(), "DisplayName");
    ASSERT_TRUE(display);
    EXPECT_EQ(WideValueText(*display), "Quillix Test 1.0");
    auto command = ReadValue(UninstallEntry(), "UninstallString");
    ASSERT_TRUE(command);
    // The command is quoted when the path has a space in it, which depends on where the temporary
    // folder lies.
    EXPECT_EQ(WideValueText(*command), QuoteIfSpaced(app + "\\unins000.exe"));
    // The new shared file starts at 1, and keep.dll goes from 3 to 4.
    EXPECT_EQ(SharedCount(app + "\\shared.dll"), "1");
    EXPECT_EQ(SharedCount(common + "\\keep.dll"), "4");

    // The log on disk: delete-at-uninstall entries reversed, the folders, the files.
    TUndoChanges log = ReadUninstallLog(app + "\\unins000.dat");
    EXPECT_EQ(log.AppId, "Quillix Test");
    EXPECT_EQ(log.UninstallFolder, app);
    // Stops the test here when records are missing, because the next lines index up to number 2.
    ASSERT_GE(log.Records.size(), 4u);
    // FullWriter gave *.log first and *.tmp second. Undoing goes from the last record back, so
    // what is written at the start of the log is undone at the end.
    EXPECT_EQ(log.Records[0].Text(0), app + "\\*.tmp");
    EXPECT_EQ(log.Records[0].Extra, 0x05);
    EXPECT_EQ(log.Records[1].Text(0), app + "\\*.log");
    EXPECT_EQ(log.Records[2].Text(0), app);
    EXPECT_EQ(log.Records[2].Extra, DeleteExtra::IsFolder);
    int files = 0, shared = 0;
    for (const UndoRecord& r : log.Records) {
        // Counts file records without NotifyShell, and below those with a shared count. The second
        // number is part of the first: 3 plain files and 2 shared ones give 5 and 2.
        if (r.Type == LogFile && !(r.Extra & FileExtra::NotifyShell)) ++files;
        if (r.Type == LogFile && (r.Extra & FileExtra::SharedCount)) ++shared;
    }
    EXPECT_EQ(files, 5);  // big, small, last and the two shared files; not the uninstaller
    EXPECT_EQ(shared, 2);

    // Progress ran forwards to its end.
    EXPECT_EQ(host.Position, host.Maximum);
    EXPECT_FALSE(host.GaugeWentBack);
    // The exact list also fixes the order of the steps. Other tests cancel when they see one of
    // these texts, so a changed wording would leave them without their trigger.
    EXPECT_EQ(host.Statuses, (std::vector<std::string>{"Creating directories...", "Extracting files...",
                                                        "Creating program icons...", "Creating INI entries...",
                                                        "Creating registry entries...",
                                                        "Saving uninstall information..."}));
}

TEST_F(InstallEngineTest, BadChecksumOnTheLastFileAndAbortLeaveNothingBehind) {
    Load(FullWriter());
    // Flipping one bit makes the stored checksum wrong for good data. Since it is the last file,
    // the roll-back has all the others to take away.
    Installer.Data.Files.back().Checksum ^= 1;
    // One answer for one expected box; the number of messages checked below shows that Abort ended
    // the run without another question.
    host.Answers = {IDABORT};
    InstallEngine engine(host, Places());
    EXPECT_FALSE(engine.RunInstallation());
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_NE(host.Messages[0].find("The source file is corrupted"), std::string::npos) << host.Messages[0];
    EXPECT_NE(host.Messages[0].find(app + "\\last.txt"), std::string::npos);
    EXPECT_NE(host.Messages[0].find("An error occurred while trying to copy a file."), std::string::npos)
        << host.Messages[0];
    EXPECT_TRUE(host.Exceptions.empty());  // Abort rolls back without an error box
    ExpectNothingLeft("roll-back after Abort");
    EXPECT_TRUE(engine.Log().Empty());
}

TEST_F(InstallEngineTest, IgnoringABadFileGoesOnWithoutIt) {
    Load(FullWriter());
    Installer.Data.Files[1].Checksum ^= 1;  // small.txt
    host.Answers = {IDIGNORE};
    InstallEngine engine(host, Places());
    EXPECT_TRUE(engine.RunInstallation());
    EXPECT_FALSE(PathExists(app + "\\Docs\\small.txt"));
    EXPECT_TRUE(PathExists(app + "\\last.txt"));
    // The gauge must reach its end although one file was left out, so a skipped file's share
    // counts as done.
    EXPECT_EQ(host.Position, host.Maximum);
}

TEST_F(InstallEngineTest, CancelAfterTheRegistryStepRollsEverythingBack) {
    Load(FullWriter());
    host.OnStatus = [&](const std::string& s) {
        // The flag is set as the status of the registry step appears. Folders, files, links and
        // INI entries exist by then, so the roll-back has each of them to undo.
        if (s == "Creating registry entries...") host.Cancel = true;
    };
    InstallEngine engine(host, Places());
    EXPECT_FALSE(engine.RunInstallation());
    EXPECT_TRUE(host.Messages.empty());
    EXPECT_TRUE(host.Exceptions.empty());
    ExpectNothingLeft("roll-back after Cancel");
}

TEST_F(InstallEngineTest, TheNextDiskIsAskedForWhenItIsNotBesideTheFirst) {
    // Left without the uninstaller, since this test is about the disks alone. The shared files are
    // still in, so the counts are touched.
    Load(FullWriter(false));
    const std::string elsewhere = root / "other";
    CreateDirectoryW(Utf8ToWide(elsewhere).c_str(), nullptr);
    // The big file begins in SETUP.1 and needs SETUP.2 for its rest, so the engine notices the
    // missing disk in the middle of a file.
    ASSERT_TRUE(MoveFileW(Utf8ToWide(src + "\\SETUP.2").c_str(), Utf8ToWide(elsewhere + "\\SETUP.2").c_str()));
    struct Case {
        std::optional<std::string> answer;
        bool installs;
    };
    // The first round names the folder that holds the disk and installs; the second gives no
    // folder, which is Cancel at the prompt.
    for (const Case& c : {Case{elsewhere, true}, Case{std::nullopt, false}}) {
        ScriptedHost h;
        h.DiskFolder = c.answer;
        InstallEngine engine(h, Places());
        EXPECT_EQ(engine.RunInstallation(), c.installs);
        // Asked once for disk 2: the folder given is taken at the first try, and Cancel is not
        // followed by the same question again.
        EXPECT_EQ(h.DisksAsked, std::vector<int32_t>{2});
        EXPECT_TRUE(h.Messages.empty());  // Cancel at the prompt is an abort, not an error
        EXPECT_EQ(PathExists(app + "\\big.bin"), c.installs);
        // Removes what the first round installed, so that the check for big.bin in the second
        // round cannot find the old one.
        RemoveTree(app, true, true, nullptr, true);
        RemoveTree(programs, true, true, nullptr, true);
        DeleteRegistryTree(HKEY_CURRENT_USER, key / "App");
    }
}

// Runs the installed uninstaller silently and gives its exit code (99 when
// it did not start or end within a minute).
DWORD RunUninstallerSilently(const std::string& app) {
    // Should the program still run after the minute below, the destructor of ProcessHandle ends
    // it, so a hanging uninstaller does not hold up the tests that follow.
    ProcessHandle uninstaller(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT");
    if (!uninstaller.Started()) {
        ADD_FAILURE() << "the uninstaller did not start: " << uninstaller.StartError();
        return 99;
    }
    return uninstaller.WaitForExit(60000).value_or(99);
}

// The uninstaller's second half runs on after the first ends, and the
// folder goes last.
void UninstallSilently(const std::string& app) {
    const DWORD code = RunUninstallerSilently(app);
    EXPECT_EQ(code, 0u);
    // The exit code comes from the first process, while the folder is removed by its copy, so the
    // folder is polled for and not checked at once.
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(60)));
}

TEST_F(InstallEngineTest, TheUninstallerRemovesWhatTheInstallationMade) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    // Without shared files, because the real program would count them under the machine's key and
    // not under the test's.
    Load(FullWriter(true, false));
    {
        // The engine ends with this block, before the uninstaller starts, as it would when Setup
        // has closed.
        InstallEngine engine(host, Places());
        ASSERT_TRUE(engine.RunInstallation());
    }
    WriteBytes(app + "\\run.log", TextBytes("a log the program wrote"));  // a delete-at-uninstall match
    ASSERT_NO_FATAL_FAILURE(UninstallSilently(app));
    ExpectNothingLeft("uninstall");
}

// A log cut short or changed in one place (a letter of a path, a bit of a
// record's extra or type) is damaged: the uninstaller says so and removes
// nothing, however harmless the change looks to its record checks.
TEST_F(InstallEngineTest, TheUninstallerRefusesADamagedLogAndRemovesNothing) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    Load(FullWriter(true, false));
    {
        InstallEngine engine(host, Places());
        ASSERT_TRUE(engine.RunInstallation());
    }
    const std::string good = ReadText(app + "\\unins000.dat");
    const std::string big = app + "\\big.bin";
    // The search includes the closing NUL, so it finds the path as a whole text and not as the
    // beginning of a longer one.
    const size_t text = good.find(big + '\0');  // the text of big.bin's file record
    ASSERT_NE(text, std::string::npos);
    // A record's text follows straight on its head, so going back by the head's size gives its
    // start. The next line makes sure of it by looking for the type at byte 12; if the layout
    // moved, the changes below would hit the wrong bytes.
    const size_t head = text - kRecordHeadSize;
    ASSERT_EQ(uint8_t(good[head + 12]), LogFile);
    // Works on a copy of the good log, so each case has one change. XOR with a value other than
    // zero always changes the byte: 'n' is 6E, and 6E with 03 gives 6D, which is 'm'.
    auto changed = [&](size_t at, uint8_t bits) {
        std::string b = good;
        b[at] = char(uint8_t(b[at]) ^ bits);
        return b;
    };
    // Each changed log still looks like a possible one: a valid path, a known flag, another type
    // number. What gives them away is the checksum, or the missing end in the first case.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 3)},
        {"big.bin named big.bim", changed(text + big.size() - 1, 0x03)},
        {"a shared count in the file record's extra", changed(head + 8, FileExtra::SharedCount)},
        {"the file record's type", changed(head + 12, 0x04)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(app + "\\unins000.dat", Bytes(c.bytes.begin(), c.bytes.end()));
        ProcessHandle uninstaller(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT");
        ASSERT_TRUE(uninstaller.Started()) << uninstaller.StartError();
        const auto code = uninstaller.WaitForExit(60000);
        ASSERT_TRUE(code.has_value()) << "the uninstaller did not end";
        // Code 2 is the uninstaller's answer to a damaged log; the four checks below show that it
        // stopped before removing a file, the link or the entry.
        EXPECT_EQ(*code, 2u);
        EXPECT_TRUE(PathExists(big));
        EXPECT_TRUE(PathExists(app + "\\unins000.exe"));
        EXPECT_TRUE(KeyExists(UninstallEntry()));
        EXPECT_TRUE(PathExists(Link()));
    }
    // With the untouched log the same installation still uninstalls, so the refusals above left no
    // mark behind and came from the log alone.
    WriteBytes(app + "\\unins000.dat", Bytes(good.begin(), good.end()));
    ASSERT_NO_FATAL_FAILURE(UninstallSilently(app));
    ExpectNothingLeft("the uninstall with the log put back");
}

// A log written by an earlier build, without the checksum, still uninstalls.
TEST_F(InstallEngineTest, TheUninstallerTakesAwayAnInstallationWhoseLogHasNoChecksum) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    Load(FullWriter(true, false));
    {
        InstallEngine engine(host, Places());
        ASSERT_TRUE(engine.RunInstallation());
    }
    std::string log = ReadText(app + "\\unins000.dat");
    ASSERT_EQ(uint8_t(log[kLogFormatAt]), kLogChecked);
    // Both changes belong together: the format byte says that no checksum follows, and the next
    // line cuts it off the end. With one of the two alone the log would not agree with itself.
    log[kLogFormatAt] = char(kLogUnchecked);
    log.resize(log.size() - kLogChecksumSize);
    WriteBytes(app + "\\unins000.dat", Bytes(log.begin(), log.end()));
    ASSERT_NO_FATAL_FAILURE(UninstallSilently(app));
    ExpectNothingLeft("the uninstall of an earlier build's log");
}

// Installed into a folder whose parents did not exist, the uninstall takes
// those parents away too, once the application folder has gone; a parent
// that holds a file of the user's stays with it, the folders below it go.
TEST_F(InstallEngineTest, TheFoldersMadeAboveTheApplicationFolderGoUnlessTheUserHasFilesInThem) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    Load(FullWriter(true, false));
    // One load serves both rounds: just the application folder changes, and each round has its own
    // parent folder and its own host.
    for (const bool usersFile : {false, true}) {
        SCOPED_TRACE(usersFile ? "a file of the user's in the top folder" : "nothing of the user's");
        const std::string top = root / (usersFile ? "NewParentKept" : "NewParent");
        const std::string sub = top + "\\Sub", deep = sub + "\\Quillix";
        // The parent must not exist yet, because the engine logs just those folders it makes
        // itself.
        ASSERT_FALSE(FolderExists(top));
        Installer.Folders.AppDir = deep;
        ScriptedHost h;
        {
            InstallEngine engine(h, Places());
            ASSERT_TRUE(engine.RunInstallation());
        }
        ASSERT_TRUE(PathExists(deep + "\\big.bin"));
        const std::string mine = top + "\\notes.txt";
        if (usersFile) WriteBytes(mine, TextBytes("the user's"));
        EXPECT_EQ(RunUninstallerSilently(deep), 0u);
        // The folders go from the inside out, after the first process has ended, so each is waited
        // for by itself.
        EXPECT_TRUE(PollUntil([&] { return !FolderExists(deep); }, std::chrono::seconds(60)));
        EXPECT_TRUE(PollUntil([&] { return !FolderExists(sub); }, std::chrono::seconds(60)));
        if (usersFile) {
            EXPECT_EQ(ReadText(mine), "the user's");
            // The top folder was kept for this file, so the test takes away both by hand.
            DeleteFileW(Utf8ToWide(mine).c_str());
            RemoveDirectoryW(Utf8ToWide(top).c_str());
        } else {
            EXPECT_TRUE(PollUntil([&] { return !FolderExists(top); }, std::chrono::seconds(60)));
        }
        // The walk upwards has to stop at the first folder that was there before the installation.
        EXPECT_TRUE(FolderExists(root.Path()));  // what was there before stays
        EXPECT_FALSE(KeyExists(UninstallEntry()));
        EXPECT_FALSE(PathExists(Link()));
    }
}

// Runs the installed uninstaller to the end of its second half.
TEST_F(InstallEngineTest, InstallingAgainCarriesOnTheLogAndEntrySoOneUninstallTakesAll) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    Load(FullWriter(true, false));
    size_t firstRecords = 0;
    // Two runs into the same folder. The first creates log and entry; the second must find them
    // and report that it reuses them.
    for (int run = 1; run <= 2; ++run) {
        ScriptedHost h;
        InstallEngine engine(h, Places());
        ASSERT_TRUE(engine.RunInstallation()) << "run " << run;
        EXPECT_EQ(engine.ReusesUninstallLog(), run == 2);
        EXPECT_EQ(engine.UninstallerPath(), app + "\\unins000.exe");
        // Taken after the first run, so the count can be compared with the longer log of the
        // second.
        if (run == 1) firstRecords = ReadUninstallLog(app + "\\unins000.dat").Records.size();
    }
    EXPECT_FALSE(PathExists(app + "\\unins001.exe"));
    EXPECT_FALSE(PathExists(app + "\\unins001.dat"));
    EXPECT_TRUE(KeyExists(UninstallEntry()));
    // A second entry would get the number 2, and the user would see the program twice in the list.
    EXPECT_FALSE(KeyExists(key / "Uninstall\\Quillix Test 1.0_rv2"));
    // The second run's records follow the first's.
    const TUndoChanges log = ReadUninstallLog(app + "\\unins000.dat");
    EXPECT_GT(log.Records.size(), firstRecords);
    int bigFiles = 0;
    // Each run logs the file once, so it is there twice; the single uninstall below must cope with
    // a file that is already gone when its second record comes.
    for (const UndoRecord& r : log.Records) bigFiles += r.Type == LogFile && r.Text(0) == app + "\\big.bin";
    EXPECT_EQ(bigFiles, 2);
    ASSERT_NO_FATAL_FAILURE(UninstallSilently(app));
    ExpectNothingLeft("one uninstall after two installations");
}

TEST_F(InstallEngineTest, AFailedSecondInstallationLeavesTheFirstAsItWas) {
    Load(FullWriter());
    {
        InstallEngine engine(host, Places());
        ASSERT_TRUE(engine.RunInstallation());
    }
    // The whole log is kept as text, so the comparison after the failure notices any byte that was
    // added or changed.
    const std::string firstLog = ReadText(app + "\\unins000.dat");
    // The second run fails at its last file, after it has written over the files of the first. The
    // roll-back must leave those in place, though it would remove them after a first installation.
    Installer.Data.Files.back().Checksum ^= 1;
    ScriptedHost h;
    h.Answers = {IDABORT};
    InstallEngine engine(h, Places());
    EXPECT_FALSE(engine.RunInstallation());
    // Even the failed run had recognised the first one's log, so the check shows a roll-back of a
    // continued installation and not of a separate one.
    EXPECT_TRUE(engine.ReusesUninstallLog());
    EXPECT_EQ(ReadText(app + "\\unins000.dat"), firstLog);
    EXPECT_TRUE(PathExists(app + "\\unins000.exe"));
    EXPECT_TRUE(PathExists(app + "\\big.bin"));
    EXPECT_TRUE(KeyExists(UninstallEntry()));
    EXPECT_TRUE(PathExists(Link()));
}

TEST_F(InstallEngineTest, SkippedFilesGetNoLinkNorRegistryValueAndAreListed) {
    Load(FullWriter());
    Installer.Data.Files[0].Checksum ^= 1;  // big.bin, the link's target
    RegItem named;
    named.FromVersion = kAnyWindows;
    named.RootKey = kHkcu;
    named.Subkey = key / "Named";
    named.ValueName = "Path";
    named.ValueType = RegType::String;
    // A value that names a file inside quotes with a parameter after it, so the engine has to find
    // the skipped file's path within a longer text.
    named.ValueData = "\"{app}\\big.bin\" \"%1\"";
    // Added to the loaded data directly, which spares a second build. Load would replace the data,
    // so this has to come after it.
    Installer.Data.RegEntries.push_back(named);
    host.Answers = {IDIGNORE};
    InstallEngine engine(host, Places());
    ASSERT_TRUE(engine.RunInstallation());
    EXPECT_EQ(engine.SkippedFiles(), std::vector<std::string>{app + "\\big.bin"});
    EXPECT_FALSE(PathExists(Link()));
    EXPECT_FALSE(ReadValue(key / "Named", "Path").has_value());
    EXPECT_TRUE(ReadValue(key / "App", "Home").has_value());  // names the folder, which is there
    // The uninstaller and its entry are there to take the rest away.
    EXPECT_TRUE(PathExists(app + "\\unins000.exe"));
    EXPECT_TRUE(PathExists(app + "\\unins000.dat"));
    EXPECT_TRUE(KeyExists(UninstallEntry()));
}

TEST_F(InstallEngineTest, TheUninstallerCannotBeSkipped) {
    Load(FullWriter());
    // Finds the uninstaller by its flag, since its place among the files depends on what
    // FullWriter was asked for. The loop relies on there being one, as FullWriter gives by
    // default.
    size_t uninstaller = 0;
    while (!(Installer.Data.Files[uninstaller].Flags & FileFlag::Uninstaller)) ++uninstaller;
    Installer.Data.Files[uninstaller].Checksum ^= 1;
    struct Case {
        std::deque<int> answers;
        size_t boxes;
    };
    // The checksum stays wrong, so Retry fails the same way and brings up the box again: two
    // answers, two boxes. Each round ends with nothing left, so the next starts from a bare
    // folder.
    for (const Case& c : {Case{{IDCANCEL}, 1}, Case{{IDRETRY, IDCANCEL}, 2}}) {
        ScriptedHost h;
        h.Answers = c.answers;
        InstallEngine engine(h, Places());
        EXPECT_FALSE(engine.RunInstallation());
        ASSERT_EQ(h.Messages.size(), c.boxes);
        for (const std::string& m : h.Messages) {
            EXPECT_NE(m.find("cannot go on without this file"), std::string::npos) << m;
            // The text must not offer a choice that is not there.
            EXPECT_EQ(m.find("Ignore"), std::string::npos) << m;
        }
        ExpectNothingLeft("the uninstaller could not be installed");
    }
}

// Makes a key that this user may read (and delete) but not change, as the
// machine's classes are for a user without the right.
void MakeReadOnlyKey(const std::string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR sd = nullptr;
    // The access list, closed to inherited rights, lets everyone read the key, change its access
    // list and delete it. Setting values and making subkeys are not granted, so the engine's write
    // is refused while the test can still remove the key.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KRWDSD;;;WD)", SDDL_REVISION_1, &sd,
                                                                     nullptr));
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    // The conversion function allocates the descriptor, and LocalFree is how it is given back.
    LocalFree(sd);
    RegCloseKey(key);
}

// Entries for HKEY_CLASSES_ROOT go to the machine's classes, or to the user's
// own where the machine's refuse the write; a roll-back (and so the
// uninstaller) takes them from where they went.
TEST_F(InstallEngineTest, FileClassEntriesGoToTheUsersClassesWhereTheMachinesAreRefused) {
    // Two keys take the parts of the machine's and the user's classes, so the real ones are not
    // touched.
    const std::string machine = key / "Machine", user = key / "User";
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "machine's classes refused" : "machine's classes writable");
        DeleteRegistryTree(HKEY_CURRENT_USER, machine);
        DeleteRegistryTree(HKEY_CURRENT_USER, user);
        // Made after both trees have been cleared, as the clearing would otherwise take the
        // read-only key away again.
        if (refused) ASSERT_NO_FATAL_FAILURE(MakeReadOnlyKey(machine + "\\Quillix"));
        // Where the entries must go, and the place that must stay free of them. The first already
        // ends in the class name, the second does not.
        const std::string written = (refused ? user : machine) + "\\Quillix", other = (refused ? machine : user);
        // The cancelled run comes first: it must leave no "shell" key, so that the full run after
        // it starts without one and its value is sure to be its own.
        for (bool cancel : {true, false}) {
            // Starts from empty setup data, so nothing of the round before is left in them when
            // Load reads the new files.
            Installer.Data = SetupData{};
            SetupWriter w = FullWriter(false, false);
            RegItem cls;
            cls.FromVersion = kAnyWindows;
            // The number of HKEY_CLASSES_ROOT, the root that the engine sends to one of the two
            // class places.
            cls.RootKey = 0x80000000u;
            cls.Subkey = "Quillix";
            // The parent key carries the flag and an empty value; the command below it has no
            // flag, so it can go only with its parent.
            cls.Flags = RegFlag::DeleteKeyAtUninstall;
            w.RegEntries.push_back(cls);
            cls.Subkey = "Quillix\\shell\\open\\command";
            cls.ValueType = RegType::String;
            cls.ValueData = "\"{app}\\big.bin\" \"%1\"";
            cls.Flags = 0;
            w.RegEntries.push_back(cls);
            Load(w);
            ScriptedHost h;
            h.OnStatus = [&](const std::string& s) {
                if (cancel && s == "Creating registry entries...") h.Cancel = true;
            };
            InstallPlaces places = Places();
            places.MachineClasses = {HKEY_CURRENT_USER, machine};
            places.UserClasses = {HKEY_CURRENT_USER, user};
            InstallEngine engine(h, places);
            EXPECT_EQ(engine.RunInstallation(), !cancel);
            EXPECT_TRUE(h.Messages.empty()) << h.Messages[0];
            // An empty value name reads the key's default value, where a command is kept.
            auto command = ReadValue(written + "\\shell\\open\\command", "");
            if (cancel) {
                EXPECT_FALSE(KeyExists(written + "\\shell")) << "rolled back from where it went";
            } else {
                ASSERT_TRUE(command.has_value());
                EXPECT_EQ(WideValueText(*command), "\"" + app + "\\big.bin\" \"%1\"");
            }
            // Looks one level below the class name, because the refused machine's key itself was
            // made by the test and is still there.
            EXPECT_FALSE(KeyExists(other + "\\Quillix\\shell"));
            RemoveTree(app, true, true, nullptr, true);
            RemoveTree(programs, true, true, nullptr, true);
        }
    }
}

TEST_F(InstallEngineTest, AFileTheProgramNeedsToStartCannotBeSkipped) {
    Load(FullWriter(true, false));
    // The reference points into the loaded data, so it is taken after Load, which fills them.
    FileItem& needed = Installer.Data.Files[1];  // small.txt, here as a file the program needs
    needed.Flags2 |= FileFlag2::Required;
    needed.Checksum ^= 1;
    struct Case {
        std::deque<int> answers;
        size_t boxes;
    };
    // Each Retry meets the same wrong checksum, so three answers make three boxes, and the last
    // one, Cancel, ends the run.
    for (const Case& c : {Case{{IDCANCEL}, 1}, Case{{IDRETRY, IDRETRY, IDCANCEL}, 3}}) {
        ScriptedHost h;
        h.Answers = c.answers;
        InstallEngine engine(h, Places());
        EXPECT_FALSE(engine.RunInstallation());
        ASSERT_EQ(h.Messages.size(), c.boxes);
        for (const std::string& m : h.Messages) {
            EXPECT_NE(m.find(app + "\\Docs\\small.txt"), std::string::npos) << m;
            EXPECT_NE(m.find("cannot go on without this file"), std::string::npos) << m;
            EXPECT_EQ(m.find("Ignore"), std::string::npos) << m;
        }
        EXPECT_TRUE(h.Exceptions.empty());
        ExpectNothingLeft("a file the program needs could not be installed");
        EXPECT_FALSE(PathExists(app + "\\big.bin")) << "the files before it go again";
    }
}

// A setup file cut short is reported as what it is, not as damage to the
// installed file whose data happened to be read first.
TEST_F(InstallEngineTest, ACutOffSetupFileIsReportedAsIncompleteSetupData) {
    Load(FullWriter(true, false));
    std::string disk = ReadText(src + "\\SETUP.1");
    const size_t full = disk.size();
    // Cuts off the last tenth: of 200000 bytes 180000 stay. The beginning is untouched, so what
    // the engine meets is an end that comes too early.
    disk.resize(full - full / 10);
    WriteBytes(src + "\\SETUP.1", Bytes(disk.begin(), disk.end()));
    host.Answers = {IDABORT};
    InstallEngine engine(host, Places());
    EXPECT_FALSE(engine.RunInstallation());
    ASSERT_EQ(host.Messages.size(), 1u);
    const std::string& m = host.Messages[0];
    EXPECT_NE(m.find("The setup data are incomplete"), std::string::npos) << m;
    EXPECT_NE(m.find(src + "\\SETUP.1"), std::string::npos) << m;
    // The message must give both sizes, the one found and the one expected, so the user can tell a
    // broken download from a damaged disk.
    EXPECT_NE(m.find(std::to_string(disk.size()) + " bytes of its " + std::to_string(full) + " bytes"),
              std::string::npos)
        << m;
    EXPECT_EQ(m.find("corrupted"), std::string::npos) << m;
    EXPECT_EQ(m.find(app), std::string::npos) << "no installed file is blamed: " << m;
    ExpectNothingLeft("Abort after a cut-off setup file");
}

// The setup data the build ships, as the user gets them: cut short at the
// end, or damaged inside a library the program needs to start.
TEST_F(InstallEngineTest, TheShippedSetupNeverEndsWithoutWhatTheProgramNeeds) {
    const char* dist = std::getenv("QX_DIST_DIR");
    if (!dist) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    const std::string shipped = ReplaceAll(std::string("Z:") + dist, "/", "\\");
    CreateDirectoryW(Utf8ToWide(src).c_str(), nullptr);
    for (const char* name : {"SETUP.0", "SETUP.1"}) {
        const std::string bytes = ReadText(shipped + "\\" + name);
        WriteBytes(src + "\\" + name, Bytes(bytes.begin(), bytes.end()));
    }
    LoadFromSource();
    const SetupData& d = Installer.Data;
    // The number of files means "not found", which the assertion below the loop catches before the
    // value is used as an index.
    size_t runtime = d.Files.size();
    for (size_t i = 0; i < d.Files.size(); ++i)
        if (d.Files[i].DestName == "{app}\\libstdc++-6.dll") runtime = i;
    ASSERT_LT(runtime, d.Files.size());
    ASSERT_TRUE(d.Files[runtime].Flags2 & FileFlag2::Required);
    // The library must lie in one disk file, because the damage below is placed by its offset
    // within that file.
    ASSERT_EQ(d.Locations[runtime].FirstDisk, d.Locations[runtime].LastDisk);
    const std::string diskFile = src + "\\SETUP." + std::to_string(d.Locations[runtime].FirstDisk);
    // Every case damages a copy of this text, so the second one does not carry the first one's
    // damage as well.
    const std::string original = ReadText(diskFile);

    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
        const char* says;
    };
    const Case cases[] = {
        {"one byte inside the run-time library",
         [&](std::string bytes) {
             // Half the compressed size lands in the middle of the library's data, so its contents
             // are hit and the length stays right. XOR with a value other than zero is sure to
             // change the byte.
             bytes[size_t(d.Locations[runtime].Offset) + 4 + size_t(d.Files[runtime].CompressedSize) / 2] ^= 0x55;
             return bytes;
         },
         "libstdc++-6.dll"},
        {"the end cut off",
         [&](std::string bytes) {
             // Cuts a tenth, but no more than 1800000 bytes: a file of 10000000 bytes loses
             // 1000000, one of 30000000 loses 1800000.
             bytes.resize(bytes.size() - std::min<size_t>(bytes.size() / 10, 1800000));
             return bytes;
         },
         "The setup data are incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string damaged = c.damage(original);
        WriteBytes(diskFile, Bytes(damaged.begin(), damaged.end()));
        ScriptedHost h;
        h.Answers = {IDCANCEL};
        InstallEngine engine(h, Places());
        EXPECT_FALSE(engine.RunInstallation());
        ASSERT_EQ(h.Messages.size(), 1u);
        EXPECT_NE(h.Messages[0].find(c.says), std::string::npos) << h.Messages[0];
        // The box must speak of what is really wrong, and not of the uninstaller, which is another
        // file that cannot be skipped.
        EXPECT_EQ(h.Messages[0].find("unins"), std::string::npos) << h.Messages[0];
        EXPECT_EQ(h.Messages[0].find("Ignore"), std::string::npos) << h.Messages[0];
        EXPECT_FALSE(FolderExists(app)) << "rolled back completely";
        // The entry's name is made from the shipped data's own AppVerName, as UninstallEntry()
        // holds just the name of the test setup.
        EXPECT_FALSE(KeyExists(key / "Uninstall\\" + d.Header.AppVerName + "_rv1"));
    }
    WriteBytes(diskFile, Bytes(original.begin(), original.end()));
}

// A test library by name, or nothing when it was not built or QX_BIN_DIR is not set, by the same
// rules as BuiltUninstaller.
std::optional<Bytes> SetupFixture(const char* name) {
    const char* bin = std::getenv("QX_BIN_DIR");
    if (!bin) return std::nullopt;
    std::string text = ReadText(ReplaceAll(std::string("Z:") + bin, "/", "\\") + "\\setup_fixtures\\" + name);
    if (text == "(missing)") return std::nullopt;
    return Bytes(text.begin(), text.end());
}

std::optional<Bytes> FaultingRegistration() { return SetupFixture("faulting_register.dll"); }

TEST_F(InstallEngineTest, ALibraryThatFaultsWhileItRegistersIsAFailedStep) {
    std::optional<Bytes> library = FaultingRegistration();
    if (!library) GTEST_SKIP() << "QX_BIN_DIR with the test library is set by ctest";
    struct Case {
        int answer;
        bool installs;
    };
    // Abort rolls the whole installation back; Ignore keeps the file, unregistered, and goes on.
    for (const Case& c : {Case{IDABORT, false}, Case{IDIGNORE, true}}) {
        SetupWriter w = FullWriter();
        w.AddFile(File("{app}\\register.dll", FileFlag::RegisterServer), *library);
        // The loop loads a new setup each time, so the data of the round before are dropped first.
        Installer.Data = SetupData{};
        Load(w);
        ScriptedHost h;
        h.Answers = {c.answer};
        InstallEngine engine(h, Places());
        EXPECT_EQ(engine.RunInstallation(), c.installs);
        ASSERT_EQ(h.Messages.size(), 1u);
        EXPECT_NE(h.Messages[0].find("Unable to register the DLL/OCX"), std::string::npos) << h.Messages[0];
        // C0000005 is the system's code for an access violation. That it stands in the message
        // shows that the fault was caught and reported, and that the test program itself lived on.
        EXPECT_NE(h.Messages[0].find("exception C0000005"), std::string::npos) << h.Messages[0];
        EXPECT_EQ(PathExists(app + "\\register.dll"), c.installs);
        if (!c.installs) ExpectNothingLeft("Abort after a faulting registration");
        RemoveTree(app, true, true, nullptr, true);
        RemoveTree(programs, true, true, nullptr, true);
        // Deletes the whole test key, shared counts included; the next Load writes the count of 3
        // again.
        DeleteRegistryTree(HKEY_CURRENT_USER, key.Path());
    }
}

// Loading the library runs its start-up code: a fault there is guarded as one
// in its registration is, and gives the same choices.
TEST_F(InstallEngineTest, ALibraryThatFaultsWhileItLoadsIsAFailedStep) {
    std::optional<Bytes> library = SetupFixture("faulting_start.dll");
    if (!library) GTEST_SKIP() << "QX_BIN_DIR with the test library is set by ctest";
    struct Case {
        std::deque<int> answers;
        bool installs;
    };
    // One box is expected for each answer. Retry loads the library again and meets the same fault,
    // so the first case needs two.
    for (const Case& c : {Case{{IDRETRY, IDABORT}, false}, Case{{IDIGNORE}, true}}) {
        SetupWriter w = FullWriter();
        w.AddFile(File("{app}\\start.dll", FileFlag::RegisterServer), *library);
        Installer.Data = SetupData{};
        Load(w);
        ScriptedHost h;
        h.Answers = c.answers;
        InstallEngine engine(h, Places());
        EXPECT_EQ(engine.RunInstallation(), c.installs);
        ASSERT_EQ(h.Messages.size(), c.answers.size());
        for (const std::string& m : h.Messages) {
            EXPECT_NE(m.find("Unable to register the DLL/OCX"), std::string::npos) << m;
            EXPECT_NE(m.find("LoadLibrary failed; exception C0000005"), std::string::npos) << m;
        }
        EXPECT_TRUE(h.Exceptions.empty());
        EXPECT_EQ(PathExists(app + "\\start.dll"), c.installs);
        if (!c.installs) ExpectNothingLeft("Abort after a library that faults while it loads");
        RemoveTree(app, true, true, nullptr, true);
        RemoveTree(programs, true, true, nullptr, true);
        DeleteRegistryTree(HKEY_CURRENT_USER, key.Path());
    }
}

// Ends a process the test has just the id of. No handle means that it is gone already or cannot be
// opened, and then there is nothing to do. TerminateProcess returns before the process has ended,
// so its end is waited for, up to 30 seconds.
void EndProcess(DWORD id, UINT code) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) return;
    TerminateProcess(process, code);
    WaitForSingleObject(process, 30000);
    CloseHandle(process);
}

// The uninstaller's closing message, shown by the copy that does the work
// (the original's child) as it ends. Only the copy's own box will do: the
// original's last box may still be on the screen, and other uninstalls may run.
HWND UninstallersLastBox(DWORD original) {
    // ChildOf gives 0 when no copy appeared within its minute. FindTopWindow would take 0 as any
    // process, so the search is left out and the result stays null.
    const DWORD copy = ChildOf(original);
    HWND done = nullptr;
    if (copy)
        PollUntil([&] { return (done = FindTopWindow(copy, "Uninstall", "#32770")) != nullptr; },
                  std::chrono::seconds(120));
    return done;
}

TEST_F(InstallEngineTest, ASecondUninstallWhileOneRunsSaysSoAndEnds) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    Load(FullWriter(true, false));
    {
        InstallEngine engine(host, Places());
        ASSERT_TRUE(engine.RunInstallation());
    }
    const std::string uninstaller = QuoteIfSpaced(app + "\\unins000.exe");
    // Started without /SILENT, so it stops at its question and holds the uninstall open while the
    // others try.
    ProcessHandle first(uninstaller);
    ASSERT_TRUE(first.Started()) << first.StartError();
    HWND question = nullptr;
    ASSERT_TRUE(PollUntil([&] { return (question = FindTopWindow(first.Id(), "Uninstall")) != nullptr; },
                          std::chrono::seconds(60)));
    // Tried twice: the refused attempt must not release the mark of the first, or the next one
    // would get through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ProcessHandle second(uninstaller + " /SILENT");
        ASSERT_TRUE(second.Started()) << second.StartError();
        const auto code = second.WaitForExit(60000);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 4u) << "attempt " << attempt;
        EXPECT_TRUE(PathExists(app + "\\big.bin"));
        EXPECT_TRUE(KeyExists(UninstallEntry()));
    }
    // A message box takes this command as a press of its Yes button; it is posted, so the test
    // does not wait for the box to deal with it.
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    // The copy that does the work ends with its message; it is the only
    // "Uninstall" box of another process once the first has gone.
    ASSERT_TRUE(first.WaitForExit(60000).has_value());
    // The variable "first" still holds the ended process, so its id has not been given to another
    // one and its child can be found by it.
    const HWND done = UninstallersLastBox(first.Id());
    ASSERT_NE(done, nullptr);
    PostMessageW(done, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(PollUntil([&] { return !PathExists(app + "\\unins000.exe"); }, std::chrono::seconds(60)));
    ExpectNothingLeft("the one uninstall that ran");
}

TEST_F(InstallEngineTest, TheUninstallKeepsTheUsersFilesAndSaysWhy) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    Load(FullWriter(true, false));
    {
        InstallEngine engine(host, Places());
        ASSERT_TRUE(engine.RunInstallation());
    }
    // Put into a folder that the installation made itself, so that folder and the one above it
    // must both be kept for the file.
    WriteBytes(app + "\\Data\\mine.txt", TextBytes("the user's"));
    ProcessHandle uninstall(QuoteIfSpaced(app + "\\unins000.exe"));
    ASSERT_TRUE(uninstall.Started()) << uninstall.StartError();
    HWND question = nullptr;
    ASSERT_TRUE(PollUntil([&] { return (question = FindTopWindow(uninstall.Id(), "Uninstall")) != nullptr; },
                          std::chrono::seconds(60)));
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(uninstall.WaitForExit(60000).has_value());
    const HWND done = UninstallersLastBox(uninstall.Id());
    ASSERT_NE(done, nullptr);
    // The text is read before OK is posted, because the box and its texts are gone after that.
    const std::string text = ChildTexts(done);
    PostMessageW(done, WM_COMMAND, IDOK, 0);
    EXPECT_NE(text.find("Quillix Test was removed from your computer."), std::string::npos) << text;
    // With something kept, the message must leave out the word that the message of a complete
    // uninstall has.
    EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + app + "\" was kept"), std::string::npos) << text;
    EXPECT_NE(text.find("Data\\mine.txt"), std::string::npos) << text;
    EXPECT_TRUE(PollUntil([&] { return !PathExists(app + "\\unins000.exe"); }, std::chrono::seconds(60)));
    EXPECT_EQ(ReadText(app + "\\Data\\mine.txt"), "the user's");
    EXPECT_FALSE(PathExists(app + "\\big.bin"));
    EXPECT_FALSE(KeyExists(UninstallEntry()));
}

// A file another program holds open without letting it be deleted: the
// uninstall removes nothing, silently with its own exit code, and with the
// dialog until the file is let go and Retry is pressed; Cancel leaves all.
TEST_F(InstallEngineTest, AnInstalledFileInUseStopsTheUninstallUntilItIsLetGo) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    Load(FullWriter(true, false));
    {
        InstallEngine engine(host, Places());
        ASSERT_TRUE(engine.RunInstallation());
    }
    // Sharing for reading alone: others can open the file to read it, but as long as this handle
    // is open it cannot be deleted.
    HANDLE held = CreateFileW(Utf8ToWide(app + "\\big.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto expectAllThere = [&](const char* after) {
        for (const char* name : {"big.bin", "Docs\\small.txt", "unins000.exe", "unins000.dat"})
            EXPECT_TRUE(PathExists(app + "\\" + name)) << name << " after " << after;
        EXPECT_TRUE(KeyExists(UninstallEntry())) << after;
        EXPECT_TRUE(PathExists(Link())) << after;
    };
    // Code 5 stands for a file in use. Without a dialog there is no one to ask, so the program
    // ends at once.
    EXPECT_EQ(RunUninstallerSilently(app), 5u);
    expectAllThere("the silent uninstall");

    // Cancel goes first because it leaves the installation whole for the second round; Retry
    // really uninstalls.
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "Retry" : "Cancel");
        ProcessHandle uninstall(QuoteIfSpaced(app + "\\unins000.exe"));
        ASSERT_TRUE(uninstall.Started()) << uninstall.StartError();
        const HWND question = UninstallBoxSaying(uninstall.Id(), "Are you sure");
        ASSERT_NE(question, nullptr);
        PostMessageW(question, WM_COMMAND, IDYES, 0);
        // The same process shows this second box, so it is told from the question by its text and
        // not by its caption.
        const HWND running = UninstallBoxSaying(uninstall.Id(), "close it and press Retry");
        ASSERT_NE(running, nullptr);
        const std::string text = ChildTexts(running);
        EXPECT_NE(text.find("Quillix Test is running; close it and press Retry."), std::string::npos) << text;
        EXPECT_NE(text.find(app + "\\big.bin"), std::string::npos) << text;
        if (!retry) {
            PostMessageW(running, WM_COMMAND, IDCANCEL, 0);
            EXPECT_EQ(uninstall.WaitForExit(60000).value_or(99), 5u);
            expectAllThere("Cancel");
            // The file stays held for the next round, which needs it in use once more.
            continue;
        }
        // The handle has to be closed before Retry is posted, or the uninstaller would find the
        // file in use again and ask once more.
        CloseHandle(held);
        PostMessageW(running, WM_COMMAND, IDRETRY, 0);
        const HWND done = UninstallersLastBox(uninstall.Id());
        ASSERT_NE(done, nullptr);
        const std::string last = ChildTexts(done);
        PostMessageW(done, WM_COMMAND, IDOK, 0);
        EXPECT_NE(last.find("Quillix Test was successfully removed from your computer."), std::string::npos) << last;
        EXPECT_EQ(uninstall.WaitForExit(60000).value_or(99), 0u);
    }
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(60)));
    ExpectNothingLeft("the uninstall after Retry");
}

// The copy that does the work may end without sending its code (ended from
// outside while it waits for a program the log runs): the first process
// ends too, with the copy's own exit code, and is not left waiting.
TEST_F(InstallEngineTest, TheUninstallerEndsWithTheCopysCodeWhenTheCopyEndsWithoutSendingIt) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    Load(FullWriter(true, false));
    {
        InstallEngine engine(host, Places());
        ASSERT_TRUE(engine.RunInstallation());
    }
    // Undone first: a program the copy waits for until it is closed.
    TUndoChanges log = ReadUninstallLog(app + "\\unins000.dat");
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // The record is added at the end, and undoing goes from the end backwards, so it runs before
    // any file is removed. Notepad stays open until someone closes it, which keeps the copy
    // waiting for as long as the test needs.
    log.Add(LogRun, {WideToUtf8(system) + "\\notepad.exe", "", ""}, 0);
    WriteUninstallLog(log, app + "\\unins000.dat");

    ProcessHandle uninstaller(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT");
    ASSERT_TRUE(uninstaller.Started()) << uninstaller.StartError();
    // Three processes follow on each other: the uninstaller starts its copy, and the copy starts
    // the program. Each is found as the child of the one before.
    const DWORD copy = ChildOf(uninstaller.Id());
    ASSERT_NE(copy, 0u) << "the copy did not start";
    const DWORD program = ChildOf(copy);
    ASSERT_NE(program, 0u) << "the copy did not run the log's program";
    // 42 is none of the codes the uninstaller gives in these tests, so finding it below proves
    // that it was taken from the copy.
    EndProcess(copy, 42);
    EXPECT_EQ(uninstaller.WaitForExit(60000).value_or(99), 42u);
    // The program outlives the copy that started it, so the test closes it itself.
    EndProcess(program, 0);
    EXPECT_TRUE(PathExists(app + "\\unins000.exe"));  // only the copy deletes it, at its end
}

// A library of the installation that another program has loaded cannot be
// deleted: it is queued for deletion at the next restart, the rest goes, and
// the exit code says a restart finishes the uninstall.
TEST_F(InstallEngineTest, ALibraryInUseIsDeletedAtTheNextRestart) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    std::optional<Bytes> library = SetupFixture("faulting_register.dll");
    if (!library) GTEST_SKIP() << "QX_BIN_DIR with the test library is set by ctest";
    PendingDeletesKept pending;
    ASSERT_NO_FATAL_FAILURE(InstallWithLibrary(*library));
    const std::string dll = app + "\\plugin.dll";
    // Mapped as a module, as a program that uses it has it; its code does not run.
    HMODULE loaded = LoadLibraryExW(Utf8ToWide(dll).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    // Without the mapped library the uninstall would simply delete it, and the checks below would
    // have nothing to show.
    ASSERT_NE(loaded, nullptr);
    const DWORD code = RunUninstallerSilently(app);
    // The uninstaller's copy queues the folder last, after its own files.
    auto queuedFor = [](const std::string& path) { return Queued(PendingDeletesKept::Deletes(), path); };
    EXPECT_TRUE(PollUntil([&] { return queuedFor(app); }, std::chrono::seconds(60)))
        << app << " is not queued for removal";
    // Let go only after the folder has been queued; freed earlier, the library could be deleted
    // after all while the copy is still at work.
    FreeLibrary(loaded);
    // Code 6 tells that the uninstall is done but for what the restart has to finish, unlike code
    // 5, where nothing was removed.
    EXPECT_EQ(code, 6u);
    EXPECT_TRUE(PathExists(dll));
    EXPECT_FALSE(PathExists(app + "\\big.bin"));
    EXPECT_FALSE(PathExists(app + "\\unins000.dat"));
    EXPECT_FALSE(KeyExists(UninstallEntry()));
    EXPECT_FALSE(PathExists(Link()));
    EXPECT_TRUE(queuedFor(dll)) << dll << " is not queued for deletion";
    // The folder and the library are still there, since the restart that would remove them does
    // not come.
    RemoveTree(app, true, true, nullptr, true);
}

// With a library queued for the restart and a file of the user's in the
// folder (in a folder of its own, too), the folder is not queued: the user's
// file stays now and after the restart, and only the library waits.
TEST_F(InstallEngineTest, AUsersFileKeepsTheFolderOutOfTheRestartQueue) {
    if (!BuiltUninstaller()) GTEST_SKIP() << "QX_BIN_DIR with unins.exe is set by ctest";
    std::optional<Bytes> library = SetupFixture("faulting_register.dll");
    if (!library) GTEST_SKIP() << "QX_BIN_DIR with the test library is set by ctest";
    PendingDeletesKept pending;
    ASSERT_NO_FATAL_FAILURE(InstallWithLibrary(*library));
    // The user's file lies in a folder that the log does not know, so the uninstaller must look at
    // what is really in the application folder.
    const std::string dll = app + "\\plugin.dll", mine = app + "\\Mine\\picture.qxc";
    CreateDirectoryW(Utf8ToWide(app + "\\Mine").c_str(), nullptr);
    WriteBytes(mine, TextBytes("the user's"));
    HMODULE loaded = LoadLibraryExW(Utf8ToWide(dll).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(RunUninstallerSilently(app), 6u);
    // The copy that does the work holds the uninstall's mark until it ends.
    std::string mark = "QuillixUninstall:" + LowerCase(app + "\\unins000.dat");
    for (char& c : mark)
        if (c == '\\') c = '/';
    EXPECT_TRUE(PollUntil(
        [&] {
            // The mutex can be opened for as long as a process holds a handle to it. The handle
            // opened here is closed at once, or this check would itself keep the mark alive.
            HANDLE held = OpenMutexW(SYNCHRONIZE, FALSE, Utf8ToWide(mark).c_str());
            if (held) CloseHandle(held);
            return held == nullptr;
        },
        std::chrono::seconds(60)))
        << "the uninstaller did not end";
    FreeLibrary(loaded);
    // Read once, after the copy has ended, so nothing can be added to the list any more and "not
    // queued" is final.
    const std::vector<std::string> queued = PendingDeletesKept::Deletes();
    auto isQueued = [&](const std::string& path) { return Queued(queued, path); };
    EXPECT_TRUE(isQueued(dll));
    for (const std::string& kept : {app, app + "\\Mine", mine}) EXPECT_FALSE(isQueued(kept)) << kept;
    EXPECT_EQ(ReadText(mine), "the user's");
    EXPECT_FALSE(PathExists(app + "\\big.bin"));
    RemoveTree(app, true, true, nullptr, true);
}

TEST_F(InstallEngineTest, AFileInUseIsReplacedAtRestart) {
    SetupWriter w = FullWriter(false);
    Load(w);
    // Set on all files, though just last.txt is in use; one scheduled replacement below shows that
    // the others were copied straight away.
    for (FileItem& f : Installer.Data.Files) f.Flags |= FileFlag::RestartReplace;
    CreateDirectoryW(Utf8ToWide(app).c_str(), nullptr);
    const std::string target = app + "\\last.txt";
    WriteBytes(target, TextBytes("old"));
    // Opened without any sharing, so the engine can neither write to the old file nor delete it.
    HANDLE inUse = CreateFileW(Utf8ToWide(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    InstallEngine engine(host, Places());
    bool ok = engine.RunInstallation();
    // Closed before the checks, as the open handle would also keep ReadText from reading the
    // target.
    CloseHandle(inUse);
    ASSERT_TRUE(ok) << (host.Messages.empty() ? "" : host.Messages[0]);
    EXPECT_TRUE(Installer.RestartPending);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].second, target);
    // The new contents already lie complete in the waiting file, while the target keeps the old
    // ones until the restart.
    EXPECT_EQ(ReadText(scheduled[0].first), "the last file");
    EXPECT_EQ(ReadText(target), "old");
}

// Answers as scripted, and closes the program while the question waits.
struct ClosingHost : ScriptedHost {
    std::function<void()> OnQuestion;
    int Message(const std::string& text, MessageKind kind, UINT flags) override {
        // Runs before the answer is given back, so by the time the engine acts on Retry the file
        // is already free.
        if (OnQuestion) OnQuestion();
        return ScriptedHost::Message(text, kind, flags);
    }
};

// A file held without sharing deletion stops the run before any change:
// Cancel leaves the old file and writes nothing; Retry, once it is free, installs.
TEST_F(InstallEngineTest, AFileInUseAsksToCloseTheProgramBeforeAnyChange) {
    // The Cancel round changes nothing, so the Retry round finds the same start: the folder with
    // the old file in it.
    for (const int answer : {IDCANCEL, IDRETRY}) {
        SCOPED_TRACE(answer == IDRETRY ? "Retry" : "Cancel");
        SetupWriter w = FullWriter(false);
        Load(w);
        CreateDirectoryW(Utf8ToWide(app).c_str(), nullptr);
        const std::string target = app + "\\last.txt";
        WriteBytes(target, TextBytes("old"));
        HANDLE inUse = CreateFileW(Utf8ToWide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   0, nullptr);
        ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
        ClosingHost asked;
        asked.Answers = {answer};
        if (answer == IDRETRY)
            asked.OnQuestion = [&] {
                if (inUse != INVALID_HANDLE_VALUE) CloseHandle(inUse);
                // Marks the handle as closed, so that neither another question nor the line after
                // the run closes it a second time.
                inUse = INVALID_HANDLE_VALUE;
            };
        InstallEngine engine(asked, Places());
        const bool ok = engine.RunInstallation();
        if (inUse != INVALID_HANDLE_VALUE) CloseHandle(inUse);
        ASSERT_FALSE(asked.Messages.empty());
        EXPECT_NE(asked.Messages[0].find("Quillix Test is running; close it and press Retry."), std::string::npos)
            << asked.Messages[0];
        EXPECT_NE(asked.Messages[0].find(target), std::string::npos) << asked.Messages[0];
        // The scripted answer was used, so the question was really asked and answered.
        EXPECT_TRUE(asked.Answers.empty());
        if (answer == IDCANCEL) {
            EXPECT_FALSE(ok);
            // No status was shown, so the check for files in use ran before the first step, the
            // making of folders.
            EXPECT_TRUE(asked.Statuses.empty()) << "a step ran: " << asked.Statuses.front();
            EXPECT_EQ(ReadText(target), "old");
            EXPECT_FALSE(PathExists(app + "\\big.bin"));
            EXPECT_FALSE(FolderExists(app + "\\Data"));
        } else {
            EXPECT_TRUE(ok) << (asked.Messages.size() > 1 ? asked.Messages[1] : "");
            EXPECT_EQ(asked.Messages.size(), 1u);
            EXPECT_EQ(ReadText(target), "the last file");
        }
    }
}

TEST_F(InstallEngineTest, UninstallerNamesTakeTheFirstFreeNumber) {
    Installer.Folders.AppDir = app;
    CreateDirectoryW(Utf8ToWide(app).c_str(), nullptr);
    // Takes the numbers 000 to 098, odd ones with an .exe and even ones with an ending that is
    // neither program nor log. Both must count as taken, which makes 099 the first free number.
    for (int i = 0; i < 99; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\unins%03d.%s", i, i % 2 ? "exe" : "xyz");
        WriteBytes(app + name, TextBytes("x"));
    }
    {
        InstallEngine engine(host, Places());
        engine.ChooseUninstallerName();
        EXPECT_EQ(engine.UninstallerPath(), app + "\\unins099.exe");
        EXPECT_EQ(engine.UninstallLogPath(), app + "\\unins099.dat");
        // Choosing the name already creates the log file, which reserves the number.
        EXPECT_TRUE(PathExists(app + "\\unins099.dat"));
    }
    // With 099 held by the log made above, this fills up the three digits, so no number is left.
    for (int i = 100; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\unins%03d.dat", i);
        WriteBytes(app + name, {});
    }
    InstallEngine engine(host, Places());
    try {
        engine.ChooseUninstallerName();
        ADD_FAILURE() << "a thousand uninstallers should be too many";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "Unable to create a file in the destination directory because it contains too many files");
    }
}

// The cases build on each other: the first makes the folders that the next three find already
// there.
TEST_F(InstallEngineTest, MakeDirLoggedLogsWhatItCreates) {
    InstallEngine engine(host, Places());
    struct Case {
        std::string path;
        uint8_t flags;
        std::vector<std::string> logged;
        bool scheduled;
    };
    const std::string a = root / "a";
    // Parents are logged before what they contain, so undoing from the end removes the innermost
    // folder first. Bit 0x02 logs a folder even if it exists, 0x01 keeps it out of the log and
    // wins over 0x02, and 0x04 marks it for removal when Setup ends.
    const Case cases[] = {
        {a + "\\b\\c\\", 0, {a, a + "\\b", a + "\\b\\c"}, false},
        {a + "\\b", 0, {}, false},                   // exists: nothing
        {a + "\\b", 0x02, {a + "\\b"}, false},       // exists, logged anyway
        {a + "\\b", 0x02 | 0x01, {}, false},         // never logged
        {a + "\\d", 0x04, {}, true},                 // removed when Setup ends
        {a + "\\e", 0x01, {}, false},
        {"", 0, {}, false},
        {"C:", 0, {}, false},
    };
    for (const Case& c : cases) {
        // Both lists are emptied before each case, so they hold what this one call added.
        engine.Log().Records.clear();
        Installer.FoldersToRemove.clear();
        engine.MakeDirLogged(c.path, c.flags);
        std::vector<std::string> logged;
        for (const UndoRecord& r : engine.Log().Records) logged.push_back(r.Text(0));
        EXPECT_EQ(logged, c.logged) << c.path << " flags " << int(c.flags);
        EXPECT_EQ(!Installer.FoldersToRemove.empty(), c.scheduled) << c.path;
        if (!c.path.empty() && c.path != "C:") {
            EXPECT_TRUE(FolderExists(c.path)) << c.path;
        }
    }
}

// A number must have exactly four bytes; three or five are refused, and so is an unknown type.
// Text is stored as UTF-16 with a closing NUL: "ab" takes (2 + 1) x 2 = 6 bytes and "%x%" takes 8.
// Binary data keep their length, zero included.
TEST(RegistryValueData, IsCheckedAgainstItsType) {
    struct Case {
        uint8_t type;
        std::string data;
        bool damaged;
        DWORD regType;
        size_t bytes;
    };
    const Case cases[] = {
        {RegType::DWord, std::string("\x01\x02\x03\x04", 4), false, REG_DWORD, 4},
        {RegType::DWord, "abc", true, 0, 0},
        {RegType::DWord, "abcde", true, 0, 0},
        {RegType::Binary, std::string(300, 'b'), false, REG_BINARY, 300},
        {RegType::Binary, "", false, REG_BINARY, 0},
        {RegType::String, "ab", false, REG_SZ, 6},
        {RegType::ExpandString, "%x%", false, REG_EXPAND_SZ, 8},
        {9, "x", true, 0, 0},
    };
    for (const Case& c : cases) {
        RegItem item;
        item.ValueType = c.type;
        item.ValueData = c.data;
        if (c.damaged) {
            EXPECT_THROW(RegValueOf(item, c.data), Exception) << int(c.type) << " " << c.data.size();
            // A refused value has no result to look at.
            continue;
        }
        RegValueBytes v = RegValueOf(item, c.data);
        EXPECT_EQ(v.Type, c.regType);
        EXPECT_EQ(v.Data.size(), c.bytes) << int(c.type);
    }
}

} // namespace
