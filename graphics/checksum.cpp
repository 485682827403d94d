/*
 * Computes running Adler-32 and CRC-32 checksums over a byte range. The returned value is the
 * whole state between calls, so pieces must be fed in stream order. Both functions take blocks
 * first and finish the remainder byte by byte; the CRC reads tables built at compile time.
 */
#include "checksum.h"

#include <array>

uint32_t Adler32(uint32_t previous, const uint8_t* data, size_t count) {
    constexpr uint64_t kBase = 65521;
    // In 64 bits the sums cannot overflow within a stretch of this many bytes.
    constexpr size_t kStretch = size_t(1) << 20;
    uint64_t a = previous & 0xFFFF;
    uint64_t b = previous >> 16;
    while (count > 0) {
        size_t n = count < kStretch ? count : kStretch;
        count -= n;
        // Blocks of 32: b gains 32 * a plus the bytes weighted 32, 31, ..., 1.
        while (n >= 32) {
            uint32_t sum = 0, weighted = 0;
            for (int i = 0; i < 32; ++i) {
                sum += data[i];
                weighted += uint32_t(32 - i) * data[i];
            }
            // This must precede the update of a, because the block formula uses a as it stood
            // before the block.
            b += 32 * a + weighted;
            a += sum;
            data += 32;
            n -= 32;
        }
        while (n-- > 0) {
            a += *data++;
            b += a;
        }
        // Reducing both sums here also makes them fit the 16-bit halves of the result.
        a %= kBase;
        b %= kBase;
    }
    return uint32_t(b << 16 | a);
}

namespace {

// Slicing-by-4 tables of the reflected polynomial 0xEDB88320.
struct CrcTables {
    std::array<std::array<uint32_t, 256>, 4> t{};
    constexpr CrcTables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // A separate loop, because t[0] is looked up at arbitrary indices and must be complete
        // first.
        for (uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 4; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
};

constexpr CrcTables kCrc;

}  // namespace

uint32_t Crc32(uint32_t previous, const uint8_t* data, size_t count) {
    // Undoes the final inversion of the previous call, so an empty piece returns previous
    // unchanged.
    uint32_t c = ~previous;
    while (count >= 4) {
        c ^= uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        // The lowest byte came first and has three more behind it, hence table 3.
        c = kCrc.t[3][c & 0xFF] ^ kCrc.t[2][(c >> 8) & 0xFF] ^ kCrc.t[1][(c >> 16) & 0xFF] ^ kCrc.t[0][c >> 24];
        data += 4;
        count -= 4;
    }
    while (count-- > 0) c = kCrc.t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return ~c;
}
