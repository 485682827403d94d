#pragma once
#include <cstddef>
#include <cstdint>

// The encoder's work on one 8 x 8 block before its transform and after it:
// colour conversion of the pixels and quantisation of the coefficients. Each
// runs eight values at once with AVX2 where the processor has it; the plain
// C++ versions stay for the others, and the tests hold the two bit for bit.
namespace jpeg {

bool VectorEncodeBlock();

// 8 rows of 8 pixels (0x00RRGGBB, rows `step` pixels apart) to level-shifted
// samples: plane[0] luma, and with colour also plane[1] Cb and plane[2] Cr.
void ToYCbCr(const uint32_t* pixels, ptrdiff_t step, bool colour, int16_t (*plane)[64]);
void ToYCbCrPlain(const uint32_t* pixels, ptrdiff_t step, bool colour, int16_t (*plane)[64]);

// A quantisation table made ready for dividing blocks in natural order.
// For every n up to 32768 + 127 (the largest |v| + q / 2), n / q is
// (n * multiplier) >> shift with a 16-bit multiplier: shift is 15 plus the
// bit length of q - 1, which keeps the error of the rounded-up multiplier
// below one quotient step over that range (the tests try every n and q).
struct Divisors {
    // From a table in zig-zag order with entries 1..255.
    void Set(const uint8_t* zigzag);
    int32_t q[64];            // natural order
    uint16_t half[64];        // q / 2, natural order
    uint16_t multiplier[64];  // natural order
    // The shifts of two rows at a time (rows 2p and 2p + 1 at 16p), in the
    // order in which 16-bit lanes widen to 32 bits: columns 0-3 of both
    // rows, then columns 4-7 of both.
    uint32_t shift[64];
    // An entry's multiplier and shift.
    static uint16_t Multiplier(int q);
    static int Shift(int q);
};

// Coefficients in natural order divided by the table, rounded half away from
// zero, into zig-zag order. Quotients keep their low 16 bits.
void Quantise(const int16_t* natural, const Divisors& divisors, int16_t* zigzag);
void QuantisePlain(const int16_t* natural, const Divisors& divisors, int16_t* zigzag);

// The forward transform of 64 level-shifted samples (or any 16-bit values) and
// the quantisation of its coefficients: ForwardDCT then Quantise, the vector
// version keeping the coefficients in registers between them. samples may be
// overwritten.
void TransformAndQuantise(int16_t* samples, const Divisors& divisors, int16_t* zigzag);
void TransformAndQuantisePlain(int16_t* samples, const Divisors& divisors, int16_t* zigzag);

// TransformAndQuantise, then CodingTerms of the result in one call.
uint64_t TransformQuantiseAndTerms(int16_t* samples, const Divisors& divisors, int16_t* zigzag, uint32_t* terms);
uint64_t TransformQuantiseAndTermsPlain(int16_t* samples, const Divisors& divisors, int16_t* zigzag,
                                        uint32_t* terms);

// Bit k set when zigzag[k] is not zero: the entropy coder walks the set bits
// instead of every coefficient.
uint64_t NonZeroMask(const int16_t* zigzag);
uint64_t NonZeroMaskPlain(const int16_t* zigzag);

// What the entropy coder writes for each coefficient, worked out for the whole
// block at once: terms[k] holds the size category of zigzag[k] (its bit length
// when positive, that of -v when negative) in the low byte and, above it, its
// extra bits (v, or v - 1 below zero, cut to that many bits). Returns
// NonZeroMask(zigzag).
uint64_t CodingTerms(const int16_t* zigzag, uint32_t* terms);
uint64_t CodingTermsPlain(const int16_t* zigzag, uint32_t* terms);

// A block as a scan of successive approximation sees it, |v| >> al for each
// zigzag[k]: bit k of nonzero set when that is not zero, of ones when it is 1
// (a coefficient that becomes non-zero in the refinement by al), of low when
// it is odd (the bit a refinement sends for a coefficient already non-zero).
struct ShiftedMasks {
    uint64_t nonzero, ones, low;
};
ShiftedMasks Shifted(const int16_t* zigzag, int al);
ShiftedMasks ShiftedPlain(const int16_t* zigzag, int al);

}  // namespace jpeg
