#pragma once
// The image as the printer takes it: a separate bottom-up copy in 24-bit
// rows, so the document's own pixels and tags are never touched.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "buffer.h"
#include "holes.h"
#include "print/print_area.h"

// Bytes of one packed row: three per pixel, rounded up to a multiple of four.
int64_t PackedRowStride(int width);

class PackedImage {
public:
    // Copies the image, its holes (pixels of the key) as paper; false (and
    // empty) when there is no memory for it or the image is empty.
    bool Pack(const Buffer& image, const holes::Key& key = holes::Key());
    void Free();
    bool Empty() const { return bits_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int64_t Stride() const { return stride_; }
    const uint8_t* Bits() const { return bits_.data(); }
    // The header StretchDIBits takes with these bits.
    BITMAPINFOHEADER Header() const;

private:
    std::vector<uint8_t> bits_;
    int width_ = 0, height_ = 0;
    int64_t stride_ = 0;
};

// Draws the packed image into the area of a context; StretchDIBits' result
// (GDI_ERROR when the device refuses the bitmap).
int DrawPackedImage(HDC dc, const PrintArea& area, const PackedImage& image);
