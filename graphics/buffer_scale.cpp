// Axis-aligned resampling: nearest sampling or 2 x 2 averaging, with mirroring.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "buffer.h"
#include "holes.h"
#include "pixel_ops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Three channels of a pixel spread to 10 bits each, so four can be added in one word.
inline uint32_t Spread(uint32_t p) { return (p & 0xFFu) | ((p & 0xFF00u) << 2) | ((p & 0xFF0000u) << 4); }

// (a + b + c + d + 2) / 4 per channel of four spread pixels; tag byte 0.
inline uint32_t Average(uint32_t sum) {
    sum += 0x00200802u;
    return ((sum >> 2) & 0xFFu) | ((sum >> 4) & 0xFF00u) | ((sum >> 6) & 0xFF0000u);
}

// Source positions along one axis for the target indices of a clipped range.
// Index j counts from the unclipped start in filling order.
struct Axis {
    int64_t first, last;     // clipped target range, in target coordinates
    std::vector<int32_t> s0;  // sample (or first averaging sample) per target index
    std::vector<int32_t> s1;  // second averaging sample

    Axis(int64_t at, int64_t size, int64_t lo, int64_t hi, int64_t sourceLen, bool averaging) {
        const int64_t n = size < 0 ? -size : size;
        first = at > lo ? at : lo;
        last = at + n - 1 < hi ? at + n - 1 : hi;
        if (first > last) return;
        // Step in 32.32 fixed point, truncated.
        const uint64_t step = (uint64_t(sourceLen / n) << 32) + ((uint64_t(sourceLen % n) << 32) / uint64_t(n));
        const int64_t count = last - first + 1;
        s0.resize(size_t(count));
        if (averaging) s1.resize(size_t(count));
        for (int64_t t = first; t <= last; ++t) {
            const uint64_t j = uint64_t(size < 0 ? at + n - 1 - t : t - at);
            const size_t i = size_t(t - first);
            if (averaging) {
                const uint64_t p0 = j * step + (step >> 2);
                s0[i] = int32_t(p0 >> 32);
                s1[i] = int32_t((p0 + (step >> 1)) >> 32);
            } else {
                s0[i] = int32_t((j * step + (step >> 1)) >> 32);
            }
        }
    }
    bool Empty() const { return first > last; }
};

#if defined(__SSE2__)
// Halving along x: each target pixel the rounded mean of a 2 x 2 block, the
// two source rows read straight (no column table), four pixels at a time in
// 16-bit lanes. Same values as Average(); tag byte 0.
void HalveRows(const uint32_t* r0, const uint32_t* r1, uint32_t* dst, size_t w) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    size_t i = 0;
    for (; i + 4 <= w; i += 4) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * i + 4));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 2 * i));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 2 * i + 4));
        // Column sums of the two rows, one pixel per 64 bits.
        const __m128i s0 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));  // pixels 0, 1
        const __m128i s1 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));  // 2, 3
        const __m128i s2 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));  // 4, 5
        const __m128i s3 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));  // 6, 7
        // Pairs of columns: low half + high half of each register.
        const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi64(s0, s1), _mm_unpackhi_epi64(s0, s1));  // targets 0, 1
        const __m128i p23 = _mm_add_epi16(_mm_unpacklo_epi64(s2, s3), _mm_unpackhi_epi64(s2, s3));  // targets 2, 3
        const __m128i q01 = _mm_srli_epi16(_mm_add_epi16(p01, two), 2);
        const __m128i q23 = _mm_srli_epi16(_mm_add_epi16(p23, two), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_and_si128(_mm_packus_epi16(q01, q23), colour));
    }
    for (; i < w; ++i) dst[i] = Average(Spread(r0[2 * i]) + Spread(r0[2 * i + 1]) + Spread(r1[2 * i]) + Spread(r1[2 * i + 1]));
}
#endif

}  // namespace

void Buffer::Scale(Buffer& source, Pair<int> size, Pair<int> at, uint32_t key, int mode) {
    Scale(source, size, at, key, mode, holes::Key());
}

