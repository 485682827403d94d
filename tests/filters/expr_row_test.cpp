// The row routine against the four separate blocks: channels whose code
// agrees up to some point run that part once, and must still give what the
// blocks give one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "expr_probe.h"
#include "expr_run.h"

namespace {

struct RowCase {
    const char* channels[3];
    bool shares;  // whether the row routine runs a common part once
};

const RowCase RowCases[] = {
    {{"rad(c2d(x - X / 2, y - Y / 2) + m / 4, m, z)", "rad(c2d(x - X / 2, y - Y / 2) + m / 4, m, z)",
      "rad(c2d(x - X / 2, y - Y / 2) + m / 4, m, z)"},
     true},
    {{"src(x * 3 % X, y + z, z)", "src(x * 3 % X, y + z, z)", "src(x * 3 % X, y + z, z)"}, true},
    {{"c2d(x - X / 2, y - Y / 2) * 3 + c", "c2d(x - X / 2, y - Y / 2) * 3 + c",
      "c2d(x - X / 2, y - Y / 2) * 3 + c"},
     true},
    {{"d * d % 13 + z * 40", "d * d % 13 + z * 40", "d * d % 13 + z * 40"}, true},
    {{"m * m / 5 + r", "m * m / 5 + g", "m * m / 5 + b"}, true},
    // Too short a common part to be worth copying its state.
    {{"m * 2 + r", "m * 2 + g", "m * 2 + b"}, false},
    // A conditional after the common part, with the channel inside it.
    {{"x > X / 2 ? c : 255 - c", "x > X / 2 ? c : 255 - c", "x > X / 2 ? c : 255 - c"}, true},
    // Only the test before the conditional is common outside it: too short to share.
    {{"y & 1 ? x * 9 + z : x * 9 - z", "y & 1 ? x * 9 + z : x * 9 - z", "y & 1 ? x * 9 + z : x * 9 - z"}, false},
    {{"(x * y) % 251, m + z", "(x * y) % 251, m + z", "(x * y) % 251, m + z"}, true},
    // Constant weights taken back into immediates after the common part.
    {{"x * x % 7 + cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)", "x * x % 7 + cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)",
      "x * x % 7 + cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)"},
     true},
    {{"cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16) + x", "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16) + x",
      "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16) + x"},
     false},
    // Green equals red and is taken from it; blue shares red's start.
    {{"m * m % 9 + z", "m * m % 9 + 0", "m * m % 9 + z"}, true},
    // Split where the value stack is empty: after a comma, before a second operand.
    {{"x * y % 7 - m * 3, 3 + z", "x * y % 7 - m * 3, 3 + z", "x * y % 7 - m * 3, 3 + z"}, true},
    {{"(x * y % 7, 3) * (z + 2)", "(x * y % 7, 3) * (z + 2)", "(x * y % 7, 3) * (z + 2)"}, true},
    // Only a part common to every channel computed is shared.
    {{"x * y % 11 - z * 9", "0", "x * y % 11 - z * 9"}, false},
    {{"x * y + z", "x * y + z", "x * y"}, false},
    // State carried between channels and pixels: never shared.
    {{"put(z, x * 5), get(z) + y", "put(z, x * 5), get(z) + y", "put(z, x * 5), get(z) + y"}, false},
    {{"x * 9 + rnd(-5, 5)", "x * 9 + rnd(-5, 5)", "x * 9 + rnd(-5, 5)"}, false},
    {{"rnd(0, 10) + z", "rnd(0, 10) + z", "rnd(0, 10) + z"}, false},
    // The seed in a register through the row, on across rows and channels.
    {{"r + rnd(-32, 32)", "g + rnd(-32, 32)", "b + rnd(-32, 32)"}, false},
    {{"rnd(5, 5) + rnd(x, 300)", "rnd(-2147483648, 2147483647)", "y & 1 ? rnd(7, -7) : put(0, rnd(0, 9))"}, false},
    // A fetched byte needs no clamping, unless another value can arrive in its place.
    {{"y & 1 ? 300 : src(x, y, z)", "x & 1 ? -5 : src(x, y, 1)", "src(x, y, x)"}, false},
    // A dropped first value leaves no code: all three start with the same fetch.
    {{"src(x, y, z), 999", "999, src(x, y, z)", "src(x, y, z) + 200"}, true},
    {{"(y & 1 ? 300 : rad(x, y, 2)) + 0", "y > 2 ? src(x, y, 1) : -1", "src(x, y, -1)"}, false},
    // The channels differ only in the byte taken from one fetched pixel.
    {{"src(x, y, z)", "src(x, y, z)", "src(x, y, z)"}, true},
    {{"rad(x * 9, y, 2)", "rad(x * 9, y, 3)", "rad(x * 9, y, 0)"}, true},
};

uint32_t ClampByte(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v); }

