/*
 * Pins the pixel conversions to hand-worked values: single words, then two-pixel rows, then
 * 257-pixel round trips. A pixel word holds blue in its lowest byte, then green and red, with the
 * top byte cleared or carried over depending on the conversion. The fixed rows settle the byte
 * order, which a round trip alone cannot do.
 */
#include <gtest/gtest.h>

#include <vector>

#include "colconv.h"

namespace {

TEST(Colconv, SingleValues) {
    // BSwap turns 0x000080FF into 0xFF800000, and the shift by 8 leaves 0x00FF8000: the red byte
    // has moved from the bottom to bits 16 to 23.
    struct Case {
        const char* what;
        uint32_t got, want;
    } cases[] = {
        {"BSwap", Colconv::BSwap(0x11223344), 0x44332211},
        {"class-library colour to pixel", Colconv::BSwap(0x000080FF) >> 8, 0x00FF8000},
        {"pixel to class-library colour", Colconv::BSwap(0x00FF8000) >> 8, 0x000080FF},
        {"BGR24RGB32 clears the top", Colconv::BGR24RGB32(0xAA0000FF), 0x00FF0000},
        {"BGR24RGB32 of 0x123456", Colconv::BGR24RGB32(0x00123456), 0x00563412},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Colconv, RowLayouts) {
    const uint8_t bytes[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};  // one spare byte past two triplets
    // The top bytes are non-zero and differ, so the results show whether a conversion clears them
    // or carries them over.
    const uint32_t words[] = {0xAA302010, 0xBB605040};
    uint32_t px[2];

    Colconv::RGB24RGB32s(bytes, px, 2);  // blue, green, red
    EXPECT_EQ(px[0], 0x00302010u);
    EXPECT_EQ(px[1], 0x00605040u);

    Colconv::BGR24RGB32s(bytes, px, 2);  // red, green, blue
    EXPECT_EQ(px[0], 0x00102030u);
    EXPECT_EQ(px[1], 0x00405060u);

    Colconv::BGR32RGB32s(words, px, 2);  // memory red 0x10, green 0x20, blue 0x30
    EXPECT_EQ(px[0], 0x00102030u);
    Colconv::XBGR32RGB32s(words, px, 2);
    EXPECT_EQ(px[0], 0xAA102030u);
    EXPECT_EQ(px[1], 0xBB405060u);

    uint32_t same[2] = {0xFF123456, 0x01ABCDEF};
    Colconv::RGB32RGB32s(same, same, 2);  // in place
    EXPECT_EQ(same[0], 0x00123456u);
    EXPECT_EQ(same[1], 0x00ABCDEFu);

    // The seventh byte is a guard: storing the last pixel as a four-byte word would overwrite
    // 0xEE.
    uint8_t out[7] = {0, 0, 0, 0, 0, 0, 0xEE};
    Colconv::RGB32RGB24s(words, out, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xEE}));
    Colconv::RGB32BGR24s(words, out, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0xEE}));
    uint8_t swapped[6];
    Colconv::BGR24RGB24s(bytes, swapped, 2);
    EXPECT_EQ(std::vector<uint8_t>(swapped, swapped + 6), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x60, 0x50, 0x40}));

    // A count of 0 touches nothing.
    uint32_t untouched = 0x5A5A5A5A;
    Colconv::RGB24RGB32s(bytes, &untouched, 0);
    Colconv::XBGR32RGB32s(words, &untouched, 0);
    EXPECT_EQ(untouched, 0x5A5A5A5Au);
}

TEST(Colconv, RoundTrips) {
    std::vector<uint32_t> px(257), back(257);
    // Three bytes cannot carry the top byte, so it is masked off: i = 256 gives 0x01030500, kept
    // as 0x030500.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 0x010305u) & 0xFFFFFF;
    std::vector<uint8_t> bytes(px.size() * 3 + 1);
    Colconv::RGB32RGB24s(px.data(), bytes.data(), int(px.size()));
    Colconv::RGB24RGB32s(bytes.data(), back.data(), int(px.size()));
    EXPECT_EQ(back, px);
    Colconv::RGB32BGR24s(px.data(), bytes.data(), int(px.size()));
    Colconv::BGR24RGB32s(bytes.data(), back.data(), int(px.size()));
    EXPECT_EQ(back, px);
}

}  // namespace
