#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "buffer.h"
#include "dialogs/count_colors.h"

namespace {

Buffer Filled(int width, int height, const std::vector<uint32_t>& values) {
    Buffer b;
    EXPECT_TRUE(b.Alloc({width, height}));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *b.At(x, y) = values[size_t(y) * width + x];
    return b;
}

size_t ReferenceCount(const Buffer& b) {
    std::unordered_set<uint32_t> seen;
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) seen.insert(*b.At(x, y) & 0xFFFFFFu);
    return seen.size();
}

TEST(CountColors, AgreesWithASetOnRandomBuffers) {
    std::mt19937 rng(1234);
    struct Case {
        int width, height;
        uint32_t palette;  // 0: any 32-bit value
    } cases[] = {{1, 1, 0}, {7, 3, 0}, {64, 48, 0}, {300, 200, 0}, {300, 200, 50}, {97, 61, 4096}, {1000, 1, 2}};
    for (const Case& c : cases) {
        std::vector<uint32_t> palette(c.palette);
        for (uint32_t& p : palette) p = rng();
        std::vector<uint32_t> values(size_t(c.width) * c.height);
        for (uint32_t& v : values) v = c.palette ? palette[rng() % c.palette] ^ (rng() & 0xFF000000u) : rng();
        Buffer b = Filled(c.width, c.height, values);
        EXPECT_EQ(size_t(CountColors(b)), ReferenceCount(b)) << c.width << " x " << c.height << ", " << c.palette;
    }
}

TEST(CountColors, KnownImages) {
    Buffer one;
    ASSERT_TRUE(one.Alloc({640, 480}));
    one.Box({0, 0, 639, 479}, 0x00336699);
    EXPECT_EQ(CountColors(one), 1);

    std::vector<uint32_t> all(65536);
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i * 251u & 0xFFFFu;  // every 16-bit value once
    EXPECT_EQ(CountColors(Filled(256, 256, all)), 65536);

    // The extremes of the colour range and colours that differ only in
    // their top bits fall into the same pass and are still told apart.
    EXPECT_EQ(CountColors(Filled(4, 1, {0x000000, 0xFFFFFF, 0x800000, 0xFFFFFF})), 3);
}

TEST(CountColors, TheTagByteIsNoColour) {
    EXPECT_EQ(CountColors(Filled(4, 1, {0x00123456, 0x01123456, 0x04123456, 0xFF123456})), 1);
    EXPECT_EQ(CountColors(Filled(3, 1, {0x01000000, 0x05000001, 0x00000000})), 2);
}

TEST(CountColors, EmptyBufferCountsNothing) {
    Buffer empty;
    EXPECT_EQ(CountColors(empty), 0);
}

TEST(CountColors, AViewCountsOnlyItsOwnPixels) {
    // A 4 x 3 block whose middle 2 x 1 holds two colours; the rest are
    // others that must not be counted.
    std::vector<uint32_t> values = {1, 2, 3, 4, 5, 0xAA, 0xBB, 6, 7, 8, 9, 10};
    Buffer whole = Filled(4, 3, values);
    Buffer view(whole, Rect{1, 1, 2, 1}, false);
    ASSERT_EQ(view.Width(), 2);
    EXPECT_EQ(CountColors(view), 2);
    Buffer column(whole, Rect{0, 0, 0, 2}, true);
    EXPECT_EQ(CountColors(column), 3);
}

TEST(CountColorsPass, SplitsColoursByTheirLowBits) {
    std::vector<uint8_t> bits(65536, 0xFF);  // a dirty set: each pass clears it first
    const uint32_t pixels[] = {0x000000, 0x000020, 0x000001, 0x010000, 0x000020, 0x0100001F};
    struct Case {
        uint8_t pass;
        int expected;
    } cases[] = {{0, 3}, {1, 1}, {0x1F, 1}, {2, 0}};
    for (const Case& c : cases) {
        std::fill(bits.begin(), bits.end(), 0xFF);
        EXPECT_EQ(CountColorsPass(pixels, bits.data(), 6, c.pass, 5), c.expected) << int(c.pass);
    }
    // Colours 0 and 0x20 land in the same pass and make 2.
    const uint32_t pair[] = {0x000000, 0x000020};
    EXPECT_EQ(CountColorsPass(pair, bits.data(), 2, 0, 5), 2);
    // Only count values are read.
    EXPECT_EQ(CountColorsPass(pixels, bits.data(), 1, 0, 5), 1);
    EXPECT_EQ(CountColorsPass(pixels, bits.data(), 0, 0, 5), 0);
}

TEST(CountColorsPass, SumsOverAllPassesToTheWholeCount) {
    std::mt19937 rng(99);
    std::vector<uint32_t> values(5000);
    for (uint32_t& v : values) v = rng() % 3000 * 4099u;
    Buffer b = Filled(100, 50, values);
    std::vector<uint8_t> bits(65536);
    int total = 0;
    for (int pass = 0; pass < 32; ++pass)
        total += CountColorsPass(values.data(), bits.data(), int(values.size()), uint8_t(pass), 5);
    EXPECT_EQ(size_t(total), ReferenceCount(b));
    EXPECT_EQ(CountColors(b), total);
    // A smaller shift needs a larger set and fewer colours per pass.
    std::vector<uint8_t> large(0x200000 >> 2);
    int total4 = 0;
    for (int pass = 0; pass < 4; ++pass)
        total4 += CountColorsPass(values.data(), large.data(), int(values.size()), uint8_t(pass), 2);
    EXPECT_EQ(total4, total);
}

}  // namespace
