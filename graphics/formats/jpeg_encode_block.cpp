#include "jpeg_encode_block.h"

#include <bit>
#include <iterator>
#include <utility>

#include "jpeg_dct.h"
#include "jpeg_fdct.h"
#include "jpeg_fdct_avx2.h"
#include "jpeg_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QX_JPEG_AVX2 1
#endif

namespace jpeg {
namespace {

// The colour tables as products: a positive entry is (K x + 2^15) >> 16, a
// negative one -(max(K x - 2^15, 0) >> 16), so sixteen pixels need no lookups.
// Each K is the even one of those that give the table (see Up16).
constexpr int kShift = 16;
constexpr int32_t kYR = 2508194, kYG = 4924112, kYB = 956302;
constexpr int32_t kCbR = 1415494, kCbG = 2778810, kCrG = 3512226, kCrB = 682078;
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
// (k x + 2^15) >> 16 is kh x plus (kl x + 2^15) >> 16, which for an even kl
// is the rounded high half of x (kl / 2) that _mm256_mulhrs_epi16 gives. The
// negative terms are one less, but not below 0:
// -(max(k x - 2^15, 0) >> 16) = -max(Up - 1, 0).
template <int32_t k>
__attribute__((target("avx2"))) inline __m256i Up16(__m256i x) {
    static_assert(k % 2 == 0);
    return _mm256_add_epi16(_mm256_mullo_epi16(_mm256_set1_epi16(int16_t(k >> 16)), x),
                            _mm256_mulhrs_epi16(x, _mm256_set1_epi16(int16_t((k & 0xFFFF) / 2))));
}
template <int32_t k>
__attribute__((target("avx2"))) inline __m256i Down16(__m256i x) {
    return _mm256_max_epi16(_mm256_sub_epi16(Up16<k>(x), _mm256_set1_epi16(1)), _mm256_setzero_si256());
}
// One row of sixteen pixels in 16-bit lanes, as ToYCbCrPlain. Level shift
// and AND 255 are folded in: the sums stay within 0..255 x 128 + 64, so the
// AND changes nothing, and taking 128 x 128 off before the shift is taking 128 off after
// it. The pack's lane order is undone on the way in: each 256-bit load takes
// four pixels of the left block in its low half and the same four of the
// right block in its high half.
__attribute__((target("avx2"), always_inline)) inline __m256i FourAndFour(const uint32_t* left) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(left))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + 8)), 1);
}
__attribute__((target("avx2"), always_inline)) inline void RowToYCbCr(const uint32_t* row, bool colour, __m256i& y,
                                                                        __m256i& cb, __m256i& cr) {
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i p0 = FourAndFour(row), p1 = FourAndFour(row + 4);
    const __m256i B = _mm256_packus_epi32(_mm256_and_si256(p0, byte), _mm256_and_si256(p1, byte));
    const __m256i G = _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(p0, 8), byte),
                                          _mm256_and_si256(_mm256_srli_epi32(p1, 8), byte));
    const __m256i R = _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(p0, 16), byte),
                                          _mm256_and_si256(_mm256_srli_epi32(p1, 16), byte));
    y = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(Up16<kYR>(R), Up16<kYG>(G)),
                                           _mm256_add_epi16(Up16<kYB>(B), _mm256_set1_epi16(64 - 128 * 128))),
                          7);
    if (!colour) return;
    cb = _mm256_srai_epi16(_mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(B, 6), _mm256_set1_epi16(63)),
                                            _mm256_add_epi16(Down16<kCbR>(R), Down16<kCbG>(G))),
                           7);
    cr = _mm256_srai_epi16(_mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(R, 6), _mm256_set1_epi16(63)),
                                            _mm256_add_epi16(Down16<kCrG>(G), Down16<kCrB>(B))),
                           7);
}

// Zig-zag order from transposed order, sixteen bytes at a time in each half:
// each group of eight outputs gathers from the registers it touches with one
// byte shuffle each.
struct ZigZagPart {
    alignas(32) uint8_t shuffle[32];  // the same for both halves
    int group, from;
};
constexpr int ZigZagPartCount() {
    int n = 0;
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < 8; ++i)
                if (kZigZagTransposed.v[g * 8 + i] / 8 == r) {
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
            ZigZagPart p{{}, g, r};
            bool used = false;
            for (int i = 0; i < 8; ++i) {
                const int from = kZigZagTransposed.v[g * 8 + i];
                const bool here = from / 8 == r;
                used = used || here;
                for (int half = 0; half < 32; half += 16) {
                    p.shuffle[half + 2 * i] = uint8_t(here ? 2 * (from % 8) : 0x80);
                    p.shuffle[half + 2 * i + 1] = uint8_t(here ? 2 * (from % 8) + 1 : 0x80);
                }
            }
            if (used) t.part[n++] = p;
        }
    return t;
}
alignas(32) constexpr ZigZagParts kZigZagParts = MakeZigZagParts();

