/*
 * Decodes zoom codes and draws rectangles of a buffer to a device context. The unit of the
 * arithmetic is the zoom block: d by d source pixels shown as n by n view pixels. Paint hands each
 * rectangle to PaintRect, which draws from a pre-scaled copy or straight from the source. Either
 * way DrawBlocks tries large bands through DrawBand, halves them when the driver refuses, and
 * leaves a single refused row to DrawPieces. The blits share one header, which Header rewrites for
 * each call.
 */
#include "view/view_paint.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <numeric>

// The code 0x00020003 is 3/2. Zero terms become 1, so callers can divide by either.
ZoomRatio DecodeZoom(int code) {
    const uint32_t u = uint32_t(code);
    ZoomRatio z;
    z.n = int(u & 0xFFFFu);
    z.d = int(u >> 16);
    if (z.n == 0) z.n = 1;
    if (z.d == 0) z.d = 1;
    return z;
}

// Code 0x00040006, or 6/4, has the divisor 2 and comes back as 0x00020003. With a denominator of 0
// the numerator is returned as it is.
int ReduceZoomCode(int code) {
    const uint32_t u = uint32_t(code);
    uint32_t n = u & 0xFFFFu;
    const int32_t signedD = int16_t(uint16_t(u >> 16));
    uint32_t d = uint32_t(signedD < 0 ? -signedD : signedD);
    if (d != 0) {
        // A numerator of 0 means 1: reducing 0/d would lose the denominator.
        if (n == 0) n = 1;
        const uint32_t g = std::gcd(n, d);
        n /= g;
        d /= g;
    }
    // Gives whole zooms one form, 3/1 becoming plain 3, so that SetZoom can compare codes
    // directly.
    if (d == 1) d = 0;
    return int(n + (d << 16));
}

std::vector<RECT> ViewRectsToPaint(const RECT* rects, size_t count, const RECT& bound) {
    if (count > 10) return {bound};
    return std::vector<RECT>(rects, rects + count);
}

int ViewBlitter::SetBits(HDC dc, int x, int y, int width, int rows, const void* bits, const BITMAPINFO* info) {
    // The source offsets are 0 because callers pass the address of the first pixel to draw, not
    // the start of the bitmap.
    return SetDIBitsToDevice(dc, x, y, DWORD(width), DWORD(rows), 0, 0, 0, UINT(rows), bits, info, DIB_RGB_COLORS);
}

int ViewBlitter::Stretch(HDC dc, int x, int y, int width, int height, int sourceWidth, int sourceRows,
                         const void* bits, const BITMAPINFO* info) {
    return StretchDIBits(dc, x, y, width, height, 0, 0, sourceWidth, sourceRows, bits, info, DIB_RGB_COLORS, SRCCOPY);
}

ViewBlitter& ViewBlitter::System() {
    static ViewBlitter system;
    return system;
}

ViewPainter::ViewPainter(HDC dc, Buffer& source, int zoomCode, BITMAPV4HEADER& header, ViewBlitter& blitter)
    : dc_(dc), source_(source), zoom_(DecodeZoom(zoomCode)), header_(header), blitter_(blitter) {
    // An equal pair such as 2/2 becomes 1/1, since the later tests for a plain copy look for n and
    // d of 1.
    if (zoom_.n == zoom_.d) zoom_ = ZoomRatio{};
    if (!source.Empty()) {
        // The extent rounds down: 5 pixels at 1/2 show as 2. The product is taken in 64 bits and
        // capped because it is later cast to int.
        viewWidth_ = std::min<int64_t>(int64_t(source.Width()) * zoom_.n / zoom_.d, INT32_MAX);
        viewHeight_ = std::min<int64_t>(int64_t(source.Height()) * zoom_.n / zoom_.d, INT32_MAX);
    }
}

