// RunExpressionFilter over whole buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "expr_run.h"

namespace {

// A test picture filled from a seeded generator, so the same size and seed give the same pixels
// again. WithASelectionOnlySelectedPixelsChange relies on this when it builds its reference copy
// from the destination's seed.
struct Image {
    Image(int width, int height, uint32_t seed) {
        // A constructor cannot return early through gtest's ASSERT macros, so a failed allocation
        // leaves by exception before any pixel is touched.
        if (!buffer.Alloc(Pair<int>{width, height})) throw std::bad_alloc();
        std::mt19937 rng(seed);
        // The top byte of every pixel starts at zero, so the only tags in a picture are those a
        // test sets by hand.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) *buffer.At(x, y) = uint32_t(rng()) & 0x00FFFFFFu;
    }
    uint32_t& at(int x, int y) { return *buffer.At(x, y); }
    Buffer buffer;
};

// Compiles the three channels into a compiler of the test's own.
struct Filter {
    // The prologue is built after all three channels have compiled, and again after any later
    // CompileChannel, as the recompiling test does. EXPECT is used because ASSERT does not compile
    // in a constructor; a bad expression is reported with its text.
    Filter(const std::string& red, const std::string& green, const std::string& blue) {
        const std::string texts[3] = {red, green, blue};
        for (int n = 0; n < 3; ++n) EXPECT_FALSE(compiler.CompileChannel(n, texts[n]).error) << texts[n];
        compiler.BuildPrologue();
    }
    void Run(const Buffer& source, Buffer& destination, ExprRunEnvironment* environment = nullptr,
             bool showProgress = false) {
        // The context is a member and so outlives the call: a second Run on the same Filter starts
        // with whatever the first one left in it.
        RunExpressionFilter(compiler.Code(), context, sliders, source, destination, showProgress, environment);
    }
    ExprCompiler compiler;
    FilterContext context;
    // All zero unless a test sets them before Run.
    int32_t sliders[8] = {};
};

// Stands in for the program around a run: it answers the selection question from a flag and
// records every progress call for the test to check afterwards.
class FakeEnvironment : public ExprRunEnvironment {
public:
    bool selection = false;
    // Rows count from 0, so -1 matches no row and the run goes to its end.
    int stopAfterRow = -1;
    std::vector<int> steps;
    // Stays at -1 if ProgressStart is never called, which tells that case from a start with a
    // maximum of 0.
    int started = -1, ended = 0;
    std::string name;
    std::function<void()> onStep;

    bool HasSelection() override { return selection; }
    void ProgressStart(const char* nameKey, int max) override {
        name = nameKey;
        started = max;
    }
    bool ProgressStep(int position) override {
        steps.push_back(position);
        // The hook runs while the filter is between rows, which lets a test change things in the
        // middle of a run.
        if (onStep) onStep();
        return position != stopAfterRow;
    }
    void ProgressEnd() override { ++ended; }
};

TEST(ExprRun, RgbReproducesTheSourceAndKeepsTags) {
    Image source(13, 9, 1), destination(13, 9, 2);
    // The source tag must not reach the result, while the destination's own tag at (7, 1) must
    // survive. The two sit on different pixels, so a mix-up of the buffers shows in either place.
    source.at(3, 4) |= 0x05000000u;
    destination.at(7, 1) |= 0x04000000u;
    Filter filter("r", "g", "b");
    filter.Run(source.buffer, destination.buffer);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) {
            uint32_t expectedTag = x == 7 && y == 1 ? 0x04000000u : 0;
            EXPECT_EQ(destination.at(x, y), (source.at(x, y) & 0x00FFFFFFu) | expectedTag) << x << "," << y;
        }
}

TEST(ExprRun, ResultsAreClampedPerChannel) {
    Image source(4, 3, 3), destination(4, 3, 4);
    // Red falls below the range and gives 0, green exceeds it and gives 255, and blue runs through
    // 0, 100, 200 and 300, the last clamped to 255.
    Filter filter("-5", "300", "x * 100");
    filter.Run(source.buffer, destination.buffer);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(destination.at(x, 1), 0x0000FF00u | uint32_t(std::min(255, x * 100))) << x;
}

