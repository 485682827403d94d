#include "jpeg_decode_block.h"

#include "jpeg_dct.h"
#include "jpeg_tables.h"

#include <cstddef>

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
// Sixteen terms of one table in 16-bit lanes; a = |d| (at most 128). With
// k = kh 2^16 + kl, (k a + 2^15) >> 16 is kh a plus the high half of kl a,
// plus one when the low half reaches 2^15; below zero the term is one less,
// but not below 0: max(k a - 2^15, 0) >> 16 = max(up - 1, 0).
template <int32_t k>
__attribute__((target("avx2"))) inline __m256i Term16(__m256i d, __m256i a, __m256i above) {
    const __m256i kl = _mm256_set1_epi16(int16_t(k & 0xFFFF));
    const __m256i up = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_set1_epi16(int16_t(k >> 16)), a), _mm256_mulhi_epu16(kl, a)),
        _mm256_srli_epi16(_mm256_mullo_epi16(kl, a), 15));
    const __m256i down = _mm256_max_epi16(_mm256_sub_epi16(up, _mm256_set1_epi16(1)), _mm256_setzero_si256());
    return _mm256_sign_epi16(_mm256_blendv_epi8(down, up, above), d);
}
__attribute__((target("avx2"))) inline __m256i Limited(const int16_t* from) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_set1_epi16(-128)), _mm256_set1_epi16(127));
}
inline __attribute__((target("avx2"))) void Put(int16_t* to, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
}

// The three terms of sixteen chroma sample pairs, limited to a sample's range.
struct Terms {
    __m256i addB, subG, addR;
};
__attribute__((target("avx2"))) inline Terms TermsOf(__m256i b, __m256i r) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ab = _mm256_abs_epi16(b), ar = _mm256_abs_epi16(r);
    const __m256i pb = _mm256_cmpgt_epi16(b, zero), pr = _mm256_cmpgt_epi16(r, zero);
    return {Term16<kCbB>(b, ab, pb), _mm256_add_epi16(Term16<kCbG>(b, ab, pb), Term16<kCrG>(r, ar, pr)),
            Term16<kCrR>(r, ar, pr)};
}

__attribute__((target("avx2"))) void ChromaTermsAvx2(const int16_t* cb, const int16_t* cr, int16_t* addB,
                                                      int16_t* subG, int16_t* addR) {
    for (int i = 0; i < 64; i += 16) {
        const Terms t = TermsOf(Limited(cb + i), Limited(cr + i));
        Put(addB + i, t.addB);
        Put(subG + i, t.subG);
        Put(addR + i, t.addR);
    }
}

// Whether all 64 values of a block are its first (a block of DC alone).
__attribute__((target("avx2"))) inline bool Flat(const int16_t* block) {
    const __m256i first = _mm256_set1_epi16(block[0]);
    __m256i same = _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block)), first);
    for (int i = 16; i < 64; i += 16)
        same = _mm256_and_si256(
            same, _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i)), first));
    return _mm256_movemask_epi8(same) == -1;
}

