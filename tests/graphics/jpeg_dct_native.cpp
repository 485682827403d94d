// The transforms' vector passes against the plain ones. The transforms are the
// library's inside, linked here statically (the DLL does not export them).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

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
    };
    for (const Kind& kind : kinds)
        for (int n = 0; n < 2000; ++n) {
            int16_t block[64];
            for (int i = 0; i < 64; ++i) block[i] = kind.value(i);
            int16_t inverse[64], inversePlain[64], forward[64], forwardPlain[64];
            std::memcpy(inverse, block, sizeof block);
            std::memcpy(inversePlain, block, sizeof block);
            std::memcpy(forward, block, sizeof block);
            std::memcpy(forwardPlain, block, sizeof block);
            jpeg::InverseDCT(inverse);
            jpeg::InverseDCTPlain(inversePlain);
            jpeg::ForwardDCT(forward);
            jpeg::ForwardDCTPlain(forwardPlain);
            ASSERT_EQ(std::memcmp(inverse, inversePlain, sizeof block), 0) << kind.name << " " << n;
            ASSERT_EQ(std::memcmp(forward, forwardPlain, sizeof block), 0) << kind.name << " " << n;
        }
}

}  // namespace
