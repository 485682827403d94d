// A registry key put aside for a test that installs the program: copied
// into memory and removed, and written back (or removed, when there was
// none) afterwards.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common_win.h"
#include "../../graphics/utf8.h"

namespace setup_test {

// A key tree held in memory.
struct KeyCopy {
    struct Value {
        std::wstring Name;
        DWORD Type = 0;
        std::vector<BYTE> Data;
    };
    std::vector<Value> Values;
    std::vector<std::pair<std::wstring, KeyCopy>> Subkeys;
};

// The names of a key's subkeys, read before any of them is opened.
inline std::vector<std::wstring> SubkeyNames(HKEY key) {
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

inline std::optional<KeyCopy> CopyKey(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    KeyCopy copy;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384, type = 0, size = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        KeyCopy::Value v{std::wstring(name, nameLength), type, std::vector<BYTE>(size)};
        DWORD got = size;
        RegQueryValueExW(key, v.Name.c_str(), nullptr, nullptr, v.Data.data(), &got);
        copy.Values.push_back(std::move(v));
    }
    const std::vector<std::wstring> names = SubkeyNames(key);
    RegCloseKey(key);
    for (const std::wstring& name : names)
        if (auto sub = CopyKey(root, path + L"\\" + name)) copy.Subkeys.emplace_back(name, std::move(*sub));
    return copy;
}

inline void WriteKey(HKEY root, const std::wstring& path, const KeyCopy& copy) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    for (const KeyCopy::Value& v : copy.Values)
        RegSetValueExW(key, v.Name.c_str(), 0, v.Type, v.Data.data(), DWORD(v.Data.size()));
    RegCloseKey(key);
    for (const auto& [name, sub] : copy.Subkeys) WriteKey(root, path + L"\\" + name, sub);
}

// A key the program or its installation writes, put aside for the test and
// restored (or removed, when there was none) afterwards.
class KeyPutAside {
public:
    KeyPutAside(HKEY root, const std::string& path) : root_(root), path_(path) {
        saved_ = CopyKey(root_, Utf8ToWide(path_));
        setup::DeleteRegistryTree(root_, path_);
    }
    ~KeyPutAside() {
        setup::DeleteRegistryTree(root_, path_);
        if (saved_) WriteKey(root_, Utf8ToWide(path_), *saved_);
    }
    KeyPutAside(const KeyPutAside&) = delete;
    KeyPutAside& operator=(const KeyPutAside&) = delete;

private:
    HKEY root_;
    std::string path_;
    std::optional<KeyCopy> saved_;
};

} // namespace setup_test
