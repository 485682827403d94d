/*
 * Works on paths and texts as plain bytes, returning new strings and leaving the arguments alone.
 * Only ASCII letters change case, so the bytes of multi-byte UTF-8 characters pass through
 * untouched.
 */
#include "setup_text.h"

namespace setup {

namespace {
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// Without the cast, bytes from 0x80 up would be negative where char is signed, and Trim would take
// them for blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
} // namespace

std::string WithBackslash(const std::string& path) {
    if (path.empty() || path.back() == '\\') return path;
    return path + '\\';
}

std::string WithoutBackslash(const std::string& path) {
    if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
    return path;
}

std::string WithoutBackslashUnlessRoot(const std::string& path) {
    // "C:\APP\" becomes "C:\APP", but "C:\" keeps its backslash, since "C:" alone means the
    // current folder of that drive. A lone "\" stays too.
    if (path.size() < 2 || path.back() != '\\' || path[path.size() - 2] == ':') return path;
    return path.substr(0, path.size() - 1);
}

std::string FilePathOf(const std::string& path) {
    size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string FolderOf(const std::string& path) { return WithoutBackslashUnlessRoot(FilePathOf(path)); }

std::string FileNameOf(const std::string& path) {
    size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Trim(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string QuoteIfSpaced(const std::string& text) {
    std::string t = Trim(text);
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    bool enclosed = t.size() >= 2 && t.front() == '"' && t.back() == '"';
    if (t.find(' ') != std::string::npos && !enclosed) return '"' + t + '"';
    return t;
}

std::string ReplaceAll(const std::string& text, const std::string& find, const std::string& by) {
    // An empty search text would match without moving on, and the loop would never end.
    if (find.empty()) return text;
    std::string out;
    size_t pos = 0;
    // The search goes on behind the hit in the source, so inserted text isn't searched again:
    // replacing "aa" by "a" in "aaa" gives "aa".
    for (size_t hit; (hit = text.find(find, pos)) != std::string::npos; pos = hit + find.size()) {
        out.append(text, pos, hit - pos);
        out += by;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
    return true;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Each digit takes 5 bits, filled from the right: 33 gives "00011". Higher bits are dropped.
std::string Base32Digits(uint32_t n) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    std::string out(5, '0');
    for (int i = 4; i >= 0; --i) {
        out[size_t(i)] = kDigits[n & 31];
        n >>= 5;
    }
    return out;
}

} // namespace setup
