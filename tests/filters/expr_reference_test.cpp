// Random expressions on random pixels: the generated code against a plain
// C++ evaluation of the same expression tree, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "expr_probe.h"
#include "scoped_simd_level.h"
#include "expr_run.h"
#include "expr_simd.h"

namespace {

// Wrapping 32-bit arithmetic without undefined behaviour.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// The sum is formed in 64 bits and cut to the low 32, so 0x7FFFFFFF + 1 gives the most negative
// value. Sub and Mul work the same way, and no product of two 32-bit values overflows 64 bits.
int32_t Add(int32_t a, int32_t b) { return Wrap(int64_t(a) + b); }
int32_t Sub(int32_t a, int32_t b) { return Wrap(int64_t(a) - b); }
int32_t Mul(int32_t a, int32_t b) { return Wrap(int64_t(a) * b); }
// A zero divisor gives 0. The 64-bit quotient also keeps INT32_MIN / -1 defined: 2^31 wraps back
// to INT32_MIN.
int32_t Div(int32_t a, int32_t b) { return b == 0 ? 0 : Wrap(int64_t(a) / b); }
// The remainder takes the sign of a, so -7 % 3 is -1.
int32_t Mod(int32_t a, int32_t b) { return b == 0 ? 0 : Wrap(int64_t(a) % b); }
// Shifts right rounding down, without shifting a negative value: for -5 by 1, ~(-5) is 4, 4 >> 1
// is 2, and ~2 is -3. n must lie in 0 to 31.
int32_t Sar(int32_t a, int n) { return a >= 0 ? a >> n : ~(~a >> n); }

// Round to nearest of sqrt(n), exact: ties cannot happen for integers.
int64_t RoundSqrt(uint64_t n) {
    // A double cannot hold every 64-bit n, so this is only an estimate; the two loops then move k
    // to the exact floor of the root.
    uint64_t k = uint64_t(std::sqrt(double(n)));
    while (k > 0 && k * k > n) --k;
    while ((k + 1) * (k + 1) <= n) ++k;
    // For n = 6, k is 2 and the rest 2 is not above k, so the result is 2; for n = 7 the rest is 3
    // and the result 3.
    return int64_t(n - k * k > k ? k + 1 : k);  // (k + 1/2)^2 = k^2 + k + 1/4
}

// atan2(y, x) scaled to 1024ths of a turn, rounded, with the x87 in
// round-to-nearest and extended precision.
int32_t ScaledAtan2(int32_t y, int32_t x, float scale) {
    int32_t result;
    uint16_t saved;
    // This control word also masks the x87 exceptions, so an inexact result raises no trap.
    const uint16_t control = 0x037F;
    // y is loaded before x because fpatan takes y from st(1) and x from st(0). It pops one value
    // and fistpl pops the other, which leaves the register stack as it was. The caller's control
    // word is saved first and put back last, so its rounding mode does not change.
    __asm__ volatile(
        "fnstcw %[saved]\n\t"
        "fldcw %[control]\n\t"
        "fildl %[y]\n\t"
        "fildl %[x]\n\t"
        "fpatan\n\t"
        "fmuls %[scale]\n\t"
        "fistpl %[result]\n\t"
        "fldcw %[saved]\n\t"
        : [result] "=m"(result), [saved] "=m"(saved)
        : [y] "m"(y), [x] "m"(x), [scale] "m"(scale), [control] "m"(control)
        : "st", "st(1)", "memory");
    return result;
}

// A node owns its operands. kind decides which fields count: value for Const, op for the rest
// except Cond and Comma, and args in source order.
struct Node {
    enum Kind { Const, Var, Unary, Binary, Cond, Comma, Func } kind;
    int op = 0;          // operator index, vocabulary index
    uint32_t value = 0;  // constant
    std::vector<std::unique_ptr<Node>> args;
};

// The position is the operator number that BinaryOp switches on, so both must change together:
// entry 9 is "<<" and case 9 shifts left. Entry 0 is unused because binary operators count from 1.
const char* BinaryText[19] = {"", "|", "||", "^", "&", "&&", "==", "!=", "<", "<<", "<=", ">", ">>",
                              ">=", "+", "-", "*", "/", "%"};

// How tightly a node's text binds. Print compares this with what the surrounding text needs and
// adds parentheses when it is lower, so it has to agree with the grammar the compiler parses.
int Level(const Node& n) {
    switch (n.kind) {
    case Node::Comma: return 0;
    case Node::Cond: return 1;
    case Node::Binary: return ExprOp::Precedence(n.op);
    case Node::Unary: return 14;
    default: return 15;
    }
}

// Declared ahead because MakeLong measures its tree while it grows.
int CodeSizeOf(const Node& n);

// Builds random trees and prints them as text. Every choice, also those made while printing, comes
// from one seeded generator, so a single added or removed draw changes all later cases, and
// printing a tree twice may give two different texts.
class Generator {
public:
    // One call whose arguments are all leaves, as Make(0) returns only constants and variables.
    // MakeLong strings these together.
    std::unique_ptr<Node> MakeCall() {
        auto n = std::make_unique<Node>();
        n->kind = Node::Func;
        static const int heavy[] = {ExprWord::cnv, ExprWord::rad, ExprWord::src, ExprWord::scl, ExprWord::rnd};
        n->op = heavy[Pick(5)];
        for (int k = 0; k < ExprWord::Info(n->op).arguments; ++k) n->args.push_back(Make(0));
        return n;
    }

