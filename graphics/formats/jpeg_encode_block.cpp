#include "jpeg_encode_block.h"

#include <bit>
#include <iterator>
#include <utility>

#include "jpeg_dct.h"
#include "jpeg_dct_avx2.h"
#include "jpeg_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QX_JPEG_AVX2 1
#endif

namespace jpeg {
namespace {

// The colour tables as products: a positive entry is (K x + 2^15) >> 16, a
// negative one -(max(K x - 2^15, 0) >> 16), so eight pixels need no lookups.
constexpr int kShift = 16;
constexpr int32_t kYR = 2508193, kYG = 4924112, kYB = 956301;
constexpr int32_t kCbR = 1415494, kCbG = 2778810, kCrG = 3512226, kCrB = 682077;
constexpr int Up(int32_t k, int x) { return (k * x + (1 << (kShift - 1))) >> kShift; }
constexpr int Down(int32_t k, int x) {
    const int32_t v = k * x - (1 << (kShift - 1));
    return -((v < 0 ? 0 : v) >> kShift);
}
constexpr bool ProductsMatchTables() {
    const EncoderColourTables& t = kEncoderColour;
    for (int x = 0; x < 256; ++x)
        if (t.yR[x] != Up(kYR, x) || t.yG[x] != Up(kYG, x) || t.yB[x] != Up(kYB, x) ||
            t.cbR[x] != Down(kCbR, x) || t.cbG[x] != Down(kCbG, x) || t.crG[x] != Down(kCrG, x) ||
            t.crB[x] != Down(kCrB, x))
            return false;
    return true;
}
static_assert(ProductsMatchTables());

#ifdef QX_JPEG_AVX2
// A product term in 16-bit lanes: with k = kh 2^16 + kl and x below 2^8,
// (k x + 2^15) >> 16 is kh x plus the high half of kl x, plus one when the
// low half reaches 2^15. The negative terms are one less, but not below 0:
// -(max(k x - 2^15, 0) >> 16) = -max(Up - 1, 0).
template <int32_t k>
__attribute__((target("avx2"))) inline __m256i Up16(__m256i x) {
    const __m256i kl = _mm256_set1_epi16(int16_t(k & 0xFFFF));
    const __m256i high = _mm256_mullo_epi16(_mm256_set1_epi16(int16_t(k >> 16)), x);
    return _mm256_add_epi16(_mm256_add_epi16(high, _mm256_mulhi_epu16(kl, x)),
                            _mm256_srli_epi16(_mm256_mullo_epi16(kl, x), 15));
}
template <int32_t k>
__attribute__((target("avx2"))) inline __m256i Down16(__m256i x) {
    return _mm256_max_epi16(_mm256_sub_epi16(Up16<k>(x), _mm256_set1_epi16(1)), _mm256_setzero_si256());
}
// (sum >> 7 & 255) - 128 of sixteen lanes (two rows, the pack's lane order
// undone), stored as sixteen 16-bit samples.
__attribute__((target("avx2"))) inline void StoreSamples(int16_t* out, __m256i sum) {
    const __m256i v = _mm256_sub_epi16(_mm256_and_si256(_mm256_srli_epi16(sum, 7), _mm256_set1_epi16(255)),
                                       _mm256_set1_epi16(128));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(v, 0xD8));
}

// Two rows at a time in 16-bit lanes; every sum stays below 2^15.
__attribute__((target("avx2"))) void ToYCbCrAvx2(const uint32_t* pixels, ptrdiff_t step, bool colour,
                                                   int16_t (*plane)[64]) {
    const __m256i byte = _mm256_set1_epi32(255);
    for (int r = 0; r < 8; r += 2) {
        const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + r * step));
        const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + (r + 1) * step));
        const __m256i B = _mm256_packus_epi32(_mm256_and_si256(p0, byte), _mm256_and_si256(p1, byte));
        const __m256i G = _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(p0, 8), byte),
                                              _mm256_and_si256(_mm256_srli_epi32(p1, 8), byte));
        const __m256i R = _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(p0, 16), byte),
                                              _mm256_and_si256(_mm256_srli_epi32(p1, 16), byte));
        const __m256i y = _mm256_add_epi16(_mm256_add_epi16(Up16<kYR>(R), Up16<kYG>(G)),
                                           _mm256_add_epi16(Up16<kYB>(B), _mm256_set1_epi16(64)));
        StoreSamples(plane[0] + r * 8, y);
        if (!colour) continue;
        const __m256i bias = _mm256_set1_epi16(16384);
        const __m256i cb = _mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(B, 6), bias),
                                            _mm256_add_epi16(Down16<kCbR>(R), Down16<kCbG>(G)));
        const __m256i cr = _mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(R, 6), bias),
                                            _mm256_add_epi16(Down16<kCrG>(G), Down16<kCrB>(B)));
        StoreSamples(plane[1] + r * 8, cb);
        StoreSamples(plane[2] + r * 8, cr);
    }
}

