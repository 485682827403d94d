#pragma once
// What the PNG reader and writer share: the signature, chunk names, the
// interlace passes and the header's rules.
#include <cstdint>

namespace png {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Chunk lengths and image sides are at most 2^31 - 1 by the format.
constexpr uint32_t kMaxLength = 0x7FFFFFFFu;

constexpr uint32_t Type(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kIHDR = Type("IHDR");
constexpr uint32_t kPLTE = Type("PLTE");
constexpr uint32_t kIDAT = Type("IDAT");
constexpr uint32_t kIEND = Type("IEND");
constexpr uint32_t kbKGD = Type("bKGD");
constexpr uint32_t ktRNS = Type("tRNS");
constexpr uint32_t ktEXt = Type("tEXt");

struct Pass {
    int rowStep, firstRow, columnStep, firstColumn;
};
constexpr Pass kAdam7[7] = {{8, 0, 8, 0}, {8, 0, 8, 4}, {8, 4, 4, 0}, {4, 0, 4, 2},
                            {4, 2, 2, 0}, {2, 0, 2, 1}, {2, 1, 1, 0}};
constexpr Pass kSinglePass = {1, 0, 1, 0};

inline void PutU32(uint8_t* to, uint32_t v) {
    to[0] = uint8_t(v >> 24);
    to[1] = uint8_t(v >> 16);
    to[2] = uint8_t(v >> 8);
    to[3] = uint8_t(v);
}
inline uint32_t GetU32(const uint8_t* from) {
    return uint32_t(from[0]) << 24 | uint32_t(from[1]) << 16 | uint32_t(from[2]) << 8 | from[3];
}

// The image header as stored.
struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;
    uint8_t colourType = 0;
    uint8_t compression = 0;
    uint8_t filter = 0;
    uint8_t interlace = 0;

    bool DepthAllowed() const {
        switch (colourType) {
            case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
            case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
            case 2:
            case 4:
            case 6: return depth == 8 || depth == 16;
            default: return false;
        }
    }
    // A side of 0 or beyond the format's limit is a damaged file, as is
    // anything the reader does not know.
    bool Loadable() const {
        return DepthAllowed() && compression == 0 && filter == 0 && interlace <= 1 && width >= 1 &&
               height >= 1 && width <= kMaxLength && height <= kMaxLength;
    }
    int BitsPerPixel() const {
        int first = (colourType & 3) == 2 ? 3 * depth : depth;
        return first + ((colourType & 4) ? depth : 0);
    }
    int FilterUnit() const { return (BitsPerPixel() + 7) / 8; }
    // Bytes of a row of `columns` pixels, in 64 bits.
    uint64_t RowBytes(uint64_t columns) const { return (uint64_t(BitsPerPixel()) * columns + 7) / 8; }
};

}  // namespace png