__attribute__((target("avx2"), always_inline)) inline __m256i Both(const void* eight) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(eight)));
}

// Unrolled at compile time, so that registers and groups stay in registers.
template <size_t... I>
__attribute__((target("avx2"), always_inline)) inline void ZigZag(const __m256i* from, __m256i* groups,
                                                                   std::index_sequence<I...>) {
    ((groups[kZigZagParts.part[I].group] =
          _mm256_or_si256(groups[kZigZagParts.part[I].group],
                          _mm256_shuffle_epi8(from[kZigZagParts.part[I].from],
                                              _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                  kZigZagParts.part[I].shuffle))))),
     ...);
}

// The sixteen bits of a pair of groups where a coefficient is zero: the low
// eight of each half's bytes from the first group, the high eight from the second.
__attribute__((target("avx2"), always_inline)) inline uint32_t Zeros(__m256i a, __m256i b) {
    const __m256i zero = _mm256_setzero_si256();
    return uint32_t(_mm256_movemask_epi8(_mm256_packs_epi16(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero))));
}

// Transform, quantisation, zig-zag order and masks of the blocks in rows x.
__attribute__((target("avx2"), always_inline)) inline void TransformAndQuantisePair(__m256i* x,
                                                                                      const Divisors& divisors,
                                                                                      int16_t* left, int16_t* right,
                                                                                      uint64_t& leftMask,
                                                                                      uint64_t& rightMask) {
    avx2::ForwardTransformPair(x);
    for (int u = 0; u < 8; ++u) {
        const Divisors::Lanes& lanes = divisors.lanes[u];
        const __m256i half = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.half));
        const __m256i multiplier = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.multiplier));
        const __m256i scale = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.scale));
        const __m256i n = _mm256_add_epi16(_mm256_abs_epi16(x[u]), half);
        x[u] = _mm256_sign_epi16(_mm256_mulhi_epu16(_mm256_mulhi_epu16(n, multiplier), scale), x[u]);
    }
    __m256i groups[8];
    for (int g = 0; g < 8; ++g) groups[g] = _mm256_setzero_si256();
    ZigZag(x, groups, std::make_index_sequence<std::size(kZigZagParts.part)>());
    // Each pair of groups gives sixteen bits of the left block, then sixteen of the right.
    uint64_t leftZeros = 0, rightZeros = 0;
    for (int g = 0; g < 8; g += 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 8 * g), _mm256_castsi256_si128(groups[g]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 8 * g + 8), _mm256_castsi256_si128(groups[g + 1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right + 8 * g), _mm256_extracti128_si256(groups[g], 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right + 8 * g + 8), _mm256_extracti128_si256(groups[g + 1], 1));
        const uint32_t zeros = Zeros(groups[g], groups[g + 1]);
        leftZeros |= uint64_t(zeros & 0xFFFF) << (8 * g);
        rightZeros |= uint64_t(zeros >> 16) << (8 * g);
    }
    leftMask = ~leftZeros;
    rightMask = ~rightZeros;
}

__attribute__((target("avx2"))) void ForwardTransformAvx2(const int16_t* samples, int16_t* transposed) {
    __m256i x[8];
    for (int r = 0; r < 8; ++r) x[r] = Both(samples + 8 * r);
    avx2::ForwardTransformPair(x);
    for (int u = 0; u < 8; ++u)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(transposed + 8 * u), _mm256_castsi256_si128(x[u]));
}

__attribute__((target("avx2"))) void PreparePairAvx2(const uint32_t* pixels, ptrdiff_t step, bool colour,
                                                      const Divisors& luma, const Divisors& chroma,
                                                      int16_t (*zigzag)[64], uint64_t* masks) {
    __m256i y[8], cb[8], cr[8];
    for (int r = 0; r < 8; ++r) RowToYCbCr(pixels + r * step, colour, y[r], cb[r], cr[r]);
    TransformAndQuantisePair(y, luma, zigzag[0], zigzag[3], masks[0], masks[3]);
    if (!colour) return;
    TransformAndQuantisePair(cb, chroma, zigzag[1], zigzag[4], masks[1], masks[4]);
    TransformAndQuantisePair(cr, chroma, zigzag[2], zigzag[5], masks[2], masks[5]);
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
#endif

}  // namespace

