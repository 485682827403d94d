#pragma once
#include <cstdint>

// The encoder's forward transform. It keeps fractions through both passes, so
// that the quantiser rounds each coefficient once: rounding after each pass as
// well turns coefficients just under half a step into ones, which costs bits
// at every quality and most at the fine ones.
//
// One 8-point transform with 13-bit constants, products summed in 32 bits
// from 16-bit pairs, run down the columns, then along the rows:
// - the column pass keeps two fraction bits, giving 8 sqrt(2) times the
//   orthonormal transform of each column;
// - the row pass gives sixteen times the coefficient (four fraction bits).
// Outputs come transposed: coefficient row v, column u (natural index
// v * 8 + u) at u * 8 + v.
//
// Inputs are level-shifted samples, -128..127: every sum then fits in 16
// bits. Outside that range the vector and plain code still agree (sums wrap
// in 16 bits, each pass's results saturate to 16 bits), but the results mean
// nothing.
namespace jpeg {

void ForwardTransformPlain(const int16_t* samples, int16_t* transposed);

// The constants: round(sqrt(2) cos(k pi / 16) 2^13) for k = 1, 2, 3, 5, 6, 7.
namespace fdct {
constexpr int kC1 = 11363, kC2 = 10703, kC3 = 9633, kC5 = 6436, kC6 = 4433, kC7 = 2260;
constexpr int kConstBits = 13;
constexpr int kColumnFractionBits = 2;
constexpr int kOutputFractionBits = 4;
// The column pass's results are 2^kColumnFractionBits 2 sqrt(2) times the
// orthonormal coefficients; the row pass's sums then carry
// 2^(kColumnFractionBits + 3) times the coefficient.
constexpr int kRowShift = kColumnFractionBits + 3 - kOutputFractionBits;
}  // namespace fdct

}  // namespace jpeg
