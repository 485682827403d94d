/*
 * Extracts a plug-in's kind, names and entry point from two binary layouts. ReadPipl walks a
 * counted list of properties, each a header and its data, and accepts only entry points that the
 * caller's check reports as exported. ReadPimi reads a simpler layout of marked, zero-terminated
 * texts that yields just a category and a name. Lengths and offsets are compared with the data's
 * size as they are met, and input that does not fit gives empty or default texts.
 */
#include "adobe_pipl.h"

#include <optional>

namespace {

// The caller must make sure that four bytes are there.
uint32_t ReadU32(std::span<const uint8_t> data, size_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
}

// The bytes up to the first zero, or all of them.
std::string TextUpToZero(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t c : bytes) {
        if (c == 0) break;
        text += char(c);
    }
    return text;
}

// A length byte and that many characters; nothing when the count runs past
// the property's data.
std::optional<std::string> CountedText(std::span<const uint8_t> bytes) {
    if (bytes.empty() || size_t(bytes[0]) > bytes.size() - 1) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.data() + 1), bytes[0]);
}

}  // namespace

PlugInDescription ReadPipl(std::span<const uint8_t> data, const ExportCheck& exported) {
    PlugInDescription found;
    if (data.size() < pipl::HeaderSize) return {};
    const uint64_t count = ReadU32(data, 6);
    bool haveKind = false, haveName = false, haveCategory = false, haveX64 = false;
    std::string x64Entry, x86Entry;
    uint64_t at = pipl::HeaderSize;
    bool damaged = false;
    for (uint64_t i = 0; i < count; ++i) {
        // Once everything wanted is known, damage further on no longer matters. An x86 entry does
        // not count here, because an x64 one may still follow.
        if (haveKind && haveName && haveCategory && haveX64) break;
        if (at + pipl::PropertyHeaderSize > data.size()) {
            damaged = true;
            break;
        }
        const uint32_t vendor = ReadU32(data, size_t(at));
        const uint32_t key = ReadU32(data, size_t(at + 4));
        const uint64_t length = ReadU32(data, size_t(at + 12));
        const uint64_t start = at + pipl::PropertyHeaderSize;
        // The check above keeps start within the data, so the subtraction cannot wrap, however
        // large the length.
        if (length > data.size() - start) {
            damaged = true;
            break;
        }
        const auto value = data.subspan(size_t(start), size_t(length));
        if (vendor == pipl::Vendor) {
            if (key == pipl::Kind) {
                haveKind = true;
                found.isFilter = length >= 4 && ReadU32(value, 0) == pipl::FilterKind;
            } else if (key == pipl::Name) {
                haveName = true;
                found.name = CountedText(value).value_or(std::string());
            } else if (key == pipl::Category) {
                haveCategory = true;
                found.category = CountedText(value).value_or(std::string());
            } else if (key == pipl::EntryX64 && !haveX64) {
                std::string entry = TextUpToZero(value);
                // A name that is not exported is passed over, so a later property with the same
                // key can still supply the entry.
                if (!entry.empty() && exported(entry)) {
                    haveX64 = true;
                    x64Entry = std::move(entry);
                }
            } else if (key == pipl::EntryX86 && x86Entry.empty()) {
                std::string entry = TextUpToZero(value);
                if (!entry.empty() && exported(entry)) x86Entry = std::move(entry);
            }
        }
        // Data is padded to a multiple of four: a length of 5 advances by 8, and 8 stays 8.
        at = start + ((length + 3) & ~uint64_t(3));
    }
    // A list that breaks off before it said all is not trusted.
    if (damaged && !(haveKind && haveName && haveCategory && haveX64)) return {};
    // The x86 entry is used only if no exported x64 entry was found; with neither, the entry point
    // stays empty.
    found.entryPoint = haveX64 ? x64Entry : x86Entry;
    return found;
}

PimiTexts ReadPimi(std::span<const uint8_t> data, const std::string& defaultName) {
    PimiTexts texts{{}, defaultName};
    auto word = [&](size_t at) -> int {
        // Too few bytes give -1, which matches no marker, so the tests below need no length
        // checks.
        if (at > data.size() || data.size() - at < 2) return -1;
        return data[at] | data[at + 1] << 8;
    };
    auto textAt = [&](size_t at) {
        return at >= data.size() ? std::string() : TextUpToZero(data.subspan(at));
    };
    if (word(0) != 3) return texts;
    texts.category = textAt(2);
    // Skips the marker, the text and its zero: "Blur" leads to 2 + 4 + 1 = 7.
    size_t at = 2 + texts.category.size() + 1;
    if (word(at) == 4) at += 18;
    // Allows one extra byte before the name's marker: if it is not at 7, position 8 is tried.
    if (word(at) != 3) at += 1;
    if (word(at) == 3) {
        std::string name = textAt(at + 2);
        // An empty name leaves the default in place.
        if (!name.empty()) texts.name = std::move(name);
    }
    return texts;
}
