#pragma once
// Filter Factory source files (".afs"): the text form of an expression
// filter with its sliders and descriptive fields. Portable; the callers do
// the file access.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct AfsFilter {
    std::array<int32_t, 8> sliders{};     // 0..255
    std::array<std::string, 8> names;     // slider names
    std::string red = "r", green = "g", blue = "b", alpha = "a";
    std::string category, title, author, copyright;

    bool operator==(const AfsFilter&) const = default;
};

enum class AfsReadResult { Ok, NotValid };

// The lines of a file: each ends at CR, LF or CR LF (or the end of the data);
// a line of 1024 characters or more is cut after each 1023.
std::vector<std::string> AfsLines(std::string_view data);

// Reads a file's bytes into filter. On NotValid the values read before the
// fault stay in filter, as the editor shows them.
AfsReadResult ReadAfs(std::string_view data, AfsFilter& filter);

// The bytes of the file: every line ended by a single CR.
std::string WriteAfs(const AfsFilter& filter);