class RowRoutine : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowRoutine, MatchesTheSeparateBlocks) {
    const RowCase& c = GetParam();
    constexpr int Width = 37, Height = 23;
    ExprCompiler compiler;
    for (int n = 0; n < 3; ++n) ASSERT_FALSE(compiler.CompileChannel(n, c.channels[n]).error) << c.channels[n];
    compiler.BuildPrologue();

    Buffer source, destination;
    ASSERT_TRUE(source.Alloc(Pair<int>{Width, Height}));
    ASSERT_TRUE(destination.Alloc(Pair<int>{Width, Height}));
    std::mt19937 rng(31);
    std::vector<uint32_t> before(size_t(Width) * Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            *source.At(x, y) = uint32_t(rng());
            *destination.At(x, y) = before[size_t(y) * Width + x] = uint32_t(rng());
        }
    int32_t sliders[8] = {3, 50, 100, 150, 200, 250, 7, 9};
    auto context = std::make_unique<FilterContext>();
    RunExpressionFilter(compiler.Code(), *context, sliders, source, destination, false, nullptr);

    // The blocks one at a time, in channel order, on a context of their own.
    auto code = compiler.Code().Executable();
    auto separate = std::make_unique<FilterContext>();
    separate->BeginRun(source.At(0, 0), source.stride, Width, Height, sliders);
    int mismatches = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            separate->x = x;
            separate->y = y;
            code->prologue(source.At(x, y), separate.get());
            uint32_t expected = before[size_t(y) * Width + x] & PixelTag::TagMask;
            for (int n = 0; n < 3; ++n) expected |= ClampByte(code->channel[n](separate.get())) << (16 - 8 * n);
            if (*destination.At(x, y) != expected && ++mismatches < 5)
                ADD_FAILURE() << c.channels[0] << " at " << x << "," << y << std::hex << ": row "
                              << *destination.At(x, y) << ", blocks " << expected;
        }
    EXPECT_EQ(mismatches, 0);

    // Sharing shows as a shorter row routine than one built without splits.
    const std::vector<const std::vector<uint8_t>*> blocks = {&compiler.Code().Block(0), &compiler.Code().Block(1),
                                                             &compiler.Code().Block(2), &compiler.Code().Block(3)};
    ExprMarks noSplits[3];
    for (int n = 0; n < 3; ++n) {
        noSplits[n] = compiler.Code().Marks(n);
        noSplits[n].splits.clear();
    }
    const ExprMarks* marks[3] = {&noSplits[0], &noSplits[1], &noSplits[2]};
    const int none[3] = {-1, -1, -1};
    ExprExecutable unshared(blocks, none, marks);
    int sameAs[3] = {-1, -1, -1};
    for (int n = 1; n < 3; ++n)
        for (int k = 0; k < n && sameAs[n] < 0; ++k)
            if (compiler.Code().Block(1 + n) == compiler.Code().Block(1 + k) &&
                std::string(c.channels[n]).find("rnd") == std::string::npos &&
                std::string(c.channels[n]).find("put") == std::string::npos)
                sameAs[n] = k;
    ExprExecutable sameOnly(blocks, sameAs, marks);
    EXPECT_EQ(code->rowCode.size() < sameOnly.rowCode.size(), c.shares) << c.channels[0];
    EXPECT_LE(code->rowCode.size(), unshared.rowCode.size());
}

