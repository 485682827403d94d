/*
 * Runs the buffer's pixel-moving calls (plain and keyed copy, exchange, copy along a line) on
 * small buffers and compares the outcome pixel by pixel. Sources are filled with values that tell
 * which pixel they came from, and targets with one background value, so both a wrong sample and a
 * write outside the expected area are noticed. Clipping is tried on the source side and the target
 * side. The overlap test runs the same copy twice, once within one buffer and once from a separate
 * snapshot, and requires equal results.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "buffer.h"
#include "raster_helpers.h"

namespace {

using raster_test::Changed;
using raster_test::Fill;
using raster_test::FillRandom;
using raster_test::Pixels;
using raster_test::Points;

// Source pixel value that encodes its coordinate.
uint32_t Code(int x, int y) { return 0x00100000u + uint32_t(y) * 256u + uint32_t(x); }

// Rect sides are inclusive: a 4 x 3 source at (2, 3) covers columns 2 to 5 and rows 3 to 5. The
// cases with huge offsets fail if the clipping adds offset and size in plain int, since INT_MAX +
// 3 overflows.
TEST(BufferCopy, CopyPlacesAndClips) {
    struct Case {
        const char* name;
        Rect sourceBounds;  // coordinates of the source (a kept view of a larger buffer)
        Pair<int> at;
        uint32_t key;
        Rect expectArea;  // target pixels written
    } cases[] = {
        {"inside", Rect{0, 0, 3, 2}, {2, 3}, 0xFFFFFFFF, Rect{2, 3, 5, 5}},
        {"clipped right and bottom", Rect{0, 0, 3, 2}, {8, 8}, 0xFFFFFFFF, Rect{8, 8, 9, 9}},
        {"clipped left and top", Rect{0, 0, 3, 2}, {-2, -1}, 0xFFFFFFFF, Rect{0, 0, 1, 1}},
        {"source with own coordinates", Rect{4, 4, 6, 5}, {-4, -4}, 0xFFFFFFFF, Rect{0, 0, 2, 1}},
        {"missed entirely", Rect{0, 0, 3, 2}, {10, 0}, 0xFFFFFFFF, Rect::Empty()},
        {"offset near the integer limit", Rect{0, 0, 3, 2}, {INT_MAX, INT_MAX}, 0xFFFFFFFF, Rect::Empty()},
        {"negative offset near the limit", Rect{0, 0, 3, 2}, {INT_MIN + 1, 0}, 0xFFFFFFFF, Rect::Empty()},
    };
    for (const auto& c : cases) {
        Buffer big;
        ASSERT_TRUE(big.Alloc({20, 20}));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) *big.At(x, y) = Code(x, y);
        // With true the view keeps big's coordinates, so source pixel (4, 4) of the fourth case is
        // addressed as (4, 4) and needs the offset (-4, -4) to land at the target's origin.
        Buffer src(big, c.sourceBounds, true);
        Buffer dst;
        ASSERT_TRUE(dst.Alloc({10, 10}));
        // Code never yields 0, its smallest value being 0x00100000, so a copied pixel always
        // differs from this background.
        Fill(dst, 0);
        dst.Copy(src, c.at, c.key);
        Points expect;
        for (int y = c.expectArea.top; y <= c.expectArea.bottom; ++y)
            for (int x = c.expectArea.left; x <= c.expectArea.right; ++x) {
                expect.insert({x, y});
                // Clipping must drop pixels without shifting the rest: with the offset (-2, -1),
                // target (0, 0) has to hold source (2, 1), which is 0x00100102.
                EXPECT_EQ(*dst.At(x, y), Code(x - c.at.x, y - c.at.y)) << c.name << " " << x << "," << y;
            }
        EXPECT_EQ(Changed(dst, 0), expect) << c.name;
    }
}

TEST(BufferCopy, KeyedCopySkipsKeyPixels) {
    struct Case {
        const char* name;
        uint32_t key;
        uint32_t expect[7];
    } cases[] = {
        // The transparent tag with black: the target shows through.
        {"transparent black", 0x01000000, {1, 0xAA, 0x00FF00FF, 0xAA, 0x01FFFFFF, 6, 0xAA}},
        // The key compares the whole word: plain black is not transparent black.
        {"plain black", 0x00000000, {1, 0x01000000, 0x00FF00FF, 0x01000000, 0x01FFFFFF, 6, 0x01000000}},
        {"magenta", 0x00FF00FF, {1, 0x01000000, 0xAA, 0x01000000, 0x01FFFFFF, 6, 0x01000000}},
        {"no key", 0xFFFFFFFF, {1, 0x01000000, 0x00FF00FF, 0x01000000, 0x01FFFFFF, 6, 0x01000000}},
    };
    // Seven pixels: longer than one vector step, so both the block and the tail paths run.
    const uint32_t src[7] = {1, 0x01000000, 0x00FF00FF, 0x01000000, 0x01FFFFFF, 6, 0x01000000};
    for (const auto& c : cases) {
        Buffer s, d;
        ASSERT_TRUE(s.Alloc({7, 1}));
        for (int i = 0; i < 7; ++i) s.pixels[i] = src[i];
        ASSERT_TRUE(d.Alloc({7, 1}));
        // 0xAA occurs nowhere in src, so finding it afterwards means the pixel was skipped. With
        // the key 0x01000000 that happens at indices 1, 3 and 6.
        Fill(d, 0xAA);
        d.Copy(s, {0, 0}, c.key);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(d.pixels[i], c.expect[i]) << c.name << " pixel " << i;
    }
}

// Copies between overlapping views of one buffer equal copies through a
// separate buffer, in every direction, with and without a key.
TEST(BufferCopy, OverlappingViewsCopyAsIfThroughACopy) {
    std::mt19937 rng(7);
    // Both signs on each axis matter, because a copy within one buffer must read a pixel before it
    // overwrites it, and the traversal order that achieves this depends on the direction of the
    // shift. The last entry copies the area onto itself.
    const Pair<int> shifts[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, 2}, {-3, -2}, {5, -1}, {-5, 1}, {0, 0}};
    for (uint32_t key : {0xFFFFFFFFu, 0x00000003u}) {
        for (auto s : shifts) {
            Buffer a;
            ASSERT_TRUE(a.Alloc({16, 12}));
            // Values run from 0 to 4, so the key 3 of the second round is met often.
            for (int i = 0; i < 16 * 12; ++i) a.pixels[i] = rng() % 5;  // many key pixels
            Buffer copy;
            ASSERT_TRUE(copy.Alloc({16, 12}));
            copy.Copy(a, {0, 0}, 0xFFFFFFFF);

            Buffer expect;
            ASSERT_TRUE(expect.Alloc({16, 12}));
            expect.Copy(a, {0, 0}, 0xFFFFFFFF);
            // The expected result reads from the snapshot and writes to a different buffer, so the
            // order of its writes cannot affect its reads.
            Buffer srcCopy(copy, Rect{2, 2, 12, 9}, true);
            expect.Copy(srcCopy, s, key);

            // Source and target views share a's memory here. With the shift (5, -1), columns 2 to
            // 12 go to 7 to 17, of which 7 to 15 exist, while rows 2 to 9 go to 1 to 8.
            Buffer srcView(a, Rect{2, 2, 12, 9}, true);
            Buffer dstView(a, Rect::Unbounded(), true);
            dstView.Copy(srcView, s, key);
            EXPECT_EQ(Pixels(a), Pixels(expect)) << "shift " << s.x << "," << s.y << " key " << key;
        }
    }
}

TEST(BufferCopy, SwapExchangesTheCommonPart) {
    Buffer a, b;
    ASSERT_TRUE(a.Alloc({4, 4}));
    ASSERT_TRUE(b.Alloc({6, 2}));
    Fill(a, 1);
    Fill(b, 2);
    Buffer bv(b, Rect{-2, 1, 3, 2}, false);  // bounds (2, 0, 5, 1) after the move... see below
    // bv covers b's columns 0..3 and rows 1..1 only, with coordinates relative to (-2, 1).
    ASSERT_EQ(bv.bounds, (Rect{2, 0, 5, 0}));
    a.Swap(bv);
    Points twos;
    // The views meet where their coordinates agree: a spans columns 0 to 3 and bv columns 2 to 5
    // of row 0, which leaves (2, 0) and (3, 0). In b these are (0, 1) and (1, 1), since bv's
    // coordinates are b's shifted by (2, -1).
    for (int x = 2; x <= 3; ++x) twos.insert({x, 0});
    EXPECT_EQ(Changed(a, 1), twos);
    EXPECT_EQ(*a.At(2, 0), 2u);
    Points ones{{0, 1}, {1, 1}};
    EXPECT_EQ(Changed(b, 2), ones);

    // Exchanging twice restores both.
    a.Swap(bv);
    EXPECT_TRUE(Changed(a, 1).empty());
    EXPECT_TRUE(Changed(b, 2).empty());

    // An empty buffer has no common part with a, whichever side the call is made on.
    Buffer empty;
    a.Swap(empty);
    empty.Swap(a);
    EXPECT_TRUE(Changed(a, 1).empty());
}

TEST(BufferCopy, CopyLine) {
    struct Case {
        const char* name;
        Pair<int> from, to, offset;
        Points expect;  // target points; each holds the source pixel at (point - offset)
    } cases[] = {
        {"horizontal", {2, 1}, {5, 1}, {1, 2}, {{3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"horizontal reversed", {5, 1}, {2, 1}, {0, 0}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"vertical clipped by the target", {1, 0}, {1, 9}, {0, 5}, {{1, 5}, {1, 6}, {1, 7}}},
        {"diagonal", {0, 0}, {3, 1}, {4, 4}, {{4, 4}, {5, 4}, {6, 5}, {7, 5}}},
        {"diagonal clipped by the source", {-3, -3}, {2, 2}, {0, 0}, {{0, 0}, {1, 1}, {2, 2}}},
        {"diagonal clipped by the target", {0, 0}, {7, 7}, {-5, -5}, {{0, 0}, {1, 1}, {2, 2}}},
        {"diagonal missing the target", {0, 0}, {3, 3}, {20, 0}, {}},
    };
    for (const auto& c : cases) {
        Buffer src;
        ASSERT_TRUE(src.Alloc({8, 8}));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) *src.At(x, y) = Code(x, y);
        Buffer dst;
        ASSERT_TRUE(dst.Alloc({8, 8}));
        Fill(dst, 0);
        // The ends are source coordinates and both are included; the offset moves each pixel into
        // the target. The line from (0, 0) to (3, 1) steps down between columns 1 and 2, so with
        // the offset (4, 4) it fills (4, 4), (5, 4), (6, 5) and (7, 5).
        dst.CopyLine(src, c.from, c.to, c.offset);
        EXPECT_EQ(Changed(dst, 0), c.expect) << c.name;
        for (auto [x, y] : c.expect) EXPECT_EQ(*dst.At(x, y), Code(x - c.offset.x, y - c.offset.y)) << c.name;
    }
}

}  // namespace
