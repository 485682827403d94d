/*
 * Copies rectangles of plane bytes between 32-bit pictures and work buffers, so that a filter can
 * work on them through pointers in its record. AdvanceState drives the rest: for input, output and
 * mask in turn it keeps a buffer that covers the wanted rectangle or builds a new one, then points
 * the record into it. Only the output buffer is written back, just before it is dropped, so the
 * filter's latest changes stay in the cache until that happens. After an error no further buffer
 * is built, but the record's fields are still set for all three.
 */
#include "adobe_advance.h"

#include <algorithm>
#include <new>

namespace {

// Byte of plane p (0 red, 1 green, 2 blue) in a pixel word.
inline uint8_t PlaneByte(uint32_t pixel, int plane) { return uint8_t(pixel >> (8 * (2 - plane))); }

bool Inside(const VRect& outer, const Rect16& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// Gives null instead of throwing when memory runs out, which the builders report as NoMemory. The
// bytes start uninitialised; the builders fill each one.
uint8_t* Allocate(int64_t bytes) {
    // A buffer with area always gets at least one byte.
    return new (std::nothrow) uint8_t[size_t(std::max<int64_t>(bytes, 1))];
}

// A request above the limit and a failed allocation both end as memFullErr.
OSErr ErrorOf(CacheResult result) {
    switch (result) {
    case CacheResult::Ok: return noErr;
    case CacheResult::BadPlanes: return paramErr;
    default: return memFullErr;
    }
}

}  // namespace

// The shift drops the fraction: 0x00028000 (2.5) gives 2. 0x00008000 (0.5) would give 0 and make
// all samples read the same pixel, so it becomes 1, as do negative rates.
int SampleRate(Fixed rate) {
    const int whole = rate >> 16;
    return whole < 1 ? 1 : whole;
}

bool RectHasArea(const Rect16& r) { return r.left < r.right && r.top < r.bottom; }

// A smaller rectangle inside the cached one counts as held. An empty one never does, so asking for
// an empty output rectangle makes AdvanceState write the buffer back and drop it.
bool CacheHolds(const AdobeCache& cache, const PlaneRequest& request) {
    return cache.block && cache.rate == request.rate && cache.lo == request.lo && cache.hi == request.hi &&
           cache.pre == request.pre && cache.post == request.post && RectHasArea(request.rect) &&
           Inside(cache.rect, request.rect);
}

int64_t PlaneCacheBytes(const PlaneRequest& r) {
    if (r.lo < 0 || r.hi > 2 || r.lo > r.hi || r.pre < 0 || r.post < 0) return -1;
    const int64_t column = int64_t(r.hi - r.lo + 1) + r.pre + r.post;
    // Multiplied in 64 bits, since 16-bit edges allow sides up to 65535. Planes 0 to 2 with one
    // dummy byte after them make 4 bytes a pixel, so 100 x 50 pixels take 20000 bytes. The callers
    // check first that the rectangle has area.
    return int64_t(r.rect.right - r.rect.left) * (r.rect.bottom - r.rect.top) * column;
}

CacheResult BuildPlaneCache(AdobeCache& cache, const PlaneRequest& r, const AdobePixels& source, int64_t maxSpace) {
    // Dropped before any check, so a refused request cannot leave the old block behind, and the
    // old memory is free before the new is taken.
    cache.Release();
    const int64_t bytes = PlaneCacheBytes(r);
    if (bytes < 0) return CacheResult::BadPlanes;
    if (bytes > maxSpace) return CacheResult::TooLarge;
    std::unique_ptr<uint8_t[]> block(Allocate(bytes));
    if (!block) return CacheResult::NoMemory;

    const uint8_t dummy = uint8_t(r.dummyValue);
    const uint8_t pad = uint8_t(r.padding);
    // Compared as a full number, because -1 cut to a byte is 255, which is also an ordinary fill
    // value.
    const bool replicate = r.padding == plugInWantsEdgeReplication;
    uint8_t* p = block.get();
    for (int row = r.rect.top; row < r.rect.bottom; ++row) {
        // The rectangle counts samples, and the rate turns them into picture pixels: at rate 2,
        // row 10 reads picture row 20.
        const int64_t y = int64_t(row) * r.rate;
        for (int col = r.rect.left; col < r.rect.right; ++col) {
            const int64_t x = int64_t(col) * r.rate;
            for (int i = 0; i < r.pre; ++i) *p++ = dummy;
            const bool inside = x >= 0 && y >= 0 && x < source.width && y < source.height;
            if (inside || replicate) {
                // For a pixel inside the picture the clamp changes nothing; outside it picks the
                // nearest edge pixel. It needs a picture at least one pixel wide and high.
                const int64_t cx = std::clamp<int64_t>(x, 0, source.width - 1);
                const int64_t cy = std::clamp<int64_t>(y, 0, source.height - 1);
                const uint32_t pixel = source.pixels[cy * source.stride + cx];
                for (int plane = r.lo; plane <= r.hi; ++plane) *p++ = PlaneByte(pixel, plane);
            } else {
                for (int plane = r.lo; plane <= r.hi; ++plane) *p++ = pad;
            }
            for (int i = 0; i < r.post; ++i) *p++ = dummy;
        }
    }
    // Stored only once fully filled, together with what it was built for, so a cache that has a
    // block also has the matching description.
    cache.block = std::move(block);
    cache.rect = VRect{r.rect.top, r.rect.left, r.rect.bottom, r.rect.right};
    cache.lo = r.lo, cache.hi = r.hi, cache.pre = r.pre, cache.post = r.post, cache.rate = r.rate;
    return CacheResult::Ok;
}

void WriteBackCache(const AdobeCache& cache, const AdobePixels& dest, const Rect16& filterRect, uint32_t tagMask) {
    if (!cache.block) return;
    // The area written is the overlap of buffer, picture and filter rectangle; if they do not
    // meet, the loops do not run. No rate is applied, so buffer coordinates must be picture
    // pixels, as they are for output.
    const int left = std::max({cache.rect.left, 0, int(filterRect.left)});
    const int top = std::max({cache.rect.top, 0, int(filterRect.top)});
    const int right = std::min({cache.rect.right, dest.width, int(filterRect.right)});
    const int bottom = std::min({cache.rect.bottom, dest.height, int(filterRect.bottom)});
    const int column = cache.ColumnBytes();
    const int64_t rowBytes = cache.RowBytes();
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = cache.block.get() + int64_t(y - cache.rect.top) * rowBytes;
        uint32_t* out = dest.pixels + y * dest.stride;
        for (int x = left; x < right; ++x) {
            uint32_t& pixel = out[x];
            // The test looks at the destination pixel's own tag. The planes go to shifts 16, 8 and
            // 0, so the tag in the top byte survives the write.
            if (tagMask && !(pixel & tagMask)) continue;
            // Skips the leading dummy bytes; neither they nor the trailing ones reach the picture.
            const uint8_t* bytes = row + int64_t(x - cache.rect.left) * column + cache.pre;
            for (int plane = cache.lo; plane <= cache.hi; ++plane) {
                const int shift = 8 * (2 - plane);
                pixel = (pixel & ~(0xFFu << shift)) | uint32_t(bytes[plane - cache.lo]) << shift;
            }
        }
    }
}