// One processor check, the transform's, decides for every vector stage.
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
            // Rounded (the 63): cut off, every chroma sample came out half a
            // level low on average, a tint that cost a decibel at fine
            // qualities. Not 64: pure blue or red would round to 128, one past
            // the top, which the AND would turn into -128.
            Cb[c] = int16_t(((t.cbR[R] + t.cbG[G] + 64 * B + 16384 + 63) >> 7 & 255) - 128);
            Cr[c] = int16_t(((64 * R + t.crG[G] + t.crB[B] + 16384 + 63) >> 7 & 255) - 128);
        }
    }
}

// 2^s <= d < 2^(s+1) for d not a power of two, which keeps the rounded-up
// multiplier below 2^16 and its error below one quotient step for n < 2^15;
// a power of two takes the multiplier 2^15 (exact) and s one lower.
int Divisors::Shift(int divisor) { return std::bit_width(unsigned(divisor - 1)) - 1; }
uint16_t Divisors::Multiplier(int divisor) {
    return uint16_t(((uint32_t(1) << (16 + Shift(divisor))) + uint32_t(divisor) - 1) / uint32_t(divisor));
}

void Divisors::Set(const uint8_t* zigzag) {
    for (int k = 0; k < 64; ++k) {
        const int at = kZigZagTransposed.v[k], d = zigzag[k] << fdct::kOutputFractionBits;
        divisor[at] = uint16_t(d);
        half[at] = uint16_t(d / 2);
        multiplier[at] = Multiplier(d);
        scale[at] = uint16_t(1u << (16 - Shift(d)));
    }
    for (int i = 0; i < 64; ++i)
        for (int side = 0; side < 16; side += 8) {
            lanes[i / 8].half[side + i % 8] = half[i];
            lanes[i / 8].multiplier[side + i % 8] = multiplier[i];
            lanes[i / 8].scale[side + i % 8] = scale[i];
        }
}

void QuantisePlain(const int16_t* transposed, const Divisors& divisors, int16_t* zigzag) {
    for (int k = 0; k < 64; ++k) {
        const int at = kZigZagTransposed.v[k];
        const int v = transposed[at];
        const int quotient = ((v >= 0 ? v : -v) + divisors.half[at]) / divisors.divisor[at];
        zigzag[k] = int16_t(v >= 0 ? quotient : -quotient);
    }
}

uint64_t NonZeroMaskPlain(const int16_t* zigzag) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) mask |= uint64_t(zigzag[k] != 0) << k;
    return mask;
}

void PreparePairPlain(const uint32_t* pixels, ptrdiff_t step, bool colour, const Divisors& luma,
                      const Divisors& chroma, int16_t (*zigzag)[64], uint64_t* masks) {
    for (int half = 0; half < 2; ++half) {
        int16_t plane[3][64], coefficients[64];
        ToYCbCrPlain(pixels + 8 * half, step, colour, plane);
        for (int c = 0; c < (colour ? 3 : 1); ++c) {
            ForwardTransformPlain(plane[c], coefficients);
            int16_t* out = zigzag[3 * half + c];
            QuantisePlain(coefficients, c ? chroma : luma, out);
            masks[3 * half + c] = NonZeroMaskPlain(out);
        }
    }
}

void ForwardTransform(const int16_t* samples, int16_t* transposed) {
#ifdef QX_JPEG_AVX2
    if (VectorEncodeBlock()) return ForwardTransformAvx2(samples, transposed);
#endif
    ForwardTransformPlain(samples, transposed);
}

void PreparePair(const uint32_t* pixels, ptrdiff_t step, bool colour, const Divisors& luma, const Divisors& chroma,
                 int16_t (*zigzag)[64], uint64_t* masks) {
#ifdef QX_JPEG_AVX2
    if (VectorEncodeBlock()) return PreparePairAvx2(pixels, step, colour, luma, chroma, zigzag, masks);
#endif
    PreparePairPlain(pixels, step, colour, luma, chroma, zigzag, masks);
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

}  // namespace jpeg