INSTANTIATE_TEST_SUITE_P(Expressions, RowRoutine, ::testing::ValuesIn(RowCases));

}  // namespace

// src and rad with a number or z as the channel take the whole pixel first,
// rnd with constant bounds folds its range, a division by a power of two
// shifts: the same as with the argument
// computed at run time, for every channel number (the tag byte, numbers
// outside 0..3) and for ranges empty, reversed and wrapping; rnd pixel after
// pixel on one seed.
struct ChannelCase {
    const char* constant;
    const char* computed;
};

const ChannelCase ChannelCases[] = {
    {"src(x, y, z)", "src(x, y, z + x * 0)"},
    {"src(x * 3 - 2, y - 1, 0)", "src(x * 3 - 2, y - 1, y * 0)"},
    {"src(x, y, 1)", "src(x, y, 1 + y * 0)"},
    {"src(y, x, 2)", "src(y, x, 2 + y * 0)"},
    {"src(x, y, 3)", "src(x, y, 3 + x * 0)"},
    {"src(x + 9, y * 2, -1)", "src(x + 9, y * 2, -1 + x * 0)"},
    {"src(x, y, 2147483647)", "src(x, y, 2147483647 + x * 0)"},
    {"src(x, y, -2147483648)", "src(x, y, -2147483647 - 1 + x * 0)"},
    {"rad(x * 40, m, z)", "rad(x * 40, m, z + x * 0)"},
    {"rad(c2d(x - X / 2, y - Y / 2), m * 2, 3)", "rad(c2d(x - X / 2, y - Y / 2), m * 2, 3 + x * 0)"},
    {"rad(-x * 77, -m, 6)", "rad(-x * 77, -m, 6 + x * 0)"},
    {"rnd(-32, 32)", "rnd(-32 + x * 0, 32)"},
    {"c + rnd(0, 255)", "c + rnd(x * 0, 255)"},
    {"rnd(5, 5) * 3 + rnd(1, 2)", "rnd(5 + x * 0, 5) * 3 + rnd(1 + x * 0, 2)"},
    {"rnd(7, -7)", "rnd(7 + x * 0, -7)"},
    {"rnd(-2147483648, 2147483647)", "rnd(-2147483647 - 1 + x * 0, 2147483647)"},
    {"rnd(2147483647, -2147483648)", "rnd(2147483647 + x * 0, -2147483647 - 1)"},
    {"rnd(-(3), ~4)", "rnd(-(3) + x * 0, ~4)"},
    {"rnd((1, 9), 20)", "rnd((1, 9) + x * 0, 20)"},
    // Division by a power of two as shifts, rounding toward zero.
    {"(x * 37 - 200) / 4", "(x * 37 - 200) / (4 + x * 0)"},
    {"(y * 1000 - x * 77777) % 8", "(y * 1000 - x * 77777) % (8 + x * 0)"},
    {"(x - 6) * 300000007 / 1073741824", "(x - 6) * 300000007 / (1073741824 + x * 0)"},
    {"(x - 6) * 300000007 % 1073741824", "(x - 6) * 300000007 % (1073741824 + x * 0)"},
    {"(-2147483647 - 1 + x) / 2", "(-2147483647 - 1 + x) / (2 + x * 0)"},
    {"(x * 123456789 - y) % 2", "(x * 123456789 - y) % (2 + x * 0)"},
    {"(x - 6) / -4", "(x - 6) / (-4 + x * 0)"},
};

