#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "buffer.h"

// Zoom codes of the view: numerator in the low 16 bits, denominator in the
// high 16 bits, 0 counting as 1 in either.
struct ZoomRatio {
    int n = 1;
    int d = 1;
};
ZoomRatio DecodeZoom(int code);
// Reduces a zoom code by the greatest common divisor of its terms; the
// denominator is read as a signed 16-bit value and its magnitude kept, and a
// denominator of 1 is stored as 0.
int ReduceZoomCode(int code);

// Rectangles a paint covers: more than ten are painted as their bounding box
// (fewer calls).
std::vector<RECT> ViewRectsToPaint(const RECT* rects, size_t count, const RECT& bound);

// The two blit calls the view makes. Display drivers may refuse large or
// segment-crossing bitmaps; tests stand in for such a driver.
class ViewBlitter {
public:
    virtual ~ViewBlitter() = default;
    // One-to-one copy of `rows` top-down rows of `width` pixels to (x, y).
    // Returns the rows drawn, 0 or less on failure.
    virtual int SetBits(HDC dc, int x, int y, int width, int rows, const void* bits, const BITMAPINFO* info);
    // Stretched copy of the whole described source (width by rows) to the
    // destination rectangle. Returns the source rows drawn, 0 or less on failure.
    virtual int Stretch(HDC dc, int x, int y, int width, int height, int sourceWidth, int sourceRows,
                        const void* bits, const BITMAPINFO* info);
    // The blitter that calls Windows.
    static ViewBlitter& System();
};

// Class-wide choices of the painting.
struct ViewPaintOptions {
    bool stretchPatch = false;  // draw zoomed views from a pre-scaled copy
    int stretchPatchMin = 4;    // down to the zoom 1 / min
    int stretchPatchMax = 4;    // up to the zoom max
};

// Paints rectangles of a view (the buffer at a rational zoom, its top-left
// corner at the view's origin) straight from the buffer's pixels. `header`
// is the caller's bitmap header (size, colour space and gamma already set);
// its width and height are rewritten for every call.
class ViewPainter {
public:
    ViewPainter(HDC dc, Buffer& source, int zoomCode, BITMAPV4HEADER& header, ViewBlitter& blitter);
    // Memory for the pre-scaled copies, kept by the caller between paints:
    // fresh pages are slow to come by, and a view repaints often.
    void UseScratch(std::vector<uint32_t>* scratch) { scratch_ = scratch; }

    // Whether this zoom is drawn from a pre-scaled copy under these options.
    static bool PreScales(ZoomRatio zoom, const ViewPaintOptions& options);
    // Extent of the whole view in view pixels.
    int64_t ViewWidth() const { return viewWidth_; }
    int64_t ViewHeight() const { return viewHeight_; }

    // Right and bottom exclusive; parts outside the view are left alone.
    void Paint(const std::vector<RECT>& rects, const ViewPaintOptions& options);
    // Paints `patch` over the rectangles in place of the source's pixels
    // under it. Its bounds are source coordinates whose left and top are
    // multiples of the zoom's denominator, so its blocks are the source's.
    void PaintPatch(const std::vector<RECT>& rects, Buffer& patch);

private:
    // Rows of 32-bit pixels with a stride, as the blits read them.
    struct Rows {
        uint32_t* pixels = nullptr;
        int64_t stride = 0;
        int width = 0;
        int height = 0;
        uint32_t* At(int64_t x, int64_t y) const { return pixels + y * stride + x; }
    };

    void PaintRect(const RECT& r, bool preScale);
    // Block columns c0..c1 and rows r0..r1 of `src` at zoom n/d, the view of
    // src's origin at (ox, oy).
    void DrawBlocks(const Rows& src, int ox, int oy, int n, int d, int c0, int c1, int r0, int r1);
    int DrawBand(const Rows& src, int ox, int oy, int n, int d, int c0, int c1, int row, int rows);
    void DrawPieces(const Rows& src, int ox, int oy, int n, int d, int c0, int c1, int row);
    void DrawPiece(const Rows& src, int64_t x, int64_t y, int count, int vx, int vy, int vw, int vh);
    const BITMAPINFO* Header(int64_t width, int rows);

    HDC dc_;
    Buffer& source_;
    ZoomRatio zoom_;
    BITMAPV4HEADER& header_;
    ViewBlitter& blitter_;
    std::vector<uint32_t>* scratch_ = nullptr;
    int64_t viewWidth_ = 0, viewHeight_ = 0;
};