    explicit Generator(uint32_t seed) : rng_(seed) {}

    std::unique_ptr<Node> Make(int depth) {
        auto n = std::make_unique<Node>();
        // Depth 0 allows only a constant or a variable, which ends the recursion. Otherwise, of 16
        // choices, 6 give a binary operator, 2 a unary one, 4 a function, and 1 each a constant,
        // variable, conditional and comma.
        int choice = depth <= 0 ? int(Pick(2)) : int(Pick(16));
        if (choice == 0) {
            n->kind = Node::Const;
            n->value = Constant();
        } else if (choice == 1 && vectorOnly) {
            n->kind = Node::Var;
            // The same words as in the general list below, without d, m and M. The number passed
            // to Pick must match the length of the list.
            static const int vars[] = {ExprWord::r, ExprWord::g, ExprWord::b, ExprWord::a, ExprWord::c,
                                       ExprWord::x, ExprWord::y, ExprWord::X, ExprWord::Y, ExprWord::i,
                                       ExprWord::u, ExprWord::v, ExprWord::z, ExprWord::Z, ExprWord::dmin,
                                       ExprWord::D, ExprWord::mmin};
            n->op = vars[Pick(17)];
        } else if (choice == 1) {
            n->kind = Node::Var;
            static const int vars[] = {ExprWord::r, ExprWord::g, ExprWord::b, ExprWord::a, ExprWord::c,
                                       ExprWord::x, ExprWord::y, ExprWord::X, ExprWord::Y, ExprWord::i,
                                       ExprWord::u, ExprWord::v, ExprWord::z, ExprWord::Z, ExprWord::d,
                                       ExprWord::dmin, ExprWord::D, ExprWord::m, ExprWord::mmin, ExprWord::M};
            n->op = vars[Pick(20)];
        } else if (choice <= 7) {
            n->kind = Node::Binary;
            // Operators 1 to 18 are the binary ones in BinaryText; 19 to 21 are the unary !, ~ and
            // -.
            n->op = 1 + int(Pick(18));
            // Separate statements fix the order of the draws: the left operand is always built
            // first.
            n->args.push_back(Make(depth - 1));
            n->args.push_back(Make(depth - 1));
        } else if (choice <= 9) {
            n->kind = Node::Unary;
            n->op = 19 + int(Pick(3));
            n->args.push_back(Make(depth - 1));
        } else if (choice == 10) {
            n->kind = Node::Cond;
            for (int k = 0; k < 3; ++k) n->args.push_back(Make(depth - 1));
        } else if (choice == 11) {
            n->kind = Node::Comma;
            n->args.push_back(Make(depth - 1));
            n->args.push_back(Make(depth - 1));
        } else if (vectorOnly) {
            n->kind = Node::Func;
            // rnd, put and get are not among these, so UsesRunState is false for every tree built
            // with vectorOnly.
            static const int functions[] = {ExprWord::abs, ExprWord::add, ExprWord::sub, ExprWord::dif,
                                            ExprWord::max, ExprWord::min, ExprWord::ctl, ExprWord::cnv,
                                            ExprWord::sin, ExprWord::cos, ExprWord::tan, ExprWord::r2x,
                                            ExprWord::r2y};
            n->op = functions[Pick(13)];
            int count = ExprWord::Info(n->op).arguments;
            // Weights and the slider number that do not change along a row.
            bool uniform = n->op == ExprWord::ctl;
            // k < 9 covers the nine weights of cnv; its tenth argument, the divisor, may still
            // vary from pixel to pixel.
            for (int k = 0; k < count; ++k)
                n->args.push_back(uniform || (n->op == ExprWord::cnv && k < 9) ? MakeUniform() : Make(depth - 1));
        } else {
            n->kind = Node::Func;
            // Relies on the functions standing without gaps from abs up to Count in the
            // vocabulary.
            n->op = ExprWord::abs + int(Pick(ExprWord::Count - ExprWord::abs));
            int count = ExprWord::Info(n->op).arguments;
            // cnv takes ten arguments, so it gets leaves only; full subtrees would multiply the
            // tree by ten at each level.
            for (int k = 0; k < count; ++k) n->args.push_back(Make(n->op == ExprWord::cnv ? 0 : depth - 1));
        }
        return n;
    }

    // A constant or a variable that stays the same along a row.
    std::unique_ptr<Node> MakeUniform() {
        auto n = std::make_unique<Node>();
        // y belongs here because it changes only between rows; the others are fixed for the
        // picture or altogether.
        static const int vars[] = {ExprWord::y, ExprWord::X, ExprWord::Y, ExprWord::Z, ExprWord::D};
        n->kind = Pick(3) == 0 ? Node::Var : Node::Const;
        if (n->kind == Node::Var)
            n->op = vars[Pick(5)];
        else
            n->value = Constant();
        return n;
    }

    // A chain of two-operand operators over function calls, until the code
    // reaches about target bytes.
    std::unique_ptr<Node> MakeLong(int target) {
        std::unique_ptr<Node> tree = MakeCall();
        // The tree so far becomes the left operand and a new call the right one, so the size rises
        // each time and the loop ends. The last step usually goes past target, by up to one
        // operator and one call.
        while (CodeSizeOf(*tree) < target) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Binary;
            n->op = 1 + int(Pick(18));
            n->args.push_back(std::move(tree));
            n->args.push_back(MakeCall());
            tree = std::move(n);
        }
        return tree;
    }

