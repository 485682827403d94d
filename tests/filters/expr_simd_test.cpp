// The vector row routine against the generated scalar one on whole pictures:
// the division edge cases, convolution at the picture's edges, the block tails
// and the selection, at both vector widths.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "expr_run.h"
#include "expr_simd.h"
#include "scoped_simd_level.h"

namespace {

class Selection : public ExprRunEnvironment {
public:
    explicit Selection(bool on) : on_(on) {}
    bool HasSelection() override { return on_; }
    void ProgressStart(const char*, int) override {}
    bool ProgressStep(int) override { return true; }
    void ProgressEnd() override {}

private:
    bool on_;
};

void Fill(Buffer& buffer, int width, int height, uint32_t seed) {
    if (!buffer.Alloc(Pair<int>{width, height})) throw std::bad_alloc();
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *buffer.At(x, y) = uint32_t(rng());
}

// The destination after one run at a level.
std::vector<uint32_t> RunAt(ExprSimdLevel level, ExprCompiler& compiler, const Buffer& source, uint32_t seed,
                            bool selection) {
    ScopedSimdLevel scoped(level);
    auto context = std::make_unique<FilterContext>();
    const int32_t sliders[8] = {3, 250, 17, 0, 128, 99, 1, 255};
    Buffer destination;
    Fill(destination, source.Width(), source.Height(), seed);
    Selection environment(selection);
    RunExpressionFilter(compiler.Code(), *context, sliders, source, destination, false, &environment);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) pixels.push_back(*destination.At(x, y));
    return pixels;
}

const char* const Formulas[] = {
    "(r + g + b) / 3",
    "(0x80000000 + r - r) / (g - g - 1)",  // the most negative number / -1
    "(0x80000000 + r - r) % (g - g - 1)",
    "r * 0x1000000 / (x % 3)",             // / 0 on every third column
    "r * 0x1000000 % (x % 3 - 1)",
    "(r - 128) % (g % 5 - 2)",
    "-r / 7 + (b - 200) % 9 + (x - 60) / -4",
    // Small dividends by constants, as multiplications.
    "(r * 3 + g) / 7 + (r + g + b + 1000) / 255",
    "r * g * b / 12345 + (r << 3 & 2047) / 6 + min(r, 77) * 1000 / 13 + (y & 255) / 3",
    "cnv(1,1,1,1,1,1,1,1,1,9)",
    "cnv(1,2,1,2,4,2,1,2,1,16)",
    "cnv(-1,-1,-1,-1,9,-1,-1,-1,-1,0)",    // divisor 0: the plain sum
    "cnv(y,1,X,1,1,1,1,1,Y,y - 1)",        // weights and divisor from the row
    "x < X / 2 ? r : 255 - r",
    "min(r, g) + max(b, y) - abs(x - 64) + dif(r, b)",
    "i + u * v >> 3 << (x & 7)",
    "ctl(y) + ctl(2) - (y, x)",
    "add(r, g, 200) - sub(b, x, 10) + (r > g && g >= b) * 100 + !(x ^ y) - ~(z | Z)",
    "(c >> 2) * (0xFFFFFFFF >> x) + (c << 28 >> y)",
    "sin(x * 9 - r) / 2 + cos(y) - tan(x + 4 * g) + r2x(b * x, r) + r2y(y, x - 40)",
};

struct Picture {
    int width, height;
};
const Picture Pictures[] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {7, 3}, {8, 2}, {9, 3}, {127, 2}, {128, 3}, {129, 2}, {261, 3}};

class ExprSimdRun : public testing::TestWithParam<ExprSimdLevel> {};

TEST_P(ExprSimdRun, MatchesTheScalarRoutineBitForBit) {
    ExprCompiler compiler;
    for (const char* formula : Formulas) {
        // The formula in red, a fixed one in green, the formula again in blue:
        // channels that share and channels that do not.
        ASSERT_FALSE(compiler.CompileChannel(0, formula).error) << formula;
        ASSERT_FALSE(compiler.CompileChannel(1, "255 - c").error);
        ASSERT_FALSE(compiler.CompileChannel(2, formula).error);
        compiler.BuildPrologue();
        ASSERT_NE(compiler.Code().Executable()->vector, nullptr) << formula;
        for (const Picture& picture : Pictures)
            for (bool selection : {false, true}) {
                Buffer source;
                Fill(source, picture.width, picture.height, uint32_t(picture.width * 31 + picture.height));
                const uint32_t seed = uint32_t(picture.width + 7 * picture.height);
                const std::vector<uint32_t> scalar = RunAt(ExprSimdLevel::Off, compiler, source, seed, selection);
                const std::vector<uint32_t> vector = RunAt(GetParam(), compiler, source, seed, selection);
                ASSERT_EQ(scalar.size(), vector.size());
                for (size_t n = 0; n < scalar.size(); ++n)
                    ASSERT_EQ(vector[n], scalar[n])
                        << formula << " on " << picture.width << " x " << picture.height
                        << (selection ? " with selection" : "") << " at pixel " << n;
            }
    }
}

// Formulas with run state, or with functions the vector routine has no lanes
// for, keep the scalar routine.
TEST(ExprSimd, FormulasWithoutAGraphKeepTheScalarRoutine) {
    const char* const formulas[] = {"r + rnd(0, 4)", "put(r, 1), get(1)", "sqr(r)", "c2d(x, y)", "c2m(x, y)",
                                    "src(x + 1, y, z)", "d", "m", "ctl(x)", "cnv(r,1,1,1,1,1,1,1,1,9)"};
    ExprCompiler compiler;
    for (const char* formula : formulas) {
        ASSERT_FALSE(compiler.CompileChannel(0, "r").error);
        ASSERT_FALSE(compiler.CompileChannel(1, formula).error) << formula;
        ASSERT_FALSE(compiler.CompileChannel(2, "b").error);
        compiler.BuildPrologue();
        EXPECT_EQ(compiler.Code().Executable()->vector, nullptr) << formula;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ExprSimdRun, testing::Values(ExprSimdLevel::Sse2, ExprSimdLevel::Avx2),
                         [](const testing::TestParamInfo<ExprSimdLevel>& info) {
                             return std::string(info.param == ExprSimdLevel::Sse2 ? "Sse2" : "Avx2");
                         });

}  // namespace
