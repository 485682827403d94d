#pragma once
// The input, output and mask buffers a filter plug-in asks for through the
// record's rectangles, and their write-back into the picture. Everything
// here works on plain pixel blocks and the record, so it runs without a
// module.
#include <cstdint>
#include <memory>

#include "adobe_api.h"

// A raster the host reads or writes: 0xTTRRGGBB pixels, `stride` pixels a row.
struct AdobePixels {
    uint32_t* pixels = nullptr;
    int64_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One work buffer and what it was built for. The rectangle is top, left,
// bottom, right in the buffer's own (sampled) coordinates, bottom and right
// exclusive.
struct AdobeCache {
    std::unique_ptr<uint8_t[]> block;
    VRect rect{0, 0, -1, -1};
    int lo = 0, hi = 0, pre = 0, post = 0, rate = 1;

    int ColumnBytes() const { return hi - lo + 1 + pre + post; }
    int64_t RowBytes() const { return int64_t(rect.right - rect.left) * ColumnBytes(); }
    void Release() { block.reset(); }
};

struct AdobeCaches {
    AdobeCache in, out, mask;
    void ReleaseAll() {
        in.Release();
        out.Release();
        mask.Release();
    }
};

// What a filter asks for in one direction (input or output).
struct PlaneRequest {
    Rect16 rect{};
    int lo = 0, hi = 0, pre = 0, post = 0;
    int rate = 1;
    int padding = 0;      // -1: repeat the edge pixels; else its low byte
    int dummyValue = 0;   // low byte fills the dummy planes
};

enum class CacheResult { Ok, BadPlanes, TooLarge, NoMemory };

// The integer part of a 16.16 rate; below 1 counts as 1.
int SampleRate(Fixed rate);
// left < right and top < bottom.
bool RectHasArea(const Rect16& r);
// The cache was built for this request's planes and rate and holds its rectangle.
bool CacheHolds(const AdobeCache& cache, const PlaneRequest& request);
// Bytes a buffer for this request takes (64 bits); -1 for planes outside
// 0..2, a low plane above the high one or negative dummy counts.
int64_t PlaneCacheBytes(const PlaneRequest& request);
// Builds `cache` anew for a request with area from `source`; a request bigger
// than `maxSpace` or with bad planes is refused and leaves no block.
CacheResult BuildPlaneCache(AdobeCache& cache, const PlaneRequest& request, const AdobePixels& source,
                            int64_t maxSpace);
// Writes the cache's plane bytes into `dest` inside the image and
// `filterRect` (exclusive); with a tag mask only where the pixel has it. Tag
// bytes are never written.
void WriteBackCache(const AdobeCache& cache, const AdobePixels& dest, const Rect16& filterRect, uint32_t tagMask);
// One byte a sample: 0 outside `filterRect`, else 255 (with a tag mask: 255
// only where the source pixel has it).
CacheResult BuildMaskCache(AdobeCache& cache, const Rect16& maskRect, int rate, const AdobePixels& source,
                           const Rect16& filterRect, uint32_t tagMask, int64_t maxSpace);

// What one advance of a run reads besides the record.
struct AdvanceContext {
    AdobePixels source;
    AdobePixels dest;
    uint32_t tagMask = 0;
    AdobeCaches* caches = nullptr;
};

// Serves the record's current rectangles: reuses, writes back, rebuilds and
// sets the record's data pointers, row, column and plane bytes. noErr, or
// paramErr for planes the host does not have, memFullErr for a buffer above
// maxSpace or one that cannot be had.
OSErr AdvanceState(FilterRecord& record, const AdvanceContext& context);
