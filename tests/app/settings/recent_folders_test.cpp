#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_names.h"
#include "settings/recent_folders.h"
#include "registry.h"

namespace {

using Folders = std::vector<std::wstring>;

struct RecentFoldersTest : ::testing::Test {
    std::wstring top = L"Software\\QuillixFoldersTest" + std::to_wstring(GetCurrentProcessId());
    std::wstring base = top + L"\\QX\\";
    ~RecentFoldersTest() override {
        TRegistry reg;
        reg.DeleteKey(L"\\" + top);
    }
    TRegistry& Key(TRegistry& reg, const wchar_t* name) {
        EXPECT_TRUE(reg.OpenKey(L"\\" + base + name, true));
        return reg;
    }
};

TEST_F(RecentFoldersTest, NewestFirstEightAtMost) {
    TRecentFolders folders(base, L"OF Items");
    struct Step {
        const wchar_t* file;
        Folders expect;
    } steps[] = {
        {L"C:\\img\\a.bmp", {L"C:\\img\\"}},
        {L"D:\\x\\b.png", {L"D:\\x\\", L"C:\\img\\"}},
        {L"C:\\img\\c.gif", {L"C:\\img\\", L"D:\\x\\"}},
        {L"C:\\IMG\\d.gif", {L"C:\\IMG\\", L"C:\\img\\", L"D:\\x\\"}},  // exact text only
        {L"E:e.pcx", {L"E:", L"C:\\IMG\\", L"C:\\img\\", L"D:\\x\\"}},
        {L"plain.bmp", {L"", L"E:", L"C:\\IMG\\", L"C:\\img\\", L"D:\\x\\"}},
    };
    for (const Step& s : steps) {
        folders.AddFolderOf(s.file);
        EXPECT_EQ(folders.Items(), s.expect) << Narrow(s.file);
    }
    for (int i = 1; i <= 8; ++i) folders.AddFolderOf(L"F:\\" + std::to_wstring(i) + L"\\x.bmp");
    ASSERT_EQ(folders.Items().size(), 8u);
    EXPECT_EQ(folders.Items().front(), L"F:\\8\\");
    EXPECT_EQ(folders.Items().back(), L"F:\\1\\");
}

TEST_F(RecentFoldersTest, StoredAsF0UpwardAndReadBack) {
    {
        TRecentFolders open(base, L"OF Items");
        for (const wchar_t* f : {L"C:\\a\\1.bmp", L"C:\\b\\2.bmp", L"C:\\c\\3.bmp"}) open.AddFolderOf(f);
        open.Save();
        TRecentFolders save(base, L"SF Items");
        save.AddFolderOf(L"Z:\\out\\x.png");
        save.Save();
    }
    TRegistry reg;
    EXPECT_EQ(Key(reg, L"OF Items").ReadString(L"F0"), L"C:\\c\\");
    EXPECT_EQ(reg.ReadString(L"F2"), L"C:\\a\\");
    EXPECT_FALSE(reg.ValueExists(L"F3"));
    EXPECT_EQ(Key(reg, L"SF Items").ReadString(L"F0"), L"Z:\\out\\");

    TRecentFolders again(base, L"OF Items");
    again.Load();
    EXPECT_EQ(again.Items(), (Folders{L"C:\\c\\", L"C:\\b\\", L"C:\\a\\"}));

    // Gaps and values of another type are passed over; a shorter list leaves
    // no old value behind.
    Key(reg, L"OF Items").DeleteValue(L"F0");
    reg.WriteInteger(L"F1", 3);
    reg.WriteString(L"F7", L"Y:\\last\\");
    again.Load();
    EXPECT_EQ(again.Items(), (Folders{L"C:\\a\\", L"Y:\\last\\"}));
    again.Save();
    again.Load();
    EXPECT_EQ(again.Items(), (Folders{L"C:\\a\\", L"Y:\\last\\"}));
    EXPECT_EQ(Key(reg, L"OF Items").GetValueNames().size(), 2u);
}

TEST(FileNames, FolderAndDriveParts) {
    struct Case {
        const wchar_t* name;
        const wchar_t* path;
        const wchar_t* drive;
    } cases[] = {
        {L"C:\\a\\b.png", L"C:\\a\\", L"C:"},
        {L"C:b.png", L"C:", L"C:"},
        {L"b.png", L"", L""},
        {L"", L"", L""},
        {L"\\\\srv\\share\\dir\\f.bmp", L"\\\\srv\\share\\dir\\", L"\\\\srv\\share"},
        {L"\\\\srv\\share", L"\\\\srv\\", L"\\\\srv\\share"},
        {L"\\\\srv", L"\\\\", L""},
        {L"\\rooted\\f.bmp", L"\\rooted\\", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << Narrow(c.name);
        EXPECT_EQ(ExtractFileDrive(c.name), c.drive) << Narrow(c.name);
    }
}

}  // namespace
