#include "win_text.h"

#include "../graphics/utf8.h"

// The installer's names for the one conversion pair the whole program shares.
namespace setup {

std::wstring Wide(const std::string& text) { return Utf8ToWide(text); }

std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }

std::string Utf8(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

} // namespace setup
