// The encoder's block stage: its transform against the exact one, its vector
// code against the plain code, bit for bit, and the quantiser's division.
// Linked statically: the DLL does not export them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <functional>
#include <random>
#include <vector>

#include "jpeg_encode_block.h"
#include "jpeg_fdct.h"
#include "jpeg_tables.h"

namespace {

// Samples of the kinds the encoder meets, by index in the block.
struct SampleKind {
    const char* name;
    std::function<int16_t(int i)> value;
};
std::vector<SampleKind> SampleKinds(std::mt19937& rng) {
    return {
        {"samples", [&](int) { return int16_t(int(rng() % 256) - 128); }},
        {"extreme samples", [&](int) { return rng() % 2 ? int16_t(127) : int16_t(-128); }},
        {"stripes", [&](int i) { return (i + i / 8) % 2 ? int16_t(127) : int16_t(-128); }},
        {"columns", [&](int i) { return i % 8 < 4 ? int16_t(127) : int16_t(-128); }},
        {"all black", [&](int) { return int16_t(-128); }},
        {"all white", [&](int) { return int16_t(127); }},
        {"flat", [&](int) { return int16_t(-128 + int(rng() % 3)); }},
        {"ramp", [&](int i) { return int16_t(i * 4 - 128); }},
    };
}

// Every sample within about half a level of the exact conversion, over a grid
// through the whole colour cube with its corners: rounded, not cut off (which
// leaves chroma up to a whole level low), and pure blue and red at the top of
// the range rather than past it.
TEST(JpegEncodeBlock, ColourConversionRoundsToTheNearestLevel) {
    std::vector<uint32_t> colours;
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 5)
            for (int b = 0; b <= 255; b += 3) colours.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    while (colours.size() % 64) colours.push_back(0xFFFFFF);
    double worst[3] = {};
    for (size_t at = 0; at < colours.size(); at += 64) {
        int16_t plane[3][64];
        jpeg::ToYCbCrPlain(colours.data() + at, 8, true, plane);
        for (int i = 0; i < 64; ++i) {
            const uint32_t p = colours[at + size_t(i)];
            const double R = p >> 16, G = p >> 8 & 255, B = p & 255;
            const double exact[3] = {0.299 * R + 0.587 * G + 0.114 * B - 128, -0.16874 * R - 0.33126 * G + 0.5 * B,
                                     0.5 * R - 0.41869 * G - 0.08131 * B};
            for (int c = 0; c < 3; ++c) {
                ASSERT_GE(plane[c][i], -128) << std::hex << p;
                ASSERT_LE(plane[c][i], 127) << std::hex << p;
                worst[c] = std::max(worst[c], std::abs(plane[c][i] - std::min(exact[c], 127.0)));
            }
        }
    }
    for (int c = 0; c < 3; ++c) EXPECT_LT(worst[c], 0.52) << "component " << c;
}

// The transform of the exact cosines, sixteen times the orthonormal coefficient,
// stored as the transform stores it (row v, column u at u * 8 + v).
void ExactTransform(const int16_t* samples, double* transposed) {
    const double pi = std::acos(-1.0);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += samples[y * 8 + x] * std::cos((2 * y + 1) * v * pi / 16) * std::cos((2 * x + 1) * u * pi / 16);
            const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
            transposed[u * 8 + v] = 16 * sum * cu * cv / 4;
        }
}

// The transform keeps its fractions: each output within three sixteenths of a
// level of the exact value, so that the quantiser's one rounding decides.
// (Rounding to whole numbers after a pass is off by eight and more of these.)
TEST(JpegEncodeBlock, TransformIsCloseToTheExactOne) {
    std::mt19937 rng(3);
    for (const SampleKind& kind : SampleKinds(rng))
        for (int n = 0; n < 300; ++n) {
            int16_t samples[64], ours[64];
            double exact[64];
            for (int i = 0; i < 64; ++i) samples[i] = kind.value(i);
            jpeg::ForwardTransformPlain(samples, ours);
            ExactTransform(samples, exact);
            for (int i = 0; i < 64; ++i)
                ASSERT_LE(std::abs(ours[i] - exact[i]), 3.0) << kind.name << " " << n << " at " << i;
        }
}

