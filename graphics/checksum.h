#pragma once
#include <cstddef>
#include <cstdint>

#include "qgfx_api.h"

// Checksums of the zlib and PNG streams. Both carry over pieces: pass the
// previous result back in (Adler-32 starts at 1, CRC-32 at 0).
QGFX_API uint32_t Adler32(uint32_t previous, const uint8_t* data, size_t count);
QGFX_API uint32_t Crc32(uint32_t previous, const uint8_t* data, size_t count);
