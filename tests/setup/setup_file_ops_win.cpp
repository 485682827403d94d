// File and registry operations on a test folder and a test registry key.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common_win.h"
#include "file_ops_win.h"
#include "restart_queue_win.h"
#include "setup_errors.h"
#include "setup_samples.h"
#include "setup_text.h"
#include "pending_deletes_kept.h"
#include "win_fixture.h"
#include "../../graphics/utf8.h"

using namespace setup;
using namespace setup_test;

namespace {

// Makes one level only, so the parent has to exist already. A failure is not reported here and
// shows up in the checks that follow.
void MakeFolder(const std::string& path) { CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr); }

} // namespace

TEST(FileOps, TempNamesAreFreeAndWellFormed) {
    TestFolder folder;
    // A fixed seed makes the sequence of names repeatable. The same seed is set again before each
    // further call, so that every call starts with the same candidate.
    SeedRandom(12345);
    std::string first = MakeTempName(folder.Path(), ".tmp");
    // The parts are the backslash, "rv-", five characters and ".tmp", so a name such as
    // rv-00001.tmp adds 13 characters to the folder's path, backslash included.
    ASSERT_EQ(first.size(), folder.Path().size() + 1 + 3 + 5 + 4);
    // Searching backwards from position 0 can match only at the very start, so the result 0 means
    // that the name has this prefix.
    EXPECT_EQ(first.rfind(folder.Path() + "\\rv-", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
    // The function only finds a free name and creates nothing, so the name stays free until the
    // caller makes the file.
    EXPECT_FALSE(PathExists(first));
    // The same start again finds the first name taken and moves on.
    WriteBytes(first, {'x'});
    SeedRandom(12345);
    std::string second = MakeTempName(folder.Path(), ".tmp");
    EXPECT_NE(second, first);
    EXPECT_FALSE(PathExists(second));
    MakeFolder(second);  // a folder takes a name as well
    SeedRandom(12345);
    std::string third = MakeTempName(folder.Path(), ".tmp");
    // Now a file holds the first name and a folder the second, and the search has to step over
    // both.
    EXPECT_NE(third, second);
    EXPECT_NE(third, first);
}

TEST(FileOps, WininitGetsTheRenameLine) {
    TestFolder folder;
    std::string wininit = folder / "WININIT.INI";
    std::string temp = folder / "rv-00001.tmp";
    std::string dest = folder / "QGFX.dll";
    WriteBytes(temp, {'n'});
    WriteBytes(dest, {'o'});

    // WININIT.INI does not exist yet, so the call has to make both the file and its section. In
    // the line the destination stands on the left and the temporary file on the right.
    RestartReplaceInWininit(wininit, temp, dest);
    EXPECT_EQ(ReadText(wininit), "[rename]\r\n" + ShortPathOf(dest) + "=" + ShortPathOf(temp) + "\r\n");

    WriteBytes(wininit, Bytes{});
    std::string existing = "[Rename]\r\nA=B\r\n[Other]\r\nx=1\r\n";
    WriteBytes(wininit, Bytes(existing.begin(), existing.end()));
    // An empty destination asks for deletion, which is written as a rename to NUL. The section is
    // found although its name is spelled [Rename], and the new line goes after A=B and before
    // [Other], leaving the other lines alone.
    RestartReplaceInWininit(wininit, temp, "");
    EXPECT_EQ(ReadText(wininit), "[Rename]\r\nA=B\r\nNUL=" + ShortPathOf(temp) + "\r\n[Other]\r\nx=1\r\n");

    // Nothing but WININIT.INI and the two files is left in the folder.
    int count = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Utf8ToWide(folder / "*").c_str(), &found);
    do {
        // Skips "." and "..". A working copy left behind by the rewriting of WININIT.INI would
        // raise the count to four.
        if (found.cFileName[0] != L'.') ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(count, 3);
}

TEST(FileOps, RestartReplaceOnNtSchedulesTheMove) {
    // The scheduled operations live in HKLM; what both calls queue goes again.
    HKEY key;
    // Opening the key only tests for the rights that queueing needs, so it is closed again at
    // once.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        GTEST_SKIP() << "no write access to the session manager key";
    RegCloseKey(key);
    // Declared before the first RestartReplace and before folder and nt, so it exists when the
    // entries are queued and is destroyed after those two.
    PendingDeletesKept pending;

    TestFolder folder;
    std::string temp = folder / "rv-00002.tmp";
    WriteBytes(temp, {'n'});
    PlatformScope nt(Nt(0x0A00));
    RestartReplace(temp, "");
    const std::vector<std::string> names = PendingDeletesKept::Names();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [&](const std::string& f) { return f.find(FileNameOf(temp)) != std::string::npos; }));

    // Both outcomes pass: the call returns, or it raises an Exception whose text starts as below.
    // Another text fails the check.
    try {
        RestartReplace(folder / "missing.tmp", folder / "x");
        SUCCEED();  // Windows accepts a delayed move of a missing file
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("MoveFileEx failed; code ", 0), 0u);
    }
}

