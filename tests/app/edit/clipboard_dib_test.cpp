/*
 * Checks how image areas are packed into 32-bit bitmap blocks for the clipboard and how such
 * blocks, well formed or damaged, are read back. Expected bytes are worked out by hand: writer
 * tests compare a packed block with fixed offsets, while reader tests start from a header built
 * field by field and append masks, colour table and pixels. Pixels carry a colour in the low 24
 * bits and tags in the top byte, so many checks are about which of the two survives. One test
 * replaces the process-wide pixel heap to count allocations and has to put it back before it ends.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "edit/clipboard_dib.h"

namespace {

// Joins four bytes lowest first, whatever the host order or alignment. Each byte is widened before
// its shift, so a top byte of 0x80 or more doesn't run into the sign bit of an int. There is no
// range check: at + 3 must lie inside the block.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

Buffer Image(int w, int h, const std::vector<uint32_t>& values) {
    Buffer b;
    EXPECT_TRUE(b.Alloc({w, h}));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *b.At(x, y) = values[size_t(y * w + x)];
    return b;
}

// The block starts out as 0xCD bytes, so a header field or pixel that the writer leaves untouched
// shows up as a wrong value instead of passing as zero.
std::vector<uint8_t> Dib(const Buffer& image, Rect area, bool withSelection) {
    std::vector<uint8_t> block(size_t(ClipboardDibBytes(area)), 0xCD);
    WriteClipboardDib(image, area, withSelection, block.data());
    return block;
}

// A packed bitmap made by hand: header fields, then whatever follows.
std::vector<uint8_t> Header(int32_t w, int32_t h, uint16_t bpp, uint32_t compression = 0, uint32_t imageSize = 0,
                            uint32_t coloursUsed = 0) {
    // Fields not set below stay zero, which the reader tests rely on.
    std::vector<uint8_t> b(40, 0);
    Put32(b, 0, 40);
    Put32(b, 4, uint32_t(w));
    // A negative height keeps its bit pattern through the cast: -2 is stored as 0xFFFFFFFE and
    // marks rows that run from the top down.
    Put32(b, 8, uint32_t(h));
    Put16(b, 12, 1);
    Put16(b, 14, bpp);
    Put32(b, 16, compression);
    Put32(b, 20, imageSize);
    Put32(b, 32, coloursUsed);
    return b;
}

TEST(ClipboardDib, ThreeByTwoImageIsSixtyFourBytesBottomRowFirst) {
    const Buffer image = Image(3, 2, {0x00112233, 0x01445566, 0x04778899,   // top row
                                      0x00AABBCC, 0x02DDEEFF, 0x00010203});  // bottom row
    // Right and bottom are inclusive, so this is 3 x 2 pixels, and the block takes 40 header bytes
    // + 2 rows * 3 pixels * 4 bytes = 64.
    const Rect all{0, 0, 2, 1};
    EXPECT_EQ(ClipboardDibBytes(all), 64u);
    const std::vector<uint8_t> b = Dib(image, all, false);
    ASSERT_EQ(b.size(), 64u);
    const struct {
        size_t at;
        uint32_t value;
        int bytes;
    } header[] = {{0, 40, 4}, {4, 3, 4}, {8, 2, 4}, {12, 1, 2}, {14, 32, 2}, {16, 0, 4},
                  {20, 0, 4}, {24, 0, 4}, {28, 0, 4}, {32, 0, 4}, {36, 0, 4}};
    for (const auto& f : header) {
        // The two 16-bit fields share one 32-bit word. Reading offset 12 with Get32 would give 1 |
        // 32 << 16 instead of 1.
        const uint32_t got = f.bytes == 2 ? uint32_t(b[f.at] | b[f.at + 1] << 8) : Get32(b, f.at);
        EXPECT_EQ(got, f.value) << "header byte " << f.at;
    }
    // Without the selection flag the whole pixel is stored, so the top bytes 0x01, 0x02 and 0x04
    // must come through unchanged.
    const uint32_t rows[] = {0x00AABBCC, 0x02DDEEFF, 0x00010203, 0x00112233, 0x01445566, 0x04778899};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Get32(b, 40 + 4 * i), rows[i]) << "pixel " << i;
    // Blue first in memory, the tag last.
    EXPECT_EQ(b[40 + 4 + 0], 0xFF);
    EXPECT_EQ(b[40 + 4 + 3], 0x02);
}

TEST(ClipboardDib, WithASelectionOnlySelectedPixelsKeepTheirColour) {
    const Buffer image = Image(4, 1, {0x04FF0000, 0x00FF0000, 0x05123456, 0x01000000});
    const std::vector<uint8_t> b = Dib(image, Rect{0, 0, 3, 0}, true);
    // A selected pixel (tag 0x04) loses that tag and keeps its colour; an unselected one becomes
    // 0x01000000 whatever its colour was. The third pixel has tags 0x05: the 0x04 goes and the
    // 0x01 stays, giving 0x01123456.
    const uint32_t want[] = {0x00FF0000, 0x01000000, 0x01123456, 0x01000000};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Get32(b, 40 + 4 * i), want[i]) << std::hex << "pixel " << i;
}

TEST(ClipboardDib, OnlyTheAreaIsWritten) {
    std::vector<uint32_t> values(25);
    // Each pixel holds its own index, y * 5 + x, so a wrong offset or row step can be read
    // straight from the failing value.
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint32_t(i);
    const Buffer image = Image(5, 5, values);
    const std::vector<uint8_t> b = Dib(image, Rect{1, 2, 3, 3}, false);  // 3 x 2 at (1, 2)
    ASSERT_EQ(b.size(), 40u + 2 * 12);
    EXPECT_EQ(Get32(b, 4), 3u);
    EXPECT_EQ(Get32(b, 8), 2u);
    // Row 3 comes first with 3 * 5 + 1 = 16 onwards, then row 2 with 2 * 5 + 1 = 11 onwards.
    const uint32_t want[] = {16, 17, 18, 11, 12, 13};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Get32(b, 40 + 4 * i), want[i]) << "pixel " << i;
}

TEST(ClipboardDib, RoundTripKeepsTagsOnlyWhenAsked) {
    const std::vector<uint32_t> values = {0x04FF0000, 0x01000000, 0x0000FF00, 0x060000FF, 0x00ABCDEF, 0x01102030};
    const Buffer image = Image(3, 2, values);
    const std::vector<uint8_t> b = Dib(image, Rect{0, 0, 2, 1}, false);
    // The same block is read both ways, so dropping the tags is the reader's choice and not
    // something the block records. With keep off, 0x060000FF comes back as 0x000000FF.
    for (bool keep : {true, false}) {
        Buffer out;
        ASSERT_EQ(ReadClipboardDib(b.data(), b.size(), out, keep), DibReadResult::Read);
        ASSERT_EQ(out.Width(), 3);
        ASSERT_EQ(out.Height(), 2);
        for (int i = 0; i < 6; ++i) {
            const uint32_t want = keep ? values[size_t(i)] : values[size_t(i)] & 0x00FFFFFF;
            EXPECT_EQ(*out.At(i % 3, i / 3), want) << std::hex << "keep " << keep << " pixel " << i;
        }
    }
}

TEST(ClipboardDib, TopDownRowsAreRead) {
    // If the sign of the height were ignored, the rows would be flipped and (0, 0) would read 3
    // instead of 1.
    std::vector<uint8_t> b = Header(2, -2, 32);
    const uint32_t stored[] = {0x00000001, 0x00000002, 0x00000003, 0x00000004};  // top row first
    for (uint32_t v : stored) {
        b.resize(b.size() + 4);
        Put32(b, b.size() - 4, v);
    }
    Buffer out;
    ASSERT_EQ(ReadClipboardDib(b.data(), b.size(), out, false), DibReadResult::Read);
    EXPECT_EQ(*out.At(0, 0), 1u);
    EXPECT_EQ(*out.At(1, 1), 4u);
    // The size query has to give the height without its sign, so that callers can use it as a
    // dimension.
    int w = 0, h = 0;
    ASSERT_TRUE(ClipboardDibSize(b.data(), b.size(), w, h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
}

TEST(ClipboardDib, BitFieldMasksAreSkipped) {
    // 16-bit 5-6-5 and 32-bit with masks: the pixels come after the 12 mask bytes.
    {
        // Two 16-bit pixels fill exactly 4 bytes, so the row needs no padding and the block is 40
        // + 12 + 4 bytes.
        std::vector<uint8_t> b = Header(2, 1, 16, 3);
        b.resize(40 + 12 + 4);
        Put32(b, 40, 0xF800);
        Put32(b, 44, 0x07E0);
        Put32(b, 48, 0x001F);
        Put16(b, 52, 0xF800);  // red
        Put16(b, 54, 0x001F);  // blue
        Buffer out;
        ASSERT_EQ(ReadClipboardDib(b.data(), b.size(), out, false), DibReadResult::Read);
        // A full 5-bit channel may widen to 0xF8 by shifting or to 0xFF by scaling, and both are
        // accepted. The channels that are zero in the source must stay exactly zero.
        EXPECT_GE((*out.At(0, 0) >> 16) & 0xFF, 0xF8u);
        EXPECT_EQ(*out.At(0, 0) & 0x00FFFF, 0u);
        EXPECT_GE(*out.At(1, 0) & 0xFF, 0xF8u);
        EXPECT_EQ(*out.At(1, 0) & 0xFFFF00, 0u);
    }
    {
        std::vector<uint8_t> b = Header(1, 1, 32, 3);
        b.resize(40 + 12 + 4);
        Put32(b, 40, 0x00FF0000);
        Put32(b, 44, 0x0000FF00);
        Put32(b, 48, 0x000000FF);
        // A reader that took the masks for pixels would return the first mask, 0x00FF0000, instead
        // of this value.
        Put32(b, 52, 0x00123456);
        Buffer out;
        ASSERT_EQ(ReadClipboardDib(b.data(), b.size(), out, false), DibReadResult::Read);
        EXPECT_EQ(*out.At(0, 0), 0x00123456u);
    }
}

TEST(ClipboardDib, ColourTableIsSkippedBeforeThePixels) {
    // Two entries take 8 bytes. If the count in the header were ignored, an 8-bit bitmap would
    // imply 256 entries, or 1024 bytes, far past the end of this block. The row is 2 index bytes
    // padded to 4.
    std::vector<uint8_t> b = Header(2, 1, 8, 0, 0, 2);  // two colours used
    b.resize(40 + 8 + 4, 0);
    Put32(b, 40, 0x00FF0000);
    Put32(b, 44, 0x0000FF00);
    // The indices run against the table order, so the first pixel must take the second entry.
    b[48] = 1;
    b[49] = 0;
    Buffer out;
    ASSERT_EQ(ReadClipboardDib(b.data(), b.size(), out, false), DibReadResult::Read);
    EXPECT_EQ(*out.At(0, 0), 0x0000FF00u);
    EXPECT_EQ(*out.At(1, 0), 0x00FF0000u);
}

// Counts the pixel blocks asked for, so a test sees that a lying header got
// no allocation at all.
int gAllocations = 0;
// Both hooks pass on to this heap, so a block obtained through the counting heap is still released
// by the heap that made it.
PixelHeap gPreviousHeap;
void* CountingGet(size_t bytes) {
    ++gAllocations;
    return gPreviousHeap.get(bytes);
}
void CountingRelease(void* block) { gPreviousHeap.release(block); }

TEST(ClipboardDib, DamagedBlocksAreRefusedBeforeAnythingIsAllocated) {
    // A valid 2 x 2 block of 56 bytes. The cases below are empty, cut from it, or changed in a
    // field or two, so that a refusal has a known cause.
    const std::vector<uint8_t> good = [] {
        std::vector<uint8_t> b = Header(2, 2, 32);
        b.resize(40 + 16, 0x11);
        return b;
    }();
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        DibReadResult result;
        bool decoderDecides = false;  // only the decoder knows: a block may be had first
    };
    auto with = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    // Unreadable means the header, masks or colour table don't fit the block; Refused means they
    // do, but the dimensions, rows or format are no good. Five colours need 20 bytes where 16
    // follow the header. Several values are picked to wrap in 32 bits: 0x40000000 entries * 4
    // bytes and 65536 * 65536 pixels both give 0, so sizes have to be computed wider. The most
    // negative height has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"empty", {}, DibReadResult::Unreadable},
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 39), DibReadResult::Unreadable},
        {"header size past the block", with([](auto& b) { Put32(b, 0, 4096); }), DibReadResult::Unreadable},
        {"header size too small", with([](auto& b) { Put32(b, 0, 12); }), DibReadResult::Unreadable},
        {"rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), DibReadResult::Refused},
        {"huge colours used", with([](auto& b) { Put32(b, 32, 0x40000000); }), DibReadResult::Unreadable},
        {"colours used past the block", with([](auto& b) { Put32(b, 32, 5); }), DibReadResult::Unreadable},
        {"zero width", with([](auto& b) { Put32(b, 4, 0); }), DibReadResult::Refused},
        {"negative width", with([](auto& b) { Put32(b, 4, uint32_t(-2)); }), DibReadResult::Refused},
        {"zero height", with([](auto& b) { Put32(b, 8, 0); }), DibReadResult::Refused},
        {"most negative height", with([](auto& b) { Put32(b, 8, uint32_t(INT32_MIN)); }), DibReadResult::Refused},
        {"huge size, few bytes", with([](auto& b) { Put32(b, 4, 30000), Put32(b, 8, 30000); }),
         DibReadResult::Refused},
        {"more pixels than a buffer holds", with([](auto& b) { Put32(b, 4, 65536), Put32(b, 8, 65536); }),
         DibReadResult::Refused},
        {"huge image size, rows missing", with([](auto& b) { Put32(b, 20, 0xFFFFFFF0), Put32(b, 8, 3); }),
         DibReadResult::Refused},
        {"bit fields without room for the masks", with([](auto& b) { Put32(b, 16, 3), b.resize(40 + 8); }),
         DibReadResult::Unreadable},
        {"unknown compression", with([](auto& b) { Put32(b, 16, 9); }), DibReadResult::Refused, true},
        {"three planes", with([](auto& b) { Put16(b, 12, 3); }), DibReadResult::Refused, true},
        {"odd bit depth: its colour table is not there", with([](auto& b) { Put16(b, 14, 7); }),
         DibReadResult::Unreadable},
    };
    // Until the heap is restored only EXPECT checks run. They don't leave the test on failure, so
    // a failing case can't keep the counting heap installed for later tests.
    gPreviousHeap = Buffer::SetPixelHeap(PixelHeap{&CountingGet, &CountingRelease});
    for (const Case& c : cases) {
        gAllocations = 0;
        Buffer out;
        EXPECT_EQ(ReadClipboardDib(c.block.data(), c.block.size(), out, true), c.result) << c.what;
        EXPECT_TRUE(out.Empty()) << c.what;
        int w = 0, h = 0;
        // An unknown compression or plane count passes the size checks, so for those cases only
        // the result and the empty output are fixed.
        if (!c.decoderDecides) {
            EXPECT_FALSE(ClipboardDibSize(c.block.data(), c.block.size(), w, h)) << c.what;
            EXPECT_EQ(gAllocations, 0) << c.what;
        }
    }
    Buffer::SetPixelHeap(gPreviousHeap);
    // The unchanged block is fine, and a large image size is cut to the block.
    for (const auto& b : {good, with([](auto& b) { Put32(b, 20, 0xFFFFFFF0); })}) {
        Buffer out;
        EXPECT_EQ(ReadClipboardDib(b.data(), b.size(), out, true), DibReadResult::Read);
        // Tags are kept in this read, so the top byte 0x11 must be there as well.
        EXPECT_EQ(*out.At(1, 1), 0x11111111u);
    }
}

TEST(ClipboardDib, ColourTableSize) {
    // A nonzero count in the header wins, even at 24 bits. Otherwise depths up to 8 give 2 to the
    // power of the depth, such as 16 for 4 bits, and deeper formats have no table.
    struct Case {
        uint16_t bpp;
        uint32_t used;
        uint64_t entries;
    } cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 17, 17}, {16, 0, 0}, {24, 0, 0}, {24, 3, 3}, {32, 0, 0}};
    for (const Case& c : cases) {
        // Only the 40 header bytes exist here, so the count has to come from the header fields
        // alone.
        const std::vector<uint8_t> h = Header(1, 1, c.bpp, 0, 0, c.used);
        EXPECT_EQ(DibNumColors(h.data()), c.entries) << c.bpp << " bits, " << c.used << " used";
    }
}

TEST(ClipboardDib, TagMarkerDescribesOnlyTheBitmapCopyWrote) {
    const Rect area{0, 0, 2, 1};
    uint8_t marker[kTagMarkerBytes];
    // The marker is made from the area alone, without the pixels, and is later compared with a
    // bitmap block.
    WriteTagMarker(area, marker);
    const Buffer image = Image(3, 2, std::vector<uint32_t>(6, 0x04000000));
    const std::vector<uint8_t> dib = Dib(image, area, false);
    EXPECT_TRUE(TagMarkerMatches(marker, sizeof marker, dib.data(), dib.size()));
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;
        size_t markerSize;
    };
    auto with = [&](auto change) {
        std::vector<uint8_t> b = dib;
        change(b);
        return b;
    };
    // Apart from the cut one, the blocks keep their 64 bytes, so matching on length alone would
    // not pass. A height of -2 covers the same number of rows but in the other order, and must not
    // match either.
    const Case cases[] = {
        {"other width", with([](auto& b) { Put32(b, 4, 4); }), sizeof marker},
        {"other height", with([](auto& b) { Put32(b, 8, uint32_t(-2)); }), sizeof marker},
        {"24 bits", with([](auto& b) { Put16(b, 14, 24); }), sizeof marker},
        {"bit fields", with([](auto& b) { Put32(b, 16, 3); }), sizeof marker},
        {"larger header", with([](auto& b) { Put32(b, 0, 108); }), sizeof marker},
        {"colour table", with([](auto& b) { Put32(b, 32, 1); }), sizeof marker},
        {"cut short", std::vector<uint8_t>(dib.begin(), dib.end() - 4), sizeof marker},
        {"short marker", dib, sizeof marker - 1},
    };
    for (const Case& c : cases) EXPECT_FALSE(TagMarkerMatches(marker, c.markerSize, c.dib.data(), c.dib.size())) << c.what;
}

}  // namespace
