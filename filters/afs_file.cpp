/*
 * Converts between the bytes of a filter source file and an AfsFilter. Reading first cuts the data
 * into lines, then one cursor walks them strictly forward: header, sliders, expressions,
 * descriptive fields, slider names. Each step relies on the one before having consumed just its
 * own lines, so the order of the reads is the file format. Writing emits the same order, with an
 * empty line after each entry that follows the sliders.
 */
#include "afs_file.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

constexpr size_t kLineLimit = 1023;
constexpr std::string_view kHeader = "%RGB-1.0";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A line that holds exactly one decimal integer, blanks allowed only before it.
std::optional<int32_t> NumberLine(const std::string& line) {
    const char* first = line.data();
    const char* last = first + line.size();
    while (first < last && IsBlank(*first)) ++first;
    // std::from_chars takes a minus sign but no plus, so the plus is stepped over here.
    if (first < last && *first == '+') ++first;
    int32_t value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // Comparing end with last refuses trailing text, even a blank: " 12" reads as 12, "12 " does
    // not. Empty and overflowing lines fail through error.
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

// Walks the lines; past the end every read is an empty line that reports so.
class LineCursor {
public:
    explicit LineCursor(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    bool AtEnd() const { return next_ >= lines_.size(); }
    const std::string* Peek() const { return AtEnd() ? nullptr : &lines_[next_]; }
    // Null past the end. The pointer refers into lines_, so it is good only while the cursor
    // lives.
    const std::string* Next() { return AtEnd() ? nullptr : &lines_[next_++]; }
    void SkipEmpty() {
        while (!AtEnd() && lines_[next_].empty()) ++next_;
    }
    // The concatenation of the lines up to the first empty one.
    std::string Block() {
        // Joined without a separator, which restores an expression that AfsLines cut: 2500
        // characters arrive as 1023, 1023 and 454. The empty line that ends the block is left for
        // SkipEmpty.
        std::string text;
        while (!AtEnd() && !lines_[next_].empty()) text += lines_[next_++];
        return text;
    }

private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

std::string FieldIn(const std::string* line) {
    if (!line || *line == "-") return {};
    return *line;
}

// Line breaks inside a text would end its block early when read back.
std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The "-" keeps an empty field's line from being empty, as ReadAfs skips empty lines before a
// field.
std::string FieldOut(const std::string& text) { return text.empty() ? "-" : OneLine(text); }

}  // namespace

std::vector<std::string> AfsLines(std::string_view data) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // characters since the last line end
    for (size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            continue;
        }
        // Tested only when a further character arrives, so exactly 1023 characters and a CR give
        // one line, with no empty one after it.
        if (line.size() == kLineLimit) {
            lines.push_back(std::move(line));
            line.clear();
        }
        line += c;
        open = true;
    }
    // Data ending in a line break adds no extra empty line: "a" and "a\r" both give one line.
    if (open) lines.push_back(std::move(line));
    return lines;
}

AfsReadResult ReadAfs(std::string_view data, AfsFilter& filter) {
    LineCursor lines(AfsLines(data));
    const std::string* header = lines.Next();
    if (!header || *header != kHeader) return AfsReadResult::NotValid;
    for (int32_t& slider : filter.sliders) {
        const std::string* line = lines.Next();
        const std::optional<int32_t> value = line ? NumberLine(*line) : std::nullopt;
        if (!value) return AfsReadResult::NotValid;
        // Out-of-range numbers are accepted and limited, 300 becoming 255; only an unreadable line
        // rejects the file.
        slider = std::clamp(*value, 0, 255);
    }
    for (std::string* text : {&filter.red, &filter.green, &filter.blue, &filter.alpha}) {
        *text = lines.Block();
        lines.SkipEmpty();
    }
    filter.category = FieldIn(lines.Next());
    for (std::string* field : {&filter.title, &filter.author, &filter.copyright}) {
        // Steps over the separator line after the previous field, whatever it holds.
        lines.Next();
        lines.SkipEmpty();
        *field = FieldIn(lines.Next());
    }
    for (std::string& name : filter.names) {
        lines.Next();
        const std::string* line = lines.Next();
        // A file that ends early is still valid and leaves the remaining names empty, whereas a
        // line without a colon is not.
        if (!line) {
            name.clear();
            continue;
        }
        // The first colon ends the prefix, so "3: a:b" gives "a:b".
        const size_t colon = line->find(':');
        if (colon == std::string::npos) return AfsReadResult::NotValid;
        size_t start = colon + 1;
        while (start < line->size() && (*line)[start] == ' ') ++start;
        name = line->substr(start);
    }
    return AfsReadResult::Ok;
}

std::string WriteAfs(const AfsFilter& filter) {
    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += '\r';
    };
    line(kHeader);
    for (int32_t value : filter.sliders) line(std::to_string(value));
    for (const std::string* text : {&filter.red, &filter.green, &filter.blue, &filter.alpha}) {
        line(OneLine(*text));
        line("");
    }
    for (const std::string* field : {&filter.category, &filter.title, &filter.author, &filter.copyright}) {
        line(FieldOut(*field));
        line("");
    }
    for (int n = 0; n < 8; ++n) {
        // The prefix is written for an empty name too, since ReadAfs needs the colon.
        line(std::to_string(n + 1) + ": " + OneLine(filter.names[size_t(n)]));
        line("");
    }
    return out;
}