class ConstantArguments : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ConstantArguments, GiveWhatComputedOnesGive) {
    const ChannelCase& c = GetParam();
    ExprProbe constant(13, 11), computed(13, 11);
    std::mt19937 rng(5);
    for (size_t n = 0; n < constant.Image().size(); ++n) constant.Image()[n] = computed.Image()[n] = uint32_t(rng());
    for (int channel = 0; channel < 3; ++channel) {
        ASSERT_FALSE(constant.Compile(c.constant, channel).error);
        ASSERT_FALSE(computed.Compile(c.computed, channel).error);
        constant.BeginRun();
        computed.BeginRun();
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(constant.RunAt(x, y, channel), computed.RunAt(x, y, channel))
                    << c.constant << " channel " << channel << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Expressions, ConstantArguments, ::testing::ValuesIn(ChannelCases));

// Rounded square roots (sqr, c2m and the prologue's m) at exact squares, just
// below and above them, at the halfway points k*k + k and k*k + k + 1, and on
// both sides of where the double square root stops being enough.
uint64_t RoundedRoot(uint64_t n) {
    uint64_t k = uint64_t(std::sqrt(double(n)));
    while (k > 0 && k * k > n) --k;
    while ((k + 1) * (k + 1) <= n && k + 1 < (1ULL << 32)) ++k;
    return n - k * k > k ? k + 1 : k;  // above k + 1/2 exactly when n > k*k + k
}

TEST(SquareRoots, RoundLikeTheExactRoot) {
    std::vector<uint64_t> numbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint64_t k : {3ULL, 1000ULL, 46340ULL, 46341ULL, (1ULL << 24) - 1, 1ULL << 24, (1ULL << 24) + 1,
                       (1ULL << 26) + 3, 3037000499ULL})
        for (uint64_t n : {k * k - 1, k * k, k * k + 1, k * k + k, k * k + k + 1, (k + 1) * (k + 1) - 1})
            numbers.push_back(n);
    numbers.push_back(1ULL << 48);
    numbers.push_back((1ULL << 48) - 1);
    ExprProbe probe;
    probe.Compile("c2m(get(0), get(1))");
    probe.BeginRun();
    for (uint64_t n : numbers) {
        // c2m(a, b) with b = 0 or 1 and a*a + b*b = n where n allows it; sqr for 32-bit n.
        uint64_t a = uint64_t(std::sqrt(double(n)));
        while (a * a > n) --a;
        for (uint64_t b : {0ULL, 1ULL}) {
            if (a * a + b > n || a > 0x7FFFFFFF) continue;
            const uint64_t sum = a * a + b;
            probe.Context().cells[0] = int32_t(a);
            probe.Context().cells[1] = int32_t(b);
            EXPECT_EQ(probe.RunAt(0, 0), int32_t(uint32_t(RoundedRoot(sum)))) << "c2m(" << a << ", " << b << ")";
        }
    }
    // The halfway points above 2^31: (j*j)^2 + j^2 = k*k + k for k = j*j, which
    // rounds down, and (j*j - 1)^2 + j^2 = k*k + k + 1 for k = j*j - 1, which rounds up.
    for (int64_t j : {3LL, 100LL, 4095LL, 4096LL, 4097LL, 20000LL, 46340LL})
        for (int64_t a : {j * j, j * j - 1}) {
            probe.Context().cells[0] = int32_t(a);
            probe.Context().cells[1] = int32_t(j);
            const uint64_t sum = uint64_t(a * a + j * j);
            ASSERT_EQ(RoundedRoot(sum), uint64_t(a == j * j ? a : a + 1));
            EXPECT_EQ(probe.RunAt(0, 0), int32_t(uint32_t(RoundedRoot(sum)))) << "c2m(" << a << ", " << j << ")";
        }
    ExprProbe square;
    square.Compile("sqr(get(0))");
    square.BeginRun();
    for (uint64_t n : numbers) {
        if (n > 0x7FFFFFFF) continue;
        square.Context().cells[0] = int32_t(n);
        EXPECT_EQ(square.RunAt(0, 0), int32_t(RoundedRoot(n))) << "sqr(" << n << ")";
    }
}

// m over images whose centre distances cross exact squares and halfway points.
TEST(SquareRoots, DistanceFromTheCentre) {
    for (auto [width, height] : {std::pair{61, 47}, std::pair{2, 2}, std::pair{200, 3}}) {
        ExprProbe probe(width, height);
        probe.Compile("m");
        probe.BeginRun();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int64_t dx = 2 * x - width, dy = 2 * y - height;
                ASSERT_EQ(probe.RunAt(x, y), int32_t(RoundedRoot(uint64_t(dx * dx + dy * dy)) >> 1)) << x << "," << y;
            }
    }
}
