// Expression -> value and expression -> error position, through the real
// generated code.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "expr_probe.h"

namespace {

// Compiles expression texts with ExprProbe and runs the generated code at chosen pixels, comparing
// the result with a known value or the compile error with a known position. Two tables, ValueCases
// and ErrorCases, feed the parameterized tests; the later tests cover size limits, the needs mask,
// channels, clamping at the picture's edges, the random sequence and cnv. A test either calls
// Compile, BeginRun and RunAt in that order, or Eval where one value is enough. BeginRun has to
// come before the first RunAt, because rnd carries its seed from one pixel to the next within a
// run.
struct ValueCase {
    const char* text;
    int32_t value;
};

// Probe pixel at (1, 2) of a 5 x 4 image: r 71, g 109, b 147.
const ValueCase ValueCases[] = {
    // Edge cases of the language.
    {"-2 * 3", -6}, {"2 + 3 * 4", 14}, {"1 ? 2 : 3", 2}, {"0 ? 2 : 0 ? 3 : 4", 4},
    {"(1, 2) + 3", 5}, {"1 && 2", 0}, {"1 || 0", 1}, {"7 / 0", 0}, {"7 % 0", 0},
    {"-1 >> 28", 15}, {"1 << 33", 2}, {"!5", 0}, {"!0", 1}, {"1 && 3", 1}, {"0 || 0", 0},
    // Precedence and associativity.
    {"10 - 3 - 2", 5}, {"100 / 10 / 5", 2}, {"2 * 3 % 4", 2}, {"1 | 2 ^ 3 & 1", 3},
    {"1 < 2 == 1", 1}, {"1 + 2 << 1", 6}, {"8 >> 1 + 1", 2}, {"5 > 3 > 0", 1},
    {"3 >= 3", 1}, {"2 <= 1", 0}, {"3 != 3", 0}, {"4 == 4", 1}, {"2 < 1", 0}, {"2 > 1", 1},
    {"1 || 0 && 0", 1}, {"6 & 3 | 8", 10}, {"6 ^ 3 | 1", 5}, {"1 == 2 < 3", 1},
    {"~0", -1}, {"- -5", 5}, {"--5", 5}, {"+5", 5}, {"+-+5", -5}, {"-(2 + 3)", -5},
    {"~5 & 7", 2}, {"!0 + 1", 2}, {"-2 * -3", 6}, {"!!7", 1}, {"~-1", 0}, {"-r", -71},
    {"!r", 0}, {"~r", -72}, {"2 * -r", -142}, {"(r)", 71}, {"((r + 1))", 72},
    // Numbers.
    {"0x1F", 31}, {"0XfF", 255}, {"0x", 0}, {"007", 7}, {"4294967295", -1}, {"4294967296", 0},
    {"2147483647 + 1", INT_MIN}, {"65536 * 65536", 0}, {"65535 * 65537", -1},
    // Division and remainder (truncation; the most negative number by -1 wraps).
    {"-7 / 2", -3}, {"-7 % 2", -1}, {"7 % -2", 1}, {"7 / -2", -3}, {"-2147483648 / -1", INT_MIN},
    {"-2147483648 % -1", 0}, {"-2147483648 / 1", INT_MIN}, {"r / 3", 23}, {"-r / 3", -23},
    {"r % 3", 2}, {"-r % 3", -2}, {"r / -3", -23}, {"r / 2147483647", 0},
    {"-2147483648 / -2147483648", 1}, {"r / -2147483648", 0}, {"(0 - 2147483647) / 7", -306783378},
    {"r / (g - 109)", 0}, {"r % (g - 109)", 0}, {"(0 - 2147483648) / (0 - 1)", INT_MIN},
    {"(0 - 2147483648) % (0 - 1)", 0}, {"r << 2", 284}, {"r >> 1", 35}, {"-r >> 1", 2147483612},
    {"r << g", 71 << (109 & 31)}, {"-1 >> (g - 81)", 15},
    // Variables.
    {"x", 1}, {"y", 2}, {"X", 5}, {"Y", 4}, {"r", 71}, {"g", 109}, {"b", 147}, {"c", 71},
    {"z", 0}, {"Z", 3}, {"a", 0}, {"i", 101}, {"u", 11}, {"v", -14}, {"d", 512}, {"dmin", 0},
    {"D", 1024}, {"m", 1}, {"mmin", 0}, {"M", 3}, {"dminimum", 0},
    // The conditional and the comma.
    {"1 ? 2 : 3, 4", 4}, {"0, 1 ? 5 : 6", 5}, {"1 ? (2, 3) : 4", 3}, {"1 ? 2, 3 : 4", 3},
    {"0 ? 1 : 2 + 3", 5}, {"1 + (0 ? 1 : 2)", 3}, {"1 ? 0 ? 7 : 8 : 9", 8}, {"r > 70 ? r : 0", 71},
    {"(r, g, b)", 147}, {"r, g, b", 147}, {"max(1 ? 2 : 3, 0)", 2}, {"1 ? 2 : 3 ? 4 : 5", 2},
    // Functions.
    {"abs(-5)", 5}, {"abs(5)", 5}, {"abs(-2147483648)", INT_MIN}, {"add(1, 2, 10)", 3},
    {"add(5, 6, 10)", 10}, {"sub(10, 3, 0)", 7}, {"sub(1, 3, 0)", 0}, {"dif(3, 10)", 7},
    {"dif(10, 3)", 7}, {"max(3, -4)", 3}, {"min(3, -4)", -4}, {"max(2, 2)", 2},
    {"ctl(0)", 200}, {"ctl(1)", 50}, {"ctl(9)", 50}, {"ctl(7)", 255}, {"ctl(-1)", 255},
    {"val(1, 0, 255)", 50}, {"val(7, 100, 0)", 1}, {"val(7, 0, 255)", 255}, {"val(2, 10, 10)", 10},
    {"map(100, 0)", 85}, {"map(50, 0)", 0}, {"map(200, 0)", 255}, {"map(199, 4)", 253},
    {"map(10, 0)", 0}, {"map(300, 0)", 255},
    {"mix(10, 0, 1, 2)", 5}, {"mix(10, 0, 3, 0)", 30}, {"mix(0, 10, 1, 4)", 8},
    {"mix(255, 0, 128, 255)", 128}, {"mix(2000000, 0, 2000000, 1)", int32_t(4000000000000ll & 0xFFFFFFFF)},
    {"scl(5, 0, 10, 0, 100)", 50}, {"scl(5, 3, 3, 7, 9)", 2}, {"scl(1, 0, 3, 0, 10)", 3},
    {"scl(r, 0, 255, 255, 0)", 185},
    {"sqr(16)", 4}, {"sqr(2)", 1}, {"sqr(3)", 2}, {"sqr(6)", 2}, {"sqr(7)", 3}, {"sqr(-4)", 0},
    {"sqr(0)", 0}, {"sqr(1)", 1}, {"sqr(2147483647)", 46341}, {"sqr(-2147483648)", 0},
    {"sqr(12)", 3}, {"sqr(13)", 4},
    {"put(7, 3), get(3)", 7}, {"put(9, 1027) + get(3)", 18}, {"get(5)", 0}, {"put(-4, 0)", -4},
    {"sin(0)", 0}, {"sin(256)", 512}, {"cos(0)", 512}, {"sin(768)", -512}, {"sin(1280)", 512},
    {"cos(512)", -512}, {"tan(128)", 1024}, {"tan(0)", -6}, {"tan(256)", -167772},
    {"tan(255)", 167761}, {"tan(1023)", -6}, {"sin(-256)", -512},
    {"r2x(0, 100)", 100}, {"r2y(256, 100)", 100}, {"r2x(512, 100)", -100}, {"r2y(0, 100)", 0},
    {"c2d(1, 0)", 0}, {"c2d(0, 5)", 256}, {"c2d(0, -5)", -256}, {"c2d(0, 0)", 0},
    {"c2d(-1, 0)", 512}, {"c2d(1, 1)", 128}, {"c2d(1, -1)", -128}, {"c2d(-1, -1)", -384},
    {"c2m(3, 4)", 5}, {"c2m(1, 1)", 1}, {"c2m(-3, 4)", 5}, {"c2m(0, 0)", 0}, {"c2m(1, 2)", 2},
    {"c2m(-2147483648, -2147483648)", -1257966796}, {"c2m(2147483647, 0)", 2147483647},
    {"src(0, 0, 0)", 0x10}, {"src(-5, -5, 1)", 0x20}, {"src(1, 2, 0)", 71}, {"src(1, 2, 6)", 147},
    {"cnv(0, 0, 0, 0, 1, 0, 0, 0, 0, 1)", 71},
    {"cnv(0, 0, 0, 0, 2, 0, 0, 0, 0, 0)", 142}, {"cnv(0, 0, 0, 0, 3, 0, 0, 0, 0, 2)", 106},
    {"rnd(0, 255)", 0}, {"rnd(5, 5)", 5},
};

class ValueTable : public ::testing::TestWithParam<ValueCase> {};

// Each row gets its own probe, so cells written by put and the seed of rnd in one row cannot reach
// another: get(5) expects 0 and rnd(0, 255) expects 0 for that reason.
TEST_P(ValueTable, ComputesTheValue) {
    ExprProbe probe;
    // The ctl, val and map rows depend on these values. Slider numbers wrap at 8: ctl(9) reads
    // slider 1 and gives 50, ctl(-1) reads slider 7 and gives 255. map(100, 0) scales between
    // sliders 1 and 0: (100 - 50) * 255 / (200 - 50) = 85.
    const int32_t sliders[8] = {200, 50, 20, 30, 40, 50, 60, 255};
    std::copy(sliders, sliders + 8, probe.Sliders());
    const ValueCase& c = GetParam();
    EXPECT_FALSE(probe.Compile(c.text).error) << c.text;
    probe.BeginRun();
    EXPECT_EQ(probe.RunAt(1, 2), c.value) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Expressions, ValueTable, ::testing::ValuesIn(ValueCases));

// A fault is given as the end of the marked text and its length, so the marked part is [end -
// length, end). Blanks before the failing token count as part of it: "r g" fails at 3 with length
// 2, which covers " g".
struct ErrorCase {
    std::string text;
    // Counted in characters from the start of the text, one past the last marked character; a
    // fault found at the end of the text gives the text's size.
    size_t end;
    // 0 where the text ended too early and there is no token to mark, as in "(r".
    size_t length;
};

const ErrorCase ErrorCases[] = {
    {"", 0, 0},            // empty
    {"r +", 3, 0},         // ends in an operator
    {"r + ", 4, 1},        // ... with the blank before the end
    {"a ! b", 3, 2},       // a lone ! is a word
    {"2x", 2, 1},          // a number followed by an operand
    {"r g", 3, 2},
    {"sqrt(r)", 4, 4},     // only four letters count
    {"=", 1, 1},           // a lone = is a word
    {"r = g", 3, 2},
    {"r )", 3, 2},         // unmatched parenthesis
    {"(r", 2, 0},
    {"max(1)", 6, 1},      // too few arguments
    {"max(1,2,3)", 8, 1},  // too many
    {"abs 5", 5, 2},       // function without its parenthesis
    {"foo", 3, 3},
    {"1 ? 2", 5, 0},       // conditional without its colon
    {"1 ? 2 , 3", 9, 0},
    {"r + * g", 5, 2},
    {"()", 2, 1},
    {"max(1, 2 ? 3 : 4, 5)", 17, 1},
    {"1 ? 2 : 3, 4 : 5", 14, 2},
    {"r +\n\t", 5, 2},
    {"x(1)", 2, 1},
    {"1 2", 3, 2},
    {"abs(1, 2)", 6, 1},   // a comma ends an argument
    {"src(1, 2)", 9, 1},
    {"r ~ g", 3, 2},       // ~ is only a prefix
    {"@", 1, 1},
    {std::string(129, '-') + "1", 129, 1},  // 129 pending operators
    {[] {                                    // 129 open conditionals
         // The text is 129 * 2 + 1 = 259 characters long, but the expected end is 258: the fault
         // lies at the 129th question mark and not at the operand after it.
         std::string s;
         for (int n = 0; n < 129; ++n) s += "1?";
         return s + "1";
     }(),
     258, 1},
};

class ErrorTable : public ::testing::TestWithParam<ErrorCase> {};

// Uses channel 1, so the error path is also taken for a channel other than the default one; RunAt
// has to ask for the same channel.
TEST_P(ErrorTable, ReportsThePosition) {
    ExprProbe probe;
    const ErrorCase& c = GetParam();
    ChannelCompile result = probe.Compile(c.text, 1);
    EXPECT_TRUE(result.error) << c.text;
    EXPECT_EQ(result.errorEnd, c.end) << c.text;
    EXPECT_EQ(result.errorLength, c.length) << c.text;
    // A channel in error computes 0 and needs nothing.
    EXPECT_EQ(result.needs, 0u);
    // Running after a failed compile is allowed: the channel then has code that yields 0.
    probe.BeginRun();
    EXPECT_EQ(probe.RunAt(1, 2, 1), 0) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Expressions, ErrorTable, ::testing::ValuesIn(ErrorCases));

// The counterpart of the two 129-deep rows in ErrorCases: 128 pending operators and 128 open
// conditionals are the deepest that compile. An even number of minus signs cancels out and leaves
// 1. In the nested text each condition is 1, so the innermost 7 is the result and the 128 zeros
// only close the conditionals.
TEST(ExprLimits, LimitsThatStillCompile) {
    ExprProbe probe;
    EXPECT_EQ(probe.Eval(std::string(128, '-') + "1"), 1);
    std::string nested;
    for (int n = 0; n < 128; ++n) nested += "1?";
    nested += "7";
    for (int n = 0; n < 128; ++n) nested += ":0";
    EXPECT_EQ(probe.Eval(nested), 7);
}

// Fixes the code limit from both sides: 4090 bytes compile and 4092 do not. The sizes of the
// single pieces are part of what is tested, so a change to the length of a generated piece moves
// these numbers.
TEST(ExprLimits, CodeSpaceIsCountedInPieceSizes) {
    // "~~~r" is 10 bytes and every "+1" 12: 10 + 340 * 12 = 4090 exactly.
    std::string body;
    // The additions run from left to right, so only one operator is pending at a time and the
    // limit of 128 pending operators is not what stops this text.
    for (int n = 0; n < 340; ++n) body += "+1";
    ExprProbe probe;
    ChannelCompile at = probe.Compile("~~~r" + body);
    EXPECT_FALSE(at.error);
    probe.BeginRun();
    // Three complements equal one, so the value is ~71 + 340 = -72 + 340 = 268.
    EXPECT_EQ(probe.RunAt(1, 2), ~71 + 340);

    // One more complement adds 2 bytes and nothing else, which makes this the smallest step past
    // the text that fits.
    std::string over = "~~~~r" + body;  // 4092 bytes
    ChannelCompile result = probe.Compile(over);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(result.errorEnd, over.size());  // the last addition, at the end of the text
    EXPECT_EQ(result.errorLength, 0u);
    probe.BeginRun();
    // The probe held working code from the compile before; the failed one must replace it, or this
    // would still give 268.
    EXPECT_EQ(probe.RunAt(1, 2), 0);

    // The same with a large piece: 4090 - 222 - 6 = 3862 = 3 + 643 * 6 + ...
    // cnv with ten constant arguments is 10 * 6 + 6 + 222 = 288 bytes.
    std::string cnv = "cnv(0,0,0,0,1,0,0,0,0,1)";
    // Fourteen convolutions need more than the 4092 bytes already refused above, thirteen stay
    // below the 4090 that fit.
    std::string fourteen;
    for (int n = 0; n < 14; ++n) fourteen += (n ? "+" : "") + cnv;  // 14 * 288 + 13 * 6 = 4110
    EXPECT_TRUE(probe.Compile(fourteen).error);
    std::string thirteen;
    for (int n = 0; n < 13; ++n) thirteen += (n ? "+" : "") + cnv;  // 3816
    EXPECT_FALSE(probe.Compile(thirteen).error);
    probe.BeginRun();
    // The kernel has weight 1 at the centre and divisor 1, so each cnv returns the red value 71
    // and the sum is 923.
    EXPECT_EQ(probe.RunAt(1, 2), 13 * 71);
}

// Both sides of the cut matter: text past it is ignored without an error, and an operator left
// without its operand by the cut is an error at the cut.
TEST(ExprLimits, TextIsCutAt1024Characters) {
    ExprProbe probe;
    std::string text = "r" + std::string(1100, ' ') + "+";  // the dangling + lies past the cut
    EXPECT_FALSE(probe.Compile(text).error);
    // 1 + 1022 characters come before the plus, which is therefore character 1024, the last one
    // kept; the g behind it is lost.
    std::string cutInOperator = "r" + std::string(1022, ' ') + "+g";  // cut after the +
    ChannelCompile result = probe.Compile(cutInOperator);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(result.errorEnd, 1024u);
}

// The mask has one bit for each input that must be prepared for a pixel: r, g, b are 1, 2, 4, then
// i, u, v, d, m are 8 to 128, and cnv is 256. Limits, coordinates and src leave it at 0.
TEST(ExprNeeds, NeedsMaskFollowsTheWords) {
    ExprProbe probe;
    EXPECT_EQ(probe.Compile("r + g + b").needs, 7u);
    // c has no bit of its own. It takes the bit of the channel being compiled: 2 for green here
    // and 4 for blue in the next line.
    EXPECT_EQ(probe.Compile("c", 1).needs, 2u);
    EXPECT_EQ(probe.Compile("c", 2).needs, 4u);
    EXPECT_EQ(probe.Compile("i + u + v + d + m").needs, 8u + 16 + 32 + 64 + 128);
    EXPECT_EQ(probe.Compile("cnv(1,1,1,1,1,1,1,1,1,9)").needs, 256u);
    EXPECT_EQ(probe.Compile("dmin + mmin + x + y + X + Y + M + D + z + Z + a").needs, 0u);
    EXPECT_EQ(probe.Compile("src(x, y, 0)").needs, 0u);
}

// The same text gives another value in each channel, so code compiled for one channel cannot be
// used for another when it contains c, z or cnv.
TEST(ExprChannels, CAndZFollowTheChannel) {
    ExprProbe probe;
    EXPECT_EQ(probe.Eval("c", 1, 2, 0), 71);
    EXPECT_EQ(probe.Eval("c", 1, 2, 1), 109);
    EXPECT_EQ(probe.Eval("c", 1, 2, 2), 147);
    EXPECT_EQ(probe.Eval("z", 1, 2, 2), 2);
    EXPECT_EQ(probe.Eval("cnv(0, 0, 0, 0, 1, 0, 0, 0, 0, 1)", 1, 2, 1), 109);
}

TEST(ExprSource, SrcAndRadStayInsideTheSource) {
    ExprProbe probe;
    // Works out the expected byte straight from the image, apart from the code under test.
    // Channels 0, 1, 2 are shifts of 16, 8, 0 and channel 3 is the top byte.
    auto channel = [&](int x, int y, int ch) {
        uint32_t p = probe.Image()[size_t(y) * probe.Width() + x];
        return int32_t((p >> (ch == 3 ? 24 : 16 - 8 * ch)) & 255);
    };
    // Gives the first pixel a top byte that is not zero; otherwise a channel 3 read that simply
    // returned 0 could pass unnoticed there.
    probe.Image()[0] |= 0x5A000000u;
    // Going up to 7 shows that the channel number wraps at 4: channel 6 must give the same byte as
    // channel 2.
    for (int ch = 0; ch < 8; ++ch) {
        // Channel 3 is the addressed pixel's own tag byte, never memory before the source.
        EXPECT_EQ(probe.Eval("src(0, 0, " + std::to_string(ch) + ")"), channel(0, 0, ch & 3)) << ch;
        // Coordinates outside the 5 x 4 image are clamped to the nearest edge, so (100, 100) reads
        // (4, 3).
        EXPECT_EQ(probe.Eval("src(100, 100, " + std::to_string(ch) + ")"), channel(4, 3, ch & 3)) << ch;
        EXPECT_EQ(probe.Eval("src(-3, 2, " + std::to_string(ch) + ")"), channel(0, 2, ch & 3)) << ch;
        // Angle 512 points left and 0 points right. A radius of 1000 leaves the image, so the
        // column is clamped to 0 or 4 while the row stays at the centre, 2.
        EXPECT_EQ(probe.Eval("rad(512, 1000, " + std::to_string(ch) + ")"), channel(0, 2, ch & 3)) << ch;
        EXPECT_EQ(probe.Eval("rad(0, 1000, " + std::to_string(ch) + ")"), channel(4, 2, ch & 3)) << ch;
    }
    // rad at radius 0 is the centre: ((0 + 5) >> 1, (0 + 4) >> 1) = (2, 2).
    EXPECT_EQ(probe.Eval("rad(77, 0, 1)"), channel(2, 2, 1));
    // Angle 256 points down: y' = ((r * 512 >> 8) + 4) >> 1.
    EXPECT_EQ(probe.Eval("rad(256, 1, 0)"), channel(2, 3, 0));
}

// The run starts with seed 0 and keeps it across pixels, so the order of the RunAt calls decides
// the values and the coordinates do not. BeginRun is called just once for that reason; calling it
// inside the loop would restart the sequence.
TEST(ExprRnd, FollowsTheLinearCongruentialSequence) {
    ExprProbe probe;
    probe.Compile("rnd(-100, 1000)");
    probe.BeginRun();
    uint32_t seed = 0;
    for (int n = 0; n < 50; ++n) {
        seed = seed * 1103515245u + 12345u;
        int32_t q = int32_t((seed >> 16) & 32767);
        // 1101 is the count of whole numbers from -100 to 1000. q is at most 32767, so the scaled
        // part stays within 0 to 1100. For the first pixel the seed is 12345, its upper half is 0,
        // and the result is -100.
        int32_t expected = -100 + int32_t((1101 * q) >> 15);
        EXPECT_EQ(probe.RunAt(n % 5, n % 4), expected) << n;
    }
}

}  // namespace

