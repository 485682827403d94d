// Mixing with holes counted as absent, and flattening holes for output.
#include <gtest/gtest.h>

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

}  // namespace
