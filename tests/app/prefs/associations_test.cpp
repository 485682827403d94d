#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>

#include "registry.h"
#include "settings/associations.h"

namespace {

// A classes root of the test's own under HKCU, removed afterwards.
class AssociationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        where.root = HKEY_CURRENT_USER;
        where.path = "Software\\QuillixTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(rd());
    }
    void TearDown() override {
        TRegistry reg;
        reg.DeleteKey("\\" + where.path);
    }

    // Sets an extension's class (creating its key).
    void SetClass(const std::string& ext, const std::string& cls) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + where.path + "\\" + ext, true));
        reg.WriteString("", cls);
    }
    // The extension's class; "<none>" when it has no key, "<no class>" when
    // its key has no default value.
    std::string ClassOf(const std::string& ext) {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(where.path + "\\" + ext)) return "<none>";
        if (!reg.ValueExists("")) return "<no class>";
        return reg.ReadString("");
    }
    void SetValue(const std::string& ext, const std::string& name, const std::string& value) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + where.path + "\\" + ext, true));
        reg.WriteString(name, value);
    }
    bool Kept(const std::string& ext, std::string* old = nullptr) {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(where.path + "\\Quillix")) return false;
        if (!reg.ValueExists(ext)) return false;
        if (old) *old = reg.ReadString(ext);
        return true;
    }

    ClassesRoot where;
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
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(where.path + "\\Quillix\\shell\\open\\command"));
    EXPECT_EQ(reg.ReadString(""), "\"" + program + "\" \"%1\"");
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

}  // namespace
