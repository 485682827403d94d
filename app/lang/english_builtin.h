#pragma once
// The English language text, built into the program from the source of
// English.lng: its messages serve every key the current language file lacks,
// also when no language file could be read.
#include <string>

extern const char kBuiltInEnglishText[];

// The built-in English text of a message key; false when it has none.
bool BuiltInEnglishText(const std::string& key, std::string& text);
