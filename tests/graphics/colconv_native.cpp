// The converters the codecs use inside the library (not exported).
#include <cstdlib>
#include <gtest/gtest.h>

#include <vector>

#include "colconv.h"

namespace {

// In the 12-bit words red is the lowest nibble, and each nibble is doubled: 0x1A5 has red 5, green
// A and blue 1, giving 0x55AA11. In the 15-bit words red is on top and a value c becomes c * 8 + c
// / 4: 0x4210 holds 16 three times, and 128 + 4 = 132 is 0x84.
TEST(ColconvInternal, WordFormats) {
    struct Case {
        const char* what;
        uint32_t got, want;
    } cases[] = {
        {"RGB12 red", Colconv::RGB12RGB32(0x00F), 0xFF0000},
        {"RGB12 blue", Colconv::RGB12RGB32(0xF00), 0x0000FF},
        {"RGB12 mixed", Colconv::RGB12RGB32(0x1A5), 0x55AA11},
        {"RGB15 white", Colconv::RGB15RGB32(0x7FFF), 0xFFFFFF},
        {"RGB15 grey", Colconv::RGB15RGB32(0x4210), 0x848484},
        {"RGB15 ignores bit 15", Colconv::RGB15RGB32(0x8000), 0x000000},
        {"RGB15 red 1", Colconv::RGB15RGB32(0x0400), 0x080000},
        {"XBGR32 keeps x", Colconv::XBGR32RGB32(0x7F332211), 0x7F112233},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // Words with bit 14 clear convert as 12-bit colour. With it set, bits 0 to 6 move to bits 8 to
    // 14, bits 8 to 13 move to bits 16 to 21, and bit 7 chooses 0x10 or 0x20 as the top byte:
    // 0x7F7F gives 0x3F, 0x7F and 0x10, hence 0x103F7F00.
    const uint16_t frm[] = {0x4081, 0x4000, 0x00F, 0x7F7F, 0x3FFF};
    uint32_t out[5];
    Colconv::FRM16RGB32s(frm, out, 5);
    EXPECT_EQ(out[0], 0x20000100u);
    EXPECT_EQ(out[1], 0x10000000u);
    EXPECT_EQ(out[2], 0x00FF0000u);
    EXPECT_EQ(out[3], 0x103F7F00u);
    EXPECT_EQ(out[4], Colconv::RGB12RGB32(0x3FFF));

    const uint16_t w15[] = {0x7FFF, 0x4210};
    Colconv::RGB15RGB32s(w15, out, 2);
    EXPECT_EQ(out[0], 0xFFFFFFu);
    EXPECT_EQ(out[1], 0x848484u);
}

// BitFieldShifts turns three channel masks into positions and widths, which BitFields16RGB32s then
// needs for its pixels. For 0x8410 in 5:6:5, red and blue are 16 and become 132 (0x84), while
// green is 32 and becomes 32 * 4 + 32 / 16 = 130 (0x82).
TEST(ColconvInternal, BitFields) {
    struct Case {
        uint32_t r, g, b;
        uint16_t pixel;
        uint32_t want;
    } cases[] = {
        {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0xFFFFFF},  // 5:5:5
        {0x7C00, 0x03E0, 0x001F, 0x4210, 0x848484},
        {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFFFFF},  // 5:6:5
        {0xF800, 0x07E0, 0x001F, 0x07E0, 0x00FF00},
        {0xF800, 0x07E0, 0x001F, 0x0020, 0x000400},  // green 1 of 6 bits: 1 * 4 + 1 / 16
        {0xF800, 0x07E0, 0x001F, 0x8410, 0x848284},
        {0x0F00, 0x00F0, 0x000F, 0x0A50, 0xAA5500},  // 4:4:4: v * 17
        {0x000F, 0x00F0, 0x0F00, 0x0A51, 0x1155AA},  // channels in unusual places
    };
    for (const auto& c : cases) {
        Colconv::BitField f[3];
        Colconv::BitFieldShifts(c.r, c.g, c.b, f);
        // A start value that no case expects, so an output left unwritten fails.
        uint32_t out = 0xDEADBEEF;
        Colconv::BitFields16RGB32s(&c.pixel, &out, 1, f);
        EXPECT_EQ(out, c.want) << std::hex << c.r << " " << c.g << " " << c.b << " " << c.pixel;
    }
    Colconv::BitField f[3];
    Colconv::BitFieldShifts(0xF800, 0x07E0, 0x001F, f);
    // low is the number of the mask's lowest set bit and width the count of its bits: 0x07E0
    // starts at bit 5 and is 6 bits wide.
    EXPECT_EQ(f[0].low, 11);
    EXPECT_EQ(f[0].width, 5);
    EXPECT_EQ(f[1].low, 5);
    EXPECT_EQ(f[1].width, 6);
    EXPECT_EQ(f[2].low, 0);
    EXPECT_EQ(f[2].width, 5);

    // A field's maximum is 255 at every width; 5, 6 and 4 bits spread as c * 8 + c / 4,
    // c * 4 + c / 16 and c * 17.
    for (int n = 1; n <= 16; ++n) {
        const uint32_t top = (1u << n) - 1;
        // Empty masks for green and blue must add nothing, so the whole result can be compared
        // with pure red.
        Colconv::BitFieldShifts(top, 0, 0, f);
        const uint16_t white = uint16_t(top);
        uint32_t out = 0;
        Colconv::BitFields16RGB32s(&white, &out, 1, f);
        EXPECT_EQ(out, 0xFF0000u) << n << " bits";
        // v is wider than the 16-bit pixel so that the loop can step past 65535 and end. Fields
        // above 8 bits are sampled in steps of 37.
        for (uint32_t v = 0; v <= top; v += n > 8 ? 37 : 1) {
            const uint16_t px = uint16_t(v);
            Colconv::BitFields16RGB32s(&px, &out, 1, f);
            const int got = int(out >> 16), want = int(v * 255 / top);
            // The exact quotient is cut off, while bit spreading may land one higher: 16 of 31
            // gives 131 against 132.
            EXPECT_LE(std::abs(got - want), 1) << n << " bits, value " << v;
            if (n == 5) EXPECT_EQ(uint32_t(got), v * 8 + v / 4);
            if (n == 6) EXPECT_EQ(uint32_t(got), v * 4 + v / 16);
            if (n == 4) EXPECT_EQ(uint32_t(got), v * 17);
        }
    }
}

TEST(ColconvInternal, PackAndUnpack) {
    const uint8_t idx[9] = {1, 0, 1, 1, 0, 0, 0, 1, 1};
    // The filler shows two things: the unused low bits of the second byte are cleared, and the
    // third byte is left alone.
    uint8_t packed[3] = {0xEE, 0xEE, 0xEE};
    Colconv::Pack1s(idx, packed, 9, 1);
    EXPECT_EQ(packed[0], 0xB1);
    EXPECT_EQ(packed[1], 0x80);  // one bit at its top
    EXPECT_EQ(packed[2], 0xEE);  // exactly (9 + 7) / 8 bytes written

    uint8_t unpacked[9] = {};
    // The last argument is the value written for a set bit, so the result is 4 or 0.
    Colconv::Unpack1s(packed, unpacked, 9, 4);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(unpacked[i], idx[i] * 4) << i;

    const uint32_t planes[10] = {2, 3, 0, 2, 1, 2, 2, 2, 0, 2};
    uint8_t plane1[2] = {};
    // Packs the bit selected by the mask 2: the values 2 and 3 count as set, 1 and 0 as clear. The
    // first eight give 11010111, which is 0xD7, and the last two give 01 at the top of the next
    // byte.
    Colconv::Pack1Words(planes, plane1, 10, 2);
    EXPECT_EQ(plane1[0], 0xD7);
    EXPECT_EQ(plane1[1], 0x40);
    uint32_t words[10] = {};
    Colconv::Unpack1Words(plane1, words, 10, 2);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(words[i], planes[i] & 2) << i;

    const uint8_t nibbles[5] = {1, 2, 3, 4, 15};
    uint8_t packed4[3] = {0xEE, 0xEE, 0xEE};
    // The first pixel goes into the high nibble. An odd count leaves the low nibble of the last
    // byte zero, so 15 ends as 0xF0.
    Colconv::Pack4s(nibbles, packed4, 5);
    EXPECT_EQ(packed4[0], 0x12);
    EXPECT_EQ(packed4[1], 0x34);
    EXPECT_EQ(packed4[2], 0xF0);
    uint8_t back4[5];
    Colconv::Unpack4s(packed4, back4, 5);
    EXPECT_EQ(std::vector<uint8_t>(back4, back4 + 5), std::vector<uint8_t>(nibbles, nibbles + 5));

    const uint8_t pairs[2] = {0x1B, 0xC0};  // 0 1 2 3 | 3
    uint8_t back2[5];
    // Pixels come from the top bits down, and the fifth is taken from the top two bits of the
    // second byte.
    Colconv::Unpack2s(pairs, back2, 5);
    EXPECT_EQ(std::vector<uint8_t>(back2, back2 + 5), (std::vector<uint8_t>{0, 1, 2, 3, 3}));

    uint32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint32_t(i) * 0x10101u;
    const uint8_t ix[3] = {0, 255, 7};
    uint32_t px[3];
    Colconv::Index8RGB32s(ix, px, 3, table);
    EXPECT_EQ(px[1], 0xFFFFFFu);
    EXPECT_EQ(px[2], 0x070707u);

    const uint8_t r[2] = {1, 2}, g[2] = {3, 4}, b[2] = {5, 6};
    uint32_t pl[2] = {9, 9};
    // With one plane missing the call must write nothing, so the 9 stays.
    Colconv::Planes24RGB32s(r, g, nullptr, 2, pl);
    EXPECT_EQ(pl[0], 9u);
    Colconv::Planes24RGB32s(r, g, b, 2, pl);
    EXPECT_EQ(pl[1], 0x020406u);
}

}  // namespace
