#pragma once
// The forward transform of two blocks at once: each 256-bit register holds a
// row of the left block in its low half and the same row of the right block
// in its high half, and every step works within the halves. The arithmetic is
// ForwardTransformPlain's, step for step. x86 only.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "jpeg_fdct.h"

namespace jpeg::avx2 {

#define QX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Eight rows of eight 16-bit values transposed in each half.
QX_AVX2_INLINE void TransposeHalves(__m256i* r) {
    const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    r[0] = _mm256_unpacklo_epi64(b0, b4);
    r[1] = _mm256_unpackhi_epi64(b0, b4);
    r[2] = _mm256_unpacklo_epi64(b1, b5);
    r[3] = _mm256_unpackhi_epi64(b1, b5);
    r[4] = _mm256_unpacklo_epi64(b2, b6);
    r[5] = _mm256_unpackhi_epi64(b2, b6);
    r[6] = _mm256_unpacklo_epi64(b3, b7);
    r[7] = _mm256_unpackhi_epi64(b3, b7);
}

// A pair of 16-bit constants for _mm256_madd_epi16 on (a, b) interleaved.
QX_AVX2_INLINE __m256i Constants(int ka, int kb) {
    return _mm256_set1_epi32(int((unsigned(kb) << 16) | (unsigned(ka) & 0xFFFF)));
}

// a ka + b kb (+ c kc + d kd), descaled by bits and saturated to 16 bits.
template <int bits>
QX_AVX2_INLINE __m256i Descale(__m256i low, __m256i high) {
    const __m256i round = _mm256_set1_epi32(1 << (bits - 1));
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(low, round), bits),
                              _mm256_srai_epi32(_mm256_add_epi32(high, round), bits));
}
template <int bits>
QX_AVX2_INLINE __m256i Rotate(__m256i abLow, __m256i abHigh, int ka, int kb) {
    const __m256i k = Constants(ka, kb);
    return Descale<bits>(_mm256_madd_epi16(abLow, k), _mm256_madd_epi16(abHigh, k));
}
template <int bits>
QX_AVX2_INLINE __m256i Combine(__m256i abLow, __m256i abHigh, __m256i cdLow, __m256i cdHigh, int ka, int kb,
                               int kc, int kd) {
    const __m256i k1 = Constants(ka, kb), k2 = Constants(kc, kd);
    return Descale<bits>(_mm256_add_epi32(_mm256_madd_epi16(abLow, k1), _mm256_madd_epi16(cdLow, k2)),
                         _mm256_add_epi32(_mm256_madd_epi16(abHigh, k1), _mm256_madd_epi16(cdHigh, k2)));
}

// One pass in place, each 16-bit lane a column: x[k] row k in, coefficient k out.
template <bool columns>
QX_AVX2_INLINE void ForwardPass(__m256i* x) {
    using namespace fdct;
    const __m256i t0 = _mm256_add_epi16(x[0], x[7]), t1 = _mm256_add_epi16(x[1], x[6]);
    const __m256i t2 = _mm256_add_epi16(x[2], x[5]), t3 = _mm256_add_epi16(x[3], x[4]);
    const __m256i t4 = _mm256_sub_epi16(x[3], x[4]), t5 = _mm256_sub_epi16(x[2], x[5]);
    const __m256i t6 = _mm256_sub_epi16(x[1], x[6]), t7 = _mm256_sub_epi16(x[0], x[7]);
    const __m256i e0 = _mm256_add_epi16(t0, t3), e1 = _mm256_add_epi16(t1, t2);
    const __m256i e2 = _mm256_sub_epi16(t1, t2), e3 = _mm256_sub_epi16(t0, t3);
    constexpr int bits = columns ? kConstBits - kColumnFractionBits : kConstBits + kRowShift;
    if (columns) {
        x[0] = _mm256_slli_epi16(_mm256_add_epi16(e0, e1), kColumnFractionBits);
        x[4] = _mm256_slli_epi16(_mm256_sub_epi16(e0, e1), kColumnFractionBits);
    } else {
        const __m256i half = _mm256_set1_epi16(1 << (kRowShift - 1));
        x[0] = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(e0, e1), half), kRowShift);
        x[4] = _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(e0, e1), half), kRowShift);
    }
    const __m256i e32l = _mm256_unpacklo_epi16(e3, e2), e32h = _mm256_unpackhi_epi16(e3, e2);
    x[2] = Rotate<bits>(e32l, e32h, kC2, kC6);
    x[6] = Rotate<bits>(e32l, e32h, kC6, -kC2);
    const __m256i t76l = _mm256_unpacklo_epi16(t7, t6), t76h = _mm256_unpackhi_epi16(t7, t6);
    const __m256i t54l = _mm256_unpacklo_epi16(t5, t4), t54h = _mm256_unpackhi_epi16(t5, t4);
    x[1] = Combine<bits>(t76l, t76h, t54l, t54h, kC1, kC3, kC5, kC7);
    x[3] = Combine<bits>(t76l, t76h, t54l, t54h, kC3, -kC7, -kC1, -kC5);
    x[5] = Combine<bits>(t76l, t76h, t54l, t54h, kC5, -kC1, kC7, kC3);
    x[7] = Combine<bits>(t76l, t76h, t54l, t54h, kC7, -kC5, kC3, -kC1);
}

// Both passes on the blocks in rows x: x[u] then holds column u of each
// block's coefficients (row v in lane v), as ForwardTransformPlain stores them.
QX_AVX2_INLINE void ForwardTransformPair(__m256i* x) {
    ForwardPass<true>(x);
    TransposeHalves(x);
    ForwardPass<false>(x);
}

#undef QX_AVX2_INLINE

}  // namespace jpeg::avx2
#endif
