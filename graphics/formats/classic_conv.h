/*
 * Converts rows between packed pixel forms and 32-bit words with red in bits 16 to 23, green in 8
 * to 15 and blue in 0 to 7. The functions keep no state; the caller provides both rows with room
 * for n pixels, and n = 0 writes nothing.
 */
#pragma once
// Interim row converters until the shared pixel-layout conversions land.
#include <cstdint>
#include <cstring>

namespace ClassicConv {

inline uint32_t RGB12RGB32(uint16_t w) {
    // The lowest nibble becomes red. Times 17 spreads 0 to 15 evenly over 0 to 255.
    return uint32_t(w & 0xF) * 17 << 16 | uint32_t(w >> 4 & 0xF) * 17 << 8 | uint32_t(w >> 8 & 0xF) * 17;
}
inline uint32_t RGB15RGB32(uint16_t w) {
    // The top bits are repeated at the bottom, so 31 gives 255 and 16 gives 132.
    auto x = [](uint32_t v) { return v << 3 | v >> 2; };
    return x(w >> 10 & 31) << 16 | x(w >> 5 & 31) << 8 | x(w & 31);
}
inline void RGB15RGB32s(const uint16_t* from, uint32_t* to, int n) {
    for (int i = 0; i < n; ++i) to[i] = RGB15RGB32(from[i]);
}
inline void FRM16RGB32s(const uint16_t* from, uint32_t* to, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t w = from[i];
        // Words from 0x4000 up are not colours: 0x4185 becomes 0x20010500, with bit 7 choosing the
        // flag in the top byte.
        if (w < 0x4000)
            to[i] = RGB12RGB32(uint16_t(w));
        else
            to[i] = ((w >> 8) - 0x40) << 16 | (w & 0x7F) << 8 | ((w & 0x80) ? 0x20000000u : 0x10000000u);
    }
}
inline void XBGR32RGB32s(const uint32_t* from, uint32_t* to, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t v = from[i];
        // Red and blue change places and the top byte is kept.
        to[i] = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF) | (v & 0xFF000000u);
    }
}
inline void BGR24RGB32s(const uint8_t* from, uint32_t* to, int n) {
    for (int i = 0; i < n; ++i, from += 3) to[i] = uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | from[2];
}
inline void RGB24RGB32s(const uint8_t* from, uint32_t* to, int n) {
    for (int i = 0; i < n; ++i, from += 3) to[i] = uint32_t(from[2]) << 16 | uint32_t(from[1]) << 8 | from[0];
}
inline void RGB32RGB32s(const uint32_t* from, uint32_t* to, int n) {
    for (int i = 0; i < n; ++i) to[i] = from[i] & 0xFFFFFF;
}
inline void RGB32BGR24s(const uint32_t* from, uint8_t* to, int n) {
    for (int i = 0; i < n; ++i, to += 3) {
        to[0] = uint8_t(from[i] >> 16);
        to[1] = uint8_t(from[i] >> 8);
        to[2] = uint8_t(from[i]);
    }
}
inline void RGB32RGB24s(const uint32_t* from, uint8_t* to, int n) {
    for (int i = 0; i < n; ++i, to += 3) {
        to[0] = uint8_t(from[i]);
        to[1] = uint8_t(from[i] >> 8);
        to[2] = uint8_t(from[i] >> 16);
    }
}
inline void Index8RGB32s(const uint8_t* from, uint32_t* to, int n, const uint32_t* table) {
    for (int i = 0; i < n; ++i) to[i] = table[from[i]];
}
inline void Planes24RGB32s(const uint8_t* r, const uint8_t* g, const uint8_t* b, int n, uint32_t* to) {
    // Without the third plane the target is left untouched; the other two are not tested.
    if (b == nullptr) return;
    for (int i = 0; i < n; ++i) to[i] = uint32_t(r[i]) << 16 | uint32_t(g[i]) << 8 | b[i];
}
// Bits are only added, highest bit first, so the caller clears the target beforehand. Calls with
// 1, 2 and 4 can then merge several planes into one index.
inline void Unpack1s(const uint8_t* from, uint8_t* to, int n, uint8_t value) {
    for (int i = 0; i < n; ++i)
        if (from[i >> 3] & (0x80 >> (i & 7))) to[i] |= value;
}
inline void Unpack1Words(const uint8_t* from, uint32_t* to, int n, uint32_t value) {
    for (int i = 0; i < n; ++i)
        if (from[i >> 3] & (0x80 >> (i & 7))) to[i] |= value;
}
inline void Pack1s(const uint8_t* from, uint8_t* to, int n, uint8_t mask) {
    // Whole bytes are cleared, 2 for n = 10, so the unused bits at the end are 0.
    std::memset(to, 0, size_t(n + 7) / 8);
    for (int i = 0; i < n; ++i)
        if (from[i] & mask) to[i >> 3] |= uint8_t(0x80 >> (i & 7));
}
inline void Pack1Words(const uint32_t* from, uint8_t* to, int n, uint32_t mask) {
    std::memset(to, 0, size_t(n + 7) / 8);
    for (int i = 0; i < n; ++i)
        if (from[i] & mask) to[i >> 3] |= uint8_t(0x80 >> (i & 7));
}

}  // namespace ClassicConv
