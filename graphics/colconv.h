#pragma once
// Conversions between the pixel value (0xTTRRGGBB; in memory blue, green, red,
// tag) and the byte layouts of files, palettes, the clipboard and the system.
//   RGB24: bytes blue, green, red.      BGR24: bytes red, green, blue.
//   BGR32: a word of bytes red, green, blue, anything (XBGR32: the 4th byte matters).
// Packed 1-, 2- and 4-bit pixels are most significant bits first.
// Row functions take a count of pixels, source first; a count of 0 does nothing.
#include <cstdint>

#include "qgfx_api.h"

namespace Colconv {

// Exported.
QGFX_API uint32_t BSwap(uint32_t value);
QGFX_API uint32_t BGR24RGB32(uint32_t value);
QGFX_API void BGR24RGB24s(const uint8_t* from, uint8_t* to, int count);
QGFX_API void BGR24RGB32s(const uint8_t* from, uint32_t* to, int count);
QGFX_API void RGB24RGB32s(const uint8_t* from, uint32_t* to, int count);
QGFX_API void BGR32RGB32s(const uint32_t* from, uint32_t* to, int count);
QGFX_API void RGB32RGB32s(const uint32_t* from, uint32_t* to, int count);
QGFX_API void XBGR32RGB32s(const uint32_t* from, uint32_t* to, int count);
QGFX_API void RGB32RGB24s(const uint32_t* from, uint8_t* to, int count);
QGFX_API void RGB32BGR24s(const uint32_t* from, uint8_t* to, int count);

// Used by the codecs inside the library.
uint32_t RGB12RGB32(uint16_t w);
uint32_t RGB15RGB32(uint16_t w);
void RGB15RGB32s(const uint16_t* from, uint32_t* to, int count);
uint32_t XBGR32RGB32(uint32_t value);
void FRM16RGB32s(const uint16_t* from, uint32_t* to, int count);

// One colour channel of a bit-field pixel: the bits of its mask, lowest to
// highest, give the channel's value; a wider field keeps its top 8 bits and a
// narrower one is spread over 0-255 so that its maximum is 255.
struct BitField {
    uint32_t mask;         // the file's mask, limited to the pixel's bits
    int low;               // lowest set bit of the mask
    int width;             // bits in the mask, lowest set to highest set; 0 for an empty mask
    int drop;              // low bits a field wider than 8 bits loses
    uint8_t spread[256];   // field value (at most 8 bits) to channel byte
};
void BitFieldShifts(uint32_t red, uint32_t green, uint32_t blue, BitField fields[3], int pixelBits = 16);
void BitFields16RGB32s(const uint16_t* from, uint32_t* to, int count, const BitField fields[3]);
void BitFields32RGB32s(const uint32_t* from, uint32_t* to, int count, const BitField fields[3]);

void Index8RGB32s(const uint8_t* from, uint32_t* to, int count, const uint32_t table[256]);
void Planes24RGB32s(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int count, uint32_t* to);
void Unpack1s(const uint8_t* from, uint8_t* to, int count, uint8_t value);
void Unpack1Words(const uint8_t* from, uint32_t* to, int count, uint32_t value);
void Unpack2s(const uint8_t* from, uint8_t* to, int count);
void Unpack4s(const uint8_t* from, uint8_t* to, int count);
void Pack1s(const uint8_t* from, uint8_t* to, int count, uint8_t mask);
void Pack1Words(const uint32_t* from, uint8_t* to, int count, uint32_t mask);
void Pack4s(const uint8_t* from, uint8_t* to, int count);

}  // namespace Colconv
