/*
 * Parses language text held in memory: Split cuts it into lines, which are then read either as the
 * message table or as a form section. ReadMessages fills its two parallel lists in one call. For a
 * form, SectionStart gives a position, ReadEntry moves it forward entry by entry until it returns
 * false, and ParseFormEntry takes each pair apart. No state is kept between calls; the position
 * belongs to the caller.
 */
#include "lang/lang_text.h"

#include <algorithm>

#include "utf8.h"

namespace langlines {
namespace {

// Bytes of multi-byte characters are never blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool SameAsciiText(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    // Both must end together, or a mere prefix would match.
    return i == a.size() && !b[i];
}

}  // namespace

bool IsUtf8(const std::string& line) {
    if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    return WideToUtf8(Utf8ToWide(line)) == line;
}

std::vector<std::string> Split(const std::string& text, FromCodePage fromCodePage) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        std::string line = text.substr(start, stop - start);
        lines.push_back(IsUtf8(line) || !fromCodePage ? std::move(line) : fromCodePage(line));
        // A final line end adds no empty line: "a\n" gives one line, "a\n\nb" three.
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

void ReadMessages(const std::vector<std::string>& lines, std::vector<std::string>& keys,
                  std::vector<std::string>& texts) {
    keys.clear();
    texts.clear();
    size_t i = 0;
    while (i < lines.size() && !SameAsciiText(Trim(lines[i]), "[Messages]")) ++i;
    // Steps over the header; without one, i is already past the end and both lists stay empty.
    for (++i; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.empty()) continue;
        if (line[0] == '[') break;
        if (line[0] == ';') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            // The empty key keeps both lists at the same index.
            keys.emplace_back();
            texts.push_back(AtToBlank(line));
        } else {
            keys.push_back(Trim(line.substr(0, eq)));
            // Trimming comes first, so blanks written as '@' survive at the ends: "Key= @x" gives
            // " x".
            texts.push_back(AtToBlank(Trim(line.substr(eq + 1))));
        }
    }
}

size_t SectionStart(const std::vector<std::string>& lines, const std::string& section) {
    size_t pos = 0;
    while (pos < lines.size() && Trim(lines[pos]) != section) ++pos;
    // A missing section and a header on the last line both give lines.size(), so there is nothing
    // to read.
    return pos == lines.size() ? pos : pos + 1;
}

bool ReadEntry(const std::vector<std::string>& lines, size_t& pos, std::string& name, std::string& value) {
    for (; pos < lines.size(); ++pos) {
        const std::string& line = lines[pos];
        if (line.empty() || line[0] == ';') continue;
        // pos stays on the next header, so a further call returns false again.
        if (line[0] == '[') return false;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        name = line.substr(0, eq);
        value = TrimRight(line.substr(eq + 1));
        // Moved on before returning, or the next call would read the same entry again.
        ++pos;
        return true;
    }
    return false;
}

FormEntry ParseFormEntry(const std::string& name, const std::string& value) {
    FormEntry entry;
    if (!name.empty() && name[0] == '>') {
        entry.selectsComponent = true;
        entry.path.push_back(Trim(value));
        return entry;
    }
    // One pass: a name of many dots costs no more than its length.
    size_t start = 0;
    // "Panel.Ok.Caption" gives the path Panel, Ok and the property Caption; a name without dots
    // leaves the path empty, which addresses the current component itself.
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', start)) {
        entry.path.push_back(Trim(name.substr(start, dot - start)));
        start = dot + 1;
    }
    entry.property = Trim(name.substr(start));
    entry.text = AtToBlank(value);
    return entry;
}

}  // namespace langlines
