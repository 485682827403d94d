// The undo run: what each record type does in roll-back and in uninstall
// mode, its order, shared-use counts and the helpers it relies on.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "common_win.h"
#include "install_test_support.h"
#include "uninstall_log_win.h"

using namespace setup;
using namespace setup_test;

namespace {

// One byte of content is enough, since the tests ask only whether the file is there. WriteBytes
// creates with CREATE_ALWAYS, so a file left from an earlier step is replaced; the parent folder
// must already exist.
void Touch(const std::string& path) { WriteBytes(path, Bytes{'x'}); }

// RegCreateKeyExW opens the key or creates it with its missing parents, so callers may name a deep
// path at once. An empty `name` writes the key's default value, which is how the file class tests
// below set the link of an extension.
void SetString(const std::string& key, const std::string& name, const std::string& value) {
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    std::wstring w = Utf8ToWide(value);
    // The size is in bytes and takes in the terminating null, as REG_SZ data should: "2" gives (1
    // + 1) * 2 = 4 bytes.
    RegSetValueExW(k, Utf8ToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                   DWORD((w.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

// Leaves a new key without values, which SetString can't do. The "key if empty" case and the
// subkey case of the file types depend on that.
void MakeKey(const std::string& key) {
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegCloseKey(k);
}

// The numeric value of HKEY_CURRENT_USER. Registry records carry their root key in the signed
// extra number, so the unsigned constant is cast to int32_t.
constexpr int32_t kHkcu = int32_t(0x80000001u);

// Surroundings for an undo run with nobody at the screen. The question about a shared file gets a
// fixed answer, and an error box becomes a test failure that doesn't stop the test, so tests using
// this also check that Undo shows no error.
UndoSurroundings Quiet(const SharedCountKey& shared, bool removeShared = true) {
    UndoSurroundings s;
    s.SharedCounts = shared;
    // Captured by value because the function object outlives this call's parameter.
    s.ConfirmRemoveShared = [removeShared](const std::string&) { return removeShared; };
    s.ShowError = [](const std::string& text) { ADD_FAILURE() << "undo error box: " << text; };
    return s;
}

} // namespace

// One record, both modes: the world before, the record, and what each mode leaves.
TEST(UndoRun, EachRecordTypeInRollBackAndUninstallMode) {
    TestFolder folder;
    QuillixTestsKey key("Undo");
    const std::string ini = folder / "t.ini";
    // A case runs in the order prepare, record, Undo, acted. `acted` is compared with the expected
    // flag of the mode, so a false there is checked as strictly as a true: the target must then
    // still be in its old state.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<void(TUndoChanges&)> record;
        std::function<bool()> acted;  // the record's action happened (mostly: its target is gone)
        bool rollBackActs, uninstallActs;
    };
    // The lambdas in the table hold references to these strings, so they must be declared before
    // the table and live as long as it does.
    const std::string file = folder / "f.txt", temp = folder / "rv-temp.tmp", sub = folder / "sub";
    // The run record holds the program, its parameters and the working folder. The command writes
    // to the relative name ran.txt, so finding that file in the test folder shows that the working
    // folder was used too.
    const std::string cmd = SystemFolder() + "\\cmd.exe";
    // The last two flags are roll-back, then uninstall. A file that existed before has false,
    // true: roll-back must not take what was there before the install, while uninstall removes it.
    // The pending temporary file has true, false, and its check looks at `temp` alone. Where a
    // neighbour is prepared as well, such as INI key L or value w, the check also demands that the
    // neighbour survives.
    std::vector<Case> cases = {
        {"run at uninstall", [] {},
         [&](TUndoChanges& l) { l.Add(LogRun, {cmd, "/c echo x> ran.txt", folder.Path()}, 0); },
         [&] { return PathExists(folder / "ran.txt"); }, false, true},
        {"delete-at-uninstall entry", [&] { Touch(file); },
         [&](TUndoChanges& l) { l.Add(LogDelete, {file}, 0x05); }, [&] { return !PathExists(file); }, false, true},
        {"created folder, empty", [&] { CreateDirectoryW(Utf8ToWide(sub).c_str(), nullptr); },
         [&](TUndoChanges& l) { l.Add(LogDelete, {sub}, DeleteExtra::IsFolder); },
         [&] { return !FolderExists(sub); }, true, true},
        {"installed file", [&] { Touch(file); }, [&](TUndoChanges& l) { l.Add(LogFile, {file, ""}, 0); },
         [&] { return !PathExists(file); }, true, true},
        {"file that existed before", [&] { Touch(file); },
         [&](TUndoChanges& l) { l.Add(LogFile, {file, ""}, FileExtra::Existed); },
         [&] { return !PathExists(file); }, false, true},
        {"pending replacement's temporary file", [&] { Touch(file); Touch(temp); },
         [&](TUndoChanges& l) { l.Add(LogFile, {file, temp}, FileExtra::Existed); },
         [&] { return !PathExists(temp); }, true, false},
        {"help file's companions", [&] { Touch(folder / "h.hlp"); Touch(folder / "h.GID"); },
         [&](TUndoChanges& l) { l.Add(LogFile, {folder / "h.hlp", ""}, 0); },
         [&] { return !PathExists(folder / "h.hlp") && !PathExists(folder / "h.GID"); }, true, true},
        {"INI value", [&] { WriteIniText("S", "K", "v", ini); WriteIniText("S", "L", "w", ini); },
         [&](TUndoChanges& l) { l.Add(LogIniValue, {ini, "S", "K"}, 0); },
         [&] { return !IniKeyExists("S", "K", ini) && IniKeyExists("S", "L", ini); }, true, true},
        {"INI section", [&] { WriteIniText("S", "K", "v", ini); },
         [&](TUndoChanges& l) { l.Add(LogIniSection, {ini, "S"}, 0); }, [&] { return SectionHasNoKeys("S", ini); },
         true, true},
        {"INI section only if empty, not empty", [&] { WriteIniText("S", "K", "v", ini); },
         [&](TUndoChanges& l) { l.Add(LogIniSection, {ini, "S"}, IniSectionExtra::OnlyIfEmpty); },
         [&] { return SectionHasNoKeys("S", ini); }, false, false},
        {"key tree", [&] { SetString(key / "T\\Sub", "v", "1"); },
         [&](TUndoChanges& l) { l.Add(LogKeyTree, {key / "T"}, kHkcu); }, [&] { return !KeyExists(key / "T"); },
         true, true},
        {"key if empty, empty", [&] { MakeKey(key / "E"); },
         [&](TUndoChanges& l) { l.Add(LogKeyIfEmpty, {key / "E"}, kHkcu); }, [&] { return !KeyExists(key / "E"); },
         true, true},
        {"key if empty, holding a value", [&] { SetString(key / "E", "v", "1"); },
         [&](TUndoChanges& l) { l.Add(LogKeyIfEmpty, {key / "E"}, kHkcu); }, [&] { return !KeyExists(key / "E"); },
         false, false},
        {"delete value", [&] { SetString(key / "V", "v", "1"); SetString(key / "V", "w", "2"); },
         [&](TUndoChanges& l) { l.Add(LogDeleteValue, {key / "V", "v"}, kHkcu); },
         [&] { return !ReadValue(key / "V", "v") && ReadValue(key / "V", "w"); }, true, true},
        {"clear value", [&] { SetString(key / "C", "v", "text"); },
         [&](TUndoChanges& l) { l.Add(LogClearValue, {key / "C", "v"}, kHkcu); },
         [&] {
             // A deleted value would be an empty result here, so this tells clearing from
             // deleting: the value must remain, still REG_SZ, with no text.
             auto v = ReadValue(key / "C", "v");
             return v && v->Type == REG_SZ && WideValueText(*v).empty();
         },
         true, true},
    };
    for (bool uninstalling : {false, true}) {
        for (const Case& c : cases) {
            // A ran.txt from before would look like a program run in the mode that must not start
            // one. If the file isn't there, the call just fails and nothing changes.
            DeleteFileW(Utf8ToWide(folder / "ran.txt").c_str());
            c.prepare();
            TUndoChanges log("Test", 0);
            c.record(log);
            // True is expected even where the record leaves its target alone, as with the key that
            // holds a value. The result therefore tells whether the run went without failure, not
            // whether something was removed.
            EXPECT_TRUE(Undo(log, uninstalling, Quiet({HKEY_CURRENT_USER, key / "Shared"})))
                << c.what << (uninstalling ? " (uninstall)" : " (roll-back)");
            // Undo uses up the records in both modes, including those it didn't act on.
            EXPECT_TRUE(log.Empty());
            EXPECT_EQ(c.acted(), uninstalling ? c.uninstallActs : c.rollBackActs)
                << c.what << (uninstalling ? " (uninstall)" : " (roll-back)");
            // Puts the world back for the next case. The folder goes with its contents, so it is
            // made again at once; the registry key needs no such step, because SetString and
            // MakeKey create missing parents.
            RemoveTree(folder.Path(), true, true, nullptr, true);
            CreateDirectoryW(Utf8ToWide(folder.Path()).c_str(), nullptr);
            DeleteRegistryTree(HKEY_CURRENT_USER, key.Path());
        }
    }
}

// With newest first, a\b goes and then a, which is empty by now. With oldest first, a would still
// hold b when its turn came and would stay behind.
TEST(UndoRun, RunsTheNewestRecordFirst) {
    TestFolder folder;
    const std::string outer = folder / "a", inner = folder / "a\\b";
    CreateDirectoryW(Utf8ToWide(outer).c_str(), nullptr);
    CreateDirectoryW(Utf8ToWide(inner).c_str(), nullptr);
    // Logged as the engine creates them: outer first. Only newest-first removes both.
    TUndoChanges log("Test", 0);
    log.Add(LogDelete, {outer}, DeleteExtra::IsFolder);
    log.Add(LogDelete, {inner}, DeleteExtra::IsFolder);
    Undo(log, true, Quiet({}));
    // Checking the outer folder is enough, since it can't go while the inner one is in it.
    EXPECT_FALSE(FolderExists(outer));
}

// A folder record removes an empty folder, never its contents. Finding user files is a normal
// outcome: Undo returns true, and an error box would fail the test through Quiet.
TEST(UndoRun, AFolderHoldingUserFilesStaysWithoutFailing) {
    TestFolder folder;
    const std::string sub = folder / "sub";
    CreateDirectoryW(Utf8ToWide(sub).c_str(), nullptr);
    Touch(sub + "\\mine.txt");
    TUndoChanges log("Test", 0);
    log.Add(LogDelete, {sub}, DeleteExtra::IsFolder);
    EXPECT_TRUE(Undo(log, true, Quiet({})));
    EXPECT_TRUE(PathExists(sub + "\\mine.txt"));
}

// The count is lowered in both modes, and the file goes when it reaches zero. Only uninstall asks
// first: from "1" with the answer No, the file stays but the count value is gone all the same. A
// file without any count stays, and no question is asked.
TEST(UndoRun, SharedFileGoesOnlyWhenItsCountEnds) {
    TestFolder folder;
    QuillixTestsKey key("UndoShared");
    const SharedCountKey shared{HKEY_CURRENT_USER, key / "SharedDLLs"};
    const std::string file = folder / "s.dll";
    struct Case {
        const char* what;
        bool uninstalling;
        const char* count;  // before; nullptr: no value
        bool answer;
        bool fileStays;
        const char* countAfter;  // nullptr: value gone
        // How often Undo must ask. Zero matters as much as one, because roll-back and a count that
        // stays above zero must not bother the user.
        int questions;
    };
    const Case cases[] = {
        {"2 to 1, roll-back", false, "2", true, true, "1", 0},
        {"2 to 1, uninstall", true, "2", true, true, "1", 0},
        {"1 to 0, roll-back", false, "1", true, false, nullptr, 0},
        {"1 to 0, uninstall, Yes", true, "1", true, false, nullptr, 1},
        {"1 to 0, uninstall, No", true, "1", false, true, nullptr, 1},
        {"no count at all", true, nullptr, true, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Earlier cases may have removed the file or left a count, so both are set afresh.
        // Deleting the whole key also gives the last case a world where the key itself doesn't
        // exist.
        Touch(file);
        DeleteRegistryTree(HKEY_CURRENT_USER, shared.Subkey);
        // The count is stored under the full path of the file as the value name, here as text.
        if (c.count) SetString(shared.Subkey, file, c.count);
        TUndoChanges log("Test", 0);
        log.Add(LogFile, {file, ""}, FileExtra::SharedCount);
        int questions = 0;
        UndoSurroundings around = Quiet(shared);
        // Replaces the fixed answer from Quiet to count the questions and to check that the full
        // path is handed over, not just the file name.
        around.ConfirmRemoveShared = [&](const std::string& name) {
            EXPECT_EQ(name, file);
            ++questions;
            return c.answer;
        };
        Undo(log, c.uninstalling, around);
        EXPECT_EQ(PathExists(file), c.fileStays) << c.what;
        auto after = ReadValue(shared.Subkey, file);
        if (c.countAfter) {
            // Fatal on purpose: the next line dereferences the result.
            ASSERT_TRUE(after) << c.what;
            EXPECT_EQ(WideValueText(*after), c.countAfter) << c.what;
        } else {
            EXPECT_FALSE(after) << c.what;
        }
        EXPECT_EQ(questions, c.questions) << c.what;
    }
}

// Covers the forms in which a count may be found in the registry. The type is kept where it can
// hold a count; at zero the value is deleted, not written as 0, and the function returns true.
TEST(SharedUseCount, DropSharedUseSteps) {
    QuillixTestsKey key("Drop");
    const SharedCountKey shared{HKEY_CURRENT_USER, key / "SharedDLLs"};
    struct Case {
        const char* what;
        DWORD type;
        std::vector<uint8_t> data;
        bool reachedZero;
        // This and the next field are read only if the count stays above zero; the rows that end
        // in "gone" leave them 0.
        DWORD typeAfter;
        uint32_t countAfter;
    };
    // Gives the raw bytes of a wide text with its terminating null, as the registry stores it:
    // L"3" becomes 33 00 00 00.
    auto text = [](const wchar_t* t) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(t);
        return std::vector<uint8_t>(p, p + (wcslen(t) + 1) * sizeof(wchar_t));
    };
    // Data that can't be read as a number counts as 2, so one drop leaves 1 and the file is kept:
    // "abc" becomes the text "1", and a REG_MULTI_SZ becomes a DWORD of 1. A DWORD of 0 counts as
    // ended and doesn't wrap round to a huge number.
    const Case cases[] = {
        {"text 3 to 2", REG_SZ, text(L"3"), false, REG_SZ, 2},
        {"text 1 to gone", REG_SZ, text(L"1"), true, 0, 0},
        {"text not a number counts as 2", REG_SZ, text(L"abc"), false, REG_SZ, 1},
        {"dword 5 to 4", REG_DWORD, {5, 0, 0, 0}, false, REG_DWORD, 4},
        {"dword 1 to gone", REG_DWORD, {1, 0, 0, 0}, true, 0, 0},
        {"one binary byte 7 to 6", REG_BINARY, {7}, false, REG_BINARY, 6},
        {"other type counts as 2, written as dword", REG_MULTI_SZ, text(L"x"), false, REG_DWORD, 1},
        {"dword of 0 to gone", REG_DWORD, {0, 0, 0, 0}, true, 0, 0},
    };
    const std::string name = "C:\\shared.dll";
    for (const Case& c : cases) {
        DeleteRegistryTree(HKEY_CURRENT_USER, shared.Subkey);
        HKEY k = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(shared.Subkey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &k, nullptr);
        RegSetValueExW(k, Utf8ToWide(name).c_str(), 0, c.type, c.data.data(), DWORD(c.data.size()));
        RegCloseKey(k);
        EXPECT_EQ(DropSharedUse(name, shared), c.reachedZero) << c.what;
        auto after = ReadValue(shared.Subkey, name);
        if (c.reachedZero) {
            EXPECT_FALSE(after) << c.what;
            continue;
        }
        ASSERT_TRUE(after) << c.what;
        EXPECT_EQ(after->Type, c.typeAfter) << c.what;
        // A count that isn't text is compared as four bytes, lowest first. This holds for the
        // binary case too: it starts as the single byte 7 and ends as 06 00 00 00.
        if (c.typeAfter == REG_SZ)
            EXPECT_EQ(WideValueText(*after), std::to_string(c.countAfter)) << c.what;
        else
            EXPECT_EQ(after->Data, (std::vector<uint8_t>{uint8_t(c.countAfter), 0, 0, 0})) << c.what;
    }
    // No count is not the same as a count that ended. False here is what keeps an uncounted shared
    // file on the disk in the test above.
    EXPECT_FALSE(DropSharedUse("C:\\never-counted.dll", shared));
}

// A group is empty only if two quoted texts are followed by the number 0. A comma within quotes
// doesn't separate, so "a,b","c",0 is empty. If the number is missing, or the text is blank or has
// no quotes, the answer is false, so an unclear reply never passes for an empty group.
TEST(UndoHelpers, ProgramManagerGroupInfo) {
    struct Case {
        const char* info;
        bool empty;
    };
    const Case cases[] = {
        {"\"Quillix\",\"QX.GRP\",0,0,0,0,0", true},  {"\"Quillix\",\"QX.GRP\",3,1,2,3,4", false},
        {"\"Quillix\",\"QX.GRP\",", false},          {"\"Quillix\",\"QX.GRP\"", false},
        {"no quotes,0,0", false},                    {"", false},
        {"\"a,b\",\"c\",0", true},
    };
    for (const Case& c : cases) EXPECT_EQ(GroupInfoSaysEmpty(c.info), c.empty) << c.info;
}

TEST(UndoHelpers, SimpleStringListGrowsByEightAndAddsOnlyNewTexts) {
    TSimpleStringList list;
    // The ninth text no longer fits the first block of eight, so the capacity goes from 8 to 16.
    for (int i = 0; i < 9; ++i) list.Add(std::to_string(i));
    EXPECT_EQ(list.Count(), 9u);
    EXPECT_EQ(list.Capacity(), 16u);
    // "3" is already in the list and is skipped. "A" and "a" differ, as the comparison heeds case,
    // so both are added: 9 + 2 = 11, with "a" at index 10.
    list.AddIfNew("3");
    list.AddIfNew("A");
    list.AddIfNew("a");
    EXPECT_EQ(list.Count(), 11u);
    EXPECT_EQ(list[10], "a");
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    // Clear gives back the storage as well, not just the texts.
    EXPECT_EQ(list.Capacity(), 0u);
}

// A log must survive the way through the disk, and the two failures must stay distinct: a file
// that opens but holds no valid log throws EDamagedLog, and one that can't be opened throws
// EInOutError.
TEST(UninstallLogFile, WriteAndReadThroughTheFileSystem) {
    TestFolder folder;
    TUndoChanges log("Quillix", 1);
    log.Add(LogDelete, {folder.Path()}, DeleteExtra::IsFolder);
    WriteUninstallLog(log, folder / "unins000.dat");
    TUndoChanges back = ReadUninstallLog(folder / "unins000.dat");
    EXPECT_EQ(back.AppId, "Quillix");
    // Fatal, because the next check reads the first record.
    ASSERT_EQ(back.Records.size(), 1u);
    EXPECT_EQ(back.Records[0].Text(0), folder.Path());
    WriteBytes(folder / "bad.dat", Bytes{'u', '1'});
    EXPECT_THROW(ReadUninstallLog(folder / "bad.dat"), EDamagedLog);
    EXPECT_THROW(ReadUninstallLog(folder / "missing.dat"), EInOutError);
}

// Removing a file class gives back the file types linked to it: each gets the
// class kept for it, or loses the link (and its key, when that was all).
TEST(UndoRun, RemovingAFileClassGivesItsFileTypesBack) {
    QuillixTestsKey key("Classes");
    // A branch that ends in Software\Classes counts as a classes key wherever it lies, so the test
    // can work under its own key and leave the user's real file types alone.
    const std::string classes = key / "Software\\Classes", quillix = classes + "\\Quillix";
    SetString(quillix + "\\shell\\open\\command", "", "\"C:\\Quillix\\QUILLX.exe\" \"%1\"");
    // The class remembers a type's former class in a value of its own key, named after the
    // extension. The type points to its class through its default value.
    struct Case {
        const char* ext;
        const char* kept;        // what the class kept for it; null: nothing
        const char* owner;       // its class before the uninstall
        bool extraValue, subkey; // it holds more than the link
        bool keyStays;
        std::string ownerAfter;  // "(none)": no default value
    };
    // For .png the kept "pngfile" comes back. An empty kept text, as for .tga, is treated like
    // none: the link is deleted and the bare key goes too. The owner is compared without regard to
    // case, so "quillix" on .bmp is a link to this class; its extra value keeps the key, as the
    // subkey does for .jpg. The .gif type belongs to another class by now and stays as it is,
    // although a kept class exists.
    const Case cases[] = {
        {".png", "pngfile", "Quillix", false, false, true, "pngfile"},
        {".pcx", nullptr, "Quillix", false, false, false, ""},
        {".tga", "", "Quillix", false, false, false, ""},
        {".bmp", nullptr, "quillix", true, false, true, "(none)"},
        {".jpg", nullptr, "Quillix", false, true, true, "(none)"},
        {".gif", "giffile", "OtherApp", false, false, true, "OtherApp"},  // linked elsewhere since
    };
    for (const Case& c : cases) {
        SetString(classes + "\\" + c.ext, "", c.owner);
        // These values lie inside the key that the undo run deletes, so Undo has to read them
        // before the tree goes.
        if (c.kept) SetString(quillix, c.ext, c.kept);
        if (c.extraValue) SetString(classes + "\\" + c.ext, "Content Type", "image/x");
        if (c.subkey) MakeKey(classes + "\\" + c.ext + "\\OpenWithProgids");
    }
    SetString(classes + "\\Other", "", "left alone");  // a class, not a file type
    TUndoChanges log("Quillix", 0);
    // The log names the class alone. The extensions have no records of their own; giving them back
    // follows from removing the class.
    log.Add(LogKeyTree, {quillix}, kHkcu);
    EXPECT_TRUE(Undo(log, true, Quiet({HKEY_CURRENT_USER, key / "SharedDLLs"})));
    EXPECT_FALSE(KeyExists(quillix));
    EXPECT_TRUE(KeyExists(classes + "\\Other"));
    for (const Case& c : cases) {
        const std::string ext = classes + "\\" + c.ext;
        EXPECT_EQ(KeyExists(ext), c.keyStays) << c.ext;
        if (!c.keyStays) continue;
        auto owner = ReadValue(ext, "");
        // "(none)" stands for a missing default value, so it can't be mistaken for one that is
        // there but empty.
        EXPECT_EQ(owner ? WideValueText(*owner) : std::string("(none)"), c.ownerAfter) << c.ext;
    }
}

// A class the log names under HKEY_CLASSES_ROOT goes from the user's own
// classes too, where the program links file types for a user who may not
// change the machine's; the types linked there are given back as well. The
// class and extension names are the test's own.
TEST(UndoRun, RemovingAClassOfTheMachineAlsoTakesItFromTheUsersClasses) {
    // This test writes to the real classes of the machine and the user. The process id in the
    // names keeps two test runs at the same time from disturbing each other.
    const std::string id = std::to_string(GetCurrentProcessId());
    const std::string name = "QuillixTestClass" + id, machineExt = ".qxm" + id, userExt = ".qxu" + id;
    const std::string user = "Software\\Classes\\";
    // An ASSERT leaves just the lambda, not the test, so the calls below are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test when a key can't be created, for instance for lack
    // of rights.
    auto setIn = [](HKEY root, const std::string& key, const std::string& valueName, const std::string& value) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, Utf8ToWide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        std::wstring w = Utf8ToWide(value);
        RegSetValueExW(k, valueName.empty() ? nullptr : Utf8ToWide(valueName).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(w.c_str()), DWORD((w.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(k);
    };
    auto exists = [](HKEY root, const std::string& key) {
        HKEY k = nullptr;
        if (RegOpenKeyExW(root, Utf8ToWide(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        RegCloseKey(k);
        return true;
    };
    // Gives "(none)" both for a missing key and for a key without a default value.
    auto classOf = [](HKEY root, const std::string& key) {
        HKEY k = nullptr;
        std::string value = "(none)";
        if (RegOpenKeyExW(root, Utf8ToWide(key).c_str(), 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS) {
            // Set again so that the result doesn't depend on what a failed read leaves in `value`.
            if (!ReadRegistryString(k, "", value)) value = "(none)";
            RegCloseKey(k);
        }
        return value;
    };
    // HKEY_CLASSES_ROOT is a merged view of the machine's and the user's classes, and a value
    // written through it goes to the user's key if one of that name exists. The machine's entries
    // are therefore written first, before the user has the class.
    ASSERT_NO_FATAL_FAILURE(setIn(HKEY_CLASSES_ROOT, name + "\\shell\\open\\command", "", "machine"));
    ASSERT_NO_FATAL_FAILURE(setIn(HKEY_CLASSES_ROOT, name, machineExt, "Old.machine"));
    ASSERT_NO_FATAL_FAILURE(setIn(HKEY_CLASSES_ROOT, machineExt, "", name));
    ASSERT_NO_FATAL_FAILURE(setIn(HKEY_CURRENT_USER, user + name + "\\shell\\open\\command", "", "user"));
    ASSERT_NO_FATAL_FAILURE(setIn(HKEY_CURRENT_USER, user + userExt, "", name));
    TUndoChanges log("Quillix", 0);
    // The number is HKEY_CLASSES_ROOT. That root is the classes key itself, so the class name is
    // the whole path.
    log.Add(LogKeyTree, {name}, int32_t(0x80000000u));
    EXPECT_TRUE(Undo(log, true, Quiet({HKEY_CURRENT_USER, "Software\\QuillixTests\\NoShared" + id})));
    EXPECT_FALSE(exists(HKEY_CLASSES_ROOT, name));
    EXPECT_FALSE(exists(HKEY_CURRENT_USER, user + name));
    // The machine's type had "Old.machine" kept for it and gets it back; the user's type had
    // nothing kept, so its key goes.
    EXPECT_EQ(classOf(HKEY_CLASSES_ROOT, machineExt), "Old.machine");
    EXPECT_FALSE(exists(HKEY_CURRENT_USER, user + userExt)) << "the user's link goes with its key";
    // These keys lie outside the test's private key, so no destructor removes them. The checks
    // above are EXPECTs, which let the test go on to this point even when one fails.
    for (const std::string& key : {name, machineExt}) DeleteRegistryTree(HKEY_CLASSES_ROOT, key);
    for (const std::string& key : {name, userExt}) DeleteRegistryTree(HKEY_CURRENT_USER, user + key);
}

// A class key is exactly one name below a Software\Classes key, or directly below
// HKEY_CLASSES_ROOT. A name that starts with a dot is a file type, and a deeper path is just a
// part of a class; neither counts.
TEST(FileClassKeys, AreTheClassesOwnKeysOnly) {
    struct Case {
        HKEY root;
        const char* key;
        bool isClass;
        const char* classes;
        const char* name;
    };
    // The path is matched without regard to case and a closing backslash is dropped, but the parts
    // come back as spelled: "SOFTWARE\classes\Quillix\" gives "SOFTWARE\classes" and "Quillix".
    // "MyClasses" shows that the whole path component must match, not just its end.
    const Case cases[] = {
        {HKEY_CURRENT_USER, "Software\\Classes\\Quillix", true, "Software\\Classes", "Quillix"},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\classes\\Quillix\\", true, "SOFTWARE\\classes", "Quillix"},
        {HKEY_CURRENT_USER, "Test\\Software\\Classes\\Q", true, "Test\\Software\\Classes", "Q"},
        {HKEY_CLASSES_ROOT, "Quillix", true, "", "Quillix"},
        {HKEY_CURRENT_USER, "Quillix", false, "", ""},
        {HKEY_CURRENT_USER, "Software\\Classes\\.png", false, "", ""},
        {HKEY_CLASSES_ROOT, ".png", false, "", ""},
        {HKEY_CURRENT_USER, "Software\\Classes\\Quillix\\shell", false, "", ""},
        {HKEY_CURRENT_USER, "Software\\MyClasses\\Quillix", false, "", ""},
        {HKEY_CURRENT_USER, "Software\\Brenmor\\QX", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string classes, name;
        const bool isClass = IsFileClassKey(c.root, c.key, classes, name);
        EXPECT_EQ(isClass, c.isClass) << c.key;
        // For a key that is no class, the two output texts are not checked, so callers should use
        // them only after a true result.
        if (!c.isClass) continue;
        EXPECT_EQ(classes, c.classes) << c.key;
        EXPECT_EQ(name, c.name) << c.key;
    }
}
