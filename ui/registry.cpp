#include "registry.h"

#include "exception.h"

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

std::string TRegistry::FullPath(const std::string& key) const {
    if (!key.empty() && key[0] == '\\') return key.substr(1);
    if (path_.empty()) return key;
    return key.empty() ? path_ : path_ + "\\" + key;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string full = FullPath(key);
    while (!full.empty() && full.back() == '\\') full.pop_back();
    HKEY h = nullptr;
    LONG r = canCreate ? RegCreateKeyExW(RootKey, Utf8ToWide(full).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr)
                       : RegOpenKeyExW(RootKey, Utf8ToWide(full).c_str(), 0, KEY_ALL_ACCESS, &h);
    if (r != ERROR_SUCCESS) return false;
    CloseKey();
    current_ = h;
    path_ = full;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    std::string full = FullPath(key);
    HKEY h = nullptr;
    if (RegOpenKeyExW(RootKey, Utf8ToWide(full).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    CloseKey();
    current_ = h;
    path_ = full;
    return true;
}

void TRegistry::CloseKey() {
    if (current_) RegCloseKey(current_);
    current_ = nullptr;
    path_.clear();
}

bool TRegistry::KeyExists(const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(RootKey, Utf8ToWide(FullPath(key)).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
    std::string full = FullPath(key);
    if (full.empty()) return false;
    RegDeleteTreeW(RootKey, Utf8ToWide(full).c_str());
    if (KeyExists(key)) RegDeleteKeyW(RootKey, Utf8ToWide(full).c_str());  // the tree call may leave the key itself
    return !KeyExists(key);
}

bool TRegistry::ValueExists(const std::string& name) const {
    return current_ && RegQueryValueExW(current_, Utf8ToWide(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
    return current_ && RegDeleteValueW(current_, Utf8ToWide(name).c_str()) == ERROR_SUCCESS;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    if (!current_) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t buf[16384];
        DWORD len = DWORD(std::size(buf));
        if (RegEnumValueW(current_, i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(WideToUtf8(std::wstring_view(buf, len)));
    }
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    std::vector<std::string> names;
    if (!current_) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t buf[256];
        DWORD len = DWORD(std::size(buf));
        if (RegEnumKeyExW(current_, i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(WideToUtf8(std::wstring_view(buf, len)));
    }
    return names;
}

bool TRegistry::QueryValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data,
                           size_t maxBytes) const {
    if (!current_) return false;
    const std::wstring wide = Utf8ToWide(name);
    DWORD kind = 0, size = 0;
    if (RegQueryValueExW(current_, wide.c_str(), nullptr, &kind, nullptr, &size) != ERROR_SUCCESS || size > maxBytes)
        return false;
    data.assign(size, 0);
    DWORD got = size;
    // A value that grew since it was measured answers "more data": no value.
    if (RegQueryValueExW(current_, wide.c_str(), nullptr, &kind, data.data(), &got) != ERROR_SUCCESS) return false;
    data.resize(got);
    type = kind;
    return true;
}

int TRegistry::ReadInteger(const std::string& name) const {
    const std::optional<int> value = Integer(name);
    if (!value) throw ERegistryException("Invalid data type for '" + name + "'");
    return *value;
}

std::string TRegistry::ReadString(const std::string& name) const {
    if (!ValueExists(name)) return {};
    const std::optional<std::string> text = String(name);
    if (!text) throw ERegistryException("Invalid data type for '" + name + "'");
    return *text;
}

void TRegistry::WriteInteger(const std::string& name, int value) {
    DWORD v = DWORD(value);
    if (!current_ ||
        RegSetValueExW(current_, Utf8ToWide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v)) != ERROR_SUCCESS)
        throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    const std::wstring wide = Utf8ToWide(value);
    DWORD bytes = DWORD((wide.size() + 1) * sizeof(wchar_t));
    if (!current_ ||
        RegSetValueExW(current_, Utf8ToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), bytes) !=
            ERROR_SUCCESS)
        throw ERegistryException("Failed to set data for '" + name + "'");
}