namespace {

// cnv with constant weights is compiled with immediates; with computed weights
// it reads them from the value stack. Both must agree everywhere, edges included.
TEST(ExprCnv, ConstantAndComputedWeightsAgree) {
    // The kernels include divisor 0, negative divisors, a weight too large for a byte, and the
    // most negative number divided by -1, where the two compiled forms could easily differ.
    const char* kernels[] = {"1,1,1,1,1,1,1,1,1,9", "-1,-1,-1,-1,8,-1,-1,-1,-1,0", "0,0,0,0,1,0,0,0,0,1",
                             "1,2,1,2,4,2,1,2,1,16", "3,-7,0,100000,1,-1,2,0,5,-3", "1,0,0,0,0,0,0,0,-1,-1",
                             "-2147483648,0,0,0,0,0,0,0,0,-1"};
    for (const char* kernel : kernels) {
        std::string constant = std::string("cnv(") + kernel + ")";
        std::string computed = "cnv(";
        std::string k = kernel;
        // start moves one past each comma. For the last weight end is the text's size, so start
        // becomes size + 1 and the loop ends.
        for (size_t start = 0; start <= k.size();) {
            size_t end = k.find(',', start);
            if (end == std::string::npos) end = k.size();
            // Adding 0 * r keeps the weight's value but makes it depend on the pixel, so it can no
            // longer be compiled as a constant. The weight 9 becomes "(9) + 0 * r".
            computed += (start ? ",(" : "(") + k.substr(start, end - start) + ") + 0 * r";
            start = end + 1;
        }
        computed += ")";
        // 6 x 5 leaves inner pixels as well as edges and corners, so neighbours inside and outside
        // the image are both read.
        ExprProbe probe(6, 5);
        for (int channel = 0; channel < 3; ++channel)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x)
                    EXPECT_EQ(probe.Eval(constant, x, y, channel), probe.Eval(computed, x, y, channel))
                        << constant << " at " << x << "," << y << " channel " << channel;
    }
}