// Zig-zag order from natural order, sixteen bytes at a time: each group of
// eight outputs gathers from the rows it touches with one byte shuffle each.
struct ZigZagPart {
    int group, row;
    uint8_t shuffle[16];
};
constexpr int ZigZagPartCount() {
    int n = 0;
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < 8; ++i)
                if (kZigZag[g * 8 + i] / 8 == r) {
                    ++n;
                    break;
                }
    return n;
}
struct ZigZagParts {
    ZigZagPart part[ZigZagPartCount()];
};
constexpr ZigZagParts MakeZigZagParts() {
    ZigZagParts t{};
    int n = 0;
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 8; ++r) {
            ZigZagPart p{g, r, {}};
            bool used = false;
            for (int i = 0; i < 8; ++i) {
                const int from = kZigZag[g * 8 + i];
                const bool here = from / 8 == r;
                used = used || here;
                p.shuffle[2 * i] = uint8_t(here ? 2 * (from % 8) : 0x80);
                p.shuffle[2 * i + 1] = uint8_t(here ? 2 * (from % 8) + 1 : 0x80);
            }
            if (used) t.part[n++] = p;
        }
    return t;
}
constexpr ZigZagParts kZigZagParts = MakeZigZagParts();

// Unrolled at compile time, so that rows and groups stay in registers.
template <size_t... I>
__attribute__((target("avx2"), always_inline)) inline void ZigZag(const __m128i* rows, __m128i* groups,
                                                                   std::index_sequence<I...>) {
    ((groups[kZigZagParts.part[I].group] = _mm_or_si128(
          groups[kZigZagParts.part[I].group],
          _mm_shuffle_epi8(rows[kZigZagParts.part[I].row],
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(kZigZagParts.part[I].shuffle))))),
     ...);
}

// Two rows of coefficients (16-bit lanes) divided by their entries through
// the multipliers: the 32-bit products, shifted per lane, packed back.
__attribute__((target("avx2"), always_inline)) inline __m256i QuantisePair(__m256i v, const Divisors& divisors,
                                                                          int pair) {
    const __m256i half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors.half + 16 * pair));
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors.multiplier + 16 * pair));
    const __m256i n = _mm256_add_epi16(_mm256_abs_epi16(v), half);
    const __m256i low = _mm256_mullo_epi16(n, m), high = _mm256_mulhi_epu16(n, m);
    const __m256i a = _mm256_srlv_epi32(
        _mm256_unpacklo_epi16(low, high), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors.shift + 16 * pair)));
    const __m256i b = _mm256_srlv_epi32(_mm256_unpackhi_epi16(low, high),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors.shift + 16 * pair + 8)));
    // Quotients stay below 2^16, so the pack keeps them whole.
    return _mm256_sign_epi16(_mm256_packus_epi32(a, b), v);
}

