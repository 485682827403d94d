#pragma once
// The forward transform's vector pass and the 8 x 8 transpose on registers,
// for the transform itself and for the encoder's block stage, which runs the
// transform and the quantisation without storing between them. x86 only.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace jpeg::avx2 {

#define QX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

QX_AVX2_INLINE __m256i Mul(int k, __m256i v) { return _mm256_mullo_epi32(_mm256_set1_epi32(k), v); }
QX_AVX2_INLINE __m256i D14(__m256i v) { return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(8192)), 14); }

// One pass of the forward transform, each lane a column: x[k] is input row k,
// y[k] output row k before its final descale (the same 32-bit arithmetic as
// the plain Forward8, wrapping as it does).
QX_AVX2_INLINE void ForwardPass(const __m256i* x, __m256i* y) {
    const __m256i t0 = _mm256_add_epi32(x[0], x[7]), t1 = _mm256_add_epi32(x[1], x[6]);
    const __m256i t2 = _mm256_add_epi32(x[2], x[5]), t3 = _mm256_add_epi32(x[3], x[4]);
    const __m256i t4 = _mm256_sub_epi32(x[3], x[4]), t5 = _mm256_sub_epi32(x[2], x[5]);
    const __m256i t6 = _mm256_sub_epi32(x[1], x[6]), t7 = _mm256_sub_epi32(x[0], x[7]);
    const __m256i e0 = _mm256_add_epi32(t0, t3), e1 = _mm256_add_epi32(t1, t2);
    const __m256i e2 = _mm256_sub_epi32(t1, t2), e3 = _mm256_sub_epi32(t0, t3);
    const __m256i s = D14(Mul(46341, _mm256_add_epi32(t6, t5)));
    const __m256i d = D14(Mul(46341, _mm256_sub_epi32(t6, t5)));
    const __m256i t4x4 = _mm256_slli_epi32(t4, 2), t7x4 = _mm256_slli_epi32(t7, 2);
    const __m256i a = _mm256_add_epi32(t4x4, d), b = _mm256_sub_epi32(t4x4, d);
    const __m256i c = _mm256_sub_epi32(t7x4, s), e = _mm256_add_epi32(t7x4, s);
    y[0] = Mul(46341, _mm256_add_epi32(e0, e1));
    y[1] = _mm256_add_epi32(Mul(16069, e), Mul(3196, a));
    y[2] = _mm256_add_epi32(Mul(25080, e2), Mul(60547, e3));
    y[3] = _mm256_sub_epi32(Mul(13623, c), Mul(9102, b));
    y[4] = Mul(46341, _mm256_sub_epi32(e0, e1));
    y[5] = _mm256_add_epi32(Mul(9102, c), Mul(13623, b));
    y[6] = _mm256_sub_epi32(Mul(25080, e3), Mul(60547, e2));
    y[7] = _mm256_sub_epi32(Mul(3196, e), Mul(16069, a));
}

// (v + 2^16) >> 17 kept to its low 16 bits, as the plain code's cast keeps them,
// in each 32-bit lane.
QX_AVX2_INLINE __m256i Descale17(__m256i v) {
    return _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(65536)), 17),
                            _mm256_set1_epi32(0xFFFF));
}
// Two rows of eight lanes (kept to 16 bits) as sixteen 16-bit values, a first.
QX_AVX2_INLINE __m256i Pack2(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
}

// Eight rows of eight 16-bit values transposed in place.
QX_AVX2_INLINE void Transpose(__m128i* r) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// The forward transform of the 8 x 8 block in rows r (16-bit), both passes:
// y[k] receives coefficient row k, descaled, in the low 16 bits of each lane.
QX_AVX2_INLINE void Forward(__m128i* r, __m256i* y) {
    __m256i x[8];
    Transpose(r);
    for (int k = 0; k < 8; ++k) x[k] = _mm256_cvtepi16_epi32(r[k]);
    ForwardPass(x, y);
    for (int k = 0; k < 8; k += 2) {
        const __m256i p = Pack2(Descale17(y[k]), Descale17(y[k + 1]));
        r[k] = _mm256_castsi256_si128(p);
        r[k + 1] = _mm256_extracti128_si256(p, 1);
    }
    Transpose(r);
    for (int k = 0; k < 8; ++k) x[k] = _mm256_cvtepi16_epi32(r[k]);
    ForwardPass(x, y);
    for (int k = 0; k < 8; ++k) y[k] = Descale17(y[k]);
}

#undef QX_AVX2_INLINE

}  // namespace jpeg::avx2
#endif
