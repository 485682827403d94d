// The readable setup description the build turns into setup data.
#include <gtest/gtest.h>

#include <map>

#include "setup_data.h"
#include "setup_script.h"
#include "setup_stream.h"
#include "test_data.h"

using namespace setup;

namespace {

// Stands in for the disk when a script names a file. All files share one fixed time, which an
// entry without a Time key is expected to take over. An unknown name throws, and the parser is
// expected to pass that text on with the line number in front.
ScriptFile Loader(const std::string& name) {
    static const std::map<std::string, std::string> files = {
        {"QUILLX.exe", "MZ program bytes"}, {"LICENSE.txt", "Licence text"}, {"readme.txt", "Read me"}};
    auto it = files.find(name);
    if (it == files.end()) throw std::runtime_error("no file " + name);
    return {Bytes(it->second.begin(), it->second.end()), 0x01D0000000000000ull};
}

// Takes a script the whole way: parsed into a writer, built into setup data, and read back from
// the first built part in memory. The tests thus check what an installation would read, not just
// what the parser stored.
SetupData BuildAndLoad(const std::string& script) {
    SetupWriter w;
    ParseSetupScript(script, Loader, w);
    Bytes setup0 = w.Build()[0];
    MemoryStream stream(setup0);
    SetupData d;
    // NT 10.0 lies within every version range the script below sets: from 3.51, 4.0 or 5.0 on, and
    // below 11.0.
    LoadSetupData(stream, {0x0A00, true, true, false}, d);
    return d;
}

} // namespace