// pairs[p] holds rows 2p and 2p + 1 as 16-bit values.
__attribute__((target("avx2"), always_inline)) inline void QuantiseRows(const __m256i* pairs, const Divisors& divisors,
                                                                          int16_t* zigzag) {
    __m128i rows[8];
    for (int p = 0; p < 4; ++p) {
        const __m256i result = QuantisePair(pairs[p], divisors, p);
        rows[2 * p] = _mm256_castsi256_si128(result);
        rows[2 * p + 1] = _mm256_extracti128_si256(result, 1);
    }
    __m128i groups[8] = {};
    ZigZag(rows, groups, std::make_index_sequence<std::size(kZigZagParts.part)>());
    for (int g = 0; g < 8; ++g) _mm_storeu_si128(reinterpret_cast<__m128i*>(zigzag + 8 * g), groups[g]);
}

__attribute__((target("avx2"))) void QuantiseAvx2(const int16_t* natural, const Divisors& divisors,
                                                   int16_t* zigzag) {
    __m256i pairs[4];
    for (int p = 0; p < 4; ++p) pairs[p] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(natural + 16 * p));
    QuantiseRows(pairs, divisors, zigzag);
}

// Transform and quantisation with the coefficients kept in registers between them.
__attribute__((target("avx2"))) void TransformAndQuantiseAvx2(const int16_t* samples, const Divisors& divisors,
                                                               int16_t* zigzag) {
    __m128i r[8];
    __m256i y[8];
    for (int k = 0; k < 8; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 8 * k));
    avx2::Forward(r, y);
    // The transform's results are kept to 16 bits, so the pack keeps them whole.
    __m256i pairs[4];
    for (int p = 0; p < 4; ++p) pairs[p] = avx2::Pack2(y[2 * p], y[2 * p + 1]);
    QuantiseRows(pairs, divisors, zigzag);
}

// Bit i set when zigzag[at + i] is zero, for 32 values.
__attribute__((target("avx2"))) inline uint64_t Zeros32(const int16_t* zigzag, int at) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zigzag + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zigzag + at + 16));
    const __m256i zero = _mm256_setzero_si256();
    // The pack interleaves the halves of a and b; the permute puts them back in order.
    const __m256i bytes = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero)), 0xD8);
    return uint64_t(uint32_t(_mm256_movemask_epi8(bytes)));
}
__attribute__((target("avx2"))) uint64_t NonZeroMaskAvx2(const int16_t* zigzag) {
    return ~(Zeros32(zigzag, 0) | Zeros32(zigzag, 32) << 32);
}

// Bit i set where the 16-bit lanes of a, then b, hold all ones.
__attribute__((target("avx2"))) inline uint64_t Lanes32(__m256i a, __m256i b) {
    return uint32_t(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8)));
}
// |v| as unsigned 16 bits (-32768 gives 32768), shifted logically.
__attribute__((target("avx2"))) ShiftedMasks ShiftedAvx2(const int16_t* zigzag, int al) {
    const __m128i count = _mm_cvtsi32_si128(al);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
    uint64_t zeros = 0, ones = 0, low = 0;
    for (int at = 0; at < 64; at += 32) {
        const __m256i a = _mm256_srl_epi16(
            _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(zigzag + at))), count);
        const __m256i b = _mm256_srl_epi16(
            _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(zigzag + at + 16))), count);
        zeros |= Lanes32(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero)) << at;
        ones |= Lanes32(_mm256_cmpeq_epi16(a, one), _mm256_cmpeq_epi16(b, one)) << at;
        low |= Lanes32(_mm256_cmpeq_epi16(_mm256_and_si256(a, one), one),
                       _mm256_cmpeq_epi16(_mm256_and_si256(b, one), one))
               << at;
    }
    return {~zeros, ones, low};
}

