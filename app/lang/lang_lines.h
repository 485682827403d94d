#pragma once
#include <string>
#include <vector>

#include "lang/lang_text.h"

// Line handling shared by the message table and the form sections.
namespace langlines {

// The lines of an unpacked language text, in UTF-8, without their
// line ends. Lines in UTF-8 are read as such, others in the ANSI code page.
std::vector<std::string> Split(const std::string& text);

}  // namespace langlines