bool ViewPainter::PreScales(ZoomRatio zoom, const ViewPaintOptions& options) {
    if (zoom.n == zoom.d) return false;
    // Cross-multiplied to stay in integers. With both limits at 4, zooms from 1/4 to 4 pass, and
    // 5/1 fails because 5 > 1 * 4.
    return options.stretchPatch && int64_t(zoom.n) <= int64_t(zoom.d) * options.stretchPatchMax &&
           int64_t(zoom.d) <= int64_t(zoom.n) * options.stretchPatchMin;
}

// The band calls pass the stride as the width: 32-bit rows have no padding, so this is what leads
// Windows from one row to the next.
const BITMAPINFO* ViewPainter::Header(int64_t width, int rows) {
    header_.bV4Width = LONG(width);
    header_.bV4Height = -rows;  // top-down
    return reinterpret_cast<const BITMAPINFO*>(&header_);
}

void ViewPainter::Paint(const std::vector<RECT>& rects, const ViewPaintOptions& options) {
    if (source_.Empty() || source_.stride < source_.Width()) return;
    const bool zoomed = zoom_.n != zoom_.d;
    // This mode drops surplus pixels when shrinking instead of combining them, so shown colours
    // are colours of the buffer.
    if (zoomed) SetStretchBltMode(dc_, COLORONCOLOR);
    const bool preScale = PreScales(zoom_, options);
    for (const RECT& r : rects) PaintRect(r, preScale);
}

void ViewPainter::PaintPatch(const std::vector<RECT>& rects, Buffer& patch) {
    if (source_.Empty() || patch.Empty() || patch.stride < patch.Width()) return;
    const int n = zoom_.n, d = zoom_.d;
    // A corner inside a block would shift the patch's blocks against those of the picture, so such
    // a patch is not drawn.
    if (patch.bounds.left < 0 || patch.bounds.top < 0 || patch.bounds.left % d != 0 || patch.bounds.top % d != 0) return;
    if (n != d) SetStretchBltMode(dc_, COLORONCOLOR);
    // The patch's blocks are those of the source from its corner on.
    const int64_t ox = int64_t(patch.bounds.left) / d * n, oy = int64_t(patch.bounds.top) / d * n;
    // Rounded up to include a cut-off last block: at 3/2, a patch at column 4 with width 5 starts
    // at view column 6 and ends before 6 + 8 = 14.
    const int64_t patchRight = ox + (int64_t(patch.Width()) * n + d - 1) / d;
    const int64_t patchBottom = oy + (int64_t(patch.Height()) * n + d - 1) / d;
    if (ox > INT32_MAX || oy > INT32_MAX) return;
    const Rows rows{patch.pixels, patch.stride, patch.Width(), patch.Height()};
    for (const RECT& r : rects) {
        const int64_t left = std::max<int64_t>(r.left, ox), top = std::max<int64_t>(r.top, oy);
        const int64_t right = std::min({int64_t(r.right), patchRight, viewWidth_});
        const int64_t bottom = std::min({int64_t(r.bottom), patchBottom, viewHeight_});
        if (left >= right || top >= bottom) continue;
        // Block indices count from the patch's corner. Right and bottom are exclusive, so the last
        // block is found from the pixel before them.
        DrawBlocks(rows, int(ox), int(oy), n, d, int((left - ox) / n), int((right - 1 - ox) / n), int((top - oy) / n),
                   int((bottom - 1 - oy) / n));
    }
}

