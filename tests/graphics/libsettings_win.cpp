// What the library read when this process loaded it (no WIN.INI entry in the
// test prefix): its fonts beside the library, or in FONTS beside a bin folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <string>

#include "rfont.h"

TEST(LibraryStartUp, FontFolderBesideTheLibrary) {
    HMODULE qgfx = GetModuleHandleA("QGFX.dll");
    ASSERT_NE(qgfx, nullptr);
    char name[MAX_PATH] = {};
    GetModuleFileNameA(qgfx, name, MAX_PATH);
    std::string folder(name);
    folder.erase(folder.find_last_of('\\') + 1);
    std::string tail = folder.size() >= 5 ? folder.substr(folder.size() - 5) : std::string();
    for (char& c : tail) c = char(toupper(static_cast<unsigned char>(c)));
    if (tail == "\\BIN\\") folder = folder.substr(0, folder.size() - 4) + "FONTS\\";
    EXPECT_EQ(std::string(RFont::GetPath()), folder);
}
