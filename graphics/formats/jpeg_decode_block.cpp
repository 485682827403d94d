#include "jpeg_decode_block.h"

#include "jpeg_dct.h"
#include "jpeg_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QX_JPEG_AVX2 1
#endif

namespace jpeg {
namespace {

// The colour tables as products of d = sample - 128: (K d + 2^15) >> 16 above
// zero, -(max(K |d| - 2^15, 0) >> 16) below it.
constexpr int32_t kCrR = 91881, kCrG = 46802, kCbG = 22554, kCbB = 116130;
constexpr int Term(int32_t k, int d) {
    const int32_t a = d < 0 ? -d : d;
    const int32_t down = k * a - (1 << 15);
    return d > 0 ? (k * a + (1 << 15)) >> 16 : d < 0 ? -((down < 0 ? 0 : down) >> 16) : 0;
}
constexpr bool ProductsMatchTables() {
    const DecoderColourTables& t = kDecoderColour;
    for (int x = 0; x < 256; ++x)
        if (t.crR[x] != Term(kCrR, x - 128) || t.crG[x] != Term(kCrG, x - 128) ||
            t.cbG[x] != Term(kCbG, x - 128) || t.cbB[x] != Term(kCbB, x - 128))
            return false;
    return true;
}
static_assert(ProductsMatchTables());

#ifdef QX_JPEG_AVX2
// Eight terms of one table; d limited to -128..127, a = |d|, above = d > 0.
__attribute__((target("avx2"))) inline __m256i Term8(int32_t k, __m256i d, __m256i a, __m256i above) {
    const __m256i product = _mm256_mullo_epi32(_mm256_set1_epi32(k), a);
    const __m256i half = _mm256_set1_epi32(1 << 15);
    const __m256i up = _mm256_srai_epi32(_mm256_add_epi32(product, half), 16);
    const __m256i down =
        _mm256_srai_epi32(_mm256_max_epi32(_mm256_sub_epi32(product, half), _mm256_setzero_si256()), 16);
    return _mm256_sign_epi32(_mm256_blendv_epi8(down, up, above), d);
}
__attribute__((target("avx2"))) inline void Store8(int16_t* out, __m256i v) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}
__attribute__((target("avx2"))) inline __m256i Limited(const int16_t* from) {
    const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(-128)), _mm256_set1_epi32(127));
}

__attribute__((target("avx2"))) void ChromaTermsAvx2(const int16_t* cb, const int16_t* cr, int16_t* addB,
                                                      int16_t* subG, int16_t* addR) {
    const __m256i zero = _mm256_setzero_si256();
    for (int i = 0; i < 64; i += 8) {
        const __m256i b = Limited(cb + i), r = Limited(cr + i);
        const __m256i ab = _mm256_abs_epi32(b), ar = _mm256_abs_epi32(r);
        const __m256i pb = _mm256_cmpgt_epi32(b, zero), pr = _mm256_cmpgt_epi32(r, zero);
        Store8(addB + i, Term8(kCbB, b, ab, pb));
        Store8(subG + i, _mm256_add_epi32(Term8(kCbG, b, ab, pb), Term8(kCrG, r, ar, pr)));
        Store8(addR + i, Term8(kCrR, r, ar, pr));
    }
}
#endif

}  // namespace

// The transforms' processor check decides for every vector stage.
bool VectorDecodeBlock() { return VectorDCT(); }

void ChromaTermsPlain(const int16_t* cb, const int16_t* cr, int16_t* addB, int16_t* subG, int16_t* addR) {
    const DecoderColourTables& t = kDecoderColour;
    const auto sample = [](int v) { return v < -128 ? 0 : (v > 127 ? 255 : v + 128); };
    for (int i = 0; i < 64; ++i) {
        const int b = sample(cb[i]), r = sample(cr[i]);
        addB[i] = t.cbB[b];
        subG[i] = int16_t(t.cbG[b] + t.crG[r]);
        addR[i] = t.crR[r];
    }
}

void ChromaTerms(const int16_t* cb, const int16_t* cr, int16_t* addB, int16_t* subG, int16_t* addR) {
#ifdef QX_JPEG_AVX2
    if (VectorDecodeBlock()) return ChromaTermsAvx2(cb, cr, addB, subG, addR);
#endif
    ChromaTermsPlain(cb, cr, addB, subG, addR);
}

}  // namespace jpeg
