// The transforms' vector passes against the plain ones. The transforms are the
// library's inside, linked here statically (the DLL does not export them).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "jpeg_dct.h"

namespace {

// The vector column passes against the plain ones, bit for bit, on blocks of
// every kind the codec meets and on the whole 16-bit range, where sums wrap.
TEST(JpegTransform, VectorPassesMatchThePlainOnes) {
    if (!jpeg::VectorDCT()) GTEST_SKIP() << "no vector transform on this processor";
    std::mt19937 rng(77);
    struct Kind {
        const char* name;
        std::function<int16_t(int)> value;  // by index in the block
    };
    const Kind kinds[] = {
        {"small coefficients", [&](int) { return int16_t(int(rng() % 2048) - 1024); }},
        {"whole range", [&](int) { return int16_t(rng()); }},
        {"samples", [&](int) { return int16_t(int(rng() % 256) - 128); }},
        {"DC only rows", [&](int i) { return i % 8 == 0 ? int16_t(int(rng() % 4096) - 2048) : int16_t(0); }},
        {"extremes", [&](int) { return rng() % 2 ? int16_t(32767) : int16_t(-32768); }},
        {"sparse", [&](int) { return rng() % 8 == 0 ? int16_t(int(rng() % 512) - 256) : int16_t(0); }},
        // The right half zero: the inverse transform's shorter first pass.
        {"left half", [&](int i) { return i % 8 < 4 ? int16_t(rng()) : int16_t(0); }},
        {"left half small", [&](int i) { return i % 8 < 4 ? int16_t(int(rng() % 512) - 256) : int16_t(0); }},
        // The lower half zero: a shorter second pass; both halves: both passes.
        {"top half", [&](int i) { return i < 32 ? int16_t(rng()) : int16_t(0); }},
        {"top left quarter", [&](int i) { return i < 32 && i % 8 < 4 ? int16_t(rng()) : int16_t(0); }},
        {"top left quarter small",
         [&](int i) { return i < 32 && i % 8 < 4 ? int16_t(int(rng() % 512) - 256) : int16_t(0); }},
        // Only one coefficient of the lower half: no shorter second pass.
        {"top left quarter and one more",
         [&](int i) { return i < 32 && i % 8 < 4 ? int16_t(rng()) : i == 33 ? int16_t(rng() | 1) : int16_t(0); }},
        // Two rows or columns: shorter still.
        {"left two columns", [&](int i) { return i % 8 < 2 ? int16_t(rng()) : int16_t(0); }},
        {"top two rows", [&](int i) { return i < 16 ? int16_t(rng()) : int16_t(0); }},
        {"top left two by two", [&](int i) { return i < 16 && i % 8 < 2 ? int16_t(rng()) : int16_t(0); }},
        {"top left two by two small",
         [&](int i) { return i < 16 && i % 8 < 2 ? int16_t(int(rng() % 512) - 256) : int16_t(0); }},
        // One coefficient beyond: the longer pass (a small one could vanish in the first pass).
        {"top left two by two and one to the right",
         [&](int i) { return i < 16 && i % 8 < 2 ? int16_t(rng()) : i == 2 ? int16_t(rng() | 1) : int16_t(0); }},
        {"top left two by two and one below",
         [&](int i) { return i < 16 && i % 8 < 2 ? int16_t(rng()) : i == 17 ? int16_t(rng() | 1) : int16_t(0); }},
    };
    for (const Kind& kind : kinds)
        for (int n = 0; n < 2000; ++n) {
            int16_t block[64];
            for (int i = 0; i < 64; ++i) block[i] = kind.value(i);
            int16_t inverse[64], inversePlain[64];
            std::memcpy(inverse, block, sizeof block);
            std::memcpy(inversePlain, block, sizeof block);
            jpeg::InverseDCT(inverse);
            jpeg::InverseDCTPlain(inversePlain);
            ASSERT_EQ(std::memcmp(inverse, inversePlain, sizeof block), 0) << kind.name << " " << n;
        }
}

// A block whose only coefficient is its DC, filled in place, is what the whole
// transform gives for it, over the 16-bit range.
TEST(JpegTransform, BlockOfDCAloneFilledInPlace) {
    std::vector<int16_t> values = {0, 1, -1, 7, -8, 1023, -1024, 2047, -2048, 32767, -32768};
    std::mt19937 rng(79);
    for (int n = 0; n < 500; ++n) values.push_back(int16_t(rng()));
    for (const int16_t dc : values) {
        int16_t block[64] = {dc}, transformed[64] = {dc};
        jpeg::InverseDCTOfDCInPlace(block);
        jpeg::InverseDCTPlain(transformed);
        ASSERT_EQ(std::memcmp(block, transformed, sizeof block), 0) << dc;
    }
}

// Coefficients stored transposed give the same samples as the block in
// natural order, through the vector code and the plain one.
TEST(JpegTransform, TransposedInputGivesTheSameSamples) {
    std::mt19937 rng(78);
    struct Kind {
        const char* name;
        std::function<int16_t(int)> value;  // by natural index
    };
    const Kind kinds[] = {
        {"whole range", [&](int) { return int16_t(rng()); }},
        {"coefficients", [&](int) { return int16_t(int(rng() % 2048) - 1024); }},
        {"left half", [&](int i) { return i % 8 < 4 ? int16_t(int(rng() % 2048) - 1024) : int16_t(0); }},
        {"top half", [&](int i) { return i < 32 ? int16_t(int(rng() % 2048) - 1024) : int16_t(0); }},
        {"top left quarter", [&](int i) { return i < 32 && i % 8 < 4 ? int16_t(rng()) : int16_t(0); }},
        {"top left two by two", [&](int i) { return i < 16 && i % 8 < 2 ? int16_t(rng()) : int16_t(0); }},
    };
    for (const Kind& kind : kinds)
        for (int n = 0; n < 1000; ++n) {
            int16_t natural[64], transposed[64];
            for (int i = 0; i < 64; ++i) natural[i] = kind.value(i);
            for (int i = 0; i < 64; ++i) transposed[i % 8 * 8 + i / 8] = natural[i];
            int16_t plainT[64];
            std::memcpy(plainT, transposed, sizeof plainT);
            jpeg::InverseDCTPlain(natural);
            jpeg::InverseDCTOfTransposedPlain(plainT);
            jpeg::InverseDCTOfTransposed(transposed);
            ASSERT_EQ(std::memcmp(plainT, natural, sizeof natural), 0) << kind.name << " " << n;
            ASSERT_EQ(std::memcmp(transposed, natural, sizeof natural), 0) << kind.name << " " << n;
        }
}

}  // namespace
