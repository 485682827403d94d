#include "jpeg_dct.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace jpeg {
namespace {

// Unsigned arithmetic gives the wrap-around of 32-bit products and sums;
// right shifts are arithmetic on the signed value.
using u32 = uint32_t;
inline u32 W(int v) { return u32(v); }
inline int16_t Descale17(u32 v) { return int16_t(int32_t(v + 65536u) >> 17); }
inline u32 Descale14(u32 v) { return u32(int32_t(v + 8192u) >> 14); }

// One 8-point inverse transform; in[k * step] are the inputs, out[k * ostep] the outputs.
template <int step, int ostep>
inline void Inverse8(const int16_t* in, int16_t* out) {
    const u32 x0 = W(in[0]), x1 = W(in[step]), x2 = W(in[2 * step]), x3 = W(in[3 * step]);
    const u32 x4 = W(in[4 * step]), x5 = W(in[5 * step]), x6 = W(in[6 * step]), x7 = W(in[7 * step]);
    const u32 f = 60547u * x2 + 25080u * x6, h = 25080u * x2 - 60547u * x6;
    const u32 g = 46341u * (x0 + x4), l = 46341u * (x0 - x4);
    const u32 s = Descale14(46341u * (x3 + x5)), d = Descale14(46341u * (x3 - x5));
    const u32 a1 = 4u * x1, a7 = 4u * x7;
    const u32 u = a1 + s, w = a7 + d, p = a1 - s, q = a7 - d;
    const u32 B = 16069u * u + 3196u * w, C = 3196u * u - 16069u * w;
    const u32 D = 9102u * p + 13623u * q, E = 13623u * p - 9102u * q;
    out[0] = Descale17(f + g + B);
    out[ostep] = Descale17(h + l + E);
    out[2 * ostep] = Descale17(l - h + D);
    out[3 * ostep] = Descale17(g - f + C);
    out[4 * ostep] = Descale17(g - f - C);
    out[5 * ostep] = Descale17(l - h - D);
    out[6 * ostep] = Descale17(h + l - E);
    out[7 * ostep] = Descale17(f + g - B);
}

#if defined(__x86_64__) || defined(__i386__)
#define QX_JPEG_AVX2 1
// Each of the eight 32-bit lanes runs one column through the same arithmetic
// as Inverse8: products and sums wrap in 32 bits as theirs do, and
// the 16-bit results keep their low bits as the scalar casts do.
__attribute__((target("avx2"))) inline __m256i Row(const int16_t* row) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
}
__attribute__((target("avx2"))) inline __m256i Mul(int k, __m256i v) {
    return _mm256_mullo_epi32(_mm256_set1_epi32(k), v);
}
__attribute__((target("avx2"))) inline __m256i D14(__m256i v) {
    return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(8192)), 14);
}
// Two rows at once: a to out, b to the next row.
__attribute__((target("avx2"))) inline void Store17x2(int16_t* out, __m256i a, __m256i b) {
    const __m256i round = _mm256_set1_epi32(65536), low = _mm256_set1_epi32(0xFFFF);
    a = _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(a, round), 17), low);
    b = _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(b, round), 17), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
}