void ViewPainter::PaintRect(const RECT& area, bool preScale) {
    // A view larger than the zoomed buffer has nothing to show beyond it.
    const int left = std::max<LONG>(area.left, 0), top = std::max<LONG>(area.top, 0);
    const int right = int(std::min<int64_t>(area.right, viewWidth_));
    const int bottom = int(std::min<int64_t>(area.bottom, viewHeight_));
    if (left >= right || top >= bottom) return;
    if (preScale) {
        const int width = right - left, height = bottom - top;
        std::vector<uint32_t> local;
        std::vector<uint32_t>& memory = scratch_ ? *scratch_ : local;
        Buffer scaled;
        try {
            // The memory only grows, so a smaller rectangle reuses what an earlier paint obtained.
            if (memory.size() < size_t(width) * size_t(height)) memory.resize(size_t(width) * size_t(height));
            scaled.Alloc(Pair<int>{width, height}, memory.data(), width);
        } catch (const std::bad_alloc&) {
        }
        if (!scaled.Empty()) {
            // The full view size with the offset (-left, -top) puts view pixel (left, top) at the
            // copy's first pixel.
            scaled.Scale(source_, Pair<int>{int(viewWidth_), int(viewHeight_)}, Pair<int>{-left, -top}, 0xFFFFFFFFu, 0);
            const Rows rows{scaled.pixels, scaled.stride, right - left, bottom - top};
            // The copy is already in view pixels, so it is drawn at 1/1 with its origin at (left,
            // top).
            DrawBlocks(rows, left, top, 1, 1, 0, rows.width - 1, 0, rows.height - 1);
            return;
        }
        // No memory for the copy: Windows stretches instead.
    }
    const Rows rows{source_.pixels, source_.stride, source_.Width(), source_.Height()};
    const int n = zoom_.n, d = zoom_.d;
    // Takes every block the rectangle touches, whole: at n = 3, view columns 4 to 7 need blocks 1
    // to 2, which cover columns 3 to 8. Cutting a block would change which pixels the stretch
    // picks.
    DrawBlocks(rows, 0, 0, n, d, left / n, (right - 1) / n, top / n, (bottom - 1) / n);
}

void ViewPainter::DrawBlocks(const Rows& src, int ox, int oy, int n, int d, int c0, int c1, int r0, int r1) {
    int band = r1 - r0 + 1;
    int row = r0;
    while (row <= r1) {
        const int rows = std::min(band, r1 - row + 1);
        // A call may draw fewer rows than asked; the loop then goes on from the first row not
        // drawn.
        const int drawn = DrawBand(src, ox, oy, n, d, c0, c1, row, rows);
        if (drawn > 0) {
            row += drawn;
            continue;
        }
        // A refused band of 8 is retried as 4, 2 and 1 rows. A size that works is kept for the
        // following bands.
        band = rows / 2;
        if (band == 0) {
            DrawPieces(src, ox, oy, n, d, c0, c1, row);
            ++row;
            // After a row drawn in pieces, all remaining rows are tried at once again.
            band = r1 - row + 1;
        }
    }
}

// One call for `rows` block rows; returns the block rows drawn.
int ViewPainter::DrawBand(const Rows& src, int ox, int oy, int n, int d, int c0, int c1, int row, int rows) {
    const int64_t blocks = int64_t(c1) - c0 + 1;
    if (n == 1 && d == 1) {
        const int width = int(std::min<int64_t>(blocks, src.width - int64_t(c0)));
        const int height = int(std::min<int64_t>(rows, src.height - int64_t(row)));
        const int got = blitter_.SetBits(dc_, ox + c0, oy + row, width, height, src.At(c0, row), Header(src.stride, height));
        // Capped at the request so that a larger count from the driver cannot make DrawBlocks skip
        // rows.
        return got > 0 ? std::min(got, rows) : 0;
    }
    const int64_t sx = int64_t(d) * c0, sy = int64_t(d) * row;
    const int64_t sw = std::min<int64_t>(d * blocks, src.width - sx);
    const int64_t sh = std::min<int64_t>(int64_t(d) * rows, src.height - sy);
    // A block cut off by the buffer's edge keeps the zoom's proportion.
    const int64_t vw = sw == d * blocks ? n * blocks : (sw * n + d - 1) / d;
    // At 3/4, two source rows left at the bottom get (2 * 3 + 3) / 4 = 2 view rows.
    const int64_t vh = sh == int64_t(d) * rows ? int64_t(n) * rows : (sh * n + d - 1) / d;
    const int got = blitter_.Stretch(dc_, int(ox + int64_t(n) * c0), int(oy + int64_t(n) * row), int(vw), int(vh), int(sw),
                                     int(sh), src.At(sx, sy), Header(src.stride, int(sh)));
    if (got <= 0) return 0;
    // Stretch reports source rows while DrawBlocks counts block rows: with d = 4, 8 rows drawn
    // advance it by 2.
    return int(std::min<int64_t>(rows, std::max<int64_t>(1, (got + int64_t(d) - 1) / d)));
}

