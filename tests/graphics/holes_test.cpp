// Mixing with holes counted as absent, and flattening holes for output.
#include <gtest/gtest.h>

#include <vector>

#include "holes.h"

namespace {

constexpr uint32_t kKey = 0x0404FCu;

TEST(HoleMix, HolesAddNoColourAndTheMeanIsRenormalisedOverOpaquePixels) {
    holes::Mix mix{holes::Key(kKey)};
    mix.Add(0x000000, 1);
    mix.Add(kKey, 4);
    mix.Add(0x01000000u | kKey, 2);  // tag bits do not hide a hole
    mix.Add(0x646464, 1);
    EXPECT_EQ(mix.OpaqueWeight(), 2);
    EXPECT_EQ(mix.HoleWeight(), 6);
    EXPECT_TRUE(mix.MostlyHoles());
    EXPECT_EQ(mix.Mean(), 0x323232u);
    EXPECT_EQ(mix.Scaled(1, 2), 0x323232u);
}

TEST(HoleMix, WithoutAKeyEveryPixelCountsAndNoneIsAHole) {
    holes::Mix mix{holes::Key()};
    mix.Add(kKey, 1);
    mix.Add(0x000000, 1);
    EXPECT_FALSE(mix.MostlyHoles());
    EXPECT_EQ(mix.Mean(), 0x02027Eu);
    EXPECT_FALSE(holes::Key(std::optional<uint32_t>{}).IsHole(kKey));
}

TEST(HoleMix, ScaledClampsNegativeAndLargeSumsAndAnEmptyMixIsMostlyHoles) {
    holes::Mix mix{holes::Key(kKey)};
    EXPECT_TRUE(mix.MostlyHoles());
    EXPECT_EQ(mix.Mean(), 0u);
    mix.Add(0x10FF00, -3);
    EXPECT_EQ(mix.Scaled(1, 1), 0x000000u);
    EXPECT_EQ(mix.Scaled(-1, 1), 0x30FF00u);
    EXPECT_EQ(mix.Scaled(1, 0), 0u);
}

TEST(HoleFlatten, HolesBecomeWhiteAndKeepTheirTagsOthersStay) {
    Buffer image;
    ASSERT_TRUE(image.Alloc(Pair<int>{3, 1}));
    *image.At(0, 0) = kKey;
    *image.At(1, 0) = PixelTag::Selected | kKey;
    *image.At(2, 0) = 0x0404FD;
    holes::Flatten(image, holes::Key(kKey));
    EXPECT_EQ(*image.At(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(*image.At(1, 0), PixelTag::Selected | 0x00FFFFFFu);
    EXPECT_EQ(*image.At(2, 0), 0x0404FDu);
    holes::Flatten(image, holes::Key());
    EXPECT_EQ(*image.At(2, 0), 0x0404FDu);
}

// Rows of pixels as a buffer, and a buffer back as rows.
Buffer Picture(const std::vector<std::vector<uint32_t>>& rows) {
    Buffer image;
    EXPECT_TRUE(image.Alloc(Pair<int>{int(rows[0].size()), int(rows.size())}));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) *image.At(int(x), int(y)) = rows[y][x];
    return image;
}

std::vector<std::vector<uint32_t>> Rows(const Buffer& image) {
    std::vector<std::vector<uint32_t>> rows(size_t(image.Height()), std::vector<uint32_t>(size_t(image.Width())));
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) rows[size_t(y)][size_t(x)] = *image.At(x, y);
    return rows;
}

TEST(HoleResample, EachTargetPixelIsTheMeanOfItsOpaqueSourcesOrAHoleWhereHolesAreMost) {
    constexpr uint32_t W = holes::Paper;
    struct Case {
        const char* what;
        std::vector<std::vector<uint32_t>> source;
        int width, height;
        std::vector<std::vector<uint32_t>> expected;
    } cases[] = {
        {"halving: one hole of four, three of four, two of four",
         {{kKey, 0x300000, kKey, kKey, kKey, 0x0000C8},
          {0x600000, 0x900000, 0x123456, kKey, 0x000064, kKey}},
         3, 1, {{0x600000, W, 0x000096}}},
        {"a box of holes only", {{kKey, kKey}, {kKey, kKey}}, 1, 1, {{W}}},
        {"enlarging takes the pixel under the centre", {{kKey, 0xFF0000}}, 4, 2,
         {{W, W, 0xFF0000, 0xFF0000}, {W, W, 0xFF0000, 0xFF0000}}},
        {"a third: boxes of one and two pixels", {{0x0A0A0A, kKey, 0x141414}}, 2, 1, {{0x0A0A0A, 0x141414}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Buffer source = Picture(c.source);
        Buffer target;
        ASSERT_TRUE(target.Alloc(Pair<int>{c.width, c.height}));
        holes::Resample(target, source, holes::Key(kKey), holes::Paper);
        EXPECT_EQ(Rows(target), c.expected);
    }
}

TEST(HoleResample, WithoutAKeyEveryPixelCountsAndTheHoleColourNeverComes) {
    const Buffer source = Picture({{kKey, 0x000000}, {0x000000, 0x000000}});
    Buffer target;
    ASSERT_TRUE(target.Alloc(Pair<int>{1, 1}));
    holes::Resample(target, source, holes::Key(), holes::Paper);
    EXPECT_EQ(*target.At(0, 0), 0x01013Fu);
}

}  // namespace
