/*
 * Keeps the program folder in one process-wide string and hands out the module path and the
 * arguments as UTF-8. Until SetProgramFolder runs, ProgramFolder() is empty.
 */
#include "shell/program_folder.h"

#include <windows.h>

#include "utf8.h"

#include <cstdlib>
#include <vector>

namespace {
std::string& Folder() {
    static std::string folder;
    return folder;
}
}  // namespace

std::string CutToProgramFolder(const std::string& path) {
    size_t cut = path.find_last_of(":\\");
    // "C:\App\x.exe" gives "C:\App\", "C:x.exe" gives "C:", and a bare "x.exe" gives an empty
    // string.
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

const std::string& ProgramFolder() { return Folder(); }

void SetProgramFolder(const std::string& folder) { Folder() = folder; }

std::string ModuleFileName() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return {};
        // A length equal to the buffer's size means the path was cut, so the buffer doubles (260,
        // 520, 1040 and so on) until the path fits or the size reaches 32768.
        if (n < buf.size()) return WideToUtf8(std::wstring_view(buf.data(), n));
        if (buf.size() >= 32768) return WideToUtf8(std::wstring_view(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

int CommandLineCount() { return __argc; }

std::string CommandLineArgument(int index) {
    if (index < 0 || index >= __argc) return {};
    // The wide arguments are null in a program with a narrow entry point; the narrow ones are then
    // returned unconverted.
    if (__wargv) return WideToUtf8(__wargv[index]);
    return __argv[index];
}