TEST(SetupScript, EverySectionReachesTheSetupData) {
    // The raw string keeps backslashes and quotes as a script file has them. A closing parenthesis
    // followed directly by a quote would end it early, so no script line may contain that pair.
    SetupData d = BuildAndLoad(R"(# sample
[Setup]
AppName = Quillix
AppVerName = "Quillix 1.0"
DefaultDirName = {pf}\Quillix
DefaultGroupName = Quillix
LicenseFile = LICENSE.txt
MinVersion = 4.0,3.51
OnlyBelowVersion = 0,11.0
BackColor = $800000
Flags = UseAppFolder, WithUninstaller PlainBackground
Compression = none

[Dirs]
Name="{app}\Comps" Flags=NeverUninstall

[Files]
Source=QUILLX.exe DestName="{app}\QUILLX.exe" CopyMode=KeepNewer Flags="SharedFile CompareTimeStamps" Version=1.2.3.4 Attribs=ReadOnly
Source=readme.txt DestName="{app}\Read me.txt" Flags=Readme Time="2001-02-03 04:05:06" MinVersion=0,5.0

[Icons]
Name="{group}\Quillix" Filename="{app}\QUILLX.exe" Parameters="/a ""quoted""" IconIndex=2 Flags=RunMinimized

[INI]
Filename="{win}\qx.ini" Section=Paths Key=Home String={app} Flags=WriteValue

[Registry]
Root=HKLM Subkey="Software\Brenmor\QX" ValueName=Level ValueType=dword ValueData=0x102 Flags=DeleteKeyAtUninstall
Root=HKEY_CURRENT_USER Subkey=Software\Brenmor ValueType=binary ValueData="00 ff 10"

[DeleteBeforeInstall]
Name="{app}\*.tmp" Type=FilesAndFolders
[DeleteAtUninstall]
Name="{app}\Comps" Type=FolderIfEmpty
[Run]
Filename="{app}\QUILLX.exe" Flags=NoWait
[UninstallRun]
Filename="{app}\cleanup.exe" Parameters=/quiet WorkingDir={tmp}
)");
    EXPECT_EQ(d.Header.AppName, "Quillix");
    EXPECT_EQ(d.Header.AppVerName, "Quillix 1.0");
    EXPECT_EQ(d.Header.DefaultDirName, "{pf}\\Quillix");
    // "4.0,3.51" puts the first version in the low word (0x0400) and the second in the high word,
    // where minor 51 is 0x33, giving 0x0333.
    EXPECT_EQ(d.Header.FromVersion, 0x03330400u);
    EXPECT_EQ(d.Header.BeforeVersion, 0x0B000000u);
    EXPECT_EQ(d.Header.BackColor, 0x800000);
    // One Flags list fills two fields: PlainBackground lands in Flags2, the other two in Flags.
    // The list mixes a comma and a space, and both must separate names.
    EXPECT_EQ(d.Header.Flags, HeaderFlag::UseAppFolder | HeaderFlag::WithUninstaller);
    EXPECT_EQ(d.Header.Flags2, HeaderFlag2::PlainBackground);
    // Stops the test here if there is no licence, since the next check dereferences it.
    ASSERT_TRUE(d.LicenseText);
    EXPECT_EQ(*d.LicenseText, "Licence text");

    ASSERT_EQ(d.Dirs.size(), 1u);
    EXPECT_EQ(d.Dirs[0].Flags, DirFlag::NeverUninstall);
    EXPECT_EQ(d.Dirs[0].FromVersion, 0x04000400u);  // entries default to Windows 95 and NT 4.0 on

    ASSERT_EQ(d.Files.size(), 2u);
    EXPECT_EQ(d.Files[0].CopyMode, CopyMode::KeepNewer);
    EXPECT_EQ(d.Files[0].Flags, FileFlag::SharedFile);
    EXPECT_EQ(d.Files[0].Flags2, FileFlag2::CompareTimeStamps);
    EXPECT_EQ(d.Files[0].VersionMS, 0x00010002u);
    EXPECT_EQ(d.Files[0].VersionLS, 0x00030004u);
    EXPECT_EQ(d.Files[0].Attributes, 1u);
    // This entry has no Time key, so the time is the one Loader returned.
    EXPECT_EQ(d.Files[0].LastWriteTime, 0x01D0000000000000ull);
    // "MZ program bytes" is 16 characters long.
    EXPECT_EQ(d.Files[0].UncompressedSize, 16);
    EXPECT_EQ(d.Files[1].DestName, "{app}\\Read me.txt");
    EXPECT_EQ(d.Files[1].FromVersion, 0x05000000u);
    EXPECT_EQ(d.Files[1].LastWriteTime, ParseFileTime("2001-02-03 04:05:06"));

    ASSERT_EQ(d.Icons.size(), 1u);
    // Inside a quoted value two quotes stand for one, and the third at the end closes the value.
    EXPECT_EQ(d.Icons[0].Parameters, "/a \"quoted\"");
    EXPECT_EQ(d.Icons[0].IconIndex, 2);
    ASSERT_EQ(d.IniEntries.size(), 1u);
    EXPECT_EQ(d.IniEntries[0].Value, "{app}");
    ASSERT_EQ(d.RegEntries.size(), 2u);
    EXPECT_EQ(d.RegEntries[0].RootKey, 0x80000002u);
    // A dword is stored as four bytes, lowest first: 0x102 becomes 02 01 00 00. The explicit
    // length keeps the zeros in the expected string.
    EXPECT_EQ(d.RegEntries[0].ValueData, std::string("\x02\x01\x00\x00", 4));
    // The first entry gives its root in the short form HKLM, this one by its full name; both must
    // be understood.
    EXPECT_EQ(d.RegEntries[1].RootKey, 0x80000001u);
    EXPECT_EQ(d.RegEntries[1].ValueType, RegType::Binary);
    EXPECT_EQ(d.RegEntries[1].ValueData, std::string("\x00\xff\x10", 3));
    ASSERT_EQ(d.DeleteBeforeInstall.size(), 1u);
    EXPECT_EQ(d.DeleteBeforeInstall[0].Kind, EraseKind::FilesAndFolders);
    EXPECT_EQ(d.DeleteAtUninstall[0].Kind, EraseKind::FolderIfEmpty);
    EXPECT_EQ(d.RunAfterInstall[0].Flags, ExecFlag::NoWait);
    EXPECT_EQ(d.RunAtUninstall[0].WorkingDir, "{tmp}");
}

