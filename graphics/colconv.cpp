/*
 * Converts rows of pixels between byte, word, packed-bit and planar layouts with shifts, masks and
 * tables, keeping no state between calls and checking no buffer size. Channels narrower than 8
 * bits are widened by repeating their bits, so that full intensity becomes 255. Bit-field pixels
 * take two steps: BitFieldShifts fills three BitField entries from the masks, then a row function
 * reads them for each pixel. The one-bit unpackers merge into their destination, while the other
 * row functions overwrite it.
 */
#include "colconv.h"

namespace Colconv {

namespace {
// Gives -1 for 0, as the loop then never runs; 0xF800 gives 15.
inline int TopBit(uint32_t v) {
    int b = -1;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}
inline int LowBit(uint32_t v) {
    // Without this test the loop below would never end, since 0 has no set bit to stop at.
    if (v == 0) return -1;
    int b = 0;
    while (!(v & 1)) {
        ++b;
        v >>= 1;
    }
    return b;
}
}  // namespace

uint32_t BSwap(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// The shift drops what was the top byte: 0xXXBBGGRR swaps to 0xRRGGBBXX and ends as 0x00RRGGBB.
uint32_t BGR24RGB32(uint32_t v) { return BSwap(v) >> 8; }

void BGR24RGB24s(const uint8_t* from, uint8_t* to, int count) {
    for (int i = 0; i < count; ++i, from += 3, to += 3) {
        // All three bytes are read before any is written, so a row can be converted in place.
        const uint8_t a = from[0], b = from[1], c = from[2];
        to[0] = c;
        to[1] = b;
        to[2] = a;
    }
}

void BGR24RGB32s(const uint8_t* from, uint32_t* to, int count) {
    for (int i = 0; i < count; ++i, from += 3) to[i] = uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | from[2];
}

void RGB24RGB32s(const uint8_t* from, uint32_t* to, int count) {
    for (int i = 0; i < count; ++i, from += 3) to[i] = uint32_t(from[2]) << 16 | uint32_t(from[1]) << 8 | from[0];
}

void BGR32RGB32s(const uint32_t* from, uint32_t* to, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t v = from[i];  // memory red, green, blue, x: word 0xXXBBGGRR
        to[i] = (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
}

// The mask clears the tag byte, so the result is plain colour.
void RGB32RGB32s(const uint32_t* from, uint32_t* to, int count) {
    for (int i = 0; i < count; ++i) to[i] = from[i] & 0xFFFFFFu;
}

uint32_t XBGR32RGB32(uint32_t v) {
    const uint32_t s = BSwap(v);
    // The swap leaves the tag in the lowest byte, and the second term puts it back on top:
    // 0x80332211 swaps to 0x11223380 and gives 0x80112233.
    return (s >> 8) | (s << 24);
}

void XBGR32RGB32s(const uint32_t* from, uint32_t* to, int count) {
    for (int i = 0; i < count; ++i) to[i] = XBGR32RGB32(from[i]);
}

void RGB32RGB24s(const uint32_t* from, uint8_t* to, int count) {
    for (int i = 0; i < count; ++i, to += 3) {
        const uint32_t v = from[i];
        to[0] = uint8_t(v);
        to[1] = uint8_t(v >> 8);
        to[2] = uint8_t(v >> 16);
    }
}

void RGB32BGR24s(const uint32_t* from, uint8_t* to, int count) {
    for (int i = 0; i < count; ++i, to += 3) {
        const uint32_t v = from[i];
        to[0] = uint8_t(v >> 16);
        to[1] = uint8_t(v >> 8);
        to[2] = uint8_t(v);
    }
}

uint32_t RGB12RGB32(uint16_t w) {
    const uint32_t b = (w >> 8) & 15, g = (w >> 4) & 15, r = w & 15;
    // Times 17 repeats a 4-bit value in both halves of the byte: 15 gives 255, 8 gives 136. Red
    // comes from the lowest four bits here, and the top four bits of w are ignored.
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

uint32_t RGB15RGB32(uint16_t w) {
    const uint32_t r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
    // The top bits of each field refill the low bits that the shift left empty: 31 gives 248 | 7 =
    // 255, 16 gives 128 | 4 = 132.
    return ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
}

void RGB15RGB32s(const uint16_t* from, uint32_t* to, int count) {
    for (int i = 0; i < count; ++i) to[i] = RGB15RGB32(from[i]);
}

void FRM16RGB32s(const uint16_t* from, uint32_t* to, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t w = from[i];
        // Words from 0x4000 up become tagged values instead of colours, and the test also keeps
        // the subtraction below from going negative. For 0x4185 the parts are 1 << 16, 5 << 8 and,
        // as bit 7 is set, 0x20000000: together 0x20010500.
        if (w < 0x4000)
            to[i] = RGB12RGB32(uint16_t(w));
        else
            to[i] = (((w >> 8) - 0x40) << 16 | (w & 0x7F) << 8) + ((w & 0x80) ? 0x20000000u : 0x10000000u);
    }
}

void BitFieldShifts(uint32_t red, uint32_t green, uint32_t blue, BitField fields[3], int pixelBits) {
    const uint32_t masks[3] = {red, green, blue};
    // A shift by 32 is undefined for a 32-bit value, so full-width pixels get their mask directly.
    const uint32_t inPixel = pixelBits >= 32 ? 0xFFFFFFFFu : (1u << pixelBits) - 1;
    for (int c = 0; c < 3; ++c) {
        BitField& f = fields[c];
        f.mask = masks[c] & inPixel;
        f.low = f.mask ? LowBit(f.mask) : 0;
        // Gaps inside a mask count towards the width. 0xF800 gives low 11, width 5, drop 0;
        // 0x3FF00000 in a 32-bit pixel gives low 20, width 10, drop 2.
        f.width = f.mask ? TopBit(f.mask) - f.low + 1 : 0;
        f.drop = f.width > 8 ? f.width - 8 : 0;
        const int n = f.width - f.drop;  // bits the table sees
        // All 256 entries are filled, even for narrow fields, so a lookup by any byte is defined;
        // an empty mask yields 0 throughout.
        for (uint32_t v = 0; v < 256; ++v) {
            if (n == 0) {
                f.spread[v] = 0;
                continue;
            }
            // Copies of the field one after another fill the byte from the top.
            const uint32_t field = v & ((1u << n) - 1);
            uint32_t out = 0;
            // With n = 5, `at` is 3 and then -2, giving field << 3 | field >> 2; with n = 1 it
            // runs from 7 to 0 and a set bit gives 255.
            for (int at = 8 - n; at > -n; at -= n) out |= at >= 0 ? field << at : field >> -at;
            f.spread[v] = uint8_t(out);
        }
    }
}

namespace {
inline uint32_t BitFieldPixel(uint32_t p, const BitField f[3]) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t v = ((p & f[c].mask) >> f[c].low) >> f[c].drop;
        // Each round moves the earlier channels up a byte, so the red, green, blue order of the
        // fields gives 0x00RRGGBB.
        out = out << 8 | f[c].spread[v & 0xFF];
    }
    return out;
}
}  // namespace

void BitFields16RGB32s(const uint16_t* from, uint32_t* to, int count, const BitField f[3]) {
    for (int i = 0; i < count; ++i) to[i] = BitFieldPixel(from[i], f);
}

void BitFields32RGB32s(const uint32_t* from, uint32_t* to, int count, const BitField f[3]) {
    for (int i = 0; i < count; ++i) to[i] = BitFieldPixel(from[i], f);
}

// The entry is copied whole, so a tag in the table reaches the pixel.
void Index8RGB32s(const uint8_t* from, uint32_t* to, int count, const uint32_t table[256]) {
    for (int i = 0; i < count; ++i) to[i] = table[from[i]];
}

void Planes24RGB32s(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int count, uint32_t* to) {
    if (!blue) return;
    for (int i = 0; i < count; ++i) to[i] = uint32_t(red[i]) << 16 | uint32_t(green[i]) << 8 | blue[i];
}

// Clear bits leave `to` as it was, so the caller must set the row beforehand; calls with different
// values can build up an index from several bit planes. Pixel 10 is read from byte 1 with mask
// 0x20.
void Unpack1s(const uint8_t* from, uint8_t* to, int count, uint8_t value) {
    for (int i = 0; i < count; ++i)
        if (from[i >> 3] & (0x80 >> (i & 7))) to[i] |= value;
}

void Unpack1Words(const uint8_t* from, uint32_t* to, int count, uint32_t value) {
    for (int i = 0; i < count; ++i)
        if (from[i >> 3] & (0x80 >> (i & 7))) to[i] |= value;
}

void Unpack2s(const uint8_t* from, uint8_t* to, int count) {
    // Pixel 5 lies in byte 1 at shift 6 - 2 = 4.
    for (int i = 0; i < count; ++i) to[i] = (from[i >> 2] >> (6 - 2 * (i & 3))) & 3;
}

void Unpack4s(const uint8_t* from, uint8_t* to, int count) {
    for (int i = 0; i < count; ++i) to[i] = (i & 1) ? (from[i >> 1] & 15) : (from[i >> 1] >> 4);
}

// A pixel counts as set if it has any bit of `mask`. Each output byte is stored whole, so the
// unused low bits of the last one are 0: 10 pixels write 2 bytes, the second with 6 zero bits.
void Pack1s(const uint8_t* from, uint8_t* to, int count, uint8_t mask) {
    for (int i = 0; i < count; i += 8) {
        uint8_t byte = 0;
        for (int b = 0; b < 8 && i + b < count; ++b)
            if (from[i + b] & mask) byte |= uint8_t(0x80 >> b);
        to[i >> 3] = byte;
    }
}

void Pack1Words(const uint32_t* from, uint8_t* to, int count, uint32_t mask) {
    for (int i = 0; i < count; i += 8) {
        uint8_t byte = 0;
        for (int b = 0; b < 8 && i + b < count; ++b)
            if (from[i + b] & mask) byte |= uint8_t(0x80 >> b);
        to[i >> 3] = byte;
    }
}

void Pack4s(const uint8_t* from, uint8_t* to, int count) {
    for (int i = 0; i + 1 < count; i += 2) to[i >> 1] = uint8_t(from[i] << 4 | (from[i + 1] & 15));
    // An odd last pixel goes in the high half of its own byte, with the low half 0.
    if (count & 1) to[count >> 1] = uint8_t(from[count - 1] << 4);
}

}  // namespace Colconv
