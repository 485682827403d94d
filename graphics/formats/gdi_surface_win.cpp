/*
 * Owns a memory device context and the pixel memory behind it, so that GDI can draw on the surface
 * and plain code can read the same pixels by row.
 */
#include "gdi_surface_win.h"

#include "gfxfile.h"

GdiSurface::GdiSurface(int width, int height, uint32_t fill) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_) bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The destructor does not run when the constructor throws, so whatever was created is released
    // here.
    if (!dc_ || !bitmap_ || !bits) {
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
        throw EInvalidImage();
    }
    bits_ = static_cast<uint32_t*>(bits);
    previous_ = SelectObject(dc_, bitmap_);
    for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i) bits_[i] = fill;
}

GdiSurface::~GdiSurface() {
    // A bitmap must leave the context before it can be deleted.
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

void GdiSurface::CopyTo(Buffer& image, int w, int h) const {
    // GDI may batch drawing calls; they must finish before the pixels are read directly.
    GdiFlush();
    for (int y = 0; y < h; ++y) {
        const uint32_t* from = Row(y);
        uint32_t* to = image.At(0, y);
        for (int x = 0; x < w; ++x) to[x] = from[x] & 0x00FFFFFFu;
    }
}
