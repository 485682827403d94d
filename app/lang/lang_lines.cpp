#include "lang/lang_lines.h"

#include <windows.h>

#include <algorithm>

namespace langlines {
namespace {

bool IsBlank(wchar_t c) { return c <= L' '; }

std::wstring ToWide(const std::string& line) {
    if (line.empty()) return {};
    const int size = int(std::min<size_t>(line.size(), 0x7FFFFFFF));
    UINT codePage = CP_UTF8;
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, line.data(), size, nullptr, 0);
    if (n <= 0) {
        codePage = CP_ACP;
        n = MultiByteToWideChar(codePage, 0, line.data(), size, nullptr, 0);
        if (n <= 0) return {};
    }
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(codePage, 0, line.data(), size, out.data(), n);
    return out;
}

}  // namespace

std::vector<std::wstring> Split(const std::string& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(ToWide(text.substr(start, stop - start)));
        start = end + 1;
    }
    return lines;
}

std::wstring Trim(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::wstring TrimRight(const std::wstring& s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return s.substr(0, e);
}

std::wstring AtToBlank(std::wstring s) {
    std::replace(s.begin(), s.end(), L'@', L' ');
    return s;
}

}  // namespace langlines
