#pragma once
#include <string>

// The text of a language key. Until language files are read this gives the
// English text built into the program, or the key itself when it has none.
std::wstring LangText(const std::string& key);
