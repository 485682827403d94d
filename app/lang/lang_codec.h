#pragma once
// The compressed form of language files: a 32-bit text length, a canonical
// prefix-code table and the bit stream of the codes. Portable: the packer
// that builds English.lng at build time uses the same code.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A language file that cannot be decoded.
class ELangFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace LangCodec {

// A language file never unpacks to more than this (the English text is a
// few tens of kilobytes); a larger length is refused as a damaged file.
constexpr uint64_t kMaxTextBytes = 1u << 20;

// Decodes a whole language file. Throws ELangFile when the file is damaged.
std::string Unpack(const uint8_t* data, size_t size);

// Encodes a text so that Unpack gives it back. Throws ELangFile when the text
// is too short for its own code table (the format keeps table and stream
// within the text's length).
std::vector<uint8_t> Pack(std::string_view text);

// Encodes with the given code length per byte value (0 = unused); the lengths
// must form a complete prefix code the table format can express. For tests.
std::vector<uint8_t> PackWithLengths(std::string_view text, const uint8_t (&lengths)[256]);

}  // namespace LangCodec