// Rows from live on are known to be zero (the common block of few
// coefficients has 2 or 4 live rows): their products drop out, which changes
// no sum.
template <int live = 8>
__attribute__((target("avx2"))) inline void InverseColumnsAvx2(const int16_t* rows, int16_t* block) {
    const auto row = [rows](int k) __attribute__((target("avx2"))) {
        return k < live ? Row(rows + 8 * k) : _mm256_setzero_si256();
    };
    const __m256i x0 = row(0), x1 = row(1), x2 = row(2), x3 = row(3);
    const __m256i x4 = row(4), x5 = row(5), x6 = row(6), x7 = row(7);
    const __m256i f = _mm256_add_epi32(Mul(60547, x2), Mul(25080, x6));
    const __m256i h = _mm256_sub_epi32(Mul(25080, x2), Mul(60547, x6));
    const __m256i g = Mul(46341, _mm256_add_epi32(x0, x4)), l = Mul(46341, _mm256_sub_epi32(x0, x4));
    const __m256i s = D14(Mul(46341, _mm256_add_epi32(x3, x5)));
    const __m256i d = D14(Mul(46341, _mm256_sub_epi32(x3, x5)));
    const __m256i a1 = _mm256_slli_epi32(x1, 2), a7 = _mm256_slli_epi32(x7, 2);
    const __m256i u = _mm256_add_epi32(a1, s), w = _mm256_add_epi32(a7, d);
    const __m256i p = _mm256_sub_epi32(a1, s), q = _mm256_sub_epi32(a7, d);
    const __m256i B = _mm256_add_epi32(Mul(16069, u), Mul(3196, w));
    const __m256i C = _mm256_sub_epi32(Mul(3196, u), Mul(16069, w));
    const __m256i D = _mm256_add_epi32(Mul(9102, p), Mul(13623, q));
    const __m256i E = _mm256_sub_epi32(Mul(13623, p), Mul(9102, q));
    const __m256i fg = _mm256_add_epi32(f, g), hl = _mm256_add_epi32(h, l);
    const __m256i lh = _mm256_sub_epi32(l, h), gf = _mm256_sub_epi32(g, f);
    Store17x2(block, _mm256_add_epi32(fg, B), _mm256_add_epi32(hl, E));
    Store17x2(block + 16, _mm256_add_epi32(lh, D), _mm256_add_epi32(gf, C));
    Store17x2(block + 32, _mm256_sub_epi32(gf, C), _mm256_sub_epi32(lh, D));
    Store17x2(block + 48, _mm256_sub_epi32(hl, E), _mm256_sub_epi32(fg, B));
}

// An 8 x 8 block of 16-bit values transposed, so that the column passes can run
// the rows too: a row pass is a column pass between two transposes.
__attribute__((target("avx2"))) void Transpose(const int16_t* in, int16_t* out) {
    const auto load = [in](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * r)); };
    const __m128i r0 = load(0), r1 = load(1), r2 = load(2), r3 = load(3);
    const __m128i r4 = load(4), r5 = load(5), r6 = load(6), r7 = load(7);
    const __m128i a0 = _mm_unpacklo_epi16(r0, r1), a1 = _mm_unpackhi_epi16(r0, r1);
    const __m128i a2 = _mm_unpacklo_epi16(r2, r3), a3 = _mm_unpackhi_epi16(r2, r3);
    const __m128i a4 = _mm_unpacklo_epi16(r4, r5), a5 = _mm_unpackhi_epi16(r4, r5);
    const __m128i a6 = _mm_unpacklo_epi16(r6, r7), a7 = _mm_unpackhi_epi16(r6, r7);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    const auto store = [out](int r, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), v); };
    store(0, _mm_unpacklo_epi64(b0, b4));
    store(1, _mm_unpackhi_epi64(b0, b4));
    store(2, _mm_unpacklo_epi64(b1, b5));
    store(3, _mm_unpackhi_epi64(b1, b5));
    store(4, _mm_unpacklo_epi64(b2, b6));
    store(5, _mm_unpackhi_epi64(b2, b6));
    store(6, _mm_unpacklo_epi64(b3, b7));
    store(7, _mm_unpackhi_epi64(b3, b7));
}
template <int firstLive, int secondLive>
__attribute__((target("avx2"))) inline void InverseLiveAvx2(const int16_t* t, int16_t* block) {
    alignas(32) int16_t rows[64], u[64];
    InverseColumnsAvx2<firstLive>(t, rows);
    Transpose(rows, u);
    InverseColumnsAvx2<secondLive>(u, block);
}
// Both passes from the transposed coefficients t (which may be block: it is
// read whole before block is written). Coefficient columns that are all zero
// from column 2 or 4 on (rows of t) shorten the first pass; coefficient rows
// all zero from row 2 or 4 on (lanes of t) give first-pass results that are
// zero there, which the second pass takes as its rows.
__attribute__((target("avx2"))) void InverseAvx2(const int16_t* t, int16_t* block) {
    const auto load = [t](int i) __attribute__((target("avx2"))) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    };
    const __m256i rows01 = load(0), rows23 = load(16), rows4to7 = _mm256_or_si256(load(32), load(48));
    const __m256i all = _mm256_or_si256(_mm256_or_si256(rows01, rows23), rows4to7);
    const __m256i lanes4to7 = _mm256_set_epi64x(-1, 0, -1, 0);
    const __m256i lanes2to7 = _mm256_set_epi32(-1, -1, -1, 0, -1, -1, -1, 0);
    const int first = !_mm256_testz_si256(rows4to7, rows4to7) ? 8 : !_mm256_testz_si256(rows23, rows23) ? 4 : 2;
    const int second = !_mm256_testz_si256(all, lanes4to7) ? 8 : !_mm256_testz_si256(all, lanes2to7) ? 4 : 2;
    // Two live rows only where both passes have them (fewer branches: measured faster).
    if (first == 2 && second == 2) return InverseLiveAvx2<2, 2>(t, block);
    if (first <= 4) return second <= 4 ? InverseLiveAvx2<4, 4>(t, block) : InverseLiveAvx2<4, 8>(t, block);
    return second <= 4 ? InverseLiveAvx2<8, 4>(t, block) : InverseLiveAvx2<8, 8>(t, block);
}