TEST(ExprRun, WithASelectionOnlySelectedPixelsChange) {
    Image source(6, 5, 5), destination(6, 5, 6);
    source.at(1, 1) |= PixelTag::Selected;
    source.at(2, 3) |= PixelTag::Selected | PixelTag::Transparent;
    source.at(4, 4) |= PixelTag::Transparent;  // a tag, but not selected
    source.at(5, 0) |= PixelTag::Mark;
    Image before(6, 5, 6);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // The source's tags go into the destination as well, so both buffers agree on which
            // pixels are selected.
            before.at(x, y) = destination.at(x, y) | (source.at(x, y) & PixelTag::TagMask);
            destination.at(x, y) = before.at(x, y);
        }
    Filter filter("255 - r", "255 - g", "255 - b");
    FakeEnvironment environment;
    environment.selection = true;
    filter.Run(source.buffer, destination.buffer, &environment);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            bool selected = source.at(x, y) & PixelTag::Selected;
            // For one byte 255 - c equals ~c, for example 0x10 becomes 0xEF, so inverting the
            // whole pixel and masking off the tag byte gives all three channels at once.
            uint32_t expected = selected ? (before.at(x, y) & PixelTag::TagMask) | (~source.at(x, y) & 0x00FFFFFFu)
                                         : before.at(x, y);
            EXPECT_EQ(destination.at(x, y), expected) << x << "," << y;
        }
    // Without a selection every pixel changes.
    environment.selection = false;
    // The result depends on the source alone, so running again over an already filtered
    // destination is harmless. Pixel (4, 4) carries a tag but no selection, and was left alone by
    // the first run.
    filter.Run(source.buffer, destination.buffer, &environment);
    EXPECT_EQ(destination.at(4, 4) & 0x00FFFFFFu, ~source.at(4, 4) & 0x00FFFFFFu);
}

