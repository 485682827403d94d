#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>
#include <shlwapi.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "registry.h"
#include "settings/associations.h"
#include "utf8.h"

namespace {

// Classes of the test's own under HKCU, a "machine" and a "user" place,
// removed afterwards.
class AssociationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        base = "Software\\QuillixTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(rd());
        where.machine = {HKEY_CURRENT_USER, base + "\\Machine"};
        where.user = {HKEY_CURRENT_USER, base + "\\User"};
    }
    void TearDown() override {
        for (const std::string& key : locked) Unlock(key);
        TRegistry reg;
        reg.DeleteKey("\\" + base);
    }

    std::string PathOf(const ClassesRoot& place, const std::string& name) { return place.path + "\\" + name; }

    // Sets an extension's class (creating its key).
    void SetClass(const std::string& ext, const std::string& cls) { SetClassIn(where.machine, ext, cls); }
    void SetClassIn(const ClassesRoot& place, const std::string& ext, const std::string& cls) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + PathOf(place, ext), true));
        reg.WriteString("", cls);
    }
    // The extension's class; "<none>" when it has no key, "<no class>" when
    // its key has no default value.
    std::string ClassOf(const std::string& ext) { return ClassIn(where.machine, ext); }
    std::string ClassIn(const ClassesRoot& place, const std::string& ext) {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(PathOf(place, ext))) return "<none>";
        if (!reg.ValueExists("")) return "<no class>";
        return reg.ReadString("");
    }
    void SetValue(const std::string& ext, const std::string& name, const std::string& value) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + PathOf(where.machine, ext), true));
        reg.WriteString(name, value);
    }
    bool Kept(const std::string& ext, std::string* old = nullptr) {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(PathOf(where.machine, "Quillix"))) return false;
        if (!reg.ValueExists(ext)) return false;
        if (old) *old = reg.ReadString(ext);
        return true;
    }
    std::string CommandIn(const ClassesRoot& place) {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(PathOf(place, "Quillix\\shell\\open\\command"))) return "<none>";
        return reg.ReadString("");
    }

    // Makes a key (below the test's own) that this user may read but not
    // change, as the machine's classes are for a user without the right.
    void Lock(const std::string& path) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + path, true));
        reg.CloseKey();
        ASSERT_NO_FATAL_FAILURE(SetSecurity(path, L"D:P(A;;KRWDSD;;;WD)"));
        locked.push_back(path);
    }
    void Unlock(const std::string& path) { SetSecurity(path, L"D:P(A;;KA;;;WD)"); }
    void SetSecurity(const std::string& path, const wchar_t* sddl) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(path).c_str(), 0, READ_CONTROL | WRITE_DAC, &key),
                  ERROR_SUCCESS);
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
        LocalFree(sd);
        RegCloseKey(key);
    }

    std::string base;
    ClassesPlaces where;
    std::vector<std::string> locked;
    const std::string program = "C:\\Quillix\\QUILLX.exe";
};

