// Mixing with holes counted as absent, and flattening holes for output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "holes.h"
#include "matrix2d.h"

namespace {

constexpr uint32_t kKey = 0x0404FCu;

// The opaque weights are 1 + 1 and the hole weights 4 + 2. The mean divides by the opaque 2 only:
// (0 + 0x64) / 2 = 0x32 per channel, whereas dividing by all 8 would darken it. Scaled takes the
// factor and divisor from the caller and here gives the same.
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
    // Without a key the colour is mixed like any other: half of 0x04, 0x04 and 0xFC is 0x02, 0x02
    // and 0x7E.
    EXPECT_EQ(mix.Mean(), 0x02027Eu);
    EXPECT_FALSE(holes::Key(std::optional<uint32_t>{}).IsHole(kKey));
}

// An empty mix has no opaque weight, so its mean must come out as 0 without a division by zero.
// The weight -3 then gives channel sums of -48, -765 and 0: they clamp to black, and with the
// factor -1 they become 48, 765 cut to 255, and 0. A zero divisor also yields 0.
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
    // The third pixel is one step of blue away from the key and must stay, so the match is exact.
    // The second shows that tag bits are left out of the match but kept in the result.
    holes::Flatten(image, holes::Key(kKey));
    EXPECT_EQ(*image.At(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(*image.At(1, 0), PixelTag::Selected | 0x00FFFFFFu);
    EXPECT_EQ(*image.At(2, 0), 0x0404FDu);
    holes::Flatten(image, holes::Key());
    EXPECT_EQ(*image.At(2, 0), 0x0404FDu);
}

// Rows of pixels as a buffer, and a buffer back as rows.
Buffer Picture(const std::vector<std::vector<uint32_t>>& rows) {
    // The first row sets the width, so there must be at least one row and all must be equally
    // long. A failed allocation is only an EXPECT, because ASSERT cannot return from a function
    // that has a result.
    Buffer image;
    EXPECT_TRUE(image.Alloc(Pair<int>{int(rows[0].size()), int(rows.size())}));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) *image.At(int(x), int(y)) = rows[y][x];
    return image;
}

// Nested vectors let one EXPECT_EQ compare a whole picture, tag bits included.
std::vector<std::vector<uint32_t>> Rows(const Buffer& image) {
    std::vector<std::vector<uint32_t>> rows(size_t(image.Height()), std::vector<uint32_t>(size_t(image.Width())));
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) rows[size_t(y)][size_t(x)] = *image.At(x, y);
    return rows;
}

// In the halving case the first box averages 0x30, 0x60 and 0x90 to 0x60, and the second has three
// holes and turns to paper. The third is split two and two: a tie still mixes, and 200 and 100
// give 150 = 0x96. Shrinking 3 pixels to 2 makes boxes of one and two pixels.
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
    // One key pixel and three black ones: 4 / 4 = 1 for red and green, 252 / 4 = 63 = 0x3F for
    // blue.
    EXPECT_EQ(*target.At(0, 0), 0x01013Fu);
}

}  // namespace

