#include "registry_values.h"

#include <algorithm>

#include "../graphics/utf8.h"

namespace {

// ASCII letters only: the same folding for every locale.
std::string Folded(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

}  // namespace

std::optional<int> RegistryInteger(uint32_t type, const uint8_t* data, size_t size) {
    if (type != regvalue::kDword || size != 4) return std::nullopt;
    return int(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
}

std::optional<std::string> RegistryString(uint32_t type, const uint8_t* data, size_t size) {
    if ((type != regvalue::kString && type != regvalue::kExpandString) || size > regvalue::kMaxStringBytes)
        return std::nullopt;
    std::u16string text;
    text.reserve(size / 2);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(data[i] | data[i + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return utf8_detail::ToUtf8<char16_t>(text);
}

std::optional<int> RegistryReader::Integer(const std::string& name) const {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (!QueryValue(name, type, data, 4)) return std::nullopt;
    return RegistryInteger(type, data.data(), data.size());
}

std::optional<std::string> RegistryReader::String(const std::string& name) const {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (!QueryValue(name, type, data, regvalue::kMaxStringBytes)) return std::nullopt;
    return RegistryString(type, data.data(), data.size());
}

void MemoryRegistry::Set(const std::string& name, uint32_t type, std::vector<uint8_t> data) {
    values_[Folded(name)] = {type, std::move(data)};
}

void MemoryRegistry::SetInteger(const std::string& name, int value) {
    const uint32_t v = uint32_t(value);
    Set(name, regvalue::kDword, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

void MemoryRegistry::SetString(const std::string& name, const std::string& utf8) {
    std::vector<uint8_t> data;
    for (char16_t unit : utf8_detail::FromUtf8<char16_t>(utf8)) {
        data.push_back(uint8_t(unit));
        data.push_back(uint8_t(unit >> 8));
    }
    data.insert(data.end(), {0, 0});
    Set(name, regvalue::kString, std::move(data));
}

bool MemoryRegistry::QueryValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data,
                                size_t maxBytes) const {
    const auto it = values_.find(Folded(name));
    if (it == values_.end() || it->second.second.size() > maxBytes) return false;
    type = it->second.first;
    data = it->second.second;
    return true;
}
