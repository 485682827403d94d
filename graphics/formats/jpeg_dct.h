#pragma once
#include <cstdint>

// The decoder's 8 x 8 integer inverse transform: two passes of one 8-point
// transform (rows, then columns) with 32-bit products and 16-bit storage between
// the passes; sums wrap in 32 bits, so every 16-bit input has a defined result.
// (The encoder's forward transform is in jpeg_fdct.h.)
namespace jpeg {

// In place on 64 dequantised coefficients in natural order; gives level-shifted samples.
void InverseDCT(int16_t* block);

// In place on a block whose only coefficient is its DC (block[0]): its one
// sample value throughout, as InverseDCTOfDC gives it.
void InverseDCTOfDCInPlace(int16_t* block);

// The same with the coefficients stored transposed (row r, column c at
// c * 8 + r), as the decoder stores them to spare the vector code a transpose.
void InverseDCTOfTransposed(int16_t* block);
void InverseDCTOfTransposedPlain(int16_t* block);

// The transform runs each pass eight rows or columns at once with AVX2 where
// the processor has it. The plain C++ passes stay for the others, and the tests
// hold the vector pass to them bit for bit.
bool VectorDCT();
void InverseDCTPlain(int16_t* block);

}  // namespace jpeg

namespace jpeg {
// The value every sample of a block takes when only its DC coefficient is set:
// what InverseDCT gives for such a block, without running it.
inline int16_t InverseDCTOfDC(int16_t dc) {
    const auto pass = [](int v) { return int16_t(int32_t(46341u * uint32_t(v) + 65536u) >> 17); };
    return pass(pass(dc));
}
}  // namespace jpeg
