#pragma once
// The text of a palette file, read without the C library's locale and never
// past the data: the number of colours first, then one hexadecimal colour a
// line. Portable, so that it is fuzzed with the other readers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream.h"

// Reads whitespace-separated numbers from a stream as the C library's "%d"
// and "%X" would.
class PaletteTextReader {
public:
    explicit PaletteTextReader(TStream& stream) : stream_(stream) {}

    // An optional sign and decimal digits; a value beyond int saturates.
    bool ReadDecimal(int& value);
    // Hexadecimal digits with an optional "0x". False when none follow; an
    // over-long number is read but does not count as a value (valid false).
    bool ReadHex(uint32_t& value, bool& valid);

private:
    int Peek();
    void Next();
    void SkipSpace();
    // Long runs are consumed in full but only their start is kept: enough to
    // see that the number is too big.
    template <class Pred>
    std::string TakeWhile(Pred pred);

    TStream& stream_;
    char buffer_[4096];
    int len_ = 0;
    int pos_ = 0;
};

// The colours of up to `cells` cells in order, without their tag byte; a
// cell whose number was too long to be a colour is empty. Stops at the first
// thing that is no number, and where a read fails midway.
std::vector<std::optional<uint32_t>> ReadPaletteColours(PaletteTextReader& reader, int cells);