// The bit length of |v| is the exponent of |v| as a float (exact below 2^24);
// zero's exponent field is 0, which the max turns into size 0.
__attribute__((target("avx2"))) uint64_t CodingTermsAvx2(const int16_t* zigzag, uint32_t* terms) {
    const __m256i one = _mm256_set1_epi32(1);
    for (int k = 0; k < 64; k += 8) {
        const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zigzag + k)));
        const __m256i a = _mm256_abs_epi32(v);
        const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(a)), 23);
        const __m256i size = _mm256_max_epi32(_mm256_sub_epi32(exponent, _mm256_set1_epi32(126)),
                                              _mm256_setzero_si256());
        const __m256i mask = _mm256_sub_epi32(_mm256_sllv_epi32(one, size), one);
        const __m256i extra = _mm256_and_si256(_mm256_add_epi32(v, _mm256_srai_epi32(v, 31)), mask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(terms + k), _mm256_or_si256(_mm256_slli_epi32(extra, 8), size));
    }
    return NonZeroMaskAvx2(zigzag);
}

// The block stage of a sequential scan: transform, quantisation and the
// entropy coder's terms, all from registers but the zig-zag reordering.
__attribute__((target("avx2"))) uint64_t TransformQuantiseAndTermsAvx2(const int16_t* samples,
                                                                        const Divisors& divisors,
                                                                        int16_t* zigzag, uint32_t* terms) {
    TransformAndQuantiseAvx2(samples, divisors, zigzag);
    return CodingTermsAvx2(zigzag, terms);
}
#endif

}  // namespace

// The transforms' processor check decides for every vector stage.
bool VectorEncodeBlock() { return VectorDCT(); }

void ToYCbCrPlain(const uint32_t* pixels, ptrdiff_t step, bool colour, int16_t (*plane)[64]) {
    const EncoderColourTables& t = kEncoderColour;
    for (int r = 0; r < 8; ++r) {
        const uint32_t* row = pixels + r * step;
        int16_t* Y = plane[0] + r * 8;
        for (int c = 0; c < 8; ++c) {
            const uint32_t p = row[c];
            const int B = p & 255, G = p >> 8 & 255, R = p >> 16 & 255;
            Y[c] = int16_t(((t.yR[R] + t.yG[G] + t.yB[B] + 64) >> 7 & 255) - 128);
        }
        if (!colour) continue;
        int16_t* Cb = plane[1] + r * 8;
        int16_t* Cr = plane[2] + r * 8;
        for (int c = 0; c < 8; ++c) {
            const uint32_t p = row[c];
            const int B = p & 255, G = p >> 8 & 255, R = p >> 16 & 255;
            Cb[c] = int16_t(((t.cbR[R] + t.cbG[G] + 64 * B + 16384) >> 7 & 255) - 128);
            Cr[c] = int16_t(((64 * R + t.crG[G] + t.crB[B] + 16384) >> 7 & 255) - 128);
        }
    }
}

int Divisors::Shift(int q) { return 15 + std::bit_width(unsigned(q - 1)); }
uint16_t Divisors::Multiplier(int q) { return uint16_t(((uint32_t(1) << Shift(q)) + uint32_t(q) - 1) / uint32_t(q)); }

void Divisors::Set(const uint8_t* zigzag) {
    for (int k = 0; k < 64; ++k) {
        q[kZigZag[k]] = zigzag[k];
        half[kZigZag[k]] = uint16_t(zigzag[k] / 2);
        multiplier[kZigZag[k]] = Multiplier(zigzag[k]);
    }
    // Row 2p column c widens to 32-bit lane (c % 4) + 8 (c / 4) of its pair,
    // row 2p + 1 to the lane four above it.
    for (int p = 0; p < 4; ++p)
        for (int row = 0; row < 2; ++row)
            for (int c = 0; c < 8; ++c)
                shift[16 * p + c % 4 + 8 * (c / 4) + 4 * row] = uint32_t(Shift(q[16 * p + 8 * row + c]));
}

void QuantisePlain(const int16_t* natural, const Divisors& divisors, int16_t* zigzag) {
    for (int k = 0; k < 64; ++k) {
        const int v = natural[kZigZag[k]], q = divisors.q[kZigZag[k]];
        const int n = (v >= 0 ? v : -v) + q / 2;
        const int quotient = n / q;
        zigzag[k] = int16_t(v >= 0 ? quotient : -quotient);
    }
}

