/*
 * Works out from raw bytes which icon image or metafile part to use and how many pixels it covers,
 * without allocating or drawing. ReadMetafile tries the enhanced header, then the placeable one,
 * then the bare Windows header; the first two scale a box through PixelsAt96, the last asks
 * WindowExtent. For icons, the count in the head gives the directory's length, and ChooseIconImage
 * needs that whole directory in memory.
 */
#include "metafile_parse.h"

#include <cstdlib>

namespace metafile_parse {
namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableBytes = 22, kWindowsHeaderBytes = 18, kEnhancedHeaderBytes = 88;
constexpr uint32_t kEnhancedHeaderType = 1, kEnhancedSignature = 0x464D4520u;  // " EMF"
constexpr int kPixelsPerInch = 96;
constexpr int64_t kEnhancedUnitsPerInch = 2540;  // the frame is in 0.01 mm

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened before the shift, since 0x80 or more moved up 24 places would not fit a
// signed int.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
int32_t SignedLe32(const uint8_t* p) { return int32_t(Le32(p)); }
int16_t SignedLe16(const uint8_t* p) { return int16_t(Le16(p)); }

bool IsWindowsHeader(const uint8_t* d, size_t size) {
    return size >= kWindowsHeaderBytes && (Le16(d) == 1 || Le16(d) == 2) && Le16(d + 2) == 9;
}

}  // namespace

bool IsIconHead(const uint8_t* head) { return Le16(head) == 0 && Le16(head + 2) == 1 && Le16(head + 4) != 0; }

size_t IconDirectoryBytes(const uint8_t* head) { return kIconHeadBytes + size_t(Le16(head + 4)) * kIconEntryBytes; }

bool ChooseIconImage(const uint8_t* data, size_t directoryBytes, uint64_t size, IconImage& chosen) {
    if (directoryBytes < kIconHeadBytes || directoryBytes > size) return false;
    const int count = Le16(data + 4);
    if (!IsIconHead(data) || IconDirectoryBytes(data) > directoryBytes) return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = data + kIconHeadBytes + size_t(i) * kIconEntryBytes;
        IconImage image;
        image.width = e[0] ? e[0] : 256;
        image.height = e[1] ? e[1] : 256;
        image.bits = Le16(e + 6);
        image.bytes = Le32(e + 8);
        image.offset = Le32(e + 12);
        // The sum is taken in 64 bits, so an offset near 4 GB cannot wrap to a small number and
        // pass. One bad entry refuses the whole icon, even if chosen already holds an earlier one.
        if (image.bytes < 8 || image.offset < kIconHeadBytes || uint64_t(image.offset) + image.bytes > size)
            return false;
        const int64_t pixels = int64_t(image.width) * image.height;
        const int64_t best = int64_t(chosen.width) * chosen.height;
        // Entry 0 replaces whatever the caller left in chosen. Of 32x32 at 4 bits, 48x48 at 8 and
        // 48x48 at 32, the third wins.
        if (i == 0 || pixels > best || (pixels == best && image.bits > chosen.bits)) chosen = image;
    }
    return true;
}

// Adding half the divisor rounds to nearest: 1000 units at 2540 per inch give 97270 / 2540 = 38.
// The sign is dropped, so a box with swapped edges still has a size.
int PixelsAt96(int64_t units, int64_t unitsPerInch) {
    if (unitsPerInch <= 0) return 0;
    // Units come from 32-bit differences: the product stays far inside 64 bits.
    const int64_t pixels = (std::llabs(units) * kPixelsPerInch + unitsPerInch / 2) / unitsPerInch;
    return pixels > INT32_MAX ? INT32_MAX : int(pixels);
}

bool WindowExtent(const uint8_t* d, size_t size, int& width, int& height) {
    if (!IsWindowsHeader(d, size)) return false;
    size_t at = kWindowsHeaderBytes;
    // A record starts with its length in 16-bit words, then its function number. The minimum of 3
    // words keeps the walk moving, and the fit test keeps at from passing size, so size - at
    // cannot wrap.
    while (size - at >= 6) {
        const uint64_t words = Le32(d + at);
        const uint16_t function = Le16(d + at + 4);
        if (words < 3 || words * 2 > size - at) return false;
        if (function == 0x0000) return false;  // end of file
        if (function == 0x020C && words >= 5) {  // SetWindowExt: y, x
            height = std::abs(int(SignedLe16(d + at + 6)));
            width = std::abs(int(SignedLe16(d + at + 8)));
            return true;
        }
        at += size_t(words * 2);
    }
    return false;
}

MetafileInfo ReadMetafile(const uint8_t* d, size_t size) {
    MetafileInfo m;
    if (size >= kEnhancedHeaderBytes && Le32(d) == kEnhancedHeaderType && Le32(d + 40) == kEnhancedSignature) {
        const uint32_t headerBytes = Le32(d + 4), bytes = Le32(d + 48);
        if (bytes < kEnhancedHeaderBytes || bytes > size || headerBytes < kEnhancedHeaderBytes || headerBytes > bytes)
            return m;
        m.kind = MetafileKind::Enhanced;
        m.records = 0;
        m.recordBytes = bytes;
        // The frame: left, top, right, bottom at 24.
        m.width = PixelsAt96(int64_t(SignedLe32(d + 32)) - SignedLe32(d + 24), kEnhancedUnitsPerInch);
        m.height = PixelsAt96(int64_t(SignedLe32(d + 36)) - SignedLe32(d + 28), kEnhancedUnitsPerInch);
        return m;
    }
    if (size >= kPlaceableBytes && Le32(d) == kPlaceableKey) {
        const uint8_t* bits = d + kPlaceableBytes;
        const size_t rest = size - kPlaceableBytes;
        // The system checks the type word of what follows the box itself.
        if (rest < kWindowsHeaderBytes || Le16(bits + 2) != 9) return m;
        // The number of box units in one inch. A 0 here makes both sides 0, which Sized then
        // refuses.
        const int inch = Le16(d + 14);
        m.kind = MetafileKind::Placeable;
        m.width = PixelsAt96(int64_t(SignedLe16(d + 10)) - SignedLe16(d + 6), inch);
        m.height = PixelsAt96(int64_t(SignedLe16(d + 12)) - SignedLe16(d + 8), inch);
        m.records = kPlaceableBytes;
        m.recordBytes = rest;
        return m;
    }
    if (!IsWindowsHeader(d, size)) return m;
    m.kind = MetafileKind::Plain;
    m.records = 0;
    m.recordBytes = size;
    // The extent is taken as pixels, unscaled, because this header gives no units per inch.
    if (!WindowExtent(d, size, m.width, m.height)) m.width = m.height = 0;
    return m;
}

}  // namespace metafile_parse
