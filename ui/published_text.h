#pragma once
// The text forms of published property values, read without the system.
#include <string>
#include <vector>

// A whole decimal number that fits an int (optional sign, no blanks after);
// false for anything else.
bool ReadPublishedInteger(const std::string& text, int& value);

// "a|b|c" -> a, b, c. Empty parts between bars stay; an empty tail does not.
std::vector<std::string> SplitListText(const std::string& value);
