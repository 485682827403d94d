// The encoder's vector colour conversion and quantisation against the plain
// versions, bit for bit. Linked statically: the DLL does not export them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "jpeg_encode_block.h"

namespace {

// Pixels of every kind, read from inside a wider picture (rows apart by more
// than 8) and from an odd width, so the row step is taken from the caller.
TEST(JpegEncodeBlock, VectorColourConversionMatchesThePlainOne) {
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
    };
    for (const Kind& kind : kinds)
        for (const int width : {8, 13, 640}) {
            std::vector<uint32_t> pixels(size_t(width) * 8);
            for (int n = 0; n < 200; ++n) {
                for (uint32_t& p : pixels) p = kind.pixel();
                const int x = int(rng() % unsigned(width - 7));
                for (const bool colour : {false, true}) {
                    int16_t vector[3][64] = {}, plain[3][64] = {};
                    jpeg::ToYCbCr(pixels.data() + x, width, colour, vector);
                    jpeg::ToYCbCrPlain(pixels.data() + x, width, colour, plain);
                    ASSERT_EQ(std::memcmp(vector, plain, sizeof vector), 0)
                        << kind.name << " width " << width << " colour " << colour << " " << n;
                }
            }
        }
}

// Every table entry, coefficients over the whole 16-bit range (where quotients
// by small entries leave it), multiples of the entry and their neighbours
// (where a quotient estimate lands on a whole number) and halfway values.
TEST(JpegEncodeBlock, VectorQuantisationMatchesThePlainOne) {
    if (!jpeg::VectorEncodeBlock()) GTEST_SKIP() << "no vector code on this processor";
    std::mt19937 rng(9);
    struct Kind {
        const char* name;
        std::function<int16_t(int q)> value;
    };
    const Kind kinds[] = {
        {"whole range", [&](int) { return int16_t(rng()); }},
        {"coefficients", [&](int) { return int16_t(int(rng() % 4096) - 2048); }},
        {"multiples and neighbours",
         [&](int q) { return int16_t((int(rng() % 256) - 128) * q + int(rng() % 3) - 1); }},
        {"halfway", [&](int q) { return int16_t((int(rng() % 256) - 128) * q + q / 2 - int(rng() % 2)); }},
        {"extremes", [&](int) { return rng() % 2 ? int16_t(32767) : int16_t(-32768); }},
    };
    for (const Kind& kind : kinds)
        for (int n = 0; n < 3000; ++n) {
            uint8_t table[64];
            for (int k = 0; k < 64; ++k) table[k] = uint8_t(n < 255 ? n + 1 : 1 + rng() % 255);
            jpeg::Divisors divisors;
            divisors.Set(table);
            int16_t natural[64];  // each against the entry it is divided by
            for (int k = 0; k < 64; ++k) natural[k] = kind.value(divisors.q[k]);
            int16_t vector[64], plain[64];
            jpeg::Quantise(natural, divisors, vector);
            jpeg::QuantisePlain(natural, divisors, plain);
            ASSERT_EQ(std::memcmp(vector, plain, sizeof vector), 0) << kind.name << " " << n;
        }
}

