#pragma once
#include <cstdint>
#include <vector>

#include "buffer.h"

// Where a decoder puts its rows. A buffer without pixels is allocated at the
// image's size, all zeros; otherwise the image's area from (0, 0) is cleared
// and only the pixels inside the buffer's bounds are written. Rows beyond Rows() need not
// be decoded at all.
class DecodeTarget {
public:
    // Raises std::bad_alloc when a new buffer cannot be allocated.
    DecodeTarget(Buffer& image, int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Image rows 0 .. Rows() - 1 reach the buffer; the rest can be skipped.
    int Rows() const { return rows_; }
    // A row of Width() pixels the decoder may fill before calling Put.
    uint32_t* Scratch() { return scratch_.data(); }
    // Copies the visible part of a full image row into the buffer.
    void Put(int y, const uint32_t* row);

private:
    Buffer& image_;
    int width_;
    int height_;
    int rows_ = 0;
    int firstColumn_ = 0;
    int lastColumn_ = -1;
    std::vector<uint32_t> scratch_;
};