namespace {

// The hole weight of 7 has no effect. The sums 32, 64 and 96 halve to 16, 32 and 48 before the
// bias: +5 gives 0x15, 0x25, 0x35, and -20 gives -4 cut to 0, then 12 and 28.
TEST(HoleMix, ScaledAddsTheBiasBeforeRoundingAndClamping) {
    holes::Mix mix{holes::Key(kKey)};
    mix.Add(0x102030, 2);
    mix.Add(kKey, 7);
    EXPECT_EQ(mix.Scaled(1, 2, 5), 0x152535u);
    EXPECT_EQ(mix.Scaled(1, 2, -20), 0x000C1Cu);
    EXPECT_EQ(mix.Scaled(1, 2, 300), 0xFFFFFFu);
}

TEST(HoleRestore, WhatAFilterWroteAtAHoleIsDroppedAndEveryTagStays) {
    Buffer before, after;
    ASSERT_TRUE(before.Alloc(Pair<int>{3, 2}));
    ASSERT_TRUE(after.Alloc(Pair<int>{3, 2}));
    // Pixels 0, 2 and 4 are holes beforehand. Pixel 2 is tagged Selected here but Mark in the
    // filtered picture, so the results show which tag survives: the filtered one.
    const uint32_t was[6] = {kKey, 0x111111, PixelTag::Selected | kKey, 0x0404FD, kKey, 0x222222};
    for (int i = 0; i < 6; ++i) {
        *before.At(i % 3, i / 3) = was[i];
        *after.At(i % 3, i / 3) = (i == 2 ? PixelTag::Mark : 0u) | 0xFF0000;
    }
    // The rectangles include their right and bottom edges, so {0, 0, 0, 1} is the first column
    // over both rows. An area reaching outside is cut to the picture, which leaves just pixel 2 in
    // the third case.
    const struct {
        const char* what;
        holes::Key key;
        Rect area;
        uint32_t result[6];
    } cases[] = {
        {"whole picture", holes::Key(kKey), before.bounds,
         {kKey, 0xFF0000, PixelTag::Mark | kKey, 0xFF0000, kKey, 0xFF0000}},
        {"first column only", holes::Key(kKey), Rect{0, 0, 0, 1},
         {kKey, 0xFF0000, PixelTag::Mark | 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}},
        {"an area past the picture", holes::Key(kKey), Rect{2, -5, 9, 0},
         {0xFF0000, 0xFF0000, PixelTag::Mark | kKey, 0xFF0000, 0xFF0000, 0xFF0000}},
        {"no key", holes::Key(), before.bounds,
         {0xFF0000, 0xFF0000, PixelTag::Mark | 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer out;
        ASSERT_TRUE(out.Alloc(Pair<int>{3, 2}));
        // Restore changes its target in place, so each case starts from a fresh copy, tags
        // included.
        out.Copy(after, {0, 0}, 0xFFFFFFFFu);
        holes::Restore(out, before, c.key, c.area);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(*out.At(i % 3, i / 3), c.result[i]) << "pixel " << i;
    }
}

// Smoothed scaling and turning with holes, against the same transform of a
// hole map without a key (holes white, the rest black): a pixel is a hole
// where three or four of its samples are (the map averages to 191 or more),
// the plain result where none is, and a grey of the opaque greys otherwise.
TEST(HoleSmoothing, APixelIsAHoleWhereMostOfItsSamplesAreAndOtherwiseMixesOnlyOpaqueGreys) {
    constexpr int w = 23, h = 17;
    Buffer source, map;
    ASSERT_TRUE(source.Alloc(Pair<int>{w, h}));
    ASSERT_TRUE(map.Alloc(Pair<int>{w, h}));
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // About two pixels in five are holes at random, and the solid block at the lower right
            // makes sure that some targets sample nothing but holes. The generator has a fixed
            // seed, so the picture is the same in every run.
            const bool hole = (seed >> 16) % 5 < 2 || (x > 12 && y > 8);
            const uint32_t grey = (seed >> 8) & 0xFF;
            *source.At(x, y) = hole ? kKey : grey * 0x010101u;
            *map.At(x, y) = hole ? 0xFFFFFFu : 0;
        }
    // The lambdas are plain function pointers and cannot capture the size, so those that scale
    // repeat it; the two must be changed together. The negative width mirrors the picture while
    // the target stays 40 wide.
    const struct {
        const char* what;
        Pair<int> size;
        void (*run)(Buffer& out, Buffer& in, const holes::Key& key);
    } cases[] = {
        {"halving", {12, 9}, [](Buffer& o, Buffer& i, const holes::Key& k) { o.Scale(i, {12, 9}, {0, 0}, 0xFFFFFFFFu, 1, k); }},
        {"shrinking by a third", {15, 11},
         [](Buffer& o, Buffer& i, const holes::Key& k) { o.Scale(i, {15, 11}, {0, 0}, 0xFFFFFFFFu, 1, k); }},
        {"growing and mirroring", {40, 30},
         [](Buffer& o, Buffer& i, const holes::Key& k) { o.Scale(i, {-40, 30}, {0, 0}, 0xFFFFFFFFu, 1, k); }},
        {"turning", {32, 28},
         [](Buffer& o, Buffer& i, const holes::Key& k) {
             const double c = std::cos(0.3), s = std::sin(0.3);
             o.XFormLin(i, Matrix2D{{{c, -s}, {s, c}}}, {5, 3}, 0xFFFFFFFFu, 1, k);
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        Buffer keyed, plain, mapped;
        for (Buffer* b : {&keyed, &plain, &mapped}) {
            ASSERT_TRUE(b->Alloc(tc.size));
            // Pixels that the turned picture does not reach stay black in all three buffers, so
            // the map reads 0 there and keyed and plain agree.
            b->Box(b->bounds, 0x000000);
        }
        tc.run(keyed, source, holes::Key(kKey));
        tc.run(plain, source, holes::Key());
        tc.run(mapped, map, holes::Key());
        int holesSeen = 0, mixed = 0;
        for (int y = 0; y < tc.size.y; ++y)
            for (int x = 0; x < tc.size.x; ++x) {
                const uint32_t p = *keyed.At(x, y), m = *mapped.At(x, y) & 0xFF;
                // Three white samples of four average 765 / 4 = 191, while two give only 127.
                if (m >= 191) {
                    EXPECT_EQ(p, kKey) << x << "," << y;
                    ++holesSeen;
                } else if (m == 0) {
                    EXPECT_EQ(p, *plain.At(x, y)) << x << "," << y;
                } else {
                    // The key's channels are unequal, so a leak would show: grey 0x40 mixed evenly
                    // with the key gives 0x22229E, not a grey.
                    EXPECT_TRUE((p & 0xFF) * 0x010101u == p) << x << "," << y << " is " << std::hex << p;
                    ++mixed;
                }
            }
        // Guards against a vacuous pass: both the hole branch and the mixed branch must really
        // have been taken.
        EXPECT_GT(holesSeen, 10);
        EXPECT_GT(mixed, 10);
    }
}

}  // namespace
