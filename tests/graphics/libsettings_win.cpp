// What the library read when this process loaded it (no WIN.INI entry in the
// test prefix): its fonts beside the library.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "rfont.h"

TEST(LibraryStartUp, FontFolderBesideTheLibrary) {
    HMODULE qgfx = GetModuleHandleA("QGFX.dll");
    ASSERT_NE(qgfx, nullptr);
    char name[MAX_PATH] = {};
    GetModuleFileNameA(qgfx, name, MAX_PATH);
    std::string folder(name);
    folder.erase(folder.find_last_of('\\') + 1);
    EXPECT_EQ(std::string(RFont::GetPath()), folder);
}
