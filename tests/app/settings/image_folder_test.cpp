// An empty "ImageDir" stands for the user's own pictures folder: the shell's
// Pictures folder, else Documents. The open and save dialogs start there.
#include <gtest/gtest.h>
#include <windows.h>

#include <knownfolders.h>

#include <string>

#include "app/files/file_test_support.h"
#include "settings/image_folder.h"

namespace {

// The user's folder as the profile names it, read apart from the shell call
// the program makes.
std::string ProfileFolder(const wchar_t* value) {
    wchar_t raw[MAX_PATH] = {}, expanded[MAX_PATH] = {};
    // RegGetValueW takes and returns this size in bytes, not in characters.
    DWORD size = sizeof raw;
    // RRF_NOEXPAND returns a text such as %USERPROFILE%\Pictures as it is stored; the variables
    // are filled in by the separate call below. A missing value or one of another type gives an
    // empty folder name.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                     value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, raw, &size) != ERROR_SUCCESS)
        return {};
    if (!ExpandEnvironmentStringsW(raw, expanded, MAX_PATH)) return {};
    std::string folder = WideToUtf8(expanded);
    // The folders compared with this one end in a backslash, so one is added where the profile has
    // none.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

TEST(ImageFolder, AnEmptySettingTakesPicturesThenDocuments) {
    // Each row takes away one more source: the setting wins, then Pictures, then Documents, and
    // with nothing left the result is empty.
    struct Case {
        const char* imageDir;
        const char* pictures;
        const char* documents;
        const char* expected;
    } cases[] = {
        {"D:\\Art\\", "C:\\Users\\u\\Pictures\\", "C:\\Users\\u\\Documents\\", "D:\\Art\\"},
        {"", "C:\\Users\\u\\Pictures\\", "C:\\Users\\u\\Documents\\", "C:\\Users\\u\\Pictures\\"},
        {"", "", "C:\\Users\\u\\Documents\\", "C:\\Users\\u\\Documents\\"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ImageDir \"") + c.imageDir + "\", Pictures \"" + c.pictures + "\"");
        // Plays the shell's part. Any other folder id gets a path that no row expects, so asking
        // for the wrong folder fails the test.
        const auto lookup = [&](const GUID& id) -> std::string {
            if (IsEqualGUID(id, FOLDERID_Pictures)) return c.pictures;
            if (IsEqualGUID(id, FOLDERID_Documents)) return c.documents;
            return "C:\\elsewhere\\";
        };
        EXPECT_EQ(ImageFolder(c.imageDir, lookup), c.expected);
    }
}

TEST(ImageFolder, TheShellsPicturesFolderIsTheProfilesOwn) {
    const std::string pictures = ProfileFolder(L"My Pictures");
    ASSERT_FALSE(pictures.empty()) << "the profile names no pictures folder";
    EXPECT_EQ(ShellKnownFolder(FOLDERID_Pictures), pictures);
    // The profile keeps the Documents folder under the value name "Personal".
    EXPECT_EQ(ShellKnownFolder(FOLDERID_Documents), ProfileFolder(L"Personal"));
}

using ImageFolderDialogs = FileCommandTest;

TEST_F(ImageFolderDialogs, OpenAndFirstSaveStartInThePicturesFolderWhileImageDirIsEmpty) {
    const std::string pictures = ProfileFolder(L"My Pictures");
    ASSERT_FALSE(pictures.empty());
    ImageDir.clear();
    NewGradientDocument();
    dialogs.Cancel();
    Click("OpenImage");
    dialogs.Cancel();
    Click("Saveas1");
    // The list of requests grows through the whole test: entry 0 is the open dialog, entry 1 the
    // save dialog, and entry 2 the second open dialog further down.
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].initialDir, pictures);
    EXPECT_EQ(dialogs.requests[1].initialDir, pictures);
    EXPECT_TRUE(ImageDir.empty()) << "the setting keeps following the user's folder";

    // A folder the user chose is kept.
    ImageDir = folder;
    dialogs.Cancel();
    Click("OpenImage");
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[2].initialDir, folder);
}

}  // namespace
