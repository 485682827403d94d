/*
 * Converts between Buffer pixels and packed bitmaps: a header, perhaps masks and a colour table,
 * then the rows. Writing produces an uncompressed 32-bit block in memory the caller has sized with
 * ClipboardDibBytes. Reading has Inspect check the header and the place of every part before
 * anything is allocated, then lets the bitmap decoder fill the Buffer, and last puts the fourth
 * bytes back if asked. A small marker of width, height and byte count lets a caller test whether a
 * block has the shape written here.
 */
#include "edit/clipboard_dib.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "bmp.h"
#include "gfxfile.h"
#include "shell/progress.h"
#include "edit/fixed_memory_stream.h"

namespace {
constexpr uint32_t kRgb = 0;        // BI_RGB
constexpr uint32_t kBitFields = 3;  // BI_BITFIELDS
// What a Buffer can hold; the decoder refuses more as well.
constexpr uint64_t kMostPixels = (1ull << 30) - 4;

// Each byte is widened before its shift, so the top one cannot run into the sign of an int.
// Reading single bytes also needs no alignment.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which become 12 bytes.
uint64_t RowBytes(uint64_t width, uint64_t bpp) { return (width * bpp + 31) / 32 * 4; }

// Where the parts of a packed bitmap lie, every one inside the block.
struct Layout {
    int32_t width = 0;
    int32_t height = 0;  // negative: rows stored from the top down
    uint16_t bpp = 0;
    uint32_t compression = 0;
    uint64_t bitsOffset = 0;  // header, masks and colour table end here
    uint64_t bitsSize = 0;
};

// Unreadable means that the header or tables do not fit the block, Refused that the picture they
// describe is not accepted. `out` is written only on success.
DibReadResult Inspect(const uint8_t* block, size_t size, Layout& out) {
    if (block == nullptr || size < kDibHeaderBytes) return DibReadResult::Unreadable;
    const uint32_t headerSize = U32(block);
    if (headerSize < kDibHeaderBytes || headerSize > size) return DibReadResult::Unreadable;
    Layout l;
    l.width = int32_t(U32(block + 4));
    l.height = int32_t(U32(block + 8));
    l.bpp = U16(block + 14);
    l.compression = U32(block + 16);
    // The masks follow a plain information header; larger headers hold them.
    const uint64_t masks = l.compression == kBitFields && headerSize == kDibHeaderBytes ? 12 : 0;
    // Summed in 64 bits, so a huge colour count cannot wrap round and slip past the next check.
    l.bitsOffset = uint64_t(headerSize) + masks + 4 * DibNumColors(block);
    if (l.bitsOffset > size) return DibReadResult::Unreadable;
    const uint64_t room = size - l.bitsOffset;

    // INT32_MIN has no positive counterpart in 32 bits, and the readers below negate the height as
    // an int.
    if (l.width <= 0 || l.height == 0 || l.height == INT32_MIN) return DibReadResult::Refused;
    const uint64_t rows = uint64_t(l.height < 0 ? -int64_t(l.height) : l.height);
    if (uint64_t(l.width) * rows > kMostPixels) return DibReadResult::Refused;
    const uint64_t imageSize = U32(block + 20);
    // The pixel limit just above also keeps this product within 64 bits.
    const uint64_t needed = RowBytes(uint64_t(l.width), l.bpp) * rows;
    // An image size larger than the block is cut to what is there; the
    // decoder then finds out whether the rows it needs are all present.
    l.bitsSize = std::min(imageSize != 0 ? imageSize : needed, room);
    // Unpacked rows must all be there before their pixels are allocated.
    const bool unpacked = l.compression == kRgb || l.compression == kBitFields;
    if (unpacked && needed > l.bitsSize) return DibReadResult::Refused;
    out = l;
    return DibReadResult::Read;
}

// The decoder clears the fourth byte; a bitmap of ours gets it back.
void RestoreTags(const uint8_t* bits, const Layout& l, Buffer& target) {
    const int rows = target.Height();
    const uint64_t rowBytes = uint64_t(l.width) * 4;
    for (int y = 0; y < rows; ++y) {
        // Bottom-up storage turns the order round: of 3 rows, the top one is stored as number 2.
        const int stored = l.height < 0 ? y : rows - 1 - y;
        const uint8_t* src = bits + uint64_t(stored) * rowBytes + 3;
        uint32_t* dst = target.At(target.bounds.left, target.bounds.top + y);
        for (int x = 0; x < l.width; ++x, src += 4) dst[x] = (dst[x] & PixelTag::ColorMask) | uint32_t(*src) << 24;
    }
}
}  // namespace