    // Puts parentheses where the tree needs them, and in loose texts also around one node in
    // twelve that does not, to exercise the parser. A sum under a product has the lower level and
    // so becomes (1 + 2) * 3.
    std::string Print(const Node& n, int minLevel) {
        std::string s = PrintBare(n);
        return Level(n) < minLevel || (!compact && Pick(12) == 0) ? "(" + Space() + s + Space() + ")" : s;
    }

    // Gives 0 to n - 1; n must not be 0.
    uint32_t Pick(uint32_t n) { return uint32_t(rng_() % n); }
    bool compact = false;  // short texts: no blanks, small constants
    bool vectorOnly = false;  // only the words the vector routine takes
    uint32_t Any() { return uint32_t(rng_()); }

private:
    // Mixes small numbers, bytes, full-range values and edge cases, since evenly drawn 32-bit
    // numbers would hardly ever hit a valid slider, a zero divisor or a small shift.
    uint32_t Constant() {
        if (compact) return Pick(10);
        switch (Pick(6)) {
        case 0: return Pick(8);
        case 1: return Pick(256);
        case 2: return Any();
        case 3: {
            // Values on both sides of the masks used by the operators: 31 and 32 for shift counts,
            // 1023 and 1024 for angles and cells, and the ends of the signed range.
            static const uint32_t special[] = {0, 1, 2, 3, 7, 31, 32, 255, 256, 1023, 1024,
                                               0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
            return special[Pick(15)];
        }
        // The random shift spreads the values over all bit lengths instead of mostly large ones.
        case 4: return Any() >> Pick(32);
        // Small negative numbers in their unsigned form: -5 is printed as 4294967291 and read back
        // as the same 32 bits.
        default: return uint32_t(-int32_t(Pick(300)));
        }
    }

    std::string Space() {
        if (compact) return "";
        static const char* blanks[] = {"", " ", "", "  ", "\t", "\n"};
        return blanks[Pick(6)];
    }

    std::string PrintBare(const Node& n) {
        switch (n.kind) {
        case Node::Const:
            if (!compact && Pick(3) == 0) {
                char text[16];
                std::snprintf(text, sizeof text, Pick(2) ? "0x%X" : "0x%x", n.value);
                return text;
            }
            return std::to_string(n.value);
        case Node::Var: return ExprWord::Info(n.op).name;
        case Node::Unary: {
            static const char* text[3] = {"!", "~", "-"};
            // An operand at level 14 needs no parentheses, so unary operators can follow each
            // other directly.
            return std::string(text[n.op - 19]) + Space() + Print(*n.args[0], 14);
        }
        case Node::Binary: {
            int level = ExprOp::Precedence(n.op);
            const char* gap = compact ? "" : " ";
            // The right operand must bind one level tighter, which keeps the grouping to the left:
            // the tree 1 - (2 - 3) keeps its parentheses, while (1 - 2) - 3 prints as 1 - 2 - 3.
            return Print(*n.args[0], level) + gap + BinaryText[n.op] + gap + Print(*n.args[1], level + 1);
        }
        case Node::Cond:
            // A conditional used as the condition gets parentheses (level 2), the middle part may
            // be a bare comma expression (0), and another conditional may follow the colon
            // directly (1).
            return Print(*n.args[0], 2) + Space() + "?" + Space() + Print(*n.args[1], 0) + Space() + ":" +
                   Space() + Print(*n.args[2], 1);
        case Node::Comma: return Print(*n.args[0], 1) + Space() + "," + Space() + Print(*n.args[1], 0);
        case Node::Func: {
            std::string s = std::string(ExprWord::Info(n.op).name) + Space() + "(";
            // Level 1 puts a comma expression in parentheses; without them its comma would
            // separate two arguments.
            for (size_t k = 0; k < n.args.size(); ++k) s += (k ? "," : "") + Space() + Print(*n.args[k], 1);
            return s + ")";
        }
        }
        return {};
    }

    std::mt19937 rng_;
};

// The expression evaluated plainly, in source order, on its own state.
class Reference {
public:
    // Image and sliders are not copied, so both must outlive this object.
    Reference(const std::vector<uint32_t>& image, int width, int height, int channel, const int32_t* sliders)
        : image_(image), width_(width), height_(height), channel_(channel), sliders_(sliders) {
        ctx_ = std::make_unique<FilterContext>();  // for its fixed tables
    }

    // Moves to a pixel; rnd and the cells carry on.
    void At(int x, int y) {
        // Must run before Eval, which reads the position and colours stored here. A pixel
        // 0x00102030 gives red 16, green 32 and blue 48.
        x_ = x;
        y_ = y;
        uint32_t p = Pixel(x, y);
        r_ = int32_t((p >> 16) & 255);
        g_ = int32_t((p >> 8) & 255);
        b_ = int32_t(p & 255);
    }

