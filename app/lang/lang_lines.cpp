#include "lang/lang_lines.h"

#include <windows.h>

#include <algorithm>

#include "utf8.h"

namespace langlines {
namespace {

// Bytes of multi-byte characters are never blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool IsUtf8(const std::string& line) { return WideToUtf8(Utf8ToWide(line)) == line; }

// A line of the file as UTF-8: kept when it is UTF-8 already, otherwise read
// in the ANSI code page, the one step from a code page in the program.
std::string ToUtf8(const std::string& line) {
    if (IsUtf8(line)) return line;
    const int size = int(std::min<size_t>(line.size(), 0x7FFFFFFF));
    const int n = MultiByteToWideChar(CP_ACP, 0, line.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, line.data(), size, wide.data(), n);
    return WideToUtf8(wide);
}

}  // namespace

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(ToUtf8(text.substr(start, stop - start)));
        start = end + 1;
    }
    return lines;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string TrimRight(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return s.substr(0, e);
}

std::string AtToBlank(std::string s) {
    std::replace(s.begin(), s.end(), '@', ' ');
    return s;
}

}  // namespace langlines
