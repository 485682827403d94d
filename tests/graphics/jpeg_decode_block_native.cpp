// The decoder's vector colour terms against the plain ones, bit for bit.
// Linked statically: the DLL does not export them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "jpeg_decode_block.h"

namespace {

// Samples in range, beyond it on both sides (the inverse transform gives any
// 16-bit value) and the values at the edges of the limits.
TEST(JpegDecodeBlock, VectorChromaTermsMatchThePlainOnes) {
    if (!jpeg::VectorDecodeBlock()) GTEST_SKIP() << "no vector code on this processor";
    std::mt19937 rng(21);
    const int16_t edges[] = {-32768, -129, -128, -127, -1, 0, 1, 126, 127, 128, 32767};
    struct Kind {
        const char* name;
        std::function<int16_t()> value;
    };
    const Kind kinds[] = {
        {"samples", [&] { return int16_t(int(rng() % 256) - 128); }},
        {"whole range", [&] { return int16_t(rng()); }},
        {"edges", [&] { return edges[rng() % std::size(edges)]; }},
        {"near zero", [&] { return int16_t(int(rng() % 9) - 4); }},
    };
    for (const Kind& kind : kinds)
        for (int n = 0; n < 2000; ++n) {
            int16_t cb[64], cr[64];
            for (int i = 0; i < 64; ++i) {
                cb[i] = kind.value();
                cr[i] = kind.value();
            }
            int16_t vector[3][64], plain[3][64];
            jpeg::ChromaTerms(cb, cr, vector[0], vector[1], vector[2]);
            jpeg::ChromaTermsPlain(cb, cr, plain[0], plain[1], plain[2]);
            ASSERT_EQ(std::memcmp(vector, plain, sizeof vector), 0) << kind.name << " " << n;
        }
}

// Whole MCUs of each sampling written into a wider picture: the vector
// version stores the same pixels as the plain one and nothing beside them.
TEST(JpegDecodeBlock, VectorColourMatchesThePlainOne) {
    if (!jpeg::VectorDecodeBlock()) GTEST_SKIP() << "no vector code on this processor";
    std::mt19937 rng(31);
    struct Kind {
        const char* name;
        std::function<int16_t()> value;
        bool flatChroma;  // each chroma block one value throughout (blocks of DC alone)
    };
    const Kind kinds[] = {
        {"samples", [&] { return int16_t(int(rng() % 256) - 128); }, false},
        {"whole range", [&] { return int16_t(rng()); }, false},
        {"near the limits", [&] { return int16_t(int(rng() % 40) + (rng() % 2 ? 108 : -148)); }, false},
        {"flat chroma samples", [&] { return int16_t(int(rng() % 256) - 128); }, true},
        {"flat chroma whole range", [&] { return int16_t(rng()); }, true},
        {"flat chroma near the limits", [&] { return int16_t(int(rng() % 40) + (rng() % 2 ? 108 : -148)); }, true},
    };
    struct Sampling {
        int h, v;
    };
    constexpr int kStride = 37, kRows = 18;
    for (const Kind& kind : kinds)
        for (const Sampling sampling : {Sampling{1, 1}, Sampling{2, 1}, Sampling{2, 2}})
            for (int n = 0; n < 300; ++n) {
                alignas(16) int16_t data[6][64];
                const int count = sampling.h * sampling.v + 2;
                const int16_t* blocks[6];
                for (int b = 0; b < count; ++b) {
                    for (int16_t& v : data[b]) v = kind.value();
                    if (kind.flatChroma && b >= count - 2)
                        for (int16_t& v : data[b]) v = data[b][0];
                    blocks[b] = data[b];
                }
                std::vector<uint32_t> vector(size_t(kStride) * kRows, 0xDEADBEEF), plain = vector;
                const size_t at = size_t(kStride) + 3;
                jpeg::ColourMCU(sampling.h, sampling.v, blocks, vector.data() + at, kStride);
                jpeg::ColourMCUPlain(sampling.h, sampling.v, blocks, plain.data() + at, kStride);
                ASSERT_TRUE(vector == plain) << kind.name << " " << sampling.h << "x" << sampling.v << " " << n;
            }
}

// The plain terms are the conversion's products plus a half, truncated toward
// zero, for every sample value; values beyond a sample's range count as its ends.
TEST(JpegDecodeBlock, PlainChromaTermsAreTheRoundedProducts) {
    for (int from = -192; from < 192; from += 64) {
        int16_t cb[64], cr[64], addB[64], subG[64], addR[64];
        for (int i = 0; i < 64; ++i) {
            cb[i] = int16_t(from + i);
            cr[i] = int16_t(-(from + i));
        }
        jpeg::ChromaTermsPlain(cb, cr, addB, subG, addR);
        for (int i = 0; i < 64; ++i) {
            const auto limited = [](int v) { return v < -128 ? -128 : (v > 127 ? 127 : v); };
            const double b = limited(cb[i]), r = limited(cr[i]);
            EXPECT_EQ(addB[i], int(1.772 * b + 0.5)) << cb[i];
            EXPECT_EQ(addR[i], int(1.402 * r + 0.5)) << cr[i];
            EXPECT_EQ(subG[i], int(0.34414 * b + 0.5) + int(0.71414 * r + 0.5)) << cb[i] << " " << cr[i];
        }
    }
}

}  // namespace