    // Operands are evaluated left to right before their operator. The order matters because rnd
    // advances the seed and put changes cells that a later get reads.
    int32_t Eval(const Node& n) {
        switch (n.kind) {
        case Node::Const: return int32_t(n.value);
        case Node::Var: return Variable(n.op);
        case Node::Unary: {
            int32_t v = Eval(*n.args[0]);
            // Operator 19 is !, 20 is ~ and 21 is the minus sign, where INT32_MIN stays itself.
            return n.op == 19 ? int32_t(v == 0) : n.op == 20 ? ~v : Sub(0, v);
        }
        case Node::Binary: {
            // Both sides are evaluated for every operator, also for && and ||, so a put or rnd on
            // the right always takes effect.
            int32_t l = Eval(*n.args[0]);
            int32_t r = Eval(*n.args[1]);
            return BinaryOp(n.op, l, r);
        }
        // Only the chosen branch is evaluated; a put or rnd in the other one has no effect.
        case Node::Cond: return Eval(*n.args[0]) != 0 ? Eval(*n.args[1]) : Eval(*n.args[2]);
        case Node::Comma: Eval(*n.args[0]); return Eval(*n.args[1]);
        case Node::Func: {
            std::vector<int32_t> a;
            for (const auto& arg : n.args) a.push_back(Eval(*arg));
            return Function(n.op, a);
        }
        }
        return 0;
    }

private:
    uint32_t Pixel(int x, int y) const { return image_[size_t(y) * width_ + x]; }
    // Channels 0, 1 and 2 sit at bits 16, 8 and 0, and channel 3 is the top byte.
    int32_t Channel(uint32_t p, int ch) const { return int32_t((p >> (ch == 3 ? 24 : 16 - 8 * ch)) & 255); }

    int32_t Variable(int word) {
        // Distances from the centre are doubled to stay whole for odd sizes: in width 5, x = 1
        // gives -3, meaning -1.5.
        int dx = 2 * x_ - width_, dy = 2 * y_ - height_;
        switch (word) {
        case ExprWord::r: return r_;
        case ExprWord::g: return g_;
        case ExprWord::b: return b_;
        case ExprWord::c: return channel_ == 0 ? r_ : channel_ == 1 ? g_ : b_;
        case ExprWord::x: return x_;
        case ExprWord::y: return y_;
        case ExprWord::X: return width_;
        case ExprWord::Y: return height_;
        // The weights add up to 255, not 256, so white gives 65025 >> 8 = 254.
        case ExprWord::i: return (76 * r_ + 150 * g_ + 29 * b_) >> 8;
        // Sar rounds down on both sides of zero: pure blue gives 55, but full red and green
        // without blue gives -56.
        case ExprWord::u: return Sar(56 * b_ - 37 * g_ - 19 * r_, 8);
        case ExprWord::v: return Sar(78 * r_ - 65 * g_ - 13 * b_, 8);
        case ExprWord::z: return channel_;
        case ExprWord::Z: return 3;
        case ExprWord::d: return ScaledAtan2(dy, dx, ctx_->angleScale);
        case ExprWord::D: return 1024;
        // The shift undoes the doubling, after the root has been rounded: dx = -3 and dy = 0 give
        // 3 >> 1 = 1. The squares are summed in 64 bits.
        case ExprWord::m: return int32_t(RoundSqrt(uint64_t(int64_t(dx) * dx + int64_t(dy) * dy)) >> 1);
        // Half the diagonal, cut down rather than rounded: 3 by 4 pixels give 2.5 and so 2.
        case ExprWord::M: return int32_t(std::sqrt(double(width_) * width_ + double(height_) * height_) * 0.5);
        // a is 0 whatever the pixel's top byte holds, though src with channel 3 does read that
        // byte.
        default: return 0;  // a, dmin, mmin
        }
    }

    static int32_t BinaryOp(int op, int32_t l, int32_t r) {
        switch (op) {
        case 1: return l | r;
        case 2: return (l | r) != 0;
        case 3: return l ^ r;
        case 4: return l & r;
        // Tests the common bits, not two truth values, so 1 && 2 is 0.
        case 5: return (l & r) != 0;
        case 6: return l == r;
        case 7: return l != r;
        case 8: return l < r;
        // Only the low five bits of the count are used: 1 << 33 is 2.
        case 9: return int32_t(uint32_t(l) << (r & 31));
        case 10: return l <= r;
        case 11: return l > r;
        // A logical shift, which brings in zeros also for negative values: -1 >> 28 is 15.
        case 12: return int32_t(uint32_t(l) >> (r & 31));
        case 13: return l >= r;
        case 14: return Add(l, r);
        case 15: return Sub(l, r);
        case 16: return Mul(l, r);
        case 17: return Div(l, r);
        case 18: return Mod(l, r);
        }
        return 0;
    }

    // Places outside the picture take the nearest edge pixel, and only the low two bits of ch
    // count, so channel 4 is channel 0.
    int32_t Source(int64_t x, int64_t y, int32_t ch) const {
        x = x < 0 ? 0 : x > width_ - 1 ? width_ - 1 : x;
        y = y < 0 ? 0 : y > height_ - 1 ? height_ - 1 : y;
        return Channel(Pixel(int(x), int(y)), ch & 3);
    }