// Constants of a conditional's false part directly before the weights must
// not be taken back with them: a jump lands between them.
TEST(ExprCnv, WeightsAfterAConditional) {
    ExprProbe probe;
    // Reference values from the constant form. The conditional versions below have to match them,
    // which shows that the first weight is the chosen 5 or 1 and not a leftover constant.
    int32_t five = probe.Eval("cnv(5, 0, 0, 0, 1, 0, 0, 0, 0, 1)");
    int32_t one = probe.Eval("cnv(1, 0, 0, 0, 1, 0, 0, 0, 0, 1)");
    EXPECT_EQ(probe.Eval("cnv(r > 0 ? 5 : 1, 0, 0, 0, 1, 0, 0, 0, 0, 1)"), five);
    EXPECT_EQ(probe.Eval("cnv(r < 0 ? 5 : 1, 0, 0, 0, 1, 0, 0, 0, 0, 1)"), one);
    EXPECT_EQ(probe.Eval("r < 0 ? 5 : 1, cnv(1, 0, 0, 0, 1, 0, 0, 0, 0, 1)"), one);
    // Here a constant that belongs to the outer expression lies directly before the ten weights.
    // Only the ten may be consumed; taking the 7 as well would spoil the sum.
    EXPECT_EQ(probe.Eval("7 + cnv(1, 0, 0, 0, 1, 0, 0, 0, 0, 1) * 2"), 7 + 2 * one);
    EXPECT_EQ(probe.Eval("r > 0 ? cnv(5, 0, 0, 0, 1, 0, 0, 0, 0, 1) : 3"), five);
}

}  // namespace