// Sixteen pixels from luma samples and their chroma terms: lanes 0..7 to
// first, 8..15 to second. Limited to 0..255 as the clamping table limits.
__attribute__((target("avx2"))) inline void Pixels16(__m256i luma, __m256i cB, __m256i cG, __m256i cR,
                                                      uint32_t* first, uint32_t* second) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
    const auto limit = [zero, top](__m256i v) __attribute__((target("avx2"))) {
        return _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
    };
    const __m256i y = limit(_mm256_adds_epi16(luma, _mm256_set1_epi16(128)));
    const __m256i b = limit(_mm256_add_epi16(y, cB)), g = limit(_mm256_sub_epi16(y, cG));
    const __m256i r = limit(_mm256_add_epi16(y, cR));
    const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    const __m256i lo = _mm256_unpacklo_epi16(bg, r), hi = _mm256_unpackhi_epi16(bg, r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(second), _mm256_permute2x128_si256(lo, hi, 0x31));
}
// The same with saturating packs, which limit the sums to 0..255 as the
// clamping table does: fewer steps, and faster where a row of chroma terms
// serves two luma blocks (not so for the rows of one block, measured).
__attribute__((target("avx2"))) inline void PackedPixels16(__m256i luma, __m256i cB, __m256i cG, __m256i cR,
                                                            uint32_t* first, uint32_t* second) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i y = _mm256_min_epi16(_mm256_max_epi16(_mm256_adds_epi16(luma, _mm256_set1_epi16(128)), zero),
                                       _mm256_set1_epi16(255));
    // Per 128-bit lane: blue and red bytes, green bytes and zeros.
    const __m256i br = _mm256_packus_epi16(_mm256_add_epi16(y, cB), _mm256_add_epi16(y, cR));
    const __m256i g0 = _mm256_packus_epi16(_mm256_sub_epi16(y, cG), zero);
    const __m256i bg = _mm256_unpacklo_epi8(br, g0), r0 = _mm256_unpackhi_epi8(br, g0);
    const __m256i lo = _mm256_unpacklo_epi16(bg, r0), hi = _mm256_unpackhi_epi16(bg, r0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(second), _mm256_permute2x128_si256(lo, hi, 0x31));
}
// Eight chroma terms, each twice: the terms of sixteen pixels of a row.
__attribute__((target("avx2"))) inline __m256i Doubled(const int16_t* terms) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms));
    return _mm256_set_m128i(_mm_unpackhi_epi16(t, t), _mm_unpacklo_epi16(t, t));
}
__attribute__((target("avx2"))) inline __m256i Load16(const int16_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

// Rows of sixteen pixels: two luma blocks side by side, or two rows of one.
template <int h, int v>
__attribute__((target("avx2"))) void ColourAvx2(const int16_t* const* blocks, uint32_t* out, ptrdiff_t stride) {
    const int16_t* cb = blocks[h * v];
    const int16_t* cr = blocks[h * v + 1];
    if (h == 2 && Flat(cb) && Flat(cr)) {
        // One chroma colour over the MCU (common in smooth areas): its terms once.
        const __m256i low = _mm256_set1_epi16(-128), high = _mm256_set1_epi16(127);
        const Terms t = TermsOf(_mm256_min_epi16(_mm256_max_epi16(_mm256_set1_epi16(cb[0]), low), high),
                                _mm256_min_epi16(_mm256_max_epi16(_mm256_set1_epi16(cr[0]), low), high));
        for (int py = 0; py < 8 * v; ++py) {
            const int16_t* left = blocks[(py >> 3) * 2] + (py & 7) * 8;
            const int16_t* right = blocks[(py >> 3) * 2 + 1] + (py & 7) * 8;
            const __m256i luma = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(right)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(left)));
            uint32_t* row = out + ptrdiff_t(py) * stride;
            PackedPixels16(luma, t.addB, t.subG, t.addR, row, row + 8);
        }
        return;
    }
    alignas(32) int16_t addB[64], subG[64], addR[64];
    ChromaTermsAvx2(cb, cr, addB, subG, addR);
    if (h == 2) {
        // Each row of chroma terms serves v rows of pixels.
        for (int cy = 0; cy < 8; ++cy) {
            const __m256i cB = Doubled(addB + cy * 8), cG = Doubled(subG + cy * 8), cR = Doubled(addR + cy * 8);
            for (int j = 0; j < v; ++j) {
                const int py = cy * v + j;
                const int16_t* left = blocks[(py >> 3) * 2] + (py & 7) * 8;
                const int16_t* right = blocks[(py >> 3) * 2 + 1] + (py & 7) * 8;
                const __m256i luma = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(right)),
                                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(left)));
                uint32_t* row = out + ptrdiff_t(py) * stride;
                PackedPixels16(luma, cB, cG, cR, row, row + 8);
            }
        }
    } else {
        for (int py = 0; py < 8; py += 2)
            Pixels16(Load16(blocks[0] + py * 8), Load16(addB + py * 8), Load16(subG + py * 8),
                     Load16(addR + py * 8), out + ptrdiff_t(py) * stride, out + ptrdiff_t(py + 1) * stride);
    }
}
#endif


