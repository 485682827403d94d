#include "ini_file.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "exception.h"
#include "types.h"

std::wstring TIniFile::ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def) const {
    std::vector<wchar_t> buf(2048);
    for (;;) {
        DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), def.c_str(), buf.data(), DWORD(buf.size()),
                                           fileName_.c_str());
        if (n + 1 < buf.size() || buf.size() >= (1u << 20)) return std::wstring(buf.data(), n);
        buf.resize(buf.size() * 4);
    }
}

int TIniFile::ReadInteger(const std::wstring& section, const std::wstring& key, int def) const {
    std::wstring s = ReadString(section, key, L"");
    if (s.empty()) return def;
    wchar_t* end = nullptr;
    bool hex = s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X');
    long v = std::wcstol(s.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    return (end && *end == L'\0') ? int(v) : def;
}

bool TIniFile::ReadBool(const std::wstring& section, const std::wstring& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), fileName_.c_str()))
        throw Exception("Unable to write to " + Narrow(fileName_));
}

void TIniFile::WriteInteger(const std::wstring& section, const std::wstring& key, int value) {
    WriteString(section, key, std::to_wstring(value));
}

void TIniFile::WriteBool(const std::wstring& section, const std::wstring& key, bool value) {
    WriteString(section, key, value ? L"1" : L"0");
}

void TIniFile::EraseSection(const std::wstring& section) {
    WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, fileName_.c_str());
}

void TIniFile::DeleteKey(const std::wstring& section, const std::wstring& key) {
    WritePrivateProfileStringW(section.c_str(), key.c_str(), nullptr, fileName_.c_str());
}

bool TIniFile::SectionExists(const std::wstring& section) const {
    wchar_t buf[4];
    return GetPrivateProfileSectionW(section.c_str(), buf, 4, fileName_.c_str()) > 0;
}
