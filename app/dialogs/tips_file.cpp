#include "dialogs/tips_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace {

// The tips file is a few kilobytes; anything past this is not read.
constexpr int64_t kMaxTipsFile = 4 << 20;

// The lines of the text, each cut to the longest tip line, without line ends.
std::vector<std::string_view> TipLines(const std::string& contents) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        std::string_view line(contents.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line.substr(0, kMaxTipLine));
        start = end + 1;
    }
    return lines;
}

}  // namespace

Tip ParseTip(std::string_view line) {
    Tip tip;
    const size_t comma = line.find(',');
    // A line without a comma has no help number: all of it is the text.
    if (comma == std::string_view::npos) {
        tip.text = std::string(line);
        return tip;
    }
    std::string_view number = line.substr(0, comma);
    while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) number.remove_prefix(1);
    int context = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), context);
    if (error == std::errc() && end == number.data() + number.size()) tip.helpContext = context;
    tip.text = std::string(line.substr(comma + 1));
    return tip;
}

std::optional<Tip> ReadTip(const std::string& contents, int& index) {
    const std::vector<std::string_view> lines = TipLines(contents);
    if (lines.empty()) return std::nullopt;
    if (index < 0 || size_t(index) >= lines.size()) index = 0;
    Tip tip = ParseTip(lines[size_t(index)]);
    ++index;
    return tip;
}

std::string ReadTipsText(TStream& stream) {
    const int64_t size = std::min(stream.Size() - stream.Position(), kMaxTipsFile);
    std::string contents(size_t(std::max<int64_t>(size, 0)), '\0');
    const int64_t got = contents.empty() ? 0 : stream.Read(contents.data(), int64_t(contents.size()));
    contents.resize(size_t(std::max<int64_t>(got, 0)));
    return contents;
}

std::string ReadTipsFile(const std::string& fileName) {
    TFileStream file(fileName, TFileStream::OpenRead);
    return ReadTipsText(file);
}
