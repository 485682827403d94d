#pragma once
// Readers of the description resources of filter plug-in modules: the
// property list ("PIPL") and the older "PIMI" block. Pure functions over the
// resource's bytes; the data comes from any module on disk, so every length
// and count is checked against the resource size and a malformed resource
// gives no filter.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// A four-character code as the property list compares it: the first
// character in the highest byte ('8BIM' is 0x3842494D, stored as "MIB8").
constexpr uint32_t FourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

namespace pipl {
constexpr uint32_t Vendor = FourCC("8BIM");
constexpr uint32_t Kind = FourCC("kind");
constexpr uint32_t FilterKind = FourCC("8BFM");
constexpr uint32_t Name = FourCC("name");
constexpr uint32_t Category = FourCC("catg");
// The entry point of an x64 module. Only 64-bit modules load into this
// program, so this is the key it looks for first.
constexpr uint32_t EntryX64 = FourCC("8664");
// The entry point of a 32-bit x86 module; taken only when the list has no
// usable x64 entry and the module really exports the name.
constexpr uint32_t EntryX86 = FourCC("wx86");
constexpr size_t HeaderSize = 10;
constexpr size_t PropertyHeaderSize = 16;
}  // namespace pipl

struct PlugInDescription {
    bool isFilter = false;   // a 'kind' of '8BFM' was found
    std::string entryPoint;  // empty when no exported entry point was named
    std::string name;        // empty when the list names none
    std::string category;    // may be empty
    // A filter the scan takes: the right kind and an entry point the module exports.
    bool Usable() const { return isFilter && !entryPoint.empty(); }
};

// Asks whether the module exports a function of this name.
using ExportCheck = std::function<bool(const std::string& name)>;

// Reads one property list. Walks at most as many properties as its count
// says and stops once the kind, name, category and x64 entry point are known.
// A count or length that runs past the data marks the list as damaged: the
// result is then not usable unless everything was found before the damage.
PlugInDescription ReadPipl(std::span<const uint8_t> data, const ExportCheck& exported);

// Reads one "PIMI" block: its category and name (the name stays
// `defaultName` when the block has none). The entry point is the caller's
// ("ENTRYPOINT" + the resource's identifier).
struct PimiTexts {
    std::string category;
    std::string name;
};
PimiTexts ReadPimi(std::span<const uint8_t> data, const std::string& defaultName);
