// The setup data installs every file the program needs at run time: the
// modules it loads from the build's bin folder (followed through their
// imports) and every data file or library there.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "file_stream_win.h"
#include "platform.h"
#include "setup_data.h"
#include "setup_text.h"
#include "../../graphics/utf8.h"
#include "win_fixture.h"

using namespace setup;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The names of the DLLs a 64-bit module imports, read from its import table.
std::vector<std::string> ImportedNames(const std::string& image) {
    auto at = [&](size_t offset, size_t size) -> const char* {
        return offset <= image.size() && size <= image.size() - offset ? image.data() + offset : nullptr;
    };
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS64 nt;
    if (!at(0, sizeof dos)) return {};
    std::memcpy(&dos, image.data(), sizeof dos);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || !at(size_t(dos.e_lfanew), sizeof nt)) return {};
    std::memcpy(&nt, at(size_t(dos.e_lfanew), sizeof nt), sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return {};
    size_t sections = size_t(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                      nt.FileHeader.SizeOfOptionalHeader;
    auto fileOffset = [&](uint32_t rva) -> size_t {
        for (unsigned i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER s;
            const char* p = at(sections + i * sizeof s, sizeof s);
            if (!p) break;
            std::memcpy(&s, p, sizeof s);
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData)
                return size_t(s.PointerToRawData) + (rva - s.VirtualAddress);
        }
        return image.size();
    };
    std::vector<std::string> names;
    uint32_t table = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (size_t entry = fileOffset(table);; entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR d;
        const char* p = at(entry, sizeof d);
        if (!p) break;
        std::memcpy(&d, p, sizeof d);
        if (d.Name == 0) break;
        size_t name = fileOffset(d.Name);
        const char* text = at(name, 1);
        if (!text) break;
        names.emplace_back(text, strnlen(text, image.size() - name));
    }
    return names;
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Utf8ToWide(folder + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(WideToUtf8(found.cFileName));
    }
    while (FindNextFileW(search, &found));
    FindClose(search);
    return out;
}

// The program and the modules of bin it imports, directly or through
// another: what the system loads before the program's first line runs.
std::set<std::string> ModulesToStart(const std::string& bin) {
    std::set<std::string> inBin;
    for (const std::string& name : FilesIn(bin, "*")) inBin.insert(Lower(name));
    std::set<std::string> needed;
    std::vector<std::string> pending{"quillx.exe"};
    while (!pending.empty()) {
        std::string module = pending.back();
        pending.pop_back();
        if (!needed.insert(module).second) continue;
        for (const std::string& import : ImportedNames(setup_test::ReadText(bin + "\\" + module)))
            if (inBin.count(Lower(import))) pending.push_back(Lower(import));  // system DLLs are not in bin
    }
    return needed;
}

// What the program needs beside it, found from the program itself.
std::set<std::string> NeededFiles(const std::string& bin) {
    std::set<std::string> inBin;
    for (const std::string& name : FilesIn(bin, "*")) inBin.insert(Lower(name));
    std::set<std::string> needed = ModulesToStart(bin);
    // Other programs in bin are the build's own (tests, benchmarks, Setup);
    // the filter plug-in cache is what the program writes beside itself when
    // it runs; anything else there is data or a library the program may load.
    for (const std::string& name : inBin)
        if ((name.size() < 4 || name.compare(name.size() - 4, 4, ".exe") != 0) && name != "adobe.cch")
            needed.insert(name);
    return needed;
}

TEST(ShippedFiles, SetupDataInstallsEverythingTheProgramLoads) {
    const char* dist = std::getenv("QX_DIST_DIR");
    const char* bin = std::getenv("QX_BIN_DIR");
    ASSERT_TRUE(dist && bin) << "QX_DIST_DIR and QX_BIN_DIR are set by ctest";
    std::string distDir = ReplaceAll(std::string("Z:") + dist, "/", "\\");
    std::string binDir = ReplaceAll(std::string("Z:") + bin, "/", "\\");

    SetupData data;
    {
        Win32FileStream setup0(distDir + "\\SETUP.0");
        LoadSetupData(setup0, CurrentPlatform(), data);
    }
    std::set<std::string> installed;
    int uninstallers = 0;
    for (const FileItem& item : data.Files) {
        EXPECT_EQ(item.DestName.rfind("{app}\\", 0), 0u) << item.DestName << " goes beside the program";
        // The uninstaller lies beside the program but is none of its modules.
        if (item.Flags & FileFlag::Uninstaller) {
            ++uninstallers;
            continue;
        }
        installed.insert(Lower(FileNameOf(item.DestName)));
    }
    EXPECT_EQ(uninstallers, 1);
    // Copies in the program's own folder are its own: no shared count, so no
    // question about them when it is uninstalled.
    for (const FileItem& item : data.Files)
        EXPECT_FALSE(item.Flags & FileFlag::SharedFile) << item.DestName << " counts as shared";

    std::set<std::string> needed = NeededFiles(binDir);
    // The walk itself is checked on what the program is known to import.
    EXPECT_TRUE(needed.count("qgfx.dll") && needed.count("libstdc++-6.dll"));
    EXPECT_TRUE(needed.count("english.lng"));
    for (const std::string& name : needed) EXPECT_TRUE(installed.count(name)) << name << " is not installed";
    for (const std::string& name : installed) EXPECT_TRUE(needed.count(name)) << name << " is installed but unused";
}

// Setup offers no way on without a module the program cannot start without,
// and only those are marked so.
TEST(ShippedFiles, TheModulesTheProgramStartsWithCannotBeSkipped) {
    const char* dist = std::getenv("QX_DIST_DIR");
    const char* bin = std::getenv("QX_BIN_DIR");
    ASSERT_TRUE(dist && bin) << "QX_DIST_DIR and QX_BIN_DIR are set by ctest";
    SetupData data;
    {
        Win32FileStream setup0(ReplaceAll(std::string("Z:") + dist, "/", "\\") + "\\SETUP.0");
        LoadSetupData(setup0, CurrentPlatform(), data);
    }
    std::set<std::string> required;
    for (const FileItem& item : data.Files)
        if (item.Flags2 & FileFlag2::Required) required.insert(Lower(FileNameOf(item.DestName)));
    const std::set<std::string> modules = ModulesToStart(ReplaceAll(std::string("Z:") + bin, "/", "\\"));
    EXPECT_TRUE(modules.count("qgfx.dll") && modules.count("libwinpthread-1.dll"));
    EXPECT_EQ(required, modules);
}

TEST(ShippedFiles, ImportWalkReadsOnlyWhatIsThere) {
    // A damaged or foreign file yields no names rather than reading past its end.
    const std::string cases[] = {"", "MZ", std::string(64, 'M'), "MZ" + std::string(58, '\0') + "\xff\xff\xff\x7f"};
    for (const std::string& image : cases) EXPECT_TRUE(ImportedNames(image).empty()) << image.size();
}

}  // namespace