    int32_t Function(int word, const std::vector<int32_t>& a) {
        const int32_t* sin = ctx_->sinTable;
        switch (word) {
        case ExprWord::abs: return a[0] < 0 ? Sub(0, a[0]) : a[0];
        // The sum wraps before the limit applies: add(200, 100, 255) is 255, but a sum past the
        // 32-bit range turns negative and passes under the limit.
        case ExprWord::add: return std::min(Add(a[0], a[1]), a[2]);
        case ExprWord::sub: return std::max(Sub(a[0], a[1]), a[2]);
        case ExprWord::dif: {
            int32_t d = Sub(a[0], a[1]);
            return d < 0 ? Sub(0, d) : d;
        }
        case ExprWord::max: return std::max(a[0], a[1]);
        case ExprWord::min: return std::min(a[0], a[1]);
        case ExprWord::ctl: return sliders_[a[0] & 7];
        case ExprWord::val: {
            // Scales the span by slider / 255. Slider 10 over 0 to 100 gives (1000 + 127) / 255 =
            // 4. The division cuts toward zero, so a falling span of -100 gives -3.
            int64_t q = (int64_t(Sub(a[2], a[1])) * sliders_[a[0] & 7] + 127) / 255;
            return Add(a[1], Wrap(q));
        }
        case ExprWord::map: {
            // Picks one of four slider pairs; the even slider is the upper end and the odd one the
            // lower.
            int k = 2 * (a[1] & 3);
            int64_t lo = sliders_[k + 1], hi = sliders_[k];
            // With both ends tested first, hi - lo is above 0 at the division, and equal or
            // swapped sliders never reach it. For 10 to 60, an input of 35 gives 25 * 255 / 50 =
            // 127.
            if (a[0] <= lo) return 0;
            if (a[0] >= hi) return 255;
            return int32_t((a[0] - lo) * 255 / (hi - lo));
        }
        case ExprWord::mix: {
            int64_t product = int64_t(Sub(a[0], a[1])) * a[2];
            // A zero denominator returns the bare product, without a[1]. Otherwise half the
            // denominator is added first: mix(200, 100, 1, 2) is 100 + 101 / 2 = 150.
            if (a[3] == 0) return Wrap(product);
            return Add(a[1], Wrap((product + Sar(a[3], 1)) / a[3]));
        }
        case ExprWord::scl: {
            int32_t range = Sub(a[2], a[1]);
            int32_t span = Sub(a[4], a[3]);
            // An empty input range returns the output span alone, without a[3]. Otherwise scl(5,
            // 0, 10, 0, 255) gives (1275 + 5) / 10 = 128.
            if (range == 0) return span;
            int64_t q = (int64_t(span) * Sub(a[0], a[1]) + Sar(range, 1)) / range;
            return Add(a[3], Wrap(q));
        }
        case ExprWord::rnd: {
            // The unsigned seed wraps at 32 bits, and q is 15 bits of it. From seed 0 the first q
            // is 0, so the first call returns a[0]. The largest q, 32767, makes rnd(1, 6) return 1
            // + (6 * 32767 >> 15) = 6, so both ends can occur.
            seed_ = seed_ * 1103515245u + 12345u;
            int32_t q = int32_t((seed_ >> 16) & 32767);
            return Add(a[0], Sar(Mul(Add(Sub(a[1], a[0]), 1), q), 15));
        }
        case ExprWord::sqr: return a[0] <= 0 ? 0 : int32_t(RoundSqrt(uint64_t(a[0])));
        // The index is masked to 1024 cells, so 1024 means cell 0 and -1 means cell 1023. The
        // stored value is also the result.
        case ExprWord::put: cells_[a[1] & 1023] = a[0]; return a[0];
        case ExprWord::get: return cells_[a[0] & 1023];
        case ExprWord::sin: return sin[a[0] & 1023];
        // Cosine is the sine a quarter turn (256 steps) ahead. The offset comes after the mask, so
        // the table is read up to index 1279.
        case ExprWord::cos: return sin[(a[0] & 1023) + 256];
        case ExprWord::tan: return ctx_->tanTable[a[0] & 1023];
        // Adding 256, half of 2^9, before the shift rounds to nearest.
        case ExprWord::r2x: return Sar(Add(Mul(a[1], sin[(a[0] & 1023) + 256]), 256), 9);
        case ExprWord::r2y: return Sar(Add(Mul(a[1], sin[a[0] & 1023]), 256), 9);
        case ExprWord::c2d:
            // With x = 0 the result is set directly: a quarter turn up or down, and 0 at the
            // origin.
            if (a[0] == 0) return a[1] > 0 ? 256 : a[1] < 0 ? -256 : 0;
            return ScaledAtan2(a[1], a[0], ctx_->angleScale);
        case ExprWord::c2m:
            // Added as unsigned because two squares of INT32_MIN make 2^63, too much for int64_t.
            // The root can then exceed the 32-bit range and wraps.
            return Wrap(RoundSqrt(uint64_t(int64_t(a[0]) * a[0]) + uint64_t(int64_t(a[1]) * a[1])));
        case ExprWord::src: return Source(a[0], a[1], a[2]);
        case ExprWord::rad: {
            // The shift by 8, where r2x uses 9, leaves the offset doubled; adding the width and
            // halving then measures it from the picture's centre.
            int32_t x = Sar(Add(Sar(Mul(a[1], sin[(a[0] & 1023) + 256]), 8), width_), 1);
            int32_t y = Sar(Add(Sar(Mul(a[1], sin[a[0] & 1023]), 8), height_), 1);
            return Source(x, y, a[2]);
        }
        case ExprWord::cnv: {
            int32_t sum = 0;
            for (int k = 0; k < 9; ++k) {
                // k runs row by row from the upper left neighbour (0) over the pixel itself (4) to
                // the lower right one (8). Neighbours beyond the edge repeat the edge pixel.
                int nx = std::clamp(x_ + k % 3 - 1, 0, width_ - 1);
                int ny = std::clamp(y_ + k / 3 - 1, 0, height_ - 1);
                sum = Add(sum, Mul(a[k], Channel(Pixel(nx, ny), channel_ > 2 ? 2 : channel_)));
            }
            // A zero divisor returns the undivided sum here, where Div alone would give 0.
            return a[9] == 0 ? sum : Div(sum, a[9]);
        }
        }
        return 0;
    }

