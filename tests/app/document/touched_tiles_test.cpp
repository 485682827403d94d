// A stroke's saved tiles change places with the pixels they cover only in a
// picture of the size they were started with: in any other their rows and
// columns would land on other pixels, so the exchange is refused and the
// picture left as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "document/touched_tiles.h"

namespace {

void Paint(Buffer& b, uint32_t seed) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) *b.At(x, y) = seed + uint32_t(x) * 131u + uint32_t(y) * 7919u;
}

std::vector<uint32_t> PixelsOf(const Buffer& b) {
    std::vector<uint32_t> p;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) p.push_back(*b.At(x, y));
    return p;
}

TEST(TouchedTiles, ExchangeTakesOnlyAPictureOfTheSizeStartedWith) {
    const Pair<int> started{150, 100};  // three columns and two rows of tiles, the last ones part-filled
    struct Case {
        const char* what;
        Pair<int> size;
        bool exchanged;
    } const cases[] = {
        {"the size started with", started, true},
        {"wider", {started.x + 1, started.y}, false},
        {"taller", {started.x, started.y + 64}, false},
        {"smaller", {64, 64}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer pressed;
        ASSERT_TRUE(pressed.Alloc(started));
        Paint(pressed, 1);
        TouchedTiles tiles;
        ASSERT_TRUE(tiles.Start(started));
        const Rect stroke{70, 10, 100, 30};  // within the tile of column 1, row 0
        ASSERT_TRUE(tiles.Save(pressed, stroke));
        Buffer picture;
        ASSERT_TRUE(picture.Alloc(c.size));
        Paint(picture, 5000);
        const std::vector<uint32_t> before = PixelsOf(picture);
        // The press's pixels where the tile is, the picture's own elsewhere.
        Buffer expected;
        ASSERT_TRUE(expected.Alloc(c.size));
        Paint(expected, 5000);
        tiles.Overlay(expected, Pair<int>{0, 0});

        EXPECT_EQ(tiles.Exchange(picture), c.exchanged);
        if (!c.exchanged) {
            EXPECT_EQ(PixelsOf(picture), before) << "nothing changed";
            continue;
        }
        EXPECT_EQ(PixelsOf(picture), PixelsOf(expected));
        EXPECT_EQ(*picture.At(64, 0), *pressed.At(64, 0));
        EXPECT_EQ(*picture.At(0, 0), before.front()) << "outside every saved tile";
        EXPECT_TRUE(tiles.Exchange(picture));
        EXPECT_EQ(PixelsOf(picture), before) << "a second exchange puts both back";
    }
}

}  // namespace