TEST(NextExtensionTest, WalksTheMaskList) {
    struct Case {
        std::string list;
        std::vector<std::string> extensions;
    } cases[] = {
        {"", {}},
        {"*.bmp", {".bmp"}},
        {"*.bmp;*.dib;*.rle", {".bmp", ".dib", ".rle"}},
        {"*.jpg;*.jpeg;", {".jpg", ".jpeg"}},  // the trailing empty part ends the walk
        {"*", {}},                           // "*" alone leaves nothing
        {"*." + std::string(300, 'x'), {"." + std::string(258, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.substr(0, 40));
        std::string list = c.list;
        std::vector<std::string> got;
        for (std::string e = NextExtension(list); !e.empty(); e = NextExtension(list)) {
            got.push_back(e);
            ASSERT_LE(got.size(), 10u) << "the walk makes no progress";
        }
        EXPECT_EQ(got, c.extensions);
        EXPECT_TRUE(list.empty());
    }
}

TEST(NextExtensionTest, KeepsTheRestAfterEachPart) {
    std::string list = "*.gif;*.tga";
    EXPECT_EQ(NextExtension(list), ".gif");
    EXPECT_EQ(list, "*.tga");
}

TEST_F(AssociationsTest, AssociateKeepsTheOldClassAndWritesTheOpenCommand) {
    SetClass(".bmp", "Paint.Picture");
    Associate(".BMP", program, where);  // upper case goes to the lower-case key
    EXPECT_EQ(ClassOf(".bmp"), "Quillix");
    EXPECT_TRUE(IsAssociated(".bmp", where));
    EXPECT_TRUE(IsAssociated(".Bmp", where));
    std::string old;
    ASSERT_TRUE(Kept(".bmp", &old));
    EXPECT_EQ(old, "Paint.Picture");
    EXPECT_EQ(CommandIn(where.machine), "\"" + program + "\" \"%1\"");
    EXPECT_EQ(ClassIn(where.user, ".bmp"), "<none>") << "the machine's classes took it";
}

TEST_F(AssociationsTest, AssociatingTwiceKeepsTheFirstOldClass) {
    SetClass(".png", "Viewer.png");
    Associate(".png", program, where);
    Associate(".png", program, where);
    std::string old;
    ASSERT_TRUE(Kept(".png", &old));
    EXPECT_EQ(old, "Viewer.png");
}

// Giving back restores what was there: the kept class, or no class at all
// (an empty class here would hide the class the machine gives the
// extension), and no key where there was none.
TEST_F(AssociationsTest, RemoveRestoresTheKeptClassOrNone) {
    struct Case {
        const char* ext;
        const char* before;  // nullptr: no key at first
        const char* otherValue;  // a value of the key besides its class
        const char* after;
    } cases[] = {
        {".pcx", "Other.pcx", nullptr, "Other.pcx"},
        {".tga", nullptr, nullptr, "<none>"},
        {".gif", "", nullptr, ""},
        {".iff", nullptr, "image/x-iff", "<no class>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        if (c.before) SetClass(c.ext, c.before);
        if (c.otherValue) SetValue(c.ext, "Content Type", c.otherValue);
        EXPECT_FALSE(IsAssociated(c.ext, where));
        Associate(c.ext, program, where);
        EXPECT_TRUE(IsAssociated(c.ext, where));
        RemoveAssociation(c.ext, where);
        EXPECT_FALSE(IsAssociated(c.ext, where));
        EXPECT_EQ(ClassOf(c.ext), c.after);
        EXPECT_FALSE(Kept(c.ext)) << "the kept class is forgotten";
    }
}

TEST_F(AssociationsTest, RemoveLeavesAnotherProgramsExtensionAlone) {
    // Another program took .jpg after us: its class and our kept value stay.
    SetClass(".jpg", "First.jpg");
    Associate(".jpg", program, where);
    SetClass(".jpg", "Later.jpg");
    RemoveAssociation(".jpg", where);
    EXPECT_EQ(ClassOf(".jpg"), "Later.jpg");
    EXPECT_TRUE(Kept(".jpg"));
    // An extension we never had stays as it was, including one without a key.
    SetClass(".ico", "Icons");
    RemoveAssociation(".ico", where);
    EXPECT_EQ(ClassOf(".ico"), "Icons");
    RemoveAssociation(".emf", where);
    EXPECT_EQ(ClassOf(".emf"), "<none>");
}

TEST_F(AssociationsTest, RowStateFollowsHowManyExtensionsAreOwned) {
    const std::string masks = "*.jpg;*.jpeg;*.jpe";
    EXPECT_EQ(ExtensionListState(masks, where), 0);
    Associate(".jpeg", program, where);
    EXPECT_EQ(ExtensionListState(masks, where), 2);
    Associate(".jpg", program, where);
    Associate(".jpe", program, where);
    EXPECT_EQ(ExtensionListState(masks, where), 1);
    RemoveAssociation(".jpg", where);
    EXPECT_EQ(ExtensionListState(masks, where), 2);
    EXPECT_EQ(ExtensionListState("", where), 0);
}

// A user who may not change the machine's classes links the type in their own
// classes, which the system shows above the machine's; giving it back leaves
// the machine's as they were.
TEST_F(AssociationsTest, ARefusedMachineWriteGoesToTheUsersClasses) {
    struct Case {
        const char* what;
        const char* ext;
        const char* machineClass;  // nullptr: no key there
        const char* lock;          // the machine's key this user may not change
    } cases[] = {
        {"read-only extension key", ".pcx", "Other.pcx", ".pcx"},
        {"read-only class key", ".tga", nullptr, "Quillix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.machineClass) SetClass(c.ext, c.machineClass);
        ASSERT_NO_FATAL_FAILURE(Lock(PathOf(where.machine, c.lock)));
        const std::string before = ClassOf(c.ext);
        ASSERT_NO_THROW(Associate(c.ext, program, where));
        EXPECT_EQ(ClassIn(where.user, c.ext), "Quillix");
        EXPECT_EQ(CommandIn(where.user), "\"" + program + "\" \"%1\"");
        EXPECT_EQ(ClassOf(c.ext), before) << "the machine's classes are unchanged";
        EXPECT_TRUE(IsAssociated(c.ext, where));
        EXPECT_EQ(ExtensionListState(std::string("*") + c.ext, where), 1);
        RemoveAssociation(c.ext, where);
        EXPECT_FALSE(IsAssociated(c.ext, where));
        EXPECT_EQ(ClassIn(where.user, c.ext), "<none>") << "the user's link goes with its key";
        EXPECT_EQ(ClassOf(c.ext), before);
    }
}

TEST_F(AssociationsTest, AWriteRefusedEverywhereIsReported) {
    SetClass(".gif", "Other.gif");
    SetClassIn(where.user, ".gif", "Mine.gif");
    for (const ClassesRoot* place : {&where.machine, &where.user}) {
        ASSERT_NO_FATAL_FAILURE(Lock(PathOf(*place, ".gif")));
        ASSERT_NO_FATAL_FAILURE(Lock(PathOf(*place, "Quillix")));
    }
    EXPECT_THROW(Associate(".gif", program, where), EAssociationError);
    EXPECT_EQ(ClassOf(".gif"), "Other.gif");
    EXPECT_EQ(ClassIn(where.user, ".gif"), "Mine.gif");
    EXPECT_FALSE(IsAssociated(".gif", where));
}

// The system's own classes as the shell's file-type lookup reads them. The
// program's class in the machine's and the user's classes is put aside first
// (an installed program's command stays as it was) and the test's extension
// is one nothing else uses.
class SystemClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        ext = ".qxtest" + std::to_string(rd() % 100000);
        saved = "Software\\QuillixTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(rd());
        for (Place& p : places) {
            HKEY cls = nullptr;
            if (RegOpenKeyExW(p.root, p.cls, 0, KEY_READ, &cls) != ERROR_SUCCESS) continue;
            HKEY copy = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(saved + "\\" + p.name).c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &copy, nullptr),
                      ERROR_SUCCESS);
            p.had = RegCopyTreeW(cls, nullptr, copy) == ERROR_SUCCESS;
            RegCloseKey(copy);
            RegCloseKey(cls);
            ASSERT_TRUE(p.had);
            RegDeleteTreeW(p.root, p.cls);
        }
    }
    void TearDown() override {
        for (Place& p : places) {
            RegDeleteTreeW(p.root, (p.classes + Utf8ToWide(ext)).c_str());
            RegDeleteTreeW(p.root, p.cls);
            if (!p.had) continue;
            HKEY copy = nullptr, cls = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(saved + "\\" + p.name).c_str(), 0, KEY_READ, &copy) ==
                    ERROR_SUCCESS &&
                RegCreateKeyExW(p.root, p.cls, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &cls, nullptr) == ERROR_SUCCESS)
                RegCopyTreeW(copy, nullptr, cls);
            if (cls) RegCloseKey(cls);
            if (copy) RegCloseKey(copy);
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(saved).c_str());
    }

    // The command the system opens a file of the extension with; empty when none.
    std::wstring ShellCommand() {
        wchar_t command[1024] = {};
        DWORD size = 1024;
        if (AssocQueryStringW(0, ASSOCSTR_COMMAND, Utf8ToWide(ext).c_str(), L"open", command, &size) != S_OK)
            return {};
        return command;
    }
    // A link as a build of the program writes it, straight into one place.
    void WriteLink(HKEY root, const std::wstring& classes, const std::wstring& command) {
        for (const auto& [key, value] : {std::pair{classes + Utf8ToWide(ext), std::wstring(L"Quillix")},
                                         std::pair{classes + L"Quillix\\shell\\open\\command", command}}) {
            HKEY h = nullptr;
            ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
                      ERROR_SUCCESS);
            RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(h);
        }
    }

    struct Place {
        HKEY root;
        std::wstring classes;  // the path of the classes, ending in "\" unless empty
        const wchar_t* cls;
        std::string name;
        bool had = false;
    } places[2] = {{HKEY_CLASSES_ROOT, L"", L"Quillix", "machine"},
                   {HKEY_CURRENT_USER, L"Software\\Classes\\", L"Software\\Classes\\Quillix", "user"}};
    std::string ext, saved;
    const std::string program = "C:\\Bildér Tëst\\QUILLX.exe";
    const std::wstring command = L"\"C:\\Bildér Tëst\\QUILLX.exe\" \"%1\"";
};