    const std::vector<uint32_t>& image_;
    int width_, height_, x_ = 0, y_ = 0, channel_;
    const int32_t* sliders_;
    std::unique_ptr<FilterContext> ctx_;
    int32_t r_ = 0, g_ = 0, b_ = 0;
    // Seed and cells start at 0 and At leaves them alone, so one object stands for one run and
    // must visit the pixels in the same order.
    uint32_t seed_ = 0;
    int32_t cells_[1024] = {};
};

// Code space of a tree, in the sizes of the 32-bit pieces.
int CodeSizeOf(const Node& n) {
    int size = 0;
    // The pieces of all operands are counted as well, also both branches of a conditional, since
    // size measures code and not what one pixel runs.
    for (const auto& arg : n.args) size += CodeSizeOf(*arg);
    switch (n.kind) {
    case Node::Const: return 6;
    // c and z have sizes of their own instead of the vocabulary's pieceSize. A wrong number here
    // shows up as a mismatch between predicted and actual refusals near the limit.
    case Node::Var: return n.op == ExprWord::c ? 4 : n.op == ExprWord::z ? 6 : ExprWord::Info(n.op).pieceSize;
    case Node::Unary:
    case Node::Binary: return size + ExprOp::PieceSize(n.op);
    case Node::Cond: return size + 9 + 5;
    case Node::Comma: return size + 1;
    case Node::Func: return size + ExprWord::Info(n.op).pieceSize + (n.op == ExprWord::cnv ? 6 : 0);
    }
    return size;
}

// Each round draws a picture, sliders, a channel and a tree, compiles the tree's text and compares
// generated code with Reference at four pixels. Ten mismatches end the test early to keep the
// output readable.
void CompareRandomExpressions(uint32_t seed, int rounds, bool long_) {
    Generator gen(seed);
    gen.compact = long_;
    int compared = 0, refused = 0, mismatches = 0;
    for (int round = 0; round < rounds && mismatches < 10; ++round) {
        int width = 1 + int(gen.Pick(9)), height = 1 + int(gen.Pick(7));
        ExprProbe probe(width, height);
        for (auto& p : probe.Image()) p = gen.Any();
        for (int k = 0; k < 8; ++k) probe.Sliders()[k] = int32_t(gen.Pick(256));
        int channel = int(gen.Pick(3));
        // Targets from 3900 to 4299 bytes fall on both sides of the limit, so accepted and refused
        // chains both turn up.
        auto tree = long_ ? gen.MakeLong(3900 + int(gen.Pick(400))) : gen.Make(1 + int(gen.Pick(5)));
        std::string text = gen.Print(*tree, 0);
        if (text.size() > ExprTokenizer::MaxText) continue;
        ChannelCompile compiled = probe.Compile(text, channel);
        // A well-formed expression is refused exactly when its code does not fit.
        bool tooLong = CodeSizeOf(*tree) > ExprCompiler::BlockSpace;
        ASSERT_EQ(compiled.error, tooLong) << text;
        if (tooLong) {
            ++refused;
            continue;
        }
        // Several pixels in one run: rnd and the cells carry on between them.
        probe.BeginRun();
        // A new Reference starts with seed and cells at 0, so the results agree only if BeginRun
        // puts the context into that same state.
        Reference reference(probe.Image(), width, height, channel, probe.Sliders());
        for (int k = 0; k < 4; ++k) {
            int x = int(gen.Pick(uint32_t(width))), y = int(gen.Pick(uint32_t(height)));
            reference.At(x, y);
            // Exactly one evaluation per RunAt, as each one may advance the seed. After a mismatch
            // the two states may differ, so the round's remaining pixels are dropped.
            int32_t expected = reference.Eval(*tree);
            int32_t actual = probe.RunAt(x, y, channel);
            ++compared;
            if (actual != expected) {
                ++mismatches;
                ADD_FAILURE() << "channel " << channel << " at " << x << "," << y << ": " << text
                              << "\n  code " << actual << ", reference " << expected;
                break;
            }
        }
    }
    // Texts that are too long are skipped without a failure, so these minimum counts make sure
    // that enough cases were really compared.
    if (long_) {
        EXPECT_GT(refused, 20);
        EXPECT_GT(compared, 80);
    } else {
        EXPECT_GT(compared, 10000);
    }
}

TEST(ExprReference, RandomExpressionsMatchBitForBit) { CompareRandomExpressions(20240917, 4000, false); }

// Long chains around the 4090-byte limit: refused exactly when too long.
TEST(ExprReference, RandomExpressionsAroundTheCodeLimit) { CompareRandomExpressions(77, 300, true); }

// Whole runs: every pixel in scan order through the routine the program runs,
// with the clamping and packing, the tag bytes, the selection, and channels
// that share one computation.
class SelectionOnly : public ExprRunEnvironment {
public:
    bool selection = false;
    bool HasSelection() override { return selection; }
    void ProgressStart(const char*, int) override {}
    bool ProgressStep(int) override { return true; }
    void ProgressEnd() override {}
};

// Whether an expression reads or changes state kept between channels and pixels.
bool UsesRunState(const Node& n) {
    // Such expressions may not go into all channels: each channel's Reference has its own seed and
    // cells, whereas the run uses one context for all three.
    if (n.kind == Node::Func && (n.op == ExprWord::rnd || n.op == ExprWord::put || n.op == ExprWord::get))
        return true;
    for (const auto& arg : n.args)
        if (UsesRunState(*arg)) return true;
    return false;
}

uint32_t ClampByte(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v); }

