/*
 * Turns a 32-bit image into a separate 24-bit bitmap and stretches it onto a device context. Pack
 * must succeed before DrawPackedImage has anything to draw; a failed Pack or a Free leaves the
 * object empty, and drawing then returns 0.
 */
#include "print/print_page.h"

#include <new>

#include "colconv.h"

// Adding 6 to three bytes for all but one pixel rounds up: width 5 gives 18, cut to 16. The 64-bit
// type keeps wide rows from overflowing.
int64_t PackedRowStride(int width) { return width <= 0 ? 0 : ((int64_t(width) - 1) * 3 + 6) & ~int64_t(3); }

bool PackedImage::Pack(const Buffer& image, const holes::Key& key) {
    Free();
    if (image.Empty() || image.Width() <= 0 || image.Height() <= 0) return false;
    const int width = image.Width(), height = image.Height();
    const int64_t stride = PackedRowStride(width);
    try {
        bits_.assign(size_t(stride * height), 0);
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    } catch (const std::length_error&) {
        Free();
        return false;
    }
    // Rows run bottom-up, as a device-independent bitmap keeps them.
    for (int i = 0; i < height; ++i) {
        // With top 10 and height 3, the first packed row is image row 12.
        const int y = image.bounds.top + height - 1 - i;
        const uint32_t* row = image.At(image.bounds.left, y);
        uint8_t* packed = bits_.data() + i * stride;
        Colconv::RGB32RGB24s(row, packed, width);
        if (!key.on) continue;
        for (int x = 0; x < width; ++x)
            if (key.IsHole(row[x])) {
                packed[3 * x] = uint8_t(holes::Paper);
                packed[3 * x + 1] = uint8_t(holes::Paper >> 8);
                packed[3 * x + 2] = uint8_t(holes::Paper >> 16);
            }
    }
    width_ = width;
    height_ = height;
    stride_ = stride;
    return true;
}

void PackedImage::Free() {
    // Swapping with an empty vector gives the memory back; clear would keep the capacity.
    std::vector<uint8_t>().swap(bits_);
    width_ = height_ = 0;
    stride_ = 0;
}

BITMAPINFOHEADER PackedImage::Header() const {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width_;
    // A positive height tells GDI the rows run bottom-up, as Pack stored them.
    header.biHeight = height_;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    return header;
}

int DrawPackedImage(HDC dc, const PrintArea& area, const PackedImage& image) {
    if (image.Empty()) return 0;
    BITMAPINFO info{};
    info.bmiHeader = image.Header();
    return StretchDIBits(dc, area.x, area.y, area.w, area.h, 0, 0, image.Width(), image.Height(), image.Bits(), &info,
                         DIB_RGB_COLORS, SRCCOPY);
}
