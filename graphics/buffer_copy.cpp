// Copying pixels between buffers: keyed copies, exchange, copies along a line.
#include <algorithm>
#include <cstring>

#include "buffer.h"
#include "line_walk.h"
#include "pixel_ops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Copies n pixels skipping those equal to key; dst may not run ahead of src
// in memory (forward walk).
void KeyedRowForward(uint32_t* dst, const uint32_t* src, int64_t n, uint32_t key) {
    // One index runs through all the loops, each starting where the last stopped: with SSE2, 15
    // pixels go as 8, then 4, then 3 singly.
    int64_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: a block read ahead of the writes is safe because
    // the target never lies above the source on this path.
    const __m128i k = _mm_set1_epi32(int(key));
    // The comparison gives all ones where the source equals key, so those pixels keep the target's
    // value and the others take the source's.
    auto blend = [&](int64_t at) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + at));
        const __m128i same = _mm_cmpeq_epi32(s, k);
        return _mm_or_si128(_mm_and_si128(same, d), _mm_andnot_si128(same, s));
    };
    for (; i + 8 <= n; i += 8) {
        // Both halves are read before either is written.
        const __m128i lo = blend(i), hi = blend(i + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), hi);
    }
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i same = _mm_cmpeq_epi32(s, k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_and_si128(same, d), _mm_andnot_si128(same, s)));
    }
#endif
    for (; i < n; ++i)
        if (src[i] != key) dst[i] = src[i];
}

// Going from the last pixel down reads each source pixel before it is overwritten. With dst one
// pixel ahead of src, a forward walk would smear the first pixel along the row.
void KeyedRowBackward(uint32_t* dst, const uint32_t* src, int64_t n, uint32_t key) {
    for (int64_t i = n - 1; i >= 0; --i)
        if (src[i] != key) dst[i] = src[i];
}

}  // namespace

void Buffer::Copy(Buffer& source, Pair<int> at, uint32_t key) {
    if (pixels == nullptr || source.pixels == nullptr) return;
    // The area is in target coordinates, so at is subtracted again to find the source pixel. A
    // source spanning 0 to 9 placed at x = 95 in a target ending at 99 copies 5 columns.
    const pixel_ops::Area a = pixel_ops::Intersect(pixel_ops::Moved(source.bounds, at.x, at.y), bounds);
    if (a.Empty()) return;
    const int64_t w = a.right - a.left + 1, h = a.bottom - a.top + 1;
    uint32_t* dst = At(int(a.left), int(a.top));
    const uint32_t* src = source.At(int(a.left - at.x), int(a.top - at.y));
    // Views of one buffer may overlap: walk backwards when the target lies above.
    const bool backward = reinterpret_cast<uintptr_t>(dst) > reinterpret_cast<uintptr_t>(src);
    // memmove copes with overlap inside a row, the row order with overlap between rows of views
    // that share a stride.
    if (key == 0xFFFFFFFFu) {
        if (backward) {
            for (int64_t y = h - 1; y >= 0; --y)
                std::memmove(dst + y * stride, src + y * source.stride, size_t(w) * 4);
        } else {
            for (int64_t y = 0; y < h; ++y) std::memmove(dst + y * stride, src + y * source.stride, size_t(w) * 4);
        }
        return;
    }
    if (backward) {
        for (int64_t y = h - 1; y >= 0; --y) KeyedRowBackward(dst + y * stride, src + y * source.stride, w, key);
    } else {
        for (int64_t y = 0; y < h; ++y) KeyedRowForward(dst + y * stride, src + y * source.stride, w, key);
    }
}

void Buffer::Swap(Buffer& other) {
    if (pixels == nullptr || other.pixels == nullptr) return;
    // Exchanges pixels at equal coordinates, not the blocks themselves. swap_ranges needs the two
    // rows not to overlap.
    const Rect r = bounds.Intersect(other.bounds);
    if (r.IsEmpty()) return;
    const int64_t w = int64_t(r.right) - r.left + 1;
    uint32_t* a = At(r.left, r.top);
    uint32_t* b = other.At(r.left, r.top);
    for (int y = r.top; y <= r.bottom; ++y, a += stride, b += other.stride) std::swap_ranges(a, a + w, b);
}

void Buffer::CopyLine(Buffer& source, Pair<int> from, Pair<int> to, Pair<int> offset) {
    if (pixels == nullptr || source.pixels == nullptr) return;
    if (from.x == to.x || from.y == to.y) {
        const Rect span{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
                        std::max(from.y, to.y)};
        // Keeping the source's coordinates lets offset apply unchanged. A span outside the source
        // gives an empty view, which Copy ignores.
        Buffer view(source, span, true);
        Copy(view, offset, 0xFFFFFFFFu);
        return;
    }
    // The target's bounds are moved back into source coordinates: a target spanning 0 to 99 with
    // offset 60 admits source columns up to 39. Widening before the negation keeps INT_MIN from
    // overflowing.
    const pixel_ops::Area a =
        pixel_ops::Intersect(pixel_ops::Moved(bounds, -int64_t(offset.x), -int64_t(offset.y)), source.bounds);
    if (a.Empty()) return;
    const Rect clip{int32_t(a.left), int32_t(a.top), int32_t(a.right), int32_t(a.bottom)};
    // At checks nothing, so both accesses rely on the walk staying inside clip.
    line_walk::Walk(from, to, clip,
                    [&](int x, int y) { *At(x + offset.x, y + offset.y) = *source.At(x, y); });
}
