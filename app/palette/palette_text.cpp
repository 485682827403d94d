/*
 * Pulls decimal and hexadecimal numbers out of a stream through a small buffer. Peek refills the
 * buffer when it runs out, and skipping, digit runs and both number readers are built on Peek and
 * Next. ReadPaletteColours then calls ReadHex until it has enough cells or meets something that is
 * no number.
 */
#include "palette/palette_text.h"

#include <charconv>

namespace {

bool IsHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The result says that a number was read, and `valid` whether it fits 32 bits. "123456789" needs
// 33 bits or more as hexadecimal, so it gives true with valid false.
bool Convert(const std::string& digits, uint32_t& value, bool& valid) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    valid = error == std::errc();
    return true;
}

}  // namespace

bool PaletteTextReader::ReadDecimal(int& value) {
    SkipSpace();
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') {
        negative = Peek() == '-';
        Next();
    }
    std::string digits = TakeWhile([](int c) { return c >= '0' && c <= '9'; });
    if (digits.empty()) return false;
    int64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // "99999999999" becomes 2147483647, and with a minus sign -2147483647.
    if (error != std::errc() || magnitude > INT32_MAX) magnitude = INT32_MAX;
    value = int(negative ? -magnitude : magnitude);
    return true;
}

bool PaletteTextReader::ReadHex(uint32_t& value, bool& valid) {
    SkipSpace();
    if (Peek() == '0') {
        Next();
        if (Peek() == 'x' || Peek() == 'X') Next();
        // The zero already taken is put back in front, so "0" or a bare "0x" reads as the value 0
        // rather than as no number.
        std::string digits = "0" + TakeWhile(IsHexDigit);
        return Convert(digits, value, valid);
    }
    std::string digits = TakeWhile(IsHexDigit);
    if (digits.empty()) return false;
    return Convert(digits, value, valid);
}

int PaletteTextReader::Peek() {
    if (pos_ == len_) {
        len_ = int(stream_.Read(buffer_, sizeof buffer_));
        pos_ = 0;
        if (len_ <= 0) {
            len_ = 0;
            return -1;
        }
    }
    // The cast keeps bytes above 127 positive, so none can be mistaken for the -1 that marks the
    // end.
    return static_cast<unsigned char>(buffer_[pos_]);
}

void PaletteTextReader::Next() {
    if (Peek() >= 0) ++pos_;
}

void PaletteTextReader::SkipSpace() {
    for (int c = Peek(); c == ' ' || (c >= '\t' && c <= '\r'); c = Peek()) Next();
}

template <class Pred>
std::string PaletteTextReader::TakeWhile(Pred pred) {
    std::string out;
    for (int c = Peek(); c >= 0 && pred(c); c = Peek()) {
        if (out.size() < 24) out.push_back(char(c));
        Next();
    }
    return out;
}

std::vector<std::optional<uint32_t>> ReadPaletteColours(PaletteTextReader& reader, int cells) {
    std::vector<std::optional<uint32_t>> colours;
    try {
        for (int i = 0; i < cells; ++i) {
            uint32_t colour = 0;
            bool valid = false;
            if (!reader.ReadHex(colour, valid)) break;
            colours.push_back(valid ? std::optional(colour & 0x00FFFFFFu) : std::nullopt);
        }
    } catch (const EStreamError&) {
        // A read that fails midway keeps what was read.
    }
    return colours;
}
