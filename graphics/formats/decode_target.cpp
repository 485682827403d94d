#include "decode_target.h"

#include "gfxfile.h"

#include <algorithm>
#include <cstring>
#include <new>


DecodeTarget::DecodeTarget(Buffer& image, int width, int height)
    : image_(image), width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {
    // A new buffer starts as zeros that are not touched until a row is put,
    // so a damaged file costs only the rows it really holds.
    bool fresh = false;
    if (width_ > 0 && height_ > 0 && image_.Empty()) {
        AllocFilePicture(image_, width_, height_);
        fresh = true;
    }
    if (image_.Empty()) return;
    const Rect area = Rect{0, 0, width_ - 1, height_ - 1}.Intersect(image_.bounds);
    if (area.IsEmpty()) return;
    if (!fresh)
        for (int y = area.top; y <= area.bottom; ++y)
            std::memset(image_.At(area.left, y), 0, size_t(area.Width()) * 4);
    rows_ = area.bottom + 1;
    firstColumn_ = area.left;
    lastColumn_ = area.right;
    scratch_.assign(size_t(width_) + 1, 0);
}

void DecodeTarget::Put(int y, const uint32_t* row) {
    if (y < image_.bounds.top || y >= rows_ || lastColumn_ < firstColumn_) return;
    std::memcpy(image_.At(firstColumn_, y), row + firstColumn_,
                size_t(lastColumn_ - firstColumn_ + 1) * 4);
}