// Transform and quantisation at once against the plain stages one after the
// other: samples of every kind (the encoder's domain) and the whole 16-bit
// range, under fine and coarse tables.
TEST(JpegEncodeBlock, VectorTransformAndQuantisationMatchThePlainOnes) {
    if (!jpeg::VectorEncodeBlock()) GTEST_SKIP() << "no vector code on this processor";
    std::mt19937 rng(19);
    struct Kind {
        const char* name;
        std::function<int16_t(int i)> value;
    };
    const Kind kinds[] = {
        {"samples", [&](int) { return int16_t(int(rng() % 256) - 128); }},
        {"extreme samples", [&](int) { return rng() % 2 ? int16_t(127) : int16_t(-128); }},
        {"stripes", [&](int i) { return (i + i / 8) % 2 ? int16_t(127) : int16_t(-128); }},
        {"flat", [&](int) { return int16_t(-128 + int(rng() % 3)); }},
        {"whole range", [&](int) { return int16_t(rng()); }},
    };
    for (const Kind& kind : kinds)
        for (int n = 0; n < 1500; ++n) {
            uint8_t table[64];
            for (int k = 0; k < 64; ++k) table[k] = uint8_t(n % 3 == 0 ? 1 : 1 + rng() % 255);
            jpeg::Divisors divisors;
            divisors.Set(table);
            int16_t samples[64], copy[64];
            for (int i = 0; i < 64; ++i) samples[i] = kind.value(i);
            std::memcpy(copy, samples, sizeof copy);
            int16_t again[64], againCopy[64];
            std::memcpy(again, samples, sizeof again);
            std::memcpy(againCopy, samples, sizeof again);
            int16_t vector[64], plain[64];
            jpeg::TransformAndQuantise(samples, divisors, vector);
            jpeg::TransformAndQuantisePlain(copy, divisors, plain);
            ASSERT_EQ(std::memcmp(vector, plain, sizeof vector), 0) << kind.name << " " << n;
            // With the coder's terms: the same coefficients, and the terms and
            // mask CodingTermsPlain gives for them.
            int16_t withTerms[64];
            uint32_t terms[64], plainTerms[64];
            const uint64_t mask = jpeg::TransformQuantiseAndTerms(again, divisors, withTerms, terms);
            ASSERT_EQ(std::memcmp(withTerms, plain, sizeof plain), 0) << kind.name << " " << n;
            ASSERT_EQ(mask, jpeg::CodingTermsPlain(plain, plainTerms)) << kind.name << " " << n;
            ASSERT_EQ(std::memcmp(terms, plainTerms, sizeof terms), 0) << kind.name << " " << n;
            ASSERT_EQ(jpeg::TransformQuantiseAndTermsPlain(againCopy, divisors, withTerms, terms), mask);
            ASSERT_EQ(std::memcmp(terms, plainTerms, sizeof terms), 0) << kind.name << " " << n;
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
        EXPECT_EQ(jpeg::NonZeroMask(block.data()), expected);
    }
}

// Size category and extra bits of single values at every position, from zero
// to both ends of the 16-bit range and at the powers of two where the size
// steps; the mask agrees with NonZeroMask.
TEST(JpegEncodeBlock, CodingTermsGiveSizeAndExtraBits) {
    struct Case {
        int16_t value;
        uint32_t size, extra;
    };
    const Case cases[] = {
        {0, 0, 0},         {1, 1, 1},         {-1, 1, 0},         {2, 2, 2},          {-2, 2, 1},
        {3, 2, 3},         {-3, 2, 0},        {255, 8, 255},      {-255, 8, 0},       {256, 9, 256},
        {-256, 9, 255},    {1023, 10, 1023},  {-1024, 11, 1023},  {32767, 15, 32767}, {-32767, 15, 0},
        {-32768, 16, 0x7FFF},
    };
    using Terms = uint64_t (*)(const int16_t*, uint32_t*);
    for (const Terms terms : {Terms(jpeg::CodingTermsPlain), Terms(jpeg::CodingTerms)})
        for (const Case& c : cases)
            for (const int k : {0, 7, 8, 31, 32, 63}) {
                int16_t block[64] = {};
                block[k] = c.value;
                uint32_t out[64];
                const uint64_t mask = terms(block, out);
                EXPECT_EQ(mask, jpeg::NonZeroMaskPlain(block)) << c.value << " at " << k;
                EXPECT_EQ(out[k] & 255, c.size) << c.value << " at " << k;
                EXPECT_EQ(out[k] >> 8, c.extra) << c.value << " at " << k;
                for (int j = 0; j < 64; ++j)
                    if (j != k) ASSERT_EQ(out[j], 0u) << c.value << " at " << k << ", " << j;
            }
}