// Which routine a whole run takes, and the pictures it runs on.
struct RunSetup {
    ExprSimdLevel level = ExprSimdLevel::Off;  // the generated scalar routine
    bool vectorOnly = false;  // formulas the vector routine takes
    int wideWidth = 9;        // every fourth picture up to this wide (the block tails)
};

// Compiles a random formula into one or all channels, runs it over a whole picture with
// RunExpressionFilter, and predicts every destination pixel from References. The compiler and
// context serve all rounds, so leftovers of an earlier run would show as mismatches.
void CompareRandomRuns(uint32_t seed, int rounds, const RunSetup& setup = {}) {
    // Stays in scope to the end of the function, so the level holds for every run in it.
    ScopedSimdLevel level(setup.level);
    Generator gen(seed);
    gen.vectorOnly = setup.vectorOnly;
    int vectorised = 0;
    ExprCompiler compiler;
    auto context = std::make_unique<FilterContext>();
    SelectionOnly environment;
    int formulas = 0, shared = 0, selected = 0, mismatches = 0;
    for (int round = 0; round < rounds && mismatches < 10; ++round) {
        const bool wide = setup.wideWidth > 9 && gen.Pick(4) == 0;
        int width = 1 + int(gen.Pick(wide ? uint32_t(setup.wideWidth) : 9u)), height = 1 + int(gen.Pick(7));
        std::vector<uint32_t> image(size_t(width) * height);
        for (auto& p : image) p = gen.Any();
        int32_t sliders[8];
        for (auto& s : sliders) s = int32_t(gen.Pick(256));
        auto tree = gen.Make(1 + int(gen.Pick(5)));
        std::string text = gen.Print(*tree, 0);
        if (text.size() > ExprTokenizer::MaxText) continue;
        // Pure expressions go into every channel half the time (computed once);
        // otherwise into one channel with the others 0.
        bool everyChannel = !UsesRunState(*tree) && gen.Pick(2) == 0;
        int channel = int(gen.Pick(3));
        bool tooLong = false;
        for (int n = 0; n < 3; ++n)
            tooLong |= compiler.CompileChannel(n, everyChannel || n == channel ? text : "0").error;
        if (tooLong) continue;
        compiler.BuildPrologue();

        Buffer source, destination;
        ASSERT_TRUE(source.Alloc(Pair<int>{width, height}));
        ASSERT_TRUE(destination.Alloc(Pair<int>{width, height}));
        // The destination starts with random pixels, and this copy lets the check notice a changed
        // tag byte or a write to an unselected pixel.
        std::vector<uint32_t> before(image.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                *source.At(x, y) = image[size_t(y) * width + x];
                *destination.At(x, y) = before[size_t(y) * width + x] = gen.Any();
            }
        environment.selection = gen.Pick(3) == 0;
        RunExpressionFilter(compiler.Code(), *context, sliders, source, destination, false, &environment);
        // Counts the runs whose compiled code holds a vector routine, for the check at the end.
        vectorised += compiler.Code().Executable()->vector != nullptr;

        // Channels compiled from "0" keep a null entry. The others get one object each, because c,
        // z and cnv depend on the channel number.
        std::unique_ptr<Reference> references[3];
        for (int n = 0; n < 3; ++n)
            if (everyChannel || n == channel)
                references[n] = std::make_unique<Reference>(image, width, height, n, sliders);
        ++formulas;
        shared += everyChannel;
        for (int y = 0; y < height && mismatches < 10; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t old = before[size_t(y) * width + x], expected = old;
                // An unselected pixel must keep its old value whole, and its formula is not
                // evaluated, so it does not advance the reference's seed either.
                if (!environment.selection || (image[size_t(y) * width + x] & PixelTag::Selected)) {
                    // The tag bits come from the old destination pixel, not from the source.
                    // Channels without a reference stay 0.
                    expected = old & PixelTag::TagMask;
                    for (int n = 0; n < 3; ++n) {
                        if (!references[n]) continue;
                        references[n]->At(x, y);
                        // Clamping comes before packing, so a result of 300 counts as 255 and
                        // cannot spill into the next channel's bits.
                        expected |= ClampByte(references[n]->Eval(*tree)) << (16 - 8 * n);
                    }
                    selected += environment.selection;
                }
                uint32_t actual = *destination.At(x, y);
                if (actual != expected) {
                    ++mismatches;
                    ADD_FAILURE() << (everyChannel ? "every channel" : "channel " + std::to_string(channel))
                                  << (environment.selection ? ", selection" : "") << " at " << x << "," << y
                                  << ": " << text << std::hex << "\n  run " << actual << ", reference "
                                  << expected;
                    // Leaves only the current row; the outer condition stops the picture after ten
                    // mismatches in all.
                    break;
                }
            }
    }
    EXPECT_GT(formulas, 3000);
    EXPECT_GT(shared, 500);
    EXPECT_GT(selected, 1000);
    // Without this, formulas that quietly ran through the scalar routine would still pass.
    if (setup.vectorOnly) EXPECT_EQ(vectorised, formulas);
}

