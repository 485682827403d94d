#pragma once
// Colour reduction: building a palette for an image and mapping colours to it.
// A palette is count entries of three bytes: red, green, blue.
//
// The key argument has three kinds:
//   0xFFFFFFFF         no key: every pixel counts;
//   below 0x1000000    a key colour: pixels of that colour (low 24 bits) are
//                      left out, become index 0, and entry 0 holds the colour;
//   otherwise          a tag mask: only pixels with one of its bits set count;
//                      the others become index 0.
#include <cstdint>

#include "buffer.h"
#include "qgfx_api.h"

// Largest palette the index images can address.
constexpr int MaxPaletteEntries = 256;

// Chooses up to count colours for the image (the key entry included) and
// returns how many it made; the rest of the count * 3 bytes are set to 0.
// A count below 0 or above 256 is refused: nothing is written and 0 returned.
// The scratch buffer, when given and large enough, is used as working memory.
QGFX_API int CreatePalette(Buffer& image, unsigned char* palette, int count, uint32_t key, Buffer* scratch);

// Moves every one of the count entries that has the key colour by one level
// of blue, so that no pixel mapped onto the palette takes the key; the key
// entry itself is not among them. Nothing happens for a key that is no colour.
// CreatePalette does this for the entries after its key entry.
QGFX_API void KeepApartFromKey(unsigned char* palette, int count, uint32_t key);

// The index of the entry nearest to the colour's red, green and blue; the
// lowest index on ties. 0 when count is below 1.
QGFX_API int Quantize(uint32_t colour, const unsigned char* palette, int count);

// Maps every pixel that counts to its nearest entry (entry 0 is not searched
// when the key is a key colour), with error diffusion when dither is set.
// Writes one index byte per pixel to out, rows pitch bytes apart; when out is
// null, replaces the pixels' red, green and blue instead and keeps their tags.
// Pixels that do not count get index 0 and are otherwise left alone. Nothing
// happens when count is above 256 or leaves no entry to search.
QGFX_API void Quantize(Buffer& image, const unsigned char* palette, int count, uint32_t key, bool dither,
                       unsigned char* out, int pitch);
