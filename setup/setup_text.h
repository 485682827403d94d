// Path and text helpers of the installer (portable).
#pragma once

#include <cstdint>
#include <string>

namespace setup {

std::string WithBackslash(const std::string& path);
std::string WithoutBackslash(const std::string& path);
std::string WithoutBackslashUnlessRoot(const std::string& path);
// The folder part: everything up to the last backslash or colon (kept).
std::string FilePathOf(const std::string& path);
// The folder of a file, without a trailing backslash unless it is a drive root.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
std::string QuoteIfSpaced(const std::string& text);
std::string ReplaceAll(const std::string& text, const std::string& find, const std::string& by);
std::string Trim(const std::string& text);
// ASCII case-insensitive comparison of the first prefix.size() characters.
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix);
bool SameTextIgnoringCase(const std::string& a, const std::string& b);
// ASCII letters in lower case, other bytes as they are.
std::string LowerCase(std::string text);
// The low 25 bits of n as five base-32 digits, most significant first.
std::string Base32Digits(uint32_t n);

} // namespace setup
