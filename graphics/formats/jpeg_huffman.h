#pragma once
#include <cstdint>

// Huffman tables of the JPEG codec: canonical codes from BITS and HUFFVAL (T.81 Annex C).
namespace jpeg {

// Decoding side. Codes of up to kLookBits bits are found by one table look-up;
// longer ones by the per-length limits.
struct HuffDecoder {
    static constexpr int kLookBits = 9;
    bool defined = false;
    // Per code length 1..16: the first code, the code limit (first + count) and the
    // number of shorter codes (index of the first symbol of that length).
    int32_t first[17] = {};
    int32_t limit[17] = {};
    int32_t offset[17] = {};
    uint8_t symbols[256] = {};
    // (length << 8) | symbol for every kLookBits-bit prefix that holds a whole code; 0 otherwise.
    uint16_t lookup[1 << kLookBits] = {};
    // A code and its extra bits at once: for every kFastBits-bit prefix that
    // holds a whole code of a coefficient and all its extra bits, the
    // coefficient's value << 8 | run << 4 | the length of code and bits
    // together. Symbol 0 (an end of block, or a DC difference of 0) has its
    // code length alone, value 0. Otherwise 0 (runs of 16, longer codes).
    static constexpr int kFastBits = 10;
    int32_t fastAC[1 << kFastBits] = {};

    // Builds the table; false when the counts give more codes than a length can hold
    // (over-subscribed) or more than 256 symbols.
    bool Build(const uint8_t bits[16], const uint8_t* values);
};

// Encoding side: the code and its length for every symbol.
struct HuffEncoder {
    uint16_t code[256] = {};
    uint8_t size[256] = {};
    void Build(const uint8_t bits[16], const uint8_t* values);
};

// An optimal table for the symbol counts of a scan (T.81 Annex K.2): freq holds 257
// counts, the last being the reserved symbol. Writes BITS and HUFFVAL.
void OptimalTable(const uint32_t freq[257], uint8_t bits[16], uint8_t values[256]);

}  // namespace jpeg
