#pragma once
// The reading of an unpacked language text that needs no system: lines,
// the message table and the entries of form sections. Portable, so that it
// is tested and fuzzed natively.
#include <string>
#include <vector>

namespace langlines {

// Turns a line that is not UTF-8 into UTF-8 (the system's code page on
// Windows).
using FromCodePage = std::string (*)(const std::string& line);

// The lines of the text without their line ends ("\n" or "\r\n"); a final
// line end makes no empty line after it. Lines in UTF-8 are kept, others go
// through fromCodePage.
std::vector<std::string> Split(const std::string& text, FromCodePage fromCodePage);

// Without leading and trailing blanks and control characters.
std::string Trim(const std::string& s);
std::string TrimRight(const std::string& s);
// Every '@' becomes a blank, so texts can keep blanks at their ends.
std::string AtToBlank(std::string s);

bool IsUtf8(const std::string& line);

// Keys and texts of the "[Messages]" section (any case); empty lists without
// one. A line without '=' is a text with an empty key.
void ReadMessages(const std::vector<std::string>& lines, std::vector<std::string>& keys,
                  std::vector<std::string>& texts);

// The line after the one that is `section` (blanks around it ignored), or
// lines.size() when there is none.
size_t SectionStart(const std::vector<std::string>& lines, const std::string& section);

// The next "name=value" entry of the section at lines[pos...], skipping
// empty lines, comments (';') and lines without '='; false at the next
// section or the end. The value loses its trailing blanks.
bool ReadEntry(const std::vector<std::string>& lines, size_t& pos, std::string& name, std::string& value);

// One form entry taken apart: ">=Name" selects the component Name; otherwise
// "A.B.Property=text" sets Property of component B inside A (inside the
// current one), with '@' in the text as a blank. An empty text sets nothing.
struct FormEntry {
    bool selectsComponent = false;
    std::vector<std::string> path;
    std::string property;
    std::string text;
};
FormEntry ParseFormEntry(const std::string& name, const std::string& value);

}  // namespace langlines
