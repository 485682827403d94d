#pragma once
#include <cstddef>
#include <cstdint>

// The decoder's colour terms of one 8 x 8 chroma block pair: for every chroma
// sample what is added to luma for blue and red and taken from it for green.
// Eight samples at once with AVX2 where the processor has it; the plain C++
// version stays for the others, and the tests hold the two bit for bit.
namespace jpeg {

bool VectorDecodeBlock();

// cb and cr are level-shifted samples of any 16-bit value (limited to a
// sample's range first).
void ChromaTerms(const int16_t* cb, const int16_t* cr, int16_t* addB, int16_t* subG, int16_t* addR);
void ChromaTermsPlain(const int16_t* cb, const int16_t* cr, int16_t* addB, int16_t* subG, int16_t* addR);

// The pixels of one whole MCU: blocks holds its h x v luma blocks in raster
// order (h 1 or 2, v 1 or 2 with h 2), then Cb and Cr, each chroma sample
// over h x v pixels. out is the MCU's top left pixel, rows stride pixels apart.
// The plain version needs the blocks 16-byte aligned.
void ColourMCU(int h, int v, const int16_t* const* blocks, uint32_t* out, ptrdiff_t stride);
void ColourMCUPlain(int h, int v, const int16_t* const* blocks, uint32_t* out, ptrdiff_t stride);

}  // namespace jpeg