// The vector transform of two blocks at once against the plain one, on the
// samples the encoder meets and over the whole 16-bit range (where the sums
// wrap and the passes' results saturate alike).
TEST(JpegEncodeBlock, VectorTransformMatchesThePlainOne) {
    if (!jpeg::VectorEncodeBlock()) GTEST_SKIP() << "no vector code on this processor";
    std::mt19937 rng(19);
    std::vector<SampleKind> kinds = SampleKinds(rng);
    kinds.push_back({"whole range", [&](int) { return int16_t(rng()); }});
    kinds.push_back({"range ends", [&](int) { return rng() % 2 ? int16_t(32767) : int16_t(-32768); }});
    for (const SampleKind& kind : kinds)
        for (int n = 0; n < 1000; ++n) {
            int16_t samples[64], vector[64], plain[64];
            for (int i = 0; i < 64; ++i) samples[i] = kind.value(i);
            jpeg::ForwardTransform(samples, vector);
            jpeg::ForwardTransformPlain(samples, plain);
            ASSERT_EQ(std::memcmp(vector, plain, sizeof plain), 0) << kind.name << " " << n;
        }
}

// Pixels of every kind, read from inside a wider picture (rows apart by more
// than 16) and from an odd width, so the row step is taken from the caller;
// tables from the finest to the coarsest, and random ones.
TEST(JpegEncodeBlock, VectorPairMatchesThePlainOne) {
    if (!jpeg::VectorEncodeBlock()) GTEST_SKIP() << "no vector code on this processor";
    std::mt19937 rng(5);
    struct Kind {
        const char* name;
        std::function<uint32_t()> pixel;
    };
    const Kind kinds[] = {
        {"any colour", [&] { return uint32_t(rng()) & 0xFFFFFF; }},
        {"with tag bits above", [&] { return uint32_t(rng()); }},
        {"extremes", [&] { return uint32_t(rng() % 2 ? 0xFF : 0) << 16 | uint32_t(rng() % 2 ? 0xFF : 0) << 8 | (rng() % 2 ? 0xFFu : 0u); }},
        {"greys", [&] { return (rng() & 255) * 0x010101u; }},
        {"near grey", [&] { return (rng() & 255) * 0x010101u ^ (rng() & 0x030303u); }},
    };
    struct Tables {
        const char* name;
        std::function<uint8_t(int k)> entry;
    };
    const Tables tables[] = {
        {"all 1", [](int) { return uint8_t(1); }},
        {"all 255", [](int) { return uint8_t(255); }},
        {"small", [&](int) { return uint8_t(1 + rng() % 4); }},
        {"any", [&](int) { return uint8_t(1 + rng() % 255); }},
    };
    for (const Kind& kind : kinds)
        for (const Tables& table : tables)
            for (const int width : {16, 21, 640}) {
                std::vector<uint32_t> pixels(size_t(width) * 8);
                for (int n = 0; n < 60; ++n) {
                    for (uint32_t& p : pixels) p = kind.pixel();
                    const int x = int(rng() % unsigned(width - 15));
                    uint8_t luma[64], chroma[64];
                    for (int k = 0; k < 64; ++k) luma[k] = table.entry(k), chroma[k] = table.entry(k);
                    jpeg::Divisors divisors[2];
                    divisors[0].Set(luma);
                    divisors[1].Set(chroma);
                    for (const bool colour : {false, true}) {
                        int16_t vector[6][64] = {}, plain[6][64] = {};
                        uint64_t vectorMasks[6] = {}, plainMasks[6] = {};
                        jpeg::PreparePair(pixels.data() + x, width, colour, divisors[0], divisors[1], vector,
                                          vectorMasks);
                        jpeg::PreparePairPlain(pixels.data() + x, width, colour, divisors[0], divisors[1], plain,
                                               plainMasks);
                        const std::string what = std::string(kind.name) + ", " + table.name + ", width " +
                                                 std::to_string(width) + (colour ? " colour " : " grey ") +
                                                 std::to_string(n);
                        ASSERT_EQ(std::memcmp(vector, plain, sizeof vector), 0) << what;
                        ASSERT_EQ(std::memcmp(vectorMasks, plainMasks, sizeof plainMasks), 0) << what;
                    }
                }
            }
}