// The fallback for a block row no band call would take: each source row on
// its own, cut where the pixel memory crosses a 64 KB boundary.
void ViewPainter::DrawPieces(const Rows& src, int ox, int oy, int n, int d, int c0, int c1, int row) {
    const int64_t xStart = int64_t(d) * c0;
    const int64_t xEnd = std::min<int64_t>(int64_t(d) * (int64_t(c1) + 1), src.width);
    for (int k = 0; k < d; ++k) {
        const int64_t sy = int64_t(d) * row + k;
        if (sy >= src.height) break;
        // Shares the n view rows of the block among its d source rows without gap or overlap. At
        // 3/2 the first gets one and the second two; at 1/2 the first gets none and is skipped.
        const int64_t y0 = int64_t(n) * k / d, y1 = int64_t(n) * (k + 1) / d;
        if (y0 == y1) continue;
        const int vy = int(oy + int64_t(n) * row + y0), vh = int(y1 - y0);
        int64_t x = xStart;
        while (x < xEnd) {
            const uintptr_t address = reinterpret_cast<uintptr_t>(src.At(x, sy));
            // Pixels left before the boundary: an address ending in 0xFFF0 leaves 16 bytes, or 4
            // pixels. The minimum of 1 keeps the loop moving.
            const int64_t p = std::max<int64_t>(1, int64_t(65536 - (address & 0xFFFFu)) / 4);
            const int64_t remaining = xEnd - x;
            // Exact, because x stands at the start of a block on each pass.
            const int vx = int(ox + n * (x / d));
            if (n == 1 && d == 1) {
                const int64_t count = std::min(p, remaining);
                DrawPiece(src, x, sy, int(count), vx, vy, int(count), vh);
                x += count;
                continue;
            }
            if (remaining <= p) {
                const int64_t vw = remaining % d == 0 ? remaining / d * n : (remaining * n + d - 1) / d;
                DrawPiece(src, x, sy, int(remaining), vx, vy, int(vw), vh);
                break;
            }
            // With d = 4 and 10 pixels before the boundary, 8 are drawn now, and the next pass
            // meets the split block with 2 left.
            const int64_t whole = p / d * d;
            if (whole > 0) {
                DrawPiece(src, x, sy, int(whole), vx, vy, int(whole / d * n), vh);
                x += whole;
                continue;
            }
            // The boundary falls inside this block: the part before it to its
            // share of the block's view width, the rest to the remainder.
            const int64_t before = p;
            const int64_t blockEnd = std::min<int64_t>(d, remaining);
            const int64_t after = blockEnd - before;
            // At 5/4 with one pixel before the boundary, that pixel gets 5 / 4 = 1 view column and
            // the other three share the remaining 4. When shrinking, the share can be 0, and the
            // second part then takes the whole width.
            const int64_t wBefore = before * n / d;
            const int64_t wBlock = blockEnd == d ? n : (blockEnd * n + d - 1) / d;
            if (wBefore > 0) DrawPiece(src, x, sy, int(before), vx, vy, int(wBefore), vh);
            if (after > 0 && wBlock > wBefore)
                DrawPiece(src, x + before, sy, int(after), int(vx + wBefore), vy, int(wBlock - wBefore), vh);
            x += blockEnd;
        }
    }
}

void ViewPainter::DrawPiece(const Rows& src, int64_t x, int64_t y, int count, int vx, int vy, int vw, int vh) {
    if (count <= 0 || vw <= 0 || vh <= 0) return;
    const uint32_t* bits = src.At(x, y);
    // An unscaled run needs no stretch. The header describes just this run as a one-row bitmap, so
    // the call is given no pixels beyond it.
    if (vw == count && vh == 1) blitter_.SetBits(dc_, vx, vy, count, 1, bits, Header(count, 1));
    else blitter_.Stretch(dc_, vx, vy, vw, vh, count, 1, bits, Header(count, 1));
}