void Buffer::Scale(Buffer& source, Pair<int> size, Pair<int> at, uint32_t key, int mode, const holes::Key& holes) {
    if (pixels == nullptr || source.pixels == nullptr || size.x == 0 || size.y == 0) return;
    const int64_t W = size.x < 0 ? -int64_t(size.x) : size.x, H = size.y < 0 ? -int64_t(size.y) : size.y;
    const int64_t sw = source.Width(), sh = source.Height();
    bool averaging = mode > 0;
    if (mode < 0) averaging = !(2 * sw < 3 * W && 2 * W < 3 * sw && 2 * sh < 3 * H && 2 * H < 3 * sh);

    const Axis xs(at.x, size.x, bounds.left, bounds.right, sw, averaging);
    const Axis ys(at.y, size.y, bounds.top, bounds.bottom, sh, averaging);
    if (xs.Empty() || ys.Empty()) return;
    const size_t w = xs.s0.size();
    const bool keyed = key != 0xFFFFFFFFu;
    // Holes take the per-pixel path of the keyed averaging.
    const bool plain = !keyed && !holes.on;
    // Averaging without a key: spread sums of the two sample rows over the
    // source columns in use, kept while consecutive target rows share them.
    std::vector<uint32_t> columnSums;
    int32_t sumRows[2] = {-1, -1};
    int64_t sumFirst = 0, sumLast = -1;
#if defined(__SSE2__)
    // Exact halving along x, not mirrored: target i reads source columns
    // 2i and 2i + 1 from the first one on.
    const bool halving = averaging && plain && size.x > 0 && sw == 2 * W;
#else
    const bool halving = false;
#endif
    if (averaging && plain && !halving) {
        sumFirst = std::min(xs.s0.front(), xs.s0.back());
        sumLast = std::max(xs.s1.front(), xs.s1.back());
        columnSums.resize(size_t(sumLast + 1));
    }

    for (int64_t ty = ys.first; ty <= ys.last; ++ty) {
        uint32_t* dst = At(int(xs.first), int(ty));
        const size_t iy = size_t(ty - ys.first);
        const uint32_t* r0 = source.pixels + int64_t(ys.s0[iy]) * source.stride;
        if (!averaging) {
            if (keyed) {
                for (size_t i = 0; i < w; ++i) {
                    const uint32_t s = r0[xs.s0[i]];
                    if (s != key) dst[i] = s;
                }
            } else {
                for (size_t i = 0; i < w; ++i) dst[i] = r0[xs.s0[i]];
            }
            continue;
        }
        const uint32_t* r1 = source.pixels + int64_t(ys.s1[iy]) * source.stride;
#if defined(__SSE2__)
        if (halving) {
            HalveRows(r0 + xs.s0[0], r1 + xs.s0[0], dst, w);
            continue;
        }
#endif
        if (plain) {
            // Without a key the four samples are two column sums of the two
            // sample rows: spread and add the rows once, then pick pairs.
            if (ys.s0[iy] != sumRows[0] || ys.s1[iy] != sumRows[1]) {
                for (int64_t x = sumFirst; x <= sumLast; ++x) columnSums[size_t(x)] = Spread(r0[x]) + Spread(r1[x]);
                sumRows[0] = ys.s0[iy];
                sumRows[1] = ys.s1[iy];
            }
            const uint32_t* v = columnSums.data();
            size_t i = 0;
#if defined(__SSE2__)
            // Four target pixels at a time: the same sums and shifts in each lane.
            const __m128i round = _mm_set1_epi32(0x00200802);
            const __m128i blue = _mm_set1_epi32(0xFF), green = _mm_set1_epi32(0xFF00), red = _mm_set1_epi32(0xFF0000);
            const int32_t* a = xs.s0.data();
            const int32_t* b = xs.s1.data();
            for (; i + 4 <= w; i += 4) {
                const __m128i sum = _mm_add_epi32(
                    _mm_add_epi32(_mm_set_epi32(int(v[a[i + 3]]), int(v[a[i + 2]]), int(v[a[i + 1]]), int(v[a[i]])),
                                  _mm_set_epi32(int(v[b[i + 3]]), int(v[b[i + 2]]), int(v[b[i + 1]]), int(v[b[i]]))),
                    round);
                const __m128i out = _mm_or_si128(
                    _mm_or_si128(_mm_and_si128(_mm_srli_epi32(sum, 2), blue), _mm_and_si128(_mm_srli_epi32(sum, 4), green)),
                    _mm_and_si128(_mm_srli_epi32(sum, 6), red));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
            }
#endif
            for (; i < w; ++i) dst[i] = Average(v[xs.s0[i]] + v[xs.s1[i]]);
        } else {
            holes::Mix mix(holes);
            for (size_t i = 0; i < w; ++i) {
                const uint32_t old = dst[i];
                uint32_t a = r0[xs.s0[i]], b = r0[xs.s1[i]], c = r1[xs.s0[i]], d = r1[xs.s1[i]];
                if (a == key) a = old;
                if (b == key) b = old;
                if (c == key) c = old;
                if (d == key) d = old;
                if (!holes.on) {
                    dst[i] = Average(Spread(a) + Spread(b) + Spread(c) + Spread(d));
                    continue;
                }
                mix.Reset();
                for (const uint32_t p : {a, b, c, d}) mix.Add(p, 1);
                dst[i] = mix.MostlyHoles() ? holes.colour : mix.Mean();
            }
        }
    }
}