#endif

void InverseRows(const int16_t* block, int16_t* rows) {
    for (int r = 0; r < 8; ++r) {
        const int16_t* in = block + r * 8;
        int16_t* out = rows + r * 8;
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            // Only x0: every output is the same descaled product (0 for a zero row).
            const int16_t v = Descale17(46341u * W(in[0]));
            for (int k = 0; k < 8; ++k) out[k] = v;
            continue;
        }
        Inverse8<1, 1>(in, out);
    }
}

}  // namespace

bool VectorDCT() {
#ifdef QX_JPEG_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

// The rows pass writes transposed and the second pass transposes back; keeping the
// first pass's results untransposed and running the second pass down the columns
// gives the same numbers and lets the columns run side by side.
void InverseDCTPlain(int16_t* block) {
    alignas(16) int16_t rows[64];
    InverseRows(block, rows);
    for (int c = 0; c < 8; ++c) Inverse8<8, 8>(rows + c, block + c);
}

void InverseDCT(int16_t* block) {
#ifdef QX_JPEG_AVX2
    if (VectorDCT()) {
        alignas(16) int16_t t[64];
        Transpose(block, t);
        InverseAvx2(t, block);
        return;
    }
#endif
    InverseDCTPlain(block);
}

#ifdef QX_JPEG_AVX2
// Whole 32-byte stores: the colour stage loads the block 32 bytes at a time
// soon after, which narrower stores would hold up until they reach the cache.
__attribute__((target("avx2"))) void FillAvx2(int16_t* block, int16_t v) {
    const __m256i all = _mm256_set1_epi16(v);
    for (int i = 0; i < 64; i += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i), all);
}
#endif

void InverseDCTOfDCInPlace(int16_t* block) {
    const int16_t v = InverseDCTOfDC(block[0]);
#ifdef QX_JPEG_AVX2
    if (VectorDCT()) return FillAvx2(block, v);
#endif
    for (int i = 0; i < 64; ++i) block[i] = v;
}

void InverseDCTOfTransposedPlain(int16_t* block) {
    int16_t natural[64];
    for (int i = 0; i < 64; ++i) natural[i % 8 * 8 + i / 8] = block[i];
    InverseDCTPlain(natural);
    for (int i = 0; i < 64; ++i) block[i] = natural[i];
}

void InverseDCTOfTransposed(int16_t* block) {
#ifdef QX_JPEG_AVX2
    if (VectorDCT()) {
        InverseAvx2(block, block);
        return;
    }
#endif
    InverseDCTOfTransposedPlain(block);
}

}  // namespace jpeg