TEST(FileOps, RemoveTreeOfPatternsAndFolders) {
    TestFolder folder;
    std::string base = folder / "app";
    MakeFolder(base);
    WriteBytes(base + "\\a.tmp", {'1'});
    WriteBytes(base + "\\b.tmp", {'2'});
    WriteBytes(base + "\\keep.txt", {'3'});
    // Windows refuses to delete a file with this attribute, so RemoveTree has to clear it first.
    SetFileAttributesW(Utf8ToWide(base + "\\b.tmp").c_str(), FILE_ATTRIBUTE_READONLY);
    MakeFolder(base + "\\sub.tmp");
    WriteBytes(base + "\\sub.tmp\\inner.txt", {'4'});
    MakeFolder(base + "\\sub.tmp\\deeper");
    WriteBytes(base + "\\sub.tmp\\deeper\\x.dat", {'5'});

    // Files matching the pattern only; the matching folder stays.
    EXPECT_TRUE(RemoveTree(base + "\\*.tmp", false, true, nullptr, false));
    EXPECT_FALSE(PathExists(base + "\\a.tmp"));
    EXPECT_FALSE(PathExists(base + "\\b.tmp"));  // read-only files go too
    EXPECT_TRUE(PathExists(base + "\\keep.txt"));
    EXPECT_TRUE(PathExists(base + "\\sub.tmp\\inner.txt"));

    // Recursive: matching folders go with their whole contents.
    EXPECT_TRUE(RemoveTree(base + "\\*.tmp", false, true, nullptr, true));
    EXPECT_FALSE(PathExists(base + "\\sub.tmp"));
    EXPECT_TRUE(PathExists(base + "\\keep.txt"));

    // A folder that is not empty cannot go without deleting files.
    EXPECT_FALSE(RemoveTree(base, true, false, nullptr, false));
    EXPECT_TRUE(FolderExists(base));

    // The folder remover decides for every folder, also the nested ones.
    MakeFolder(base + "\\n");
    std::vector<std::string> asked;
    // The callback refuses each folder, so both stay on the disk and the whole call reports false.
    EXPECT_FALSE(RemoveTree(base, true, true, [&](const std::string& f) {
        asked.push_back(f);
        return false;
    }, true));
    // The inner folder is asked about before the one that holds it, since Windows removes only
    // empty folders.
    EXPECT_EQ(asked, (std::vector<std::string>{base + "\\n", base}));
    // Without a callback RemoveTree removes the folders itself. This also shows that the refusals
    // above left the base folder in place.
    EXPECT_TRUE(RemoveTree(base, true, true, nullptr, true));
    EXPECT_FALSE(PathExists(base));
}

