/*
 * Turns per-length code counts and a symbol list into tables for decoding and encoding, and
 * derives such counts and symbols from a scan's statistics. Both Build methods assign codes alike:
 * count up within a length, then double for the next, so a list ordered by length fully defines
 * the code. OptimalTable's output is therefore ready for HuffEncoder::Build.
 */
#include "jpeg_huffman.h"

#include <cstring>

namespace jpeg {

bool HuffDecoder::Build(const uint8_t bits[16], const uint8_t* values) {
    // Stays false on every failing return, even though the arrays may be partly overwritten by
    // then.
    defined = false;
    int total = 0;
    for (int n = 0; n < 16; ++n) total += bits[n];
    if (total > 256) return false;
    std::memcpy(symbols, values, size_t(total));
    std::memset(lookup, 0, sizeof lookup);
    int32_t code = 0;
    int index = 0;
    for (int len = 1; len <= 16; ++len) {
        const int count = bits[len - 1];
        first[len] = code;
        offset[len] = index;
        limit[len] = code + count;
        if (limit[len] > (1 << len)) return false;  // over-subscribed
        if (len <= kLookBits) {
            for (int i = 0; i < count; ++i) {
                const int shift = kLookBits - len;
                // A short code owns each window that begins with it: code 101 of length 3 fills
                // the 64 entries from 320.
                const int base = (code + i) << shift;
                const uint16_t entry = uint16_t((len << 8) | symbols[index + i]);
                for (int j = 0; j < (1 << shift); ++j) lookup[base + j] = entry;
            }
        }
        code = (code + count) << 1;
        index += count;
    }
    constexpr int kMore = kFastBits - kLookBits;
    static_assert(kMore >= 0);
    for (int p = 0; p < (1 << kFastBits); ++p) {
        const uint16_t e = lookup[p >> kMore];
        const int len = e >> 8, run = (e >> 4) & 15, size = e & 15;
        fastAC[p] = 0;
        if (e == 0 || len + size > kFastBits) continue;
        if (size == 0) {
            if ((e & 255) == 0) fastAC[p] = len;
            continue;
        }
        const int extra = (p >> (kFastBits - len - size)) & ((1 << size) - 1);
        // Values with a leading 0 bit are negative: with size 3, bits 010 give 2 - 8 + 1 = -5,
        // while 101 stays 5.
        const int value = extra < (1 << (size - 1)) ? extra - (1 << size) + 1 : extra;
        fastAC[p] = int32_t(uint32_t(value) << 8) | run << 4 | (len + size);
    }
    defined = true;
    return true;
}

void HuffEncoder::Build(const uint8_t bits[16], const uint8_t* values) {
    std::memset(code, 0, sizeof code);
    std::memset(size, 0, sizeof size);
    int c = 0, index = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < bits[len - 1]; ++i, ++index, ++c) {
            code[values[index]] = uint16_t(c);
            size[values[index]] = uint8_t(len);
        }
        c <<= 1;
    }
}

void OptimalTable(const uint32_t freqIn[257], uint8_t bits[16], uint8_t values[256]) {
    constexpr int kMaxLen = 257;  // no code can be longer than the symbol count
    uint64_t freq[257];
    // Widened to 64 bits so that merged counts cannot overflow.
    for (int i = 0; i < 257; ++i) freq[i] = freqIn[i];
    freq[256] = 1;  // reserved: no real code is all 1 bits
    int codesize[257] = {};
    int others[257];
    for (int i = 0; i < 257; ++i) others[i] = -1;

    for (;;) {
        // The two smallest non-zero counts; among equal counts the higher symbol.
        int c1 = -1, c2 = -1;
        uint64_t v = UINT64_MAX;
        for (int i = 0; i < 257; ++i)
            if (freq[i] && freq[i] <= v) v = freq[i], c1 = i;
        v = UINT64_MAX;
        for (int i = 0; i < 257; ++i)
            if (freq[i] && freq[i] <= v && i != c1) v = freq[i], c2 = i;
        if (c2 < 0) break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        // others chains the symbols of one subtree. A merge puts each of them one bit deeper, and
        // c1 stops at the chain's tail, where c2's chain is hooked on.
        for (++codesize[c1]; others[c1] >= 0; ++codesize[c1]) c1 = others[c1];
        others[c1] = c2;
        for (++codesize[c2]; others[c2] >= 0; ++codesize[c2]) c2 = others[c2];
    }

    int count[kMaxLen + 1] = {};
    for (int i = 0; i < 257; ++i)
        if (codesize[i]) ++count[codesize[i]];

    // Lengths above 16: move pairs of the longest codes up (Annex K.2, Figure K.3).
    for (int i = kMaxLen; i > 16; --i) {
        while (count[i] > 0) {
            // One of the pair takes their shared prefix, the other splits a shorter code. Two
            // codes of 17 and one of 15 become three of 16, filling the same code space.
            int j = i - 2;
            while (count[j] == 0) --j;
            count[i] -= 2;
            count[i - 1] += 1;
            count[j + 1] += 2;
            count[j] -= 1;
        }
    }
    int i = 16;
    while (count[i] == 0) --i;
    count[i] -= 1;  // drop the reserved symbol's code
    for (int n = 1; n <= 16; ++n) bits[n - 1] = uint8_t(count[n]);

    // Unlimited lengths serve only to order the symbols; the adjusted counts decide the final
    // ones.
    int p = 0;
    for (int len = 1; len <= kMaxLen; ++len)
        for (int s = 0; s < 256; ++s)
            if (codesize[s] == len) values[p++] = uint8_t(s);
}

}  // namespace jpeg
