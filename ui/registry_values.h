#pragma once
// Registry values as the system hands them over (a type and bytes) and their
// checked reading, without the system: the real registry and an in-memory
// stand-in answer the same questions, so readers of settings are tested and
// fuzzed on any value.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace regvalue {
// The value types the program writes and reads, as the system numbers them.
constexpr uint32_t kString = 1, kExpandString = 2, kBinary = 3, kDword = 4;
// A text longer than the longest path the system knows is no setting.
constexpr size_t kMaxStringBytes = 32767 * 2 + 2;
}  // namespace regvalue

// A 32-bit number: type kDword and exactly four bytes.
std::optional<int> RegistryInteger(uint32_t type, const uint8_t* data, size_t size);
// UTF-16 text of type kString or kExpandString, up to its first NUL (an odd
// last byte is no character); none past kMaxStringBytes.
std::optional<std::string> RegistryString(uint32_t type, const uint8_t* data, size_t size);

class RegistryReader {
public:
    virtual ~RegistryReader() = default;
    // The value's type and at most maxBytes of its data; false when the value
    // is absent or longer than maxBytes.
    virtual bool QueryValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data,
                            size_t maxBytes) const = 0;

    std::optional<int> Integer(const std::string& name) const;
    std::optional<std::string> String(const std::string& name) const;
};

// Values held in memory, names in any case of letters, as the registry's.
class MemoryRegistry : public RegistryReader {
public:
    void Set(const std::string& name, uint32_t type, std::vector<uint8_t> data);
    void SetInteger(const std::string& name, int value);
    void SetString(const std::string& name, const std::string& utf8);
    bool QueryValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data,
                    size_t maxBytes) const override;

private:
    std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>> values_;  // by upper-case name
};