TEST(FileOps, RemoveTreeNeverFollowsALinkedFolder) {
    TestFolder folder;
    std::string outside = folder / "outside";
    MakeFolder(outside);
    WriteBytes(outside + "\\precious.txt", {'p'});
    std::string base = folder / "app";
    MakeFolder(base);
    WriteBytes(base + "\\own.txt", {'o'});
    std::string link = base + "\\link";
    // Making a link can need a right that the account lacks, so a failure here skips the test.
    if (!CreateSymbolicLinkW(Utf8ToWide(link).c_str(), Utf8ToWide(outside).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "folder links cannot be made here (error " << GetLastError() << ")";
    DWORD attributes = GetFileAttributesW(Utf8ToWide(link).c_str());
    // The reparse attribute is what sets a link apart from an ordinary folder. Where it does not
    // show, the test would prove nothing.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) GTEST_SKIP() << "the link does not show as a reparse point";

    // The link counts as an entry of the tree and is removed, but what it points to lies outside
    // and must keep its file.
    RemoveTree(base, true, true, nullptr, true);
    EXPECT_TRUE(PathExists(outside + "\\precious.txt"));
    EXPECT_FALSE(PathExists(base + "\\own.txt"));
    EXPECT_FALSE(PathExists(link));
}

TEST(FileOps, SharedUseCountsTable) {
    TestKey key("shared");
    // One row gives the value stored beforehand, whether the file existed before the installation,
    // and the type and bytes expected after one more use is added.
    struct Case {
        const char* name;
        DWORD type;       // 0 = no value
        Bytes stored;
        bool existed;
        DWORD expectedType;
        Bytes expected;
    };
    // Gives the bytes of a REG_SZ value with its closing null. With the two-byte wchar_t of
    // Windows, L"3" becomes four bytes.
    auto sz = [](const wchar_t* text) {
        const BYTE* p = reinterpret_cast<const BYTE*>(text);
        return Bytes(p, p + (wcslen(text) + 1) * sizeof(wchar_t));
    };
    // A readable positive count goes up by one and keeps its type. Otherwise counting starts
    // afresh as a REG_DWORD, with 1 for a new file and 2 for one that existed before, since its
    // earlier owner counts too. Binary data is read with the lowest byte first and widened to four
    // bytes: {5, 1} is 261 and becomes 262, stored as {6, 1, 0, 0}. Five bytes are too long to be
    // a count.
    const Case cases[] = {
        {"new", 0, {}, false, REG_DWORD, {1, 0, 0, 0}},
        {"new, existed before", 0, {}, true, REG_DWORD, {2, 0, 0, 0}},
        {"text count", REG_SZ, sz(L"3"), false, REG_SZ, sz(L"4")},
        {"dword count", REG_DWORD, {7, 0, 0, 0}, false, REG_DWORD, {8, 0, 0, 0}},
        {"short binary count", REG_BINARY, {5, 1}, false, REG_BINARY, {6, 1, 0, 0}},
        {"negative count", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, true, REG_DWORD, {2, 0, 0, 0}},
        {"zero, existed before", REG_DWORD, {0, 0, 0, 0}, true, REG_DWORD, {2, 0, 0, 0}},
        {"long binary", REG_BINARY, {1, 2, 3, 4, 5}, false, REG_DWORD, {1, 0, 0, 0}},
        {"text that is no number", REG_SZ, sz(L"many"), false, REG_DWORD, {1, 0, 0, 0}},
        {"other type", REG_MULTI_SZ, sz(L"3"), false, REG_DWORD, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The full path is the name of the registry value. With the case's name in it, the cases
        // share one key without touching each other's counts.
        std::string file = std::string("C:\\Program Files\\Quillix\\") + c.name + ".dll";
        std::wstring name = Utf8ToWide(file);
        if (c.type) RegSetValueExW(key.Key(), name.c_str(), 0, c.type, c.stored.data(), DWORD(c.stored.size()));
        AddSharedUseIn(HKEY_CURRENT_USER, key.Path(), file, c.existed);
        DWORD type = 0;
        BYTE data[64];
        // Goes in as the room in the buffer and comes back as the length of the value, so the
        // comparison below covers the length as well as the bytes.
        DWORD size = sizeof data;
        ASSERT_EQ(RegQueryValueExW(key.Key(), name.c_str(), nullptr, &type, data, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.expectedType) << c.name;
        EXPECT_EQ(Bytes(data, data + size), c.expected) << c.name;
    }
}

TEST(FileOps, SharedUseKeyThatCannotOpenRaises) {
    try {
        // The number is no open registry key, so opening the subkey must fail. As it is none of
        // the predefined roots either, the message shows it as eight hexadecimal digits.
        AddSharedUseIn(reinterpret_cast<HKEY>(intptr_t(0x12345)), "Software\\x", "x", false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Error opening registry key:\r\n0x00012345\\Software\\x");
    }
}

TEST(FileOps, VersionAndTimeQueries) {
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(ReadFileVersion(SystemFolder() + "\\kernel32.dll", info));
    // Windows puts this fixed signature into each VS_FIXEDFILEINFO, so finding it shows that the
    // structure was really filled.
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    TestFolder folder;
    std::string text = folder / "plain.txt";
    WriteBytes(text, {'t'});
    // A file without version information and a missing file are both ordinary answers: false, with
    // no exception.
    EXPECT_FALSE(ReadFileVersion(text, info));
    EXPECT_FALSE(ReadFileVersion(folder / "missing.dll", info));

    FILETIME time{1, 1};
    ASSERT_TRUE(GetLastWriteTime(text, time));
    // Reads the same time directly from Windows, so the expected value does not come from the
    // function under test.
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    GetFileAttributesExW(Utf8ToWide(text).c_str(), GetFileExInfoStandard, &attributes);
    EXPECT_EQ(time.dwLowDateTime, attributes.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(time.dwHighDateTime, attributes.ftLastWriteTime.dwHighDateTime);
    // Starting from values other than zero lets the check below tell a cleared result from one
    // that was left alone.
    time = FILETIME{1, 1};
    // A folder does not count as a file even though it exists. The two halves joined by OR are
    // zero only if both were cleared.
    EXPECT_FALSE(GetLastWriteTime(folder.Path(), time));
    EXPECT_EQ(time.dwLowDateTime | time.dwHighDateTime, 0u);
    EXPECT_FALSE(GetLastWriteTime(folder / "missing", time));
}

TEST(FileOps, RunProgramWaitsAndReportsFailures) {
    TestFolder folder;
    std::string cmd = SystemFolder() + "\\cmd.exe";
    int pumped = 0;
    // Starts at a value that is not success, so the 0 expected below must have been written by
    // RunProgram.
    DWORD error = 99;
    // The command "cd" without an argument prints the current folder. The relative name where.txt
    // is resolved against the same folder, so the file's place and its text both show that the
    // working folder was passed on.
    ASSERT_TRUE(RunProgram(cmd, "/c cd > where.txt", folder.Path(), error, [&] { ++pumped; }, true));
    EXPECT_EQ(error, 0u);
    EXPECT_GE(pumped, 1);
    std::string where = ReadText(folder / "where.txt");  // written before RunProgram returned
    // Only the last part of the path is compared, so another spelling of the folders above it does
    // no harm.
    EXPECT_NE(where.find(FileNameOf(folder.Path())), std::string::npos) << where;

    // No process starts here, so false comes back with the Windows error code in error. The
    // callback may be null.
    EXPECT_FALSE(RunProgram(folder / "missing.exe", "", "", error, nullptr, true));
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
}

// The restart queue loses the deletions of installed paths only: moves,
// replacements and the deletions of other paths stay, in their order.
TEST(FileOps, OnlyTheDeletionsOfInstalledPathsLeaveTheRestartQueue) {
    // Builds the layout of a REG_MULTI_SZ value: a null after each name and one more at the end.
    // Names come in pairs, source then destination, and an empty destination means deletion, so
    // {a, ""} becomes a followed by three nulls. No names give an empty string without the final
    // null.
    auto queue = [](std::initializer_list<const wchar_t*> names) {
        std::wstring q;
        for (const wchar_t* n : names) q += std::wstring(n) + L'\0';
        return names.size() == 0 ? q : q + L'\0';
    };
    // The folder is listed with a backslash at its end while the queue names it without one, so
    // the comparison has to disregard it.
    const std::vector<std::string> installed = {"C:\\Apps\\Quillix\\QGFX.dll", "C:\\Apps\\Quillix\\"};
    const struct {
        const char* what;
        std::wstring before, after;
    } cases[] = {
        {"a deletion of an installed file, as the system writes it",
         queue({L"\\??\\C:\\Apps\\Quillix\\QGFX.dll", L""}), queue({})},
        {"the same in other letters, without the prefix", queue({L"c:\\apps\\QUILLIX\\qgfx.DLL", L""}), queue({})},
        {"the application folder's removal", queue({L"\\??\\C:\\Apps\\Quillix", L""}), queue({})},
        {"a deletion of another file",
         queue({L"\\??\\C:\\Apps\\Quillix\\QGFX.dll.old", L""}), queue({L"\\??\\C:\\Apps\\Quillix\\QGFX.dll.old", L""})},
        {"a replacement of an installed file",
         queue({L"\\??\\C:\\Apps\\Quillix\\rv-00001.tmp", L"!\\??\\C:\\Apps\\Quillix\\QGFX.dll"}),
         queue({L"\\??\\C:\\Apps\\Quillix\\rv-00001.tmp", L"!\\??\\C:\\Apps\\Quillix\\QGFX.dll"})},
        {"an installed file moved away", queue({L"\\??\\C:\\Apps\\Quillix\\QGFX.dll", L"\\??\\C:\\Old\\QGFX.dll"}),
         queue({L"\\??\\C:\\Apps\\Quillix\\QGFX.dll", L"\\??\\C:\\Old\\QGFX.dll"})},
        {"ours between others, the others' order kept",
         queue({L"\\??\\C:\\a.tmp", L"", L"\\??\\C:\\Apps\\Quillix\\QGFX.dll", L"", L"\\??\\C:\\b.tmp", L"\\??\\C:\\c.tmp",
                L"\\??\\C:\\Apps\\Quillix", L""}),
         queue({L"\\??\\C:\\a.tmp", L"", L"\\??\\C:\\b.tmp", L"\\??\\C:\\c.tmp"})},
        {"an empty queue", std::wstring(), std::wstring()},
    };
    // Comparing wstrings covers their full length, nulls included, so a missing or surplus
    // terminator fails as well.
    for (const auto& c : cases) EXPECT_EQ(WithoutQueuedDeletions(c.before, installed), c.after) << c.what;
}
