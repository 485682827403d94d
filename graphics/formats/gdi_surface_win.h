#pragma once
// A top-down 32-bit DIB section selected into a memory device context: the
// surface metafiles, icons and system-font text are drawn on.
#include <windows.h>

#include <cstdint>

#include "buffer.h"

class GdiSurface {
public:
    // Every pixel starts as fill (0x00RRGGBB).
    GdiSurface(int width, int height, uint32_t fill);
    ~GdiSurface();
    GdiSurface(const GdiSurface&) = delete;
    GdiSurface& operator=(const GdiSurface&) = delete;

    HDC Dc() const { return dc_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t* Row(int y) const { return bits_ + ptrdiff_t(y) * width_; }
    // Copies the w by h top-left part into image at (0, 0), tag byte 0.
    void CopyTo(Buffer& image, int w, int h) const;

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint32_t* bits_ = nullptr;
};
