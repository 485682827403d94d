#include "shell/program_folder.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace {
std::wstring& Folder() {
    static std::wstring folder;
    return folder;
}
}  // namespace

std::wstring CutToProgramFolder(const std::wstring& path) {
    size_t cut = path.find_last_of(L":\\");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

const std::wstring& ProgramFolder() { return Folder(); }

void SetProgramFolder(const std::wstring& folder) { Folder() = folder; }

std::wstring ModuleFileName() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return std::wstring(buf.data(), n);
        if (buf.size() >= 32768) return std::wstring(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

int CommandLineCount() { return __argc; }

std::wstring CommandLineArgument(int index) {
    if (index < 0 || index >= __argc) return {};
    if (__wargv) return __wargv[index];
    return std::wstring(__argv[index], __argv[index] + std::char_traits<char>::length(__argv[index]));
}