// The plain pair is the plain stages one after the other on each half: the
// left block from the first eight columns, the right one from the next eight,
// and each mask marks its block's non-zero coefficients.
TEST(JpegEncodeBlock, PairIsTheTwoBlocksSideBySide) {
    std::mt19937 rng(7);
    uint32_t pixels[8 * 16];
    for (uint32_t& p : pixels) p = uint32_t(rng()) & 0xFFFFFF;
    for (int r = 0; r < 8; ++r)
        for (int c = 8; c < 16; ++c) pixels[r * 16 + c] = 0x2040F0;  // a flat right block
    uint8_t table[64];
    for (int k = 0; k < 64; ++k) table[k] = uint8_t(1 + k % 7);
    jpeg::Divisors divisors;
    divisors.Set(table);
    int16_t zigzag[6][64];
    uint64_t masks[6];
    jpeg::PreparePair(pixels, 16, true, divisors, divisors, zigzag, masks);
    for (int half = 0; half < 2; ++half) {
        int16_t plane[3][64];
        jpeg::ToYCbCrPlain(pixels + 8 * half, 16, true, plane);
        for (int c = 0; c < 3; ++c) {
            int16_t coefficients[64], expected[64];
            jpeg::ForwardTransformPlain(plane[c], coefficients);
            jpeg::QuantisePlain(coefficients, divisors, expected);
            ASSERT_EQ(std::memcmp(zigzag[3 * half + c], expected, sizeof expected), 0) << half << " " << c;
            ASSERT_EQ(masks[3 * half + c], jpeg::NonZeroMaskPlain(expected)) << half << " " << c;
        }
    }
    // The flat block has its DC alone; the noise has much more.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(masks[3 + c] & ~uint64_t(1), 0u) << c;
        EXPECT_GT(std::popcount(masks[c]), 32) << c;
    }
}

// The set bits are the non-zero coefficients, on blocks from empty to full and
// with a single one at every position (the ends of each 16-value load).
TEST(JpegEncodeBlock, NonZeroMasksMarkTheNonZeroCoefficients) {
    std::mt19937 rng(13);
    std::vector<std::vector<int16_t>> blocks;
    for (int k = 0; k < 64; ++k) {
        std::vector<int16_t> one(64, 0);
        one[k] = int16_t(k % 2 ? -32768 : 1);
        blocks.push_back(one);
    }
    for (int density : {0, 1, 8, 32, 63, 64})
        for (int n = 0; n < 50; ++n) {
            std::vector<int16_t> block(64);
            for (int16_t& v : block) v = int(rng() % 64) < density ? int16_t(rng() | 1) : int16_t(0);
            blocks.push_back(block);
        }
    for (const std::vector<int16_t>& block : blocks) {
        uint64_t expected = 0;
        for (int k = 0; k < 64; ++k)
            if (block[k]) expected |= uint64_t(1) << k;
        EXPECT_EQ(jpeg::NonZeroMaskPlain(block.data()), expected);
    }
}

// Single values at the ends of each 32-value load, against shifts from none to
// past the value's bits: where |v| >> al leaves something, where exactly 1 and
// where it is odd (the sign never matters, -32768 is 32768).
TEST(JpegEncodeBlock, ShiftedMasksMarkWhatTheShiftLeaves) {
    struct Case {
        int16_t value;
        int al;
        bool nonzero, one, low;
    };
    const Case cases[] = {
        {0, 0, false, false, false},     {1, 0, true, true, true},         {-1, 0, true, true, true},
        {1, 1, false, false, false},     {-1, 1, false, false, false},     {2, 1, true, true, true},
        {-2, 1, true, true, true},       {3, 1, true, true, true},         {-3, 1, true, true, true},
        {4, 1, true, false, false},      {-4, 1, true, false, false},      {6, 1, true, false, true},
        {-6, 1, true, false, true},      {3, 2, false, false, false},      {4, 2, true, true, true},
        {-7, 2, true, true, true},       {8, 2, true, false, false},       {-9, 2, true, false, false},
        {-12, 2, true, false, true},     {32767, 13, true, false, true},   {32767, 14, true, true, true},
        {-32768, 15, true, true, true},  {-32768, 14, true, false, false}, {-32767, 15, false, false, false},
        {-32767, 13, true, false, true},
    };
    using Masks = jpeg::ShiftedMasks (*)(const int16_t*, int);
    for (const Masks masks : {Masks(jpeg::ShiftedPlain), Masks(jpeg::Shifted)})
        for (const Case& c : cases)
            for (const int k : {0, 1, 15, 16, 31, 32, 47, 63}) {
                int16_t block[64] = {};
                block[k] = c.value;
                const jpeg::ShiftedMasks m = masks(block, c.al);
                EXPECT_EQ(m.nonzero, uint64_t(c.nonzero) << k) << c.value << " >> " << c.al << " at " << k;
                EXPECT_EQ(m.ones, uint64_t(c.one) << k) << c.value << " >> " << c.al << " at " << k;
                EXPECT_EQ(m.low, uint64_t(c.low) << k) << c.value << " >> " << c.al << " at " << k;
            }
}