TEST(ExprRun, ProgressReportsRowsAndStopEndsTheRun) {
    Image source(5, 6, 7), destination(5, 6, 8);
    // The copy takes 5 * 6 pixels in one stretch and is later indexed by y * 5 + x, so it counts
    // on rows that follow each other without padding.
    std::vector<uint32_t> original(destination.buffer.pixels, destination.buffer.pixels + 30);
    Filter filter("0", "0", "0");
    FakeEnvironment environment;
    environment.stopAfterRow = 2;
    filter.Run(source.buffer, destination.buffer, &environment, true);
    EXPECT_EQ(environment.name, "Procin");
    EXPECT_EQ(environment.started, 6);
    // Row 2 is written before its step is reported, so refusing to go on there leaves rows 0 to 2
    // filtered and rows 3 to 5 untouched. ProgressEnd is still due once after the stop.
    EXPECT_EQ(environment.steps, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(environment.ended, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(destination.at(x, y), y <= 2 ? 0u : original[size_t(y) * 5 + x]) << x << "," << y;

    FakeEnvironment quiet;
    filter.Run(source.buffer, destination.buffer, &quiet, false);
    EXPECT_TRUE(quiet.steps.empty());
    EXPECT_EQ(quiet.started, -1);
}

TEST(ExprRun, RecompilingDuringARunKeepsTheRunningCode) {
    Image source(4, 4, 9), destination(4, 4, 10);
    Filter filter("10", "20", "30");
    FakeEnvironment environment;
    // Red is recompiled after every row, the first included. A run that picked up the new code
    // would show 200 in red from row 1 on.
    environment.onStep = [&] {
        filter.compiler.CompileChannel(0, "200");
        filter.compiler.BuildPrologue();
    };
    filter.Run(source.buffer, destination.buffer, &environment, true);
    // 0x0A141E is 10, 20, 30: the old red holds down to the last row. The next run then gives
    // 0xC8, which is 200.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(destination.at(3, y) & 0xFFFFFFu, 0x0A141Eu) << y;
    environment.onStep = nullptr;
    filter.Run(source.buffer, destination.buffer, &environment, true);
    EXPECT_EQ(destination.at(0, 0) & 0xFFFFFFu, 0xC8141Eu);
}

TEST(ExprRun, CnvMatchesADirect3x3ConvolutionWithRepeatedBorders) {
    const int width = 11, height = 7;
    Image source(width, height, 11), destination(width, height, 12);
    const int kernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    std::string text = "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)";
    Filter filter(text, text, text);
    filter.Run(source.buffer, destination.buffer);
    // Red averages the nine pixels, green passes the centre through, and blue finds edges with
    // weights that add up to 0. Blue's divisor of 0 is expected to leave the sum undivided.
    Filter box("cnv(1,1,1,1,1,1,1,1,1,9)", "cnv(0,0,0,0,1,0,0,0,0,1)", "cnv(-1,-1,-1,-1,8,-1,-1,-1,-1,0)");
    Image boxed(width, height, 13);
    box.Run(source.buffer, boxed.buffer);
    auto channel = [&](int x, int y, int shift) {
        // Coordinates outside the picture fall back to the nearest edge pixel, which is the border
        // rule the filter has to match.
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return int((source.at(x, y) >> shift) & 255);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t expected = 0, expectedBox = 0;
            for (int shift = 16; shift >= 0; shift -= 8) {
                int sum = 0, boxSum = 0, edge = 0;
                for (int k = 0; k < 9; ++k) {
                    // k walks the kernel row by row: k = 5 gives the offset (1, 0), the right
                    // neighbour, and k = 4 the centre.
                    int p = channel(x + k % 3 - 1, y + k / 3 - 1, shift);
                    sum += kernel[k] * p;
                    boxSum += p;
                    edge += (k == 4 ? 8 : -1) * p;
                }
                // The weights add up to 16, so the quotient cannot exceed 255 and needs no clamp.
                // The edge sum below can leave the range on both sides.
                expected |= uint32_t(sum / 16) << shift;
                int value = shift == 16 ? boxSum / 9 : shift == 8 ? channel(x, y, 8) : std::clamp(edge, 0, 255);
                expectedBox |= uint32_t(value) << shift;
            }
            EXPECT_EQ(destination.at(x, y) & 0xFFFFFFu, expected) << x << "," << y;
            EXPECT_EQ(boxed.at(x, y) & 0xFFFFFFu, expectedBox) << x << "," << y;
        }
}

TEST(ExprRun, CnvOnSingleRowsAndColumns) {
    // With a side of 1 some neighbours coincide. In the 1 x 1 picture all nine are the same pixel,
    // so the average must return it unchanged.
    for (auto size : {Pair<int>{1, 1}, Pair<int>{1, 5}, Pair<int>{5, 1}}) {
        Image source(size.x, size.y, 14), destination(size.x, size.y, 15);
        // Blue's single weight is the last one, so it fetches the lower right neighbour, or the
        // nearest pixel where there is none.
        Filter filter("cnv(1,1,1,1,1,1,1,1,1,9)", "g", "cnv(0,0,0,0,0,0,0,0,1,1)");
        filter.Run(source.buffer, destination.buffer);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                int sum = 0;
                for (int k = 0; k < 9; ++k)
                    sum += int(source.at(std::clamp(x + k % 3 - 1, 0, size.x - 1), std::clamp(y + k / 3 - 1, 0, size.y - 1)) >> 16 & 255);
                uint32_t below = source.at(std::min(x + 1, size.x - 1), std::min(y + 1, size.y - 1)) & 255;
                EXPECT_EQ(destination.at(x, y) & 0xFFFFFFu,
                          uint32_t(sum / 9) << 16 | (source.at(x, y) & 0xFF00u) | below);
            }
    }
}

TEST(ExprRun, RndRepeatsFromRunToRun) {
    Image source(16, 12, 16), first(16, 12, 17), second(16, 12, 18);
    // Blue adds 1 to cell 0 at each pixel and yields the stored value, so it counts the pixels.
    // Both runs share one context, so a cell or seed carried over from the first would show in the
    // second.
    Filter filter("rnd(0, 255)", "rnd(0, 255)", "put(get(0) + 1, 0)");
    filter.Run(source.buffer, first.buffer);
    filter.Run(source.buffer, second.buffer);
    bool varied = false;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(first.at(x, y) & 0xFFFFFFu, second.at(x, y) & 0xFFFFFFu);
            // Guards against a generator that repeats perfectly because it returns one number
            // everywhere.
            varied |= (first.at(x, y) >> 16 & 255) != (first.at(0, 0) >> 16 & 255);
            // The cells start at 0 in every run: the counter climbs per pixel.
            EXPECT_EQ(first.at(x, y) & 255u, uint32_t(std::min(255, y * 16 + x + 1)));
        }
    EXPECT_TRUE(varied);
}

