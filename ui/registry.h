#pragma once
#include <string>
#include <vector>

#include "registry_values.h"
#include "types.h"

// Registry access in the class library's manner: a root key, one open
// current key, typed reads that raise ERegistryException on a missing or
// ill-typed value, writes that raise on failure.
class TRegistry : public RegistryReader {
public:
    TRegistry();
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey = HKEY_CURRENT_USER;
    HKEY CurrentKey() const { return current_; }
    const std::string& CurrentPath() const { return path_; }

    // A key path starting with '\' is taken from the root; otherwise from the
    // open key. canCreate makes missing keys.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool KeyExists(const std::string& key);
    bool DeleteKey(const std::string& key);  // with its sub-keys
    bool ValueExists(const std::string& name) const;
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;

    bool QueryValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data,
                    size_t maxBytes) const override;
    int ReadInteger(const std::string& name) const;
    bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
    std::string ReadString(const std::string& name) const;  // empty when absent; text to its first NUL
    void WriteInteger(const std::string& name, int value);
    void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    void WriteString(const std::string& name, const std::string& value);

private:
    std::string FullPath(const std::string& key) const;
    HKEY current_ = nullptr;
    std::string path_;
};
