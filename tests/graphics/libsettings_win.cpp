// What the library reads of its settings under Windows: the fonts beside the
// library when WIN.INI names no settings file, and otherwise the settings
// file's values, read on first use and whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "rfont.h"
#include "tempfolder.h"
#include "utf8.h"

namespace {

std::string ModuleFile(HMODULE module) {
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(module, name.data(), DWORD(name.size())));
    return WideToUtf8(name);
}

TEST(LibraryStartUp, FontFolderBesideTheLibrary) {
    HMODULE qgfx = GetModuleHandleW(L"QGFX.dll");
    ASSERT_NE(qgfx, nullptr);
    std::string folder = ModuleFile(qgfx);
    folder.erase(folder.find_last_of('\\') + 1);
    std::string tail = folder.size() >= 5 ? folder.substr(folder.size() - 5) : std::string();
    for (char& c : tail) c = char(toupper(static_cast<unsigned char>(c)));
    if (tail == "\\BIN\\") folder = folder.substr(0, folder.size() - 4) + "FONTS\\";
    EXPECT_EQ(std::string(RFont::GetPath()), folder);
}

// Sets WIN.INI's entry naming the settings file and puts the old one back.
class ConfigEntry {
public:
    explicit ConfigEntry(const std::string& file) {
        std::wstring old(4096, L'\0');
        const DWORD n = GetProfileStringW(L"RQT", L"config", L"\x01", old.data(), DWORD(old.size()));
        old.resize(n);
        hadEntry_ = old != L"\x01";
        old_ = old;
        WriteProfileStringW(L"RQT", L"config", Utf8ToWide(file).c_str());
    }
    ~ConfigEntry() { WriteProfileStringW(L"RQT", L"config", hadEntry_ ? old_.c_str() : nullptr); }
    ConfigEntry(const ConfigEntry&) = delete;
    ConfigEntry& operator=(const ConfigEntry&) = delete;

private:
    bool hadEntry_ = false;
    std::wstring old_;
};

class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string& file) : module(LoadLibraryW(Utf8ToWide(file).c_str())) {}
    ~LoadedLibrary() {
        if (module) FreeLibrary(module);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    template <class F>
    F* Function(const char* name) const {
        return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    HMODULE module;
};

// A fresh copy of the library, loaded before the settings exist: what it
// reports can only have been read on first use. The values pass the lengths
// the settings once were cut at (127 for the setup name, 259 for folders).
TEST(LibraryStartUp, SettingsAreReadOnFirstUseAndWhole) {
    TempFolder folder;
    const std::string copy = folder.File("QGFXcopy.dll");
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path(Utf8ToWide(ModuleFile(GetModuleHandleW(L"QGFX.dll")))),
                               std::filesystem::path(Utf8ToWide(copy)), error);
    ASSERT_FALSE(error) << error.message();
    LoadedLibrary library(copy);
    ASSERT_NE(library.module, nullptr);
    auto* defaultX = library.Function<int()>("_ZN6Buffer11GetDefaultXEv");
    auto* defaultY = library.Function<int()>("_ZN6Buffer11GetDefaultYEv");
    auto* configFile = library.Function<const char*()>("_ZN6Buffer13GetConfigFileEv");
    auto* fontPath = library.Function<const char*()>("_ZN5RFont7GetPathEv");
    ASSERT_TRUE(defaultX && defaultY && configFile && fontPath);

    const std::string ini = folder.File("settings \xC3\xBC.ini");
    const std::string setup(200, 's');
    const std::string fonts = "D:\\" + std::string(300, 'f') + "\\\xE7\x94\xBB";
    TempFolder::Write(ini, {0xFF, 0xFE});  // a UTF-16 file keeps characters beyond the code page
    const std::wstring wideIni = Utf8ToWide(ini);
    ASSERT_TRUE(WritePrivateProfileStringW(L"config", L"setup", Utf8ToWide(setup).c_str(), wideIni.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(Utf8ToWide(setup + ".setup").c_str(), L"width", L"1234", wideIni.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(Utf8ToWide(setup + ".setup").c_str(), L"height", L"567", wideIni.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"dirs", L"fonts", Utf8ToWide(fonts).c_str(), wideIni.c_str()));
    ConfigEntry entry(ini);

    // Several threads use the library first at once: each sees the settings.
    std::vector<int> widths(4, 0);
    {
        std::vector<std::thread> threads;
        for (int& width : widths) threads.emplace_back([&width, defaultX] { width = defaultX(); });
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(widths, std::vector<int>(4, 1234));
    EXPECT_EQ(defaultY(), 567);
    EXPECT_EQ(std::string(configFile()), ini);
    EXPECT_EQ(std::string(fontPath()), fonts + "\\");
}

}  // namespace