TEST(JpegEncodeBlock, VectorCodingTermsMatchThePlainOnes) {
    if (!jpeg::VectorEncodeBlock()) GTEST_SKIP() << "no vector code on this processor";
    std::mt19937 rng(17);
    for (const int bits : {1, 4, 11, 16})
        for (const int density : {0, 8, 40, 64})
            for (int n = 0; n < 200; ++n) {
                int16_t block[64];
                for (int16_t& v : block)
                    v = int(rng() % 64) < density ? int16_t(int32_t(rng() % (1u << bits)) - (1 << (bits - 1))) : 0;
                uint32_t vector[64], plain[64];
                const uint64_t vectorMask = jpeg::CodingTerms(block, vector);
                ASSERT_EQ(vectorMask, jpeg::CodingTermsPlain(block, plain)) << bits << " " << density << " " << n;
                ASSERT_EQ(std::memcmp(vector, plain, sizeof vector), 0) << bits << " " << density << " " << n;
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

// The multiply-and-shift division against the quotient itself, for every
// entry and every dividend the quantisation forms (|v| + q / 2 with |v| up to
// 32768), and the multiplier fits its 16 bits.
TEST(JpegEncodeBlock, DivisorMultipliersGiveExactQuotients) {
    for (int q = 1; q <= 255; ++q) {
        const uint32_t m = jpeg::Divisors::Multiplier(q);
        const int shift = jpeg::Divisors::Shift(q);
        ASSERT_GT(m, 0u) << q;
        ASSERT_LT(shift, 32) << q;
        for (uint32_t n = 0; n <= 32768 + 127; ++n)
            ASSERT_EQ(n * m >> shift, n / uint32_t(q)) << n << " / " << q;
    }
}

// The tables a Divisors holds, position by position: the vector code reads
// half and multiplier in natural order and the shifts in widening order.
TEST(JpegEncodeBlock, DivisorsHoldEachEntrysTerms) {
    uint8_t table[64];
    for (int k = 0; k < 64; ++k) table[k] = uint8_t(k * 4 + 1);  // all different
    jpeg::Divisors divisors;
    divisors.Set(table);
    for (int zz = 0; zz < 64; ++zz) {
        int natural = -1;
        for (int k = 0; k < 64; ++k)
            if (divisors.q[k] == table[zz]) natural = k;
        ASSERT_GE(natural, 0) << zz;
        const int q = table[zz];
        EXPECT_EQ(divisors.half[natural], q / 2) << zz;
        EXPECT_EQ(divisors.multiplier[natural], jpeg::Divisors::Multiplier(q)) << zz;
        const int pair = natural / 16, row = natural / 8 % 2, column = natural % 8;
        EXPECT_EQ(divisors.shift[16 * pair + 8 * (column / 4) + 4 * row + column % 4], uint32_t(jpeg::Divisors::Shift(q)))
            << zz;
    }
}

// The plain quantisation itself: zig-zag order, rounding half away from zero.
TEST(JpegEncodeBlock, PlainQuantisationRoundsHalfAwayFromZero) {
    struct Case {
        int16_t value;
        uint8_t q;
    };
    const Case cases[] = {{0, 1}, {7, 2}, {-7, 2}, {5, 10}, {-5, 10}, {4, 10}, {-4, 10}, {32767, 1}, {-32768, 1}, {-32768, 255}, {254, 255}};
    for (const Case& c : cases) {
        int16_t natural[64] = {}, out[64];
        uint8_t table[64];
        std::memset(table, c.q, sizeof table);
        natural[8] = c.value;  // zig-zag position 2
        jpeg::Divisors divisors;
        divisors.Set(table);
        jpeg::QuantisePlain(natural, divisors, out);
        const double exact = double(c.value) / c.q;
        const long rounded = exact >= 0 ? long(exact + 0.5) : -long(-exact + 0.5);
        EXPECT_EQ(out[2], int16_t(rounded)) << c.value << " / " << int(c.q);
        for (int k = 0; k < 64; ++k)
            if (k != 2) EXPECT_EQ(out[k], 0) << k;
    }
}

}  // namespace
