#pragma once
#include <string>
#include <vector>

#include "types.h"

// Registry access in the class library's manner: a root key, one open
// current key, typed reads that raise ERegistryException on a missing or
// ill-typed value, writes that raise on failure.
class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey = HKEY_CURRENT_USER;
    HKEY CurrentKey() const { return current_; }
    const std::wstring& CurrentPath() const { return path_; }

    // A key path starting with '\' is taken from the root; otherwise from the
    // open key. canCreate makes missing keys.
    bool OpenKey(const std::wstring& key, bool canCreate);
    bool OpenKeyReadOnly(const std::wstring& key);
    void CloseKey();
    bool KeyExists(const std::wstring& key);
    bool DeleteKey(const std::wstring& key);  // with its sub-keys
    bool ValueExists(const std::wstring& name) const;
    bool DeleteValue(const std::wstring& name);
    std::vector<std::wstring> GetValueNames() const;
    std::vector<std::wstring> GetKeyNames() const;

    int ReadInteger(const std::wstring& name) const;
    bool ReadBool(const std::wstring& name) const { return ReadInteger(name) != 0; }
    std::wstring ReadString(const std::wstring& name) const;  // empty when absent
    void WriteInteger(const std::wstring& name, int value);
    void WriteBool(const std::wstring& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    void WriteString(const std::wstring& name, const std::wstring& value);

private:
    std::wstring FullPath(const std::wstring& key) const;
    HKEY current_ = nullptr;
    std::wstring path_;
};