CacheResult BuildMaskCache(AdobeCache& cache, const Rect16& m, int rate, const AdobePixels& source,
                           const Rect16& filterRect, uint32_t tagMask, int64_t maxSpace) {
    cache.Release();
    const int64_t bytes = int64_t(m.right - m.left) * (m.bottom - m.top);
    if (bytes > maxSpace) return CacheResult::TooLarge;
    std::unique_ptr<uint8_t[]> block(Allocate(bytes));
    if (!block) return CacheResult::NoMemory;
    uint8_t* p = block.get();
    for (int row = m.top; row < m.bottom; ++row) {
        const int64_t y = int64_t(row) * rate;
        for (int col = m.left; col < m.right; ++col) {
            const int64_t x = int64_t(col) * rate;
            uint8_t value = 0;
            // The scaled sample position is tested, as filterRect is in picture pixels. The bounds
            // are checked again below before a pixel is read, since the filter rectangle may reach
            // outside the picture.
            if (x >= filterRect.left && x < filterRect.right && y >= filterRect.top && y < filterRect.bottom) {
                value = 255;
                if (tagMask) {
                    const bool inImage = x >= 0 && y >= 0 && x < source.width && y < source.height;
                    value = inImage && (source.pixels[y * source.stride + x] & tagMask) ? 255 : 0;
                }
            }
            *p++ = value;
        }
    }
    cache.block = std::move(block);
    cache.rect = VRect{m.top, m.left, m.bottom, m.right};
    // With all four at zero ColumnBytes gives 0 - 0 + 1 = 1, the one byte a mask sample takes.
    cache.lo = cache.hi = cache.pre = cache.post = 0;
    cache.rate = rate;
    return CacheResult::Ok;
}

