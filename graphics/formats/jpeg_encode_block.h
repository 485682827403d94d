#pragma once
#include <cstddef>
#include <cstdint>

// The encoder's work on the pixels before entropy coding: colour conversion,
// forward transform and quantisation, two 8 x 8 blocks side by side at a time.
// With AVX2 each register holds a row of both blocks; the plain C++ versions
// stay for other processors, and the tests hold the two bit for bit.
namespace jpeg {

bool VectorEncodeBlock();

// 8 rows of 8 pixels (0x00RRGGBB, rows `step` pixels apart) to level-shifted
// samples: plane[0] luma, and with colour also plane[1] Cb and plane[2] Cr.
void ToYCbCrPlain(const uint32_t* pixels, ptrdiff_t step, bool colour, int16_t (*plane)[64]);

// ForwardTransformPlain (jpeg_fdct.h), with the vector code where there is one.
void ForwardTransform(const int16_t* samples, int16_t* transposed);

// A quantisation table made ready for the transform's output: coefficients
// sixteen times their size, stored transposed (see jpeg_fdct.h). Each is
// divided by sixteen times its entry, rounded half away from zero:
// (|v| + 8 q) / (16 q). The dividend stays below 2^15 for every transform of
// samples, and there the quotient is ((n * multiplier) >> 16) * scale >> 16,
// two high halves of 16-bit products (the tests try every n and q).
struct Divisors {
    // From a table in zig-zag order with entries 1..255.
    void Set(const uint8_t* zigzag);
    // Transposed order: coefficient row v, column u at u * 8 + v.
    uint16_t divisor[64];     // 16 q
    uint16_t half[64];        // 8 q
    uint16_t multiplier[64];  // 2^(16 + shift) / (16 q), rounded up
    uint16_t scale[64];       // 2^(16 - shift)
    // The same for the vector code, eight at a time (u * 8 to u * 8 + 7),
    // once for each of two blocks side by side.
    struct Lanes {
        alignas(32) uint16_t half[16];
        alignas(32) uint16_t multiplier[16];
        alignas(32) uint16_t scale[16];
    };
    Lanes lanes[8];
    static int Shift(int divisor);
    static uint16_t Multiplier(int divisor);
};

// Transposed coefficients divided by the table into zig-zag order.
void QuantisePlain(const int16_t* transposed, const Divisors& divisors, int16_t* zigzag);

// Bit k set when zigzag[k] is not zero: the entropy coder walks the set bits
// instead of every coefficient.
uint64_t NonZeroMaskPlain(const int16_t* zigzag);

// The two blocks of 16 x 8 pixels (rows `step` pixels apart) converted,
// transformed and quantised: zigzag[0], [1], [2] receive the left block's Y,
// Cb and Cr coefficients, zigzag[3], [4], [5] the right block's (a grey image
// only [0] and [3]), masks[i] the NonZeroMaskPlain of zigzag[i]. luma
// divides Y, chroma Cb and Cr.
void PreparePair(const uint32_t* pixels, ptrdiff_t step, bool colour, const Divisors& luma, const Divisors& chroma,
                 int16_t (*zigzag)[64], uint64_t* masks);
void PreparePairPlain(const uint32_t* pixels, ptrdiff_t step, bool colour, const Divisors& luma,
                      const Divisors& chroma, int16_t (*zigzag)[64], uint64_t* masks);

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
