#include "lang/lang_lines.h"

#include <windows.h>

#include <algorithm>

#include "utf8.h"

namespace langlines {
namespace {

// A line that is not UTF-8 read in the ANSI code page, the one step from a
// code page in the program.
std::string FromAnsi(const std::string& line) {
    const int size = int(std::min<size_t>(line.size(), 0x7FFFFFFF));
    const int n = MultiByteToWideChar(CP_ACP, 0, line.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, line.data(), size, wide.data(), n);
    return WideToUtf8(wide);
}

}  // namespace

std::vector<std::string> Split(const std::string& text) { return Split(text, FromAnsi); }

}  // namespace langlines