TEST(JpegEncodeBlock, VectorShiftedMasksMatchThePlainOnes) {
    if (!jpeg::VectorEncodeBlock()) GTEST_SKIP() << "no vector code on this processor";
    std::mt19937 rng(23);
    for (const int bits : {1, 3, 11, 16})
        for (const int density : {0, 8, 40, 64})
            for (int n = 0; n < 200; ++n) {
                int16_t block[64];
                for (int16_t& v : block)
                    v = int(rng() % 64) < density ? int16_t(int32_t(rng() % (1u << bits)) - (1 << (bits - 1))) : 0;
                for (const int al : {0, 1, 2, 5, 13}) {
                    const jpeg::ShiftedMasks vector = jpeg::Shifted(block, al), plain = jpeg::ShiftedPlain(block, al);
                    ASSERT_EQ(vector.nonzero, plain.nonzero) << bits << " " << density << " " << n << " " << al;
                    ASSERT_EQ(vector.ones, plain.ones) << bits << " " << density << " " << n << " " << al;
                    ASSERT_EQ(vector.low, plain.low) << bits << " " << density << " " << n << " " << al;
                }
            }
}

// The two high halves against the quotient itself, for every entry and every
// dividend below 2^15 (the quantiser's |v| + 8 q stays there for every
// transform of samples); multiplier and scale fit their 16 bits.
TEST(JpegEncodeBlock, DivisorMultipliersGiveExactQuotients) {
    for (int q = 1; q <= 255; ++q) {
        const uint32_t d = uint32_t(q) << jpeg::fdct::kOutputFractionBits;
        const uint32_t m = jpeg::Divisors::Multiplier(int(d));
        const int shift = jpeg::Divisors::Shift(int(d));
        ASSERT_GT(m, 0u) << q;
        ASSERT_GE(shift, 0) << q;
        ASSERT_LE(shift, 15) << q;
        const uint32_t scale = 1u << (16 - shift);
        for (uint32_t n = 0; n < 32768; ++n)
            ASSERT_EQ((n * m >> 16) * scale >> 16, n / d) << n << " / " << d;
    }
}

// The tables a Divisors holds, position by position, in the transform's
// transposed order: zig-zag position k of the table is natural (v, u) and
// lands at u * 8 + v.
TEST(JpegEncodeBlock, DivisorsHoldEachEntrysTerms) {
    uint8_t table[64];
    for (int k = 0; k < 64; ++k) table[k] = uint8_t(k * 4 + 1);  // all different
    jpeg::Divisors divisors;
    divisors.Set(table);
    constexpr int scale = 1 << jpeg::fdct::kOutputFractionBits;
    for (int zz = 0; zz < 64; ++zz) {
        const int natural = jpeg::kZigZag[zz], v = natural / 8, u = natural % 8, at = u * 8 + v;
        const int q = table[zz];
        EXPECT_EQ(divisors.divisor[at], scale * q) << zz;
        EXPECT_EQ(divisors.half[at], scale * q / 2) << zz;
        EXPECT_EQ(divisors.multiplier[at], jpeg::Divisors::Multiplier(scale * q)) << zz;
        EXPECT_EQ(divisors.scale[at], 1 << (16 - jpeg::Divisors::Shift(scale * q))) << zz;
    }
}

// The plain quantisation itself: a coefficient sixteen times its size, from
// the transposed position of zig-zag position 2 (row 1, column 0) to zig-zag
// order, rounding half away from zero.
TEST(JpegEncodeBlock, PlainQuantisationRoundsHalfAwayFromZero) {
    struct Case {
        int16_t value;  // the transform's output
        uint8_t q;
    };
    const Case cases[] = {{0, 1},       {7, 1},        {8, 1},       {-8, 1},      {-9, 1},    {16 * 7, 2},
                          {-16 * 7, 2}, {16 * 5, 10},  {16 * 5 - 1, 10}, {-16 * 5, 10}, {16 * 4, 10}, {-16 * 4, 10},
                          {16383, 1},   {-16384, 1},   {-16384, 255}, {16 * 127, 255}, {16 * 128, 255}};
    for (const Case& c : cases) {
        int16_t transposed[64] = {}, out[64];
        uint8_t table[64];
        std::memset(table, c.q, sizeof table);
        transposed[1] = c.value;
        jpeg::Divisors divisors;
        divisors.Set(table);
        jpeg::QuantisePlain(transposed, divisors, out);
        const double exact = double(c.value) / 16 / c.q;
        const long rounded = exact >= 0 ? long(exact + 0.5) : -long(-exact + 0.5);
        EXPECT_EQ(out[2], int16_t(rounded)) << c.value << " / " << int(c.q);
        for (int k = 0; k < 64; ++k)
            if (k != 2) EXPECT_EQ(out[k], 0) << k;
    }
}

}  // namespace
