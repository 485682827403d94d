#pragma once
#include <cstdint>

#include "buffer.h"

// Rows of the index image an indexed save hands to a codec: one byte per pixel,
// each row starting on a 4-byte boundary, stride counted in 32-bit words.
inline const uint8_t* IndexRow(const Buffer& image, int y) {
    return reinterpret_cast<const uint8_t*>(image.pixels + ptrdiff_t(y) * image.stride);
}