TEST(ExprReference, RandomExpressionsMatchOverWholeRuns) { CompareRandomRuns(19, 4000); }

// The same through the vector routine at each width, on formulas it takes and
// on pictures wider than its blocks.
class ExprVectorReference : public testing::TestWithParam<ExprSimdLevel> {};

// Widths go up to 300 in about a quarter of the pictures, so whole blocks and leftover pixels both
// occur.
TEST_P(ExprVectorReference, RandomExpressionsMatchOverWholeRuns) {
    CompareRandomRuns(23, 4000, {GetParam(), true, 300});
}

// Here the words are unrestricted, so a formula may have no vector routine; only the results are
// checked, not which routine ran.
TEST_P(ExprVectorReference, MixedFormulasMatchOverWholeRuns) {
    CompareRandomRuns(29, 4000, {GetParam(), false, 140});
}

INSTANTIATE_TEST_SUITE_P(Widths, ExprVectorReference,
                         testing::Values(ExprSimdLevel::Sse2, ExprSimdLevel::Avx2),
                         [](const testing::TestParamInfo<ExprSimdLevel>& info) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return std::string(info.param == ExprSimdLevel::Sse2 ? "Sse2" : "Avx2");
                         });

// The angle of c2d and d against the x87 arctangent: a grid round the origin,
// pairs placed right at the rounding boundaries between two results (where a
// fast arctangent must defer to the exact one), and large random pairs.
TEST(ExprReference, AnglesMatchTheExactArctangent) {
    struct Pair32 {
        int32_t x, y;
    };
    std::vector<Pair32> pairs;
    for (int32_t y = -120; y <= 120; ++y)
        for (int32_t x = -120; x <= 120; ++x) pairs.push_back({x, y});
    const float scale = FilterContext().angleScale;
    for (int k = -513; k <= 512; ++k)
        for (double radius : {1e3, 4e5, 1.5e9}) {
            // The angle in radians whose scaled value is k + 0.5, halfway between two results.
            // Rounding to whole coordinates and stepping y by one puts the pairs close to it on
            // either side.
            long double angle = (k + 0.5L) / scale;
            for (int dy = -1; dy <= 1; ++dy)
                pairs.push_back({int32_t(std::lround(double(radius * std::cos(angle)))),
                                 int32_t(std::lround(double(radius * std::sin(angle)))) + dy});
        }
    // Every octant: on its diagonal and next to where the octant's ratio is
    // reduced once more (min / max = tan(pi/8)), small and large.
    for (int64_t big : {1LL, 7LL, 1000LL, 99991LL, 46341LL, 1LL << 24, 2147483647LL}) {
        const int64_t at = std::llround(double(big) * 0.41421356237309504880);
        for (int64_t small : {big, at - 1, at, at + 1}) {
            // For big = 1 the ratio rounds to 0, so at - 1 is negative and is left out.
            if (small < 0 || small > big) continue;
            for (int sx : {1, -1})
                for (int sy : {1, -1}) {
                    // Both signs and the swapped pair together cover all eight octants.
                    pairs.push_back({int32_t(sx * big), int32_t(sy * small)});
                    pairs.push_back({int32_t(sx * small), int32_t(sy * big)});
                }
        }
    }
    std::mt19937 rng(8);
    for (int n = 0; n < 20000; ++n) pairs.push_back({int32_t(rng()), int32_t(rng())});
    for (int32_t extreme : {INT32_MIN, INT32_MAX, -1, 1})
        for (int32_t other : {INT32_MIN, INT32_MAX, 0, -1, 1, 12345}) {
            pairs.push_back({extreme, other});
            pairs.push_back({other, extreme});
        }

    ExprProbe probe;
    // Reading the pair from cells lets one compiled formula serve all pairs, without building a
    // text for each.
    probe.Compile("c2d(get(0), get(1))");
    probe.BeginRun();
    int mismatches = 0, nearBoundary = 0;
    for (const Pair32& p : pairs) {
        probe.Context().cells[0] = p.x;
        probe.Context().cells[1] = p.y;
        int32_t expected = p.x == 0 ? (p.y > 0 ? 256 : p.y < 0 ? -256 : 0) : ScaledAtan2(p.y, p.x, scale);
        long double exact = std::atan2((long double)p.y, (long double)p.x) * scale;
        // Counts the pairs whose exact angle lies within a millionth of a rounding boundary, to
        // prove below that the hard cases really occur.
        nearBoundary += std::fabs(std::fabs(exact - std::floor(exact)) - 0.5L) < 1e-6L;
        int32_t actual = probe.RunAt(0, 0);
        // The count comes first in the condition, so every mismatch is counted but only the first
        // nine are printed.
        if (actual != expected && ++mismatches < 10)
            ADD_FAILURE() << "c2d(" << p.x << ", " << p.y << ") = " << actual << ", exact " << expected;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(nearBoundary, 1000);

    // d: the same arctangent from the pixel's place, over a whole image.
    ExprProbe wide(61, 47);
    wide.Compile("d");
    wide.BeginRun();
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 61; ++x) {
            // Both sizes are odd, so dx and dy are odd too and never 0; the picture has no pixel
            // exactly at its centre.
            int32_t dx = 2 * x - 61, dy = 2 * y - 47;
            ASSERT_EQ(wide.RunAt(x, y), ScaledAtan2(dy, dx, scale)) << x << "," << y;
        }
}

}  // namespace