TEST_F(SystemClassesTest, TheShellOpensALinkedTypeWithTheProgramAndForgetsItWhenGivenBack) {
    ASSERT_EQ(ShellCommand(), L"") << "the test's extension is in use";
    const ClassesPlaces system = ClassesPlaces::System(program);
    Associate(ext, program, system);
    EXPECT_TRUE(IsAssociated(ext, system));
    EXPECT_FALSE(IsAssociated(ext)) << "the shell opens it with another copy than the running one";
    EXPECT_EQ(ShellCommand(), command);
    RemoveAssociation(ext, system);
    EXPECT_FALSE(IsAssociated(ext, system));
    EXPECT_EQ(ShellCommand(), L"");
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, Utf8ToWide(ext).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
        << "an extension that had no key before has none after";
}

// Links that earlier builds left: one in the user's classes, which the shell
// may pass over, and one in the machine's to a copy of the program somewhere
// else. The box shows what the shell answers, and ticking it links the type so
// that the shell opens it with the program.
TEST_F(SystemClassesTest, ALinkTheShellDoesNotFollowShowsClearAndTickingRepairsIt) {
    struct Case {
        const char* what;
        HKEY root;
        std::wstring classes;
        std::wstring command;
    } cases[] = {
        {"in the user's classes", HKEY_CURRENT_USER, L"Software\\Classes\\", command},
        {"to another copy", HKEY_CLASSES_ROOT, L"", L"\"C:\\Old Build\\QUILLX.exe\" \"%1\""},
    };
    const ClassesPlaces system = ClassesPlaces::System(program);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_EQ(ShellCommand(), L"") << "the test's extension is in use";
        ASSERT_NO_FATAL_FAILURE(WriteLink(c.root, c.classes, c.command));
        const bool shellFollows = ShellCommand() == command;
        EXPECT_EQ(IsAssociated(ext, system), shellFollows);
        EXPECT_EQ(ExtensionListState("*" + ext, system), shellFollows ? 1 : 0);
        Associate(ext, program, system);
        EXPECT_EQ(ShellCommand(), command);
        EXPECT_TRUE(IsAssociated(ext, system));
        EXPECT_EQ(ExtensionListState("*" + ext, system), 1);
    }
}

// Places the shell does not read at all: ticking writes the link into both,
// and since the shell still opens the type otherwise, that is told rather
// than shown as done.
TEST_F(SystemClassesTest, ALinkTheShellStillDoesNotFollowIsReportedAndNotShownAsSet) {
    ASSERT_EQ(ShellCommand(), L"") << "the test's extension is in use";
    ClassesPlaces unread = ClassesPlaces::System(program);
    unread.machine = {HKEY_CURRENT_USER, saved + "\\Machine"};
    unread.user = {HKEY_CURRENT_USER, saved + "\\User"};
    EXPECT_THROW(Associate(ext, program, unread), EAssociationError);
    for (const ClassesRoot* place : {&unread.machine, &unread.user}) {
        SCOPED_TRACE(place->path);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(place->path + "\\" + ext));
        EXPECT_EQ(reg.ReadString(""), "Quillix");
    }
    EXPECT_FALSE(IsAssociated(ext, unread));
    EXPECT_EQ(ExtensionListState("*" + ext, unread), 0);
    EXPECT_EQ(ShellCommand(), L"");
}

}  // namespace
