// The installer keeps texts in UTF-8; Windows is called with UTF-16.
#pragma once

#include <string>

namespace setup {

std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);
std::string Utf8(const wchar_t* text);

} // namespace setup