TEST(ExprRun, GreyscaleSlidersAndPositionVariables) {
    Image source(9, 6, 19), destination(9, 6, 20);
    // X and Y are the picture's width and height, so each comparison yields 1 and blue is y * 10 +
    // 2. No channel leaves 0 to 255 here, so clamping plays no part.
    Filter filter("(r + g + b) / 3", "ctl(2) + x", "y * 10 + (X == 9) + (Y == 6)");
    filter.sliders[2] = 100;
    filter.Run(source.buffer, destination.buffer);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            uint32_t p = source.at(x, y);
            uint32_t grey = ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
            EXPECT_EQ(destination.at(x, y) & 0xFFFFFFu, grey << 16 | uint32_t(100 + x) << 8 | uint32_t(y * 10 + 2));
        }
}

TEST(ExprRun, ProgramFilterUsesTheSharedCompilerAndSliders) {
    Image source(3, 2, 21), destination(3, 2, 22);
    ASSERT_FALSE(FilterCompiler().CompileChannel(0, "ctl(0)").error);
    ASSERT_FALSE(FilterCompiler().CompileChannel(1, "g").error);
    ASSERT_FALSE(FilterCompiler().CompileChannel(2, "b").error);
    FilterCompiler().BuildPrologue();
    FilterSliderValues[0] = 77;
    RunExpressionFilter(source.buffer, destination.buffer, true);
    EXPECT_EQ(destination.at(2, 1) & 0xFFFFFFu, (77u << 16) | (source.at(2, 1) & 0xFFFFu));
    // The slider values are global, so the test puts this one back to 0 for whatever runs next.
    FilterSliderValues[0] = 0;
    // The shared context carries the same fixed tables that plug-ins receive.
    EXPECT_EQ(SharedFilterContext().sinTable[256], 512);
    EXPECT_EQ(SharedFilterContext().tanTable[768], -167772);
}

TEST(ExprRun, SourceAndDestinationMustMatch) {
    // Both pictures hold six pixels, so comparing only the pixel counts would let this pair
    // through.
    Image source(3, 2, 23), destination(2, 3, 24);
    Filter filter("r", "g", "b");
    EXPECT_THROW(filter.Run(source.buffer, destination.buffer), EFilterCode);
}

TEST(ExprTables, FixedTablesHoldTheirTellingEntries) {
    FilterContext context;
    const std::pair<int, int32_t> tan[] = {{0, -6},          {1, 6},        {128, 1024},     {255, 167761},
                                           {256, -167772},   {511, -6},     {512, 6},        {767, 167772},
                                           {768, -167772},   {1023, -6}};
    for (auto [k, value] : tan) EXPECT_EQ(context.tanTable[k], value) << k;
    for (int k = 2; k < 1023; ++k) {
        // The tangent is so steep near its poles that a tolerance of 1 means nothing there.
        // Several of the skipped entries, 128 among them, are checked exactly in the list above.
        if (k % 256 > 250 || k % 256 < 6 || k == 128) continue;  // near the poles and the fixed entries
        // A full turn is 1024 steps and the result is cut toward zero: k = 64 is pi/8, and 1024 *
        // 0.41421 = 424.15 gives 424.
        double exact = std::trunc(1024.0 * std::tan(6.283185307179586 * k / 1024.0));
        EXPECT_NEAR(context.tanTable[k], exact, 1.0) << k;
    }
    EXPECT_EQ(context.sinTable[0], 0);
    EXPECT_EQ(context.sinTable[128], 362);  // 512 sin(pi/4) = 362.04
    // The table goes on past one full turn, and the second turn repeats the first.
    EXPECT_EQ(context.sinTable[1024 + 128], 362);
    EXPECT_EQ(context.sinTable[768], -512);
    EXPECT_EQ(context.weightTables[1][255], 150 * 255);
    EXPECT_EQ(context.weightTables[8][10], 130);
    EXPECT_FLOAT_EQ(context.angleScale, 162.97466f);
}

}  // namespace