// The corners are inclusive, so 0..2 by 0..1 is 3 x 2 pixels, or 24 bytes after the header.
// Widening before the subtraction avoids overflow.
uint64_t ClipboardDibBytes(Rect area) {
    const uint64_t w = uint64_t(int64_t(area.right) - area.left + 1);
    const uint64_t h = uint64_t(int64_t(area.bottom) - area.top + 1);
    return kDibHeaderBytes + h * 4 * w;
}

// Neither argument is checked: `area` must lie inside the image and `block` must have room for
// ClipboardDibBytes(area).
void WriteClipboardDib(const Buffer& image, Rect area, bool withSelection, uint8_t* block) {
    const int w = area.right - area.left + 1;
    const int h = area.bottom - area.top + 1;
    std::memset(block, 0, kDibHeaderBytes);
    Put32(block, kDibHeaderBytes);
    Put32(block + 4, uint32_t(w));
    Put32(block + 8, uint32_t(h));
    block[12] = 1;   // planes
    block[14] = 32;  // bits per pixel
    uint8_t* row = block + kDibHeaderBytes;
    // A positive height in the header means that the bottom row comes first.
    for (int y = area.bottom; y >= area.top; --y, row += size_t(w) * 4) {
        const uint32_t* src = image.At(area.left, y);
        for (int x = 0; x < w; ++x) {
            uint32_t v = src[x];
            // Selected pixels lose their mark and keep the rest; the others lose their colour too
            // and become the bare Transparent tag.
            if (withSelection)
                v = (v & PixelTag::Selected) ? v & ~PixelTag::Selected : PixelTag::Transparent;
            Put32(row + size_t(x) * 4, v);
        }
    }
}

// A count in the header wins at any depth. Without one, 4 bits give 16 colours, and depths above 8
// give none.
uint64_t DibNumColors(const uint8_t* header) {
    const uint32_t used = U32(header + 32);
    if (used != 0) return used;
    const uint16_t bpp = U16(header + 14);
    return bpp <= 8 ? uint64_t(1) << bpp : 0;
}

void WriteTagMarker(Rect area, uint8_t* marker) {
    Put32(marker, uint32_t(area.right - area.left + 1));
    Put32(marker + 4, uint32_t(area.bottom - area.top + 1));
    Put32(marker + 8, uint32_t(ClipboardDibBytes(area)));
}

// The block may be larger than the marker says, since a memory block can be rounded up, but never
// smaller.
bool TagMarkerMatches(const uint8_t* marker, size_t markerSize, const uint8_t* dib, size_t dibSize) {
    if (marker == nullptr || markerSize < kTagMarkerBytes || dib == nullptr || dibSize < kDibHeaderBytes) return false;
    const uint32_t w = U32(marker), h = U32(marker + 4), bytes = U32(marker + 8);
    // Only the exact shape Copy writes: information header, 32 bits, no compression.
    return U32(dib) == kDibHeaderBytes && U32(dib + 4) == w && U32(dib + 8) == h && U16(dib + 14) == 32 &&
           U32(dib + 16) == kRgb && U32(dib + 32) == 0 && uint64_t(bytes) <= dibSize &&
           uint64_t(bytes) == ClipboardDibBytes(Rect{0, 0, int32_t(w) - 1, int32_t(h) - 1});
}

// Passes the same checks as ReadClipboardDib without decoding; on false, width and height stay as
// they were.
bool ClipboardDibSize(const uint8_t* block, size_t size, int& width, int& height) {
    Layout l;
    if (Inspect(block, size, l) != DibReadResult::Read) return false;
    width = l.width;
    height = l.height < 0 ? -l.height : l.height;
    return true;
}

DibReadResult ReadClipboardDib(const uint8_t* block, size_t size, Buffer& target, bool keepTags) {
    // Emptied first, so that every failure leaves the target without pixels.
    target.Free();
    Layout l;
    const DibReadResult checked = Inspect(block, size, l);
    if (checked != DibReadResult::Read) return checked;
    if (!target.Alloc({l.width, l.height < 0 ? -l.height : l.height})) return DibReadResult::NoMemory;
    const uint8_t* bits = block + l.bitsOffset;
    ProgressCallbacksOff quiet;
    try {
        // The stream holds the pixel data alone; the header, masks and colours go to the decoder
        // separately.
        TFixedMemoryStream stream(bits, int64_t(l.bitsSize));
        if (!BitmapFromStream(target, block, size_t(l.bitsOffset), &stream, nullptr)) {
            target.Free();
            return DibReadResult::Refused;
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler must stand first for NoMemory to be
        // reported.
        target.Free();
        return DibReadResult::NoMemory;
    } catch (const std::exception&) {
        target.Free();
        return DibReadResult::Refused;
    }
    // Has to follow the decoding, which would clear these bytes again.
    if (keepTags && l.bpp == 32 && l.compression == kRgb) RestoreTags(bits, l, target);
    return DibReadResult::Read;
}
