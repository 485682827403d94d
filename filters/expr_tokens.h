#pragma once
// Tokens of the expression filter language and the fixed vocabulary.
#include <cstdint>
#include <string>
#include <string_view>

enum class TokenKind : int { End = 0, Number = 1, Operator = 2, Delimiter = 3, Word = 4 };

struct Token {
    TokenKind kind = TokenKind::End;
    uint32_t value = 0;
};

// Operator indices 1..18 (two operands), 19..21 prefix; pieces 22..25 are
// the conditional's three parts and the comma.
namespace ExprOp {
constexpr int Or = 1, LogicalOr = 2, Xor = 3, And = 4, LogicalAnd = 5, Equal = 6, NotEqual = 7,
              Less = 8, ShiftLeft = 9, LessEqual = 10, Greater = 11, ShiftRight = 12,
              GreaterEqual = 13, Add = 14, Sub = 15, Mul = 16, Div = 17, Mod = 18, Not = 19,
              Complement = 20, Negate = 21, CondTest = 22, CondElse = 23, CondEnd = 24,
              Comma = 25;
constexpr int Count = 25;
// Precedence level: higher binds tighter (letters D..N of the language).
int Precedence(int op);
// Size of the operator's 32-bit x86 piece, by which code space is counted.
int PieceSize(int op);
}  // namespace ExprOp

// Packs the first four characters of a word little-endian.
constexpr uint32_t WordCode(std::string_view word) {
    uint32_t code = 0;
    for (size_t n = 0; n < word.size() && n < 4; ++n) code |= uint32_t(uint8_t(word[n])) << (8 * n);
    return code;
}

// The vocabulary in table order.
namespace ExprWord {
enum : int {
    r, g, b, a, c, x, y, X, Y, i, u, v, z, Z, d, dmin, D, m, mmin, M,
    abs, add, cnv, ctl, dif, put, get, map, max, min, mix, rnd, scl, sqr, src, sub, val,
    c2d, c2m, cos, r2x, r2y, rad, sin, tan,
    Count
};
struct Entry {
    const char* name;
    int arguments;  // 0 for variables
    int pieceSize;  // size of the 32-bit x86 piece; 0 when the word has none
    int needsBit;   // bit of the needs mask, or 0
};
const Entry& Info(int index);
// Index of a packed word, or -1.
int Lookup(uint32_t code);
}  // namespace ExprWord

// Needs mask bits: what the prologue must compute per pixel.
namespace ExprNeeds {
constexpr uint32_t R = 1, G = 2, B = 4, I = 8, U = 16, V = 32, D = 64, M = 128, Cnv = 256;
}

// Reads tokens from a zero-terminated text.
class ExprTokenizer {
public:
    static constexpr size_t MaxText = 1024;

    // Builds the operator and delimiter classes; called once before the first compile.
    static void InitTokenClasses();

    // Sets the text (cut to MaxText characters) and rewinds to its start.
    void SetText(std::string_view text);
    void Rewind() { position_ = 0; }

    Token NextToken();

    size_t TokenStart() const { return tokenStart_; }
    size_t Position() const { return position_; }

private:
    std::string text_;
    size_t position_ = 0;
    size_t tokenStart_ = 0;
};
