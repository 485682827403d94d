/*
 * Reads and writes INI values through the Windows profile calls, turning UTF-8 into UTF-16 on the
 * way in and back on the way out. Numbers and flags are stored as text and pass through ReadString
 * and WriteString. The object holds just the file name, so each call goes to the system anew.
 */
#include "ini_file.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "exception.h"
#include "types.h"

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    std::vector<wchar_t> buf(2048);
    for (;;) {
        DWORD n = GetPrivateProfileStringW(Utf8ToWide(section).c_str(), Utf8ToWide(key).c_str(), Utf8ToWide(def).c_str(),
                                           buf.data(), DWORD(buf.size()), Utf8ToWide(fileName_).c_str());
        // A cut value returns the buffer size less one, so a smaller n proves the text is whole.
        // The buffer grows fourfold from 2048 up to 2097152, where the text is returned even if
        // cut.
        if (n + 1 < buf.size() || buf.size() >= (1u << 20)) return WideToUtf8(std::wstring_view(buf.data(), n));
        buf.resize(buf.size() * 4);
    }
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    std::string s = ReadString(section, key, "");
    if (s.empty()) return def;
    char* end = nullptr;
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    // The prefix is skipped and the rest read in base 16, so "0x1F" gives 31; "010" is decimal 10.
    long v = std::strtol(s.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    // The whole text must be a number: "12abc" gives the default, not 12.
    return (end && *end == '\0') ? int(v) : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    // A number other than 0 is true; a word such as "yes" is no number and gives the default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (!WritePrivateProfileStringW(Utf8ToWide(section).c_str(), Utf8ToWide(key).c_str(), Utf8ToWide(value).c_str(),
                                    Utf8ToWide(fileName_).c_str()))
        throw Exception("Unable to write to " + fileName_);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(const std::string& section) {
    // A null key removes the section with all its keys.
    WritePrivateProfileStringW(Utf8ToWide(section).c_str(), nullptr, nullptr, Utf8ToWide(fileName_).c_str());
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    // A null value removes the key; an empty string would keep it with no value.
    WritePrivateProfileStringW(Utf8ToWide(section).c_str(), Utf8ToWide(key).c_str(), nullptr, Utf8ToWide(fileName_).c_str());
}

bool TIniFile::SectionExists(const std::string& section) const {
    wchar_t buf[4];
    // Four characters are enough, as only a non-zero length matters. A section without entries
    // counts as absent.
    return GetPrivateProfileSectionW(Utf8ToWide(section).c_str(), buf, 4, Utf8ToWide(fileName_).c_str()) > 0;
}
