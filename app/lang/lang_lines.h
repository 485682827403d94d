#pragma once
#include <string>
#include <vector>

// Line handling shared by the message table and the form sections.
namespace langlines {

// The lines of an unpacked language text, as wide strings, without their
// line ends. Lines in UTF-8 are read as such, others in the ANSI code page.
std::vector<std::wstring> Split(const std::string& text);

// Without leading and trailing blanks and control characters.
std::wstring Trim(const std::wstring& s);
std::wstring TrimRight(const std::wstring& s);
// Every '@' becomes a blank, so texts can keep blanks at their ends.
std::wstring AtToBlank(std::wstring s);

}  // namespace langlines