// A file time counts steps of 100 nanoseconds from the start of 1601, so one second is 10000000.
TEST(SetupScript, FileTimesAreWindowsFileTimes) {
    EXPECT_EQ(ParseFileTime("1601-01-01 00:00:00"), 0u);
    EXPECT_EQ(ParseFileTime("1970-01-01 00:00:00"), 116444736000000000ull);
    // This date lies just past 29 February 2000. Leaving out that leap day would give a result
    // 864000000000 too small.
    EXPECT_EQ(ParseFileTime("2000-03-01 00:00:01"), 125963424010000000ull);
}

// Lines count from 1. Keys and section names come back in lower case (Colour as colour), while
// flags and values are quoted as written (Sometimes).
TEST(SetupScript, MistakesNameTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"AppName = x", "line 1: text outside a section"},
        {"[Setup]\nColour = red", "line 2: unknown key colour"},
        {"[Dirs]\nName=a Flags=Sometimes", "line 2: unknown flag Sometimes"},
        {"[Dirs]\nFlags=NeverUninstall", "line 2: missing name"},
        {"[Dirs]\nName=a Extra=1", "line 2: unknown key extra"},
        {"[Dirs]\nName=\"a", "line 2: unterminated quoted value"},
        {"[Files]\nSource=none.exe DestName=x", "line 2: no file none.exe"},
        {"[Files]\nSource=QUILLX.exe DestName=x Version=1.2", "line 2: bad file version 1.2"},
        {"[Registry]\nSubkey=x", "line 2: missing root"},
        {"[Registry]\nRoot=HKLM Subkey=x ValueType=binary ValueData=abc", "line 2: binary data needs two hex digits per byte"},
        {"[Setup]\nMinVersion=4.0", "line 2: expected two versions: 4.0"},
        {"[Setup]\nMinVersion=4.0,x", "line 2: bad version x"},
        {"[Nowhere]\nName=a", "line 2: unknown section [nowhere]"},
        {"[Run]\nFilename=a Filename=b", "line 2: key given twice: filename"},
    };
    // Each case gets a fresh writer, so nothing parsed before an earlier mistake can affect it.
    // ADD_FAILURE does not leave the loop, so the remaining cases still run.
    for (auto [script, message] : cases) {
        SetupWriter w;
        try {
            ParseSetupScript(script, Loader, w);
            ADD_FAILURE() << script;
        } catch (const ScriptError& e) {
            EXPECT_STREQ(e.what(), message) << script;
        }
    }
}

TEST(SetupScript, TheProgramsOwnDescriptionIsValid) {
    // The build fills in the file list, so the description is read where it wrote it.
    const char* written = std::getenv("QX_SETUP_DESCRIPTION");
    // A std::string must not be made from a null pointer, so the test ends here when the variable
    // is not set.
    ASSERT_NE(written, nullptr);
#ifdef _WIN32
    // Wine shows the root of the host's file system as drive Z:, so an absolute Unix path works
    // with that prefix.
    std::string path = std::string("Z:") + written;
#else
    std::string path = written;
#endif
    StdFileStream file(path);
    std::string text(size_t(file.Size()), '\0');
    file.Read(text.data(), text.size());
    SetupWriter w;
    std::vector<std::string> named;
    // Each name asked for is noted and answered with three dummy bytes, so the real files need not
    // exist for this test.
    ParseSetupScript(text, [&](const std::string& name) {
        named.push_back(name);
        return ScriptFile{Bytes{1, 2, 3}, 0};
    }, w);
    EXPECT_EQ(w.Header.AppName, "Quillix");
    EXPECT_NE(std::find(named.begin(), named.end(), "QUILLX.exe"), named.end());
    EXPECT_NE(std::find(named.begin(), named.end(), "QGFX.dll"), named.end());
    Bytes setup0 = w.Build()[0];
    MemoryStream stream(setup0);
    SetupData d;
    LoadSetupData(stream, {0x0A00, true, true, false}, d);
    // Holds only while every name loaded belongs to a file entry. A LicenseFile is fetched through
    // the loader as well and would add a name without a file.
    EXPECT_EQ(d.Files.size(), named.size());
}
