#pragma once
#include <string>

// An INI file read and written through the system's profile calls.
// Reads give the default when the section or key is missing.
class TIniFile {
public:
    explicit TIniFile(std::wstring fileName) : fileName_(std::move(fileName)) {}

    const std::wstring& FileName() const { return fileName_; }
    std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def) const;
    int ReadInteger(const std::wstring& section, const std::wstring& key, int def) const;
    bool ReadBool(const std::wstring& section, const std::wstring& key, bool def) const;
    void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    void WriteInteger(const std::wstring& section, const std::wstring& key, int value);
    void WriteBool(const std::wstring& section, const std::wstring& key, bool value);
    void EraseSection(const std::wstring& section);
    void DeleteKey(const std::wstring& section, const std::wstring& key);
    bool SectionExists(const std::wstring& section) const;

private:
    std::wstring fileName_;
};
