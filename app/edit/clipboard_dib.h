#pragma once
// Images on the clipboard as packed device-independent bitmaps (CF_DIB), and
// the marker that tells our own 32-bit bitmaps from everybody else's.
#include <cstddef>
#include <cstdint>

#include "buffer.h"

constexpr int kDibHeaderBytes = 40;

// Bytes of the packed bitmap Copy writes for an area: the header and 4 bytes
// a pixel, rows packed without gaps. 64-bit, so a huge area cannot wrap.
uint64_t ClipboardDibBytes(Rect area);

// Writes `area` of `image` (inside its bounds) as a 32-bit bottom-up packed
// bitmap into `block`, which holds ClipboardDibBytes(area) bytes. Each pixel
// keeps its value with the tags in the fourth byte; withSelection keeps only
// the selected pixels (without their selection bit) and turns every other one
// into transparent black, so a shaped selection arrives shaped.
void WriteClipboardDib(const Buffer& image, Rect area, bool withSelection, uint8_t* block);

// The number of colour-table entries of an information header: its
// colours-used field, or for 8 bits and less the full palette.
uint64_t DibNumColors(const uint8_t* header);

// Other programs read the fourth byte of a 32-bit bitmap as alpha or ignore
// it; ours carries pixel tags. Copy puts this marker beside CF_DIB under a
// private registered format, so that Paste keeps the tags only for a bitmap
// we wrote: any later owner of the clipboard empties it and the marker goes.
// The marker names the bitmap's width, height and byte count.
constexpr const char* kTagMarkerFormatName = "Quillix.PixelTags";
constexpr int kTagMarkerBytes = 12;
void WriteTagMarker(Rect area, uint8_t* marker);
// True when a marker block describes this bitmap block.
bool TagMarkerMatches(const uint8_t* marker, size_t markerSize, const uint8_t* dib, size_t dibSize);

enum class DibReadResult {
    Read,        // target holds the bitmap
    Unreadable,  // too short for what its header says: the block is damaged
    Refused,     // the decoder (or its checks beforehand) refused the bitmap
    NoMemory,    // the pixels could not be had
};

// The size a packed bitmap promises, after the checks Paste makes before
// allocating anything; false for a block Paste would not take.
bool ClipboardDibSize(const uint8_t* block, size_t size, int& width, int& height);

// Decodes a packed bitmap of `size` bytes (the block's real size) into the
// empty `target`. Every offset and length is checked against `size` first;
// keepTags restores the fourth byte of a 32-bit bitmap as the pixel tags.
// The library's progress callbacks are off meanwhile.
// On any result but Read the target is left empty.
DibReadResult ReadClipboardDib(const uint8_t* block, size_t size, Buffer& target, bool keepTags);
