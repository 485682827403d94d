/*
 * Exercises the list of recently used folders and the functions that split a file name into folder
 * and drive. AddFolderOf puts a file's folder at the front of the list, Save stores the list as
 * numbered values under a named key, and Load replaces it with what is stored there. The fixture
 * keeps its keys under a name holding the process id, so that runs side by side do not meet, and
 * its destructor deletes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_names.h"
#include "settings/recent_folders.h"
#include "registry.h"

namespace {

using Folders = std::vector<std::string>;

struct RecentFoldersTest : ::testing::Test {
    std::string top = "Software\\QuillixFoldersTest" + std::to_string(GetCurrentProcessId());
    std::string base = top + "\\QX\\";
    ~RecentFoldersTest() override {
        TRegistry reg;
        reg.DeleteKey("\\" + top);
    }
    // Opens the key from the root, making it if missing, and leaves the caller's reg on it. Later
    // reads through the same reg therefore need no second call.
    TRegistry& Key(TRegistry& reg, const char* name) {
        EXPECT_TRUE(reg.OpenKey("\\" + base + name, true));
        return reg;
    }
};

TEST_F(RecentFoldersTest, NewestFirstEightAtMost) {
    TRecentFolders folders(base, "OF Items");
    struct Step {
        const char* file;
        Folders expect;
    } steps[] = {
        {"C:\\img\\a.bmp", {"C:\\img\\"}},
        {"D:\\x\\b.png", {"D:\\x\\", "C:\\img\\"}},
        {"C:\\img\\c.gif", {"C:\\img\\", "D:\\x\\"}},
        {"C:\\IMG\\d.gif", {"C:\\IMG\\", "C:\\img\\", "D:\\x\\"}},  // exact text only
        {"E:e.pcx", {"E:", "C:\\IMG\\", "C:\\img\\", "D:\\x\\"}},
        {"plain.bmp", {"", "E:", "C:\\IMG\\", "C:\\img\\", "D:\\x\\"}},
    };
    for (const Step& s : steps) {
        folders.AddFolderOf(s.file);
        EXPECT_EQ(folders.Items(), s.expect) << s.file;
    }
    for (int i = 1; i <= 8; ++i) folders.AddFolderOf("F:\\" + std::to_string(i) + "\\x.bmp");
    ASSERT_EQ(folders.Items().size(), 8u);
    EXPECT_EQ(folders.Items().front(), "F:\\8\\");
    EXPECT_EQ(folders.Items().back(), "F:\\1\\");
}

TEST_F(RecentFoldersTest, StoredAsF0UpwardAndReadBack) {
    {
        TRecentFolders open(base, "OF Items");
        for (const char* f : {"C:\\a\\1.bmp", "C:\\b\\2.bmp", "C:\\c\\3.bmp"}) open.AddFolderOf(f);
        open.Save();
        TRecentFolders save(base, "SF Items");
        save.AddFolderOf("Z:\\out\\x.png");
        save.Save();
    }
    TRegistry reg;
    EXPECT_EQ(Key(reg, "OF Items").ReadString("F0"), "C:\\c\\");
    EXPECT_EQ(reg.ReadString("F2"), "C:\\a\\");
    EXPECT_FALSE(reg.ValueExists("F3"));
    EXPECT_EQ(Key(reg, "SF Items").ReadString("F0"), "Z:\\out\\");

    TRecentFolders again(base, "OF Items");
    again.Load();
    EXPECT_EQ(again.Items(), (Folders{"C:\\c\\", "C:\\b\\", "C:\\a\\"}));

    // Gaps and values of another type are passed over; a shorter list leaves
    // no old value behind.
    Key(reg, "OF Items").DeleteValue("F0");
    reg.WriteInteger("F1", 3);
    reg.WriteString("F7", "Y:\\last\\");
    again.Load();
    EXPECT_EQ(again.Items(), (Folders{"C:\\a\\", "Y:\\last\\"}));
    again.Save();
    again.Load();
    EXPECT_EQ(again.Items(), (Folders{"C:\\a\\", "Y:\\last\\"}));
    // The two folders were saved again as F0 and F1, so the old F2 and F7 must have been removed.
    EXPECT_EQ(Key(reg, "OF Items").GetValueNames().size(), 2u);
}

TEST(FileNames, FolderAndDriveParts) {
    struct Case {
        const char* name;
        const char* path;
        const char* drive;
    } cases[] = {
        {"C:\\a\\b.png", "C:\\a\\", "C:"},
        {"C:b.png", "C:", "C:"},
        {"b.png", "", ""},
        {"", "", ""},
        {"\\\\srv\\share\\dir\\f.bmp", "\\\\srv\\share\\dir\\", "\\\\srv\\share"},
        {"\\\\srv\\share", "\\\\srv\\", "\\\\srv\\share"},
        {"\\\\srv", "\\\\", ""},
        {"\\rooted\\f.bmp", "\\rooted\\", ""},
    };
    // The path runs through the last backslash or colon, so C:b.png gives C: with no backslash.
    // The drive of a network name is server and share together; \\srv alone has none.
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
        EXPECT_EQ(ExtractFileDrive(c.name), c.drive) << c.name;
    }
}

}  // namespace