template <int h, int v>
void ColourPlain(const int16_t* const* blocks, uint32_t* out, ptrdiff_t stride) {
    // The chroma terms of the MCU's 64 chroma samples, once each.
    alignas(16) int16_t addB[64], subG[64], addR[64];
    ChromaTermsPlain(blocks[h * v], blocks[h * v + 1], addB, subG, addR);
#if defined(__SSE2__)
    // Eight pixels at a time. Saturating packs limit to 0..255 exactly as the
    // clamping table does; the sample is limited first, as c[v + 128] does.
    const __m128i bias = _mm_set1_epi16(128), zero = _mm_setzero_si128();
    for (int py = 0; py < 8 * v; ++py) {
        uint32_t* row = out + ptrdiff_t(py) * stride;
        const int crow = (py / v) * 8;
        for (int bx = 0; bx < h; ++bx) {
            const __m128i luma = _mm_load_si128(reinterpret_cast<const __m128i*>(blocks[(py >> 3) * h + bx] + (py & 7) * 8));
            const __m128i y = _mm_unpacklo_epi8(_mm_packus_epi16(_mm_adds_epi16(luma, bias), zero), zero);
            __m128i cB, cG, cR;
            if (h == 2) {
                const int c = crow + bx * 4;
                cB = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(addB + c));
                cG = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(subG + c));
                cR = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(addR + c));
                cB = _mm_unpacklo_epi16(cB, cB);
                cG = _mm_unpacklo_epi16(cG, cG);
                cR = _mm_unpacklo_epi16(cR, cR);
            } else {
                cB = _mm_load_si128(reinterpret_cast<const __m128i*>(addB + crow));
                cG = _mm_load_si128(reinterpret_cast<const __m128i*>(subG + crow));
                cR = _mm_load_si128(reinterpret_cast<const __m128i*>(addR + crow));
            }
            const __m128i b = _mm_packus_epi16(_mm_add_epi16(y, cB), zero);
            const __m128i g = _mm_packus_epi16(_mm_sub_epi16(y, cG), zero);
            const __m128i r = _mm_packus_epi16(_mm_add_epi16(y, cR), zero);
            const __m128i bg = _mm_unpacklo_epi8(b, g), r0 = _mm_unpacklo_epi8(r, zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + bx * 8), _mm_unpacklo_epi16(bg, r0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + bx * 8 + 4), _mm_unpackhi_epi16(bg, r0));
        }
    }
#else
    const auto sample = [](int s) { return s < -128 ? 0 : (s > 127 ? 255 : s + 128); };
    const auto range = [](int s) { return uint8_t(s < 0 ? 0 : (s > 255 ? 255 : s)); };
    for (int py = 0; py < 8 * v; ++py) {
        uint32_t* row = out + ptrdiff_t(py) * stride;
        for (int px = 0; px < 8 * h; ++px) {
            const int Y = sample(blocks[(py >> 3) * h + (px >> 3)][(py & 7) * 8 + (px & 7)]);
            const int c = (py / v) * 8 + px / h;
            row[px] = uint32_t(range(Y + addR[c])) << 16 | uint32_t(range(Y - subG[c])) << 8 | range(Y + addB[c]);
        }
    }
#endif
}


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

namespace jpeg {

void ColourMCUPlain(int h, int v, const int16_t* const* blocks, uint32_t* out, ptrdiff_t stride) {
    if (h == 2 && v == 2) return ColourPlain<2, 2>(blocks, out, stride);
    if (h == 2) return ColourPlain<2, 1>(blocks, out, stride);
    ColourPlain<1, 1>(blocks, out, stride);
}

void ColourMCU(int h, int v, const int16_t* const* blocks, uint32_t* out, ptrdiff_t stride) {
#ifdef QX_JPEG_AVX2
    if (VectorDecodeBlock()) {
        if (h == 2 && v == 2) return ColourAvx2<2, 2>(blocks, out, stride);
        if (h == 2) return ColourAvx2<2, 1>(blocks, out, stride);
        return ColourAvx2<1, 1>(blocks, out, stride);
    }
#endif
    ColourMCUPlain(h, v, blocks, out, stride);
}

}  // namespace jpeg