OSErr AdvanceState(FilterRecord& rec, const AdvanceContext& ctx) {
    AdobeCaches& caches = *ctx.caches;
    const int64_t maxSpace = rec.maxSpace;
    OSErr error = noErr;

    // Input.
    PlaneRequest in;
    in.rect = rec.inRect;
    in.lo = rec.inLoPlane, in.hi = rec.inHiPlane, in.pre = rec.inPreDummyPlanes, in.post = rec.inPostDummyPlanes;
    in.rate = SampleRate(rec.inputRate);
    in.padding = rec.inputPadding;
    in.dummyValue = rec.dummyPlaneValue;
    if (!CacheHolds(caches.in, in)) {
        // Released even when nothing is built afterwards, so an empty rectangle leaves null input
        // fields instead of pointers to old data.
        caches.in.Release();
        if (RectHasArea(in.rect)) error = ErrorOf(BuildPlaneCache(caches.in, in, ctx.source, maxSpace));
    }
    if (const AdobeCache& c = caches.in; c.block) {
        rec.inColumnBytes = c.ColumnBytes();
        rec.inPlaneBytes = 1;
        rec.inRowBytes = int32_t(c.RowBytes());
        // Points at the wanted corner inside a possibly larger buffer. With 3 bytes a pixel and
        // 300 a row, a rectangle 10 rows down and 20 columns in starts at byte 10 * 300 + 20 * 3 =
        // 3060. The row step is therefore the buffer's, not the rectangle's.
        rec.inData = c.block.get() + (in.rect.top - c.rect.top) * c.RowBytes() +
                     int64_t(in.rect.left - c.rect.left) * c.ColumnBytes();
        rec.inNonLayerPlanes = int16_t(c.hi - c.lo + 1);
    } else {
        rec.inColumnBytes = rec.inPlaneBytes = rec.inRowBytes = 0;
        rec.inData = nullptr;
        rec.inNonLayerPlanes = 0;
    }

    // Output: never sampled.
    PlaneRequest out;
    out.rect = rec.outRect;
    out.lo = rec.outLoPlane, out.hi = rec.outHiPlane, out.pre = rec.outPreDummyPlanes,
    out.post = rec.outPostDummyPlanes;
    out.padding = rec.outputPadding;
    out.dummyValue = rec.dummyPlaneValue;
    if (!CacheHolds(caches.out, out)) {
        // Must come before the release, or the filter's changes would be lost. It also runs when
        // the input step failed.
        WriteBackCache(caches.out, ctx.dest, rec.filterRect, ctx.tagMask);
        caches.out.Release();
        // Built from the destination, so the filter finds there what earlier advances wrote back.
        if (RectHasArea(out.rect) && error == noErr)
            error = ErrorOf(BuildPlaneCache(caches.out, out, ctx.dest, maxSpace));
    }
    if (const AdobeCache& c = caches.out; c.block) {
        rec.outColumnBytes = c.ColumnBytes();
        rec.outPlaneBytes = 1;
        rec.outRowBytes = int32_t(c.RowBytes());
        rec.outData = c.block.get() + (out.rect.top - c.rect.top) * c.RowBytes() +
                      int64_t(out.rect.left - c.rect.left) * c.ColumnBytes();
        rec.outNonLayerPlanes = int16_t(c.hi - c.lo + 1);
    } else {
        rec.outColumnBytes = rec.outPlaneBytes = rec.outRowBytes = 0;
        rec.outData = nullptr;
        rec.outNonLayerPlanes = 0;
    }

    // Mask.
    const int maskRate = SampleRate(rec.maskRate);
    AdobeCache& mc = caches.mask;
    const bool maskReused = mc.block && mc.rate == maskRate && RectHasArea(rec.maskRect) && Inside(mc.rect, rec.maskRect);
    if (!maskReused) {
        mc.Release();
        // Without a mask the tag is passed as 0, and each sample inside the filter rectangle
        // becomes 255.
        if (RectHasArea(rec.maskRect) && error == noErr)
            error = ErrorOf(BuildMaskCache(mc, rec.maskRect, maskRate, ctx.source, rec.filterRect,
                                           rec.haveMask ? ctx.tagMask : 0, maxSpace));
    }
    if (mc.block) {
        rec.maskRowBytes = mc.rect.right - mc.rect.left;
        rec.maskData = mc.block.get() + int64_t(rec.maskRect.top - mc.rect.top) * rec.maskRowBytes +
                       (rec.maskRect.left - mc.rect.left);
    } else {
        rec.maskRowBytes = 0;
        rec.maskData = nullptr;
    }

    rec.absNonLayerPlanes = 3;
    return error;
}
