#pragma once
#include <string>
#include <vector>

// Line handling shared by the message table and the form sections.
namespace langlines {

// The lines of an unpacked language text, in UTF-8, without their
// line ends. Lines in UTF-8 are read as such, others in the ANSI code page.
std::vector<std::string> Split(const std::string& text);

// Without leading and trailing blanks and control characters.
std::string Trim(const std::string& s);
std::string TrimRight(const std::string& s);
// Every '@' becomes a blank, so texts can keep blanks at their ends.
std::string AtToBlank(std::string s);

}  // namespace langlines
