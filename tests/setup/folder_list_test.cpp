// The folder list's items and names, and the drive list's lines.
#include <gtest/gtest.h>

#include "folder_list.h"

using namespace setup;

namespace {

// The subfolders go in unsorted, with the "." and ".." that a directory search returns. Those two
// must be dropped and the rest sorted one level below the current folder, here at level 3 under
// "System" at level 2.
TEST(FolderList, ItemsOnTheWayDownThenSortedSubfolders) {
    const auto items = FolderItems("C:\\Windows\\System", {"spool", "Color", ".", "..", "drivers"});
    const struct {
        const char* Name;
        FolderKind Kind;
        int Level;
        const char* Folder;
    } expected[] = {
        {"C:\\", fkOpen, 0, "C:\\"},
        {"Windows", fkOpen, 1, "C:\\Windows"},
        {"System", fkCurrent, 2, "C:\\Windows\\System"},
        {"Color", fkClosed, 3, "C:\\Windows\\System\\Color"},
        {"drivers", fkClosed, 3, "C:\\Windows\\System\\drivers"},
        {"spool", fkClosed, 3, "C:\\Windows\\System\\spool"},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Name, expected[i].Name) << i;
        EXPECT_EQ(items[i].Kind, expected[i].Kind) << i;
        EXPECT_EQ(items[i].Level, expected[i].Level) << i;
        EXPECT_EQ(FolderOfItem(items, i, "C:\\Windows\\System"), expected[i].Folder) << i;
    }
    // An index one past the last item gives an empty folder instead of reading beyond the list.
    EXPECT_EQ(FolderOfItem(items, items.size(), "C:\\Windows\\System"), "");
}

// A share's root takes in server and share name, so "\\srv\share\a\b" has three items: the root,
// "a" and "b". A path without a full root, such as "\\srv" or "relative", has no root and no
// items.
TEST(FolderList, RootsAndRootFolders) {
    const struct {
        const char *Directory, *Root;
        size_t Items;
    } cases[] = {
        {"C:\\", "C:\\", 1},       {"d:\\x", "d:\\", 2},          {"\\\\srv\\share\\a\\b", "\\\\srv\\share\\", 3},
        {"\\\\srv\\share", "\\\\srv\\share\\", 1}, {"\\\\srv", "", 0}, {"\\\\\\x", "", 0}, {"relative", "", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RootOfPath(c.Directory), c.Root) << c.Directory;
        const auto items = FolderItems(c.Directory, {});
        EXPECT_EQ(items.size(), c.Items) << c.Directory;
        // With no subfolders given, the last item is the directory itself.
        if (!items.empty()) EXPECT_EQ(items.back().Kind, fkCurrent) << c.Directory;
    }
}

// A name all in capitals is shown in small letters where the file system keeps case but does not
// tell cases apart. "C:\" is left as it is, and a case-sensitive system's names are not touched.
TEST(FolderList, NamesFollowTheFileSystem) {
    const struct {
        const char* Name;
        bool KeepsCase, CaseSensitive;
        const char* Shown;
    } cases[] = {
        {"Program Files", true, false, "Program Files"}, {"WINDOWS", true, false, "windows"},
        {"C:\\", true, false, "C:\\"},                   {"WINDOWS", true, true, "WINDOWS"},
        {"Program Files", false, false, "program files"}, {"MixedCase", false, true, "MixedCase"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayFolderName(c.Name, c.KeepsCase, c.CaseSensitive), c.Shown) << c.Name;
}

// A removable drive's name is left out of its line. The other kinds show it after a space, which
// stays when the name is empty, as in "d: ". The last flag sets the case of the whole line, name
// included.
TEST(DriveList, LineOfEachKindOfDrive) {
    const struct {
        char Letter;
        DriveKind Kind;
        const char* Name;
        bool Upper;
        const char* Line;
    } cases[] = {
        {'A', dkRemovable, "ignored", false, "a:"},   {'a', dkRemovable, "", true, "A:"},
        {'C', dkFixed, "System", false, "c: system"}, {'c', dkFixed, "System", true, "C: SYSTEM"},
        {'N', dkRemote, "\\\\Srv\\Share", false, "n: \\\\srv\\share"}, {'D', dkCdRom, "", false, "d: "},
    };
    for (const auto& c : cases) EXPECT_EQ(DriveItemText(c.Letter, c.Kind, c.Name, c.Upper), c.Line) << c.Line;
}

} // namespace
