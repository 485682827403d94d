#pragma once
// An index image as the registry hands it to codecs for an indexed save: one
// byte per pixel, rows on 4-byte boundaries, the width and height in bounds.
#include <cstring>
#include <new>
#include <vector>

#include "buffer.h"

struct IndexImage {
    Buffer block, image;
    IndexImage(int w, int h, const std::vector<uint8_t>& indices) {
        const int stride = (w + 3) / 4;
        if (!block.Alloc({stride, h})) throw std::bad_alloc();
        image.Alloc({w, h}, block.pixels, stride);
        for (int y = 0; y < h; ++y)
            std::memcpy(reinterpret_cast<uint8_t*>(block.pixels) + size_t(y) * stride * 4, &indices[size_t(y) * w],
                        size_t(w));
    }
};
