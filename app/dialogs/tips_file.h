#pragma once
// The tips file: one tip a line, each an optional help number and a comma
// before its text. Portable, so that it is fuzzed with the other readers.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "stream.h"

// One tip: the help context it belongs to (0 for none) and its text.
struct Tip {
    int helpContext = 0;
    std::string text;
    bool operator==(const Tip&) const = default;
};

// The longest tip line; what follows on a longer line is not read.
constexpr size_t kMaxTipLine = 1023;

// One line without its line end: "number,text", or all text without a comma.
Tip ParseTip(std::string_view line);

// The tip on line `index` (from 0) of the tips file's text; past the last
// line, the first line with `index` set to 0. `index` then counts on to the
// next tip. A file without lines has no tip and leaves `index` alone.
std::optional<Tip> ReadTip(const std::string& contents, int& index);

// The file's text from the stream's position, at most the first few
// megabytes (a tips file is a few kilobytes).
std::string ReadTipsText(TStream& stream);
// The same from a file; EStreamError when it cannot be opened.
std::string ReadTipsFile(const std::string& fileName);
