// The system's list of files to move or delete at the next restart, kept for
// a test that adds to it: what the test and the programs it starts queue
// never stays for the next start of the system (under Wine: of the prefix's
// wineserver, which carries the list out).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "../../graphics/utf8.h"

namespace setup_test {

// The list as it was, put back afterwards.
class PendingDeletesKept {
public:
    PendingDeletesKept() { saved_ = Read(); }
    ~PendingDeletesKept() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (saved_)
            RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(saved_->data()),
                           DWORD(saved_->size() * sizeof(wchar_t)));
        else
            RegDeleteValueW(key, kValue);
        RegCloseKey(key);
    }
    PendingDeletesKept(const PendingDeletesKept&) = delete;
    PendingDeletesKept& operator=(const PendingDeletesKept&) = delete;
    // Empties the list for the test (it is put back afterwards): a restart
    // the test runs carries out only what the test and its programs queue.
    void Empty() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        RegDeleteValueW(key, kValue);
        RegCloseKey(key);
    }
    // Every name in the list, old and new ones in pairs, as written.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        if (auto value = Read()) {
            for (size_t at = 0; at < value->size();) {
                const size_t end = value->find(L'\0', at);
                names.push_back(WideToUtf8(value->substr(at, end == std::wstring::npos ? std::wstring::npos : end - at)));
                if (end == std::wstring::npos) break;
                at = end + 1;
            }
        }
        return names;
    }
    // The files the list deletes (pairs whose new name is empty), as written.
    static std::vector<std::string> Deletes() {
        const std::vector<std::string> names = Names();
        std::vector<std::string> files;
        for (size_t i = 0; i + 1 < names.size(); i += 2)
            if (!names[i].empty() && names[i + 1].empty()) files.push_back(names[i]);
        return files;
    }

private:
    static constexpr const wchar_t* kKey = L"System\\CurrentControlSet\\Control\\Session Manager";
    static constexpr const wchar_t* kValue = L"PendingFileRenameOperations";
    static std::optional<std::wstring> Read() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
        DWORD type = 0, size = 0;
        std::optional<std::wstring> value;
        if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::wstring data(size / sizeof(wchar_t), L'\0');
            if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
                ERROR_SUCCESS)
                value = data;
        }
        RegCloseKey(key);
        return value;
    }
    std::optional<std::wstring> saved_;
};

} // namespace setup_test