uint64_t NonZeroMaskPlain(const int16_t* zigzag) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) mask |= uint64_t(zigzag[k] != 0) << k;
    return mask;
}

uint64_t NonZeroMask(const int16_t* zigzag) {
#ifdef QX_JPEG_AVX2
    if (VectorEncodeBlock()) return NonZeroMaskAvx2(zigzag);
#endif
    return NonZeroMaskPlain(zigzag);
}

uint64_t CodingTermsPlain(const int16_t* zigzag, uint32_t* terms) {
    for (int k = 0; k < 64; ++k) {
        const int v = zigzag[k];
        const unsigned a = unsigned(v < 0 ? -v : v);
        const int size = a ? 32 - std::countl_zero(a) : 0;
        const uint32_t extra = uint32_t(v < 0 ? v - 1 : v) & ((1u << size) - 1);
        terms[k] = extra << 8 | uint32_t(size);
    }
    return NonZeroMaskPlain(zigzag);
}

ShiftedMasks ShiftedPlain(const int16_t* zigzag, int al) {
    ShiftedMasks m{0, 0, 0};
    for (int k = 0; k < 64; ++k) {
        const int v = zigzag[k] < 0 ? -zigzag[k] : zigzag[k];
        m.nonzero |= uint64_t(v >> al != 0) << k;
        m.ones |= uint64_t(v >> al == 1) << k;
        m.low |= uint64_t(v >> al & 1) << k;
    }
    return m;
}

ShiftedMasks Shifted(const int16_t* zigzag, int al) {
#ifdef QX_JPEG_AVX2
    if (VectorEncodeBlock()) return ShiftedAvx2(zigzag, al);
#endif
    return ShiftedPlain(zigzag, al);
}

uint64_t CodingTerms(const int16_t* zigzag, uint32_t* terms) {
#ifdef QX_JPEG_AVX2
    if (VectorEncodeBlock()) return CodingTermsAvx2(zigzag, terms);
#endif
    return CodingTermsPlain(zigzag, terms);
}

void ToYCbCr(const uint32_t* pixels, ptrdiff_t step, bool colour, int16_t (*plane)[64]) {
#ifdef QX_JPEG_AVX2
    if (VectorEncodeBlock()) return ToYCbCrAvx2(pixels, step, colour, plane);
#endif
    ToYCbCrPlain(pixels, step, colour, plane);
}

void TransformAndQuantisePlain(int16_t* samples, const Divisors& divisors, int16_t* zigzag) {
    ForwardDCTPlain(samples);
    QuantisePlain(samples, divisors, zigzag);
}

uint64_t TransformQuantiseAndTermsPlain(int16_t* samples, const Divisors& divisors, int16_t* zigzag,
                                        uint32_t* terms) {
    TransformAndQuantisePlain(samples, divisors, zigzag);
    return CodingTermsPlain(zigzag, terms);
}

uint64_t TransformQuantiseAndTerms(int16_t* samples, const Divisors& divisors, int16_t* zigzag, uint32_t* terms) {
#ifdef QX_JPEG_AVX2
    if (VectorEncodeBlock()) return TransformQuantiseAndTermsAvx2(samples, divisors, zigzag, terms);
#endif
    return TransformQuantiseAndTermsPlain(samples, divisors, zigzag, terms);
}

void TransformAndQuantise(int16_t* samples, const Divisors& divisors, int16_t* zigzag) {
#ifdef QX_JPEG_AVX2
    if (VectorEncodeBlock()) return TransformAndQuantiseAvx2(samples, divisors, zigzag);
#endif
    TransformAndQuantisePlain(samples, divisors, zigzag);
}

void Quantise(const int16_t* natural, const Divisors& divisors, int16_t* zigzag) {
#ifdef QX_JPEG_AVX2
    if (VectorEncodeBlock()) return QuantiseAvx2(natural, divisors, zigzag);
#endif
    QuantisePlain(natural, divisors, zigzag);
}

}  // namespace jpeg
