/*
 * Splits a formula into tokens and answers lookups on operators and words from fixed tables.
 * SetText stores the text, and NextToken then walks it one token per call, moving position_ past
 * what it consumed. Operators and delimiters are recognised through a table with one entry per
 * character value, shared by the tokenizers and filled at the first call. The other functions are
 * table reads, so operator and word indices must follow the order of the header's constants.
 */
#include "expr_tokens.h"

#include <array>

namespace {

// Operator texts in index order.
constexpr const char* OperatorTexts[18] = {"|",  "||", "^", "&",  "&&", "==", "!=", "<",  "<<",
                                           "<=", ">",  ">>", ">=", "+", "-",  "*",  "/", "%"};
// Precedence letters D..N as 4..14; the conditional and comma are looser.
constexpr int OperatorLevels[22] = {0, 6, 4, 7, 8, 5, 9, 9, 10, 11, 10, 10, 11, 10,
                                    12, 12, 13, 13, 13, 14, 14, 14};
// Indexed by operator number, so entry 0 is a filler: PieceSize(16), multiplication, reads 7.
constexpr int PieceSizes[ExprOp::Count + 1] = {0,  6,  17, 6,  6,  17, 15, 17, 13, 5, 13, 13, 5,
                                               13, 6,  8,  7,  15, 17, 11, 2,  2,  9, 5,  0,  1};

// Rows must stay in the order of the ExprWord enum, since Info indexes this table directly and
// Lookup returns the row number.
constexpr ExprWord::Entry Words[ExprWord::Count] = {
    {"r", 0, 4, ExprNeeds::R},   {"g", 0, 4, ExprNeeds::G},    {"b", 0, 4, ExprNeeds::B},
    {"a", 0, 3, 0},              {"c", 0, 0, 0},               {"x", 0, 4, 0},
    {"y", 0, 4, 0},              {"X", 0, 4, 0},               {"Y", 0, 4, 0},
    {"i", 0, 4, ExprNeeds::I},   {"u", 0, 4, ExprNeeds::U},    {"v", 0, 4, ExprNeeds::V},
    {"z", 0, 0, 0},              {"Z", 0, 6, 0},               {"d", 0, 4, ExprNeeds::D},
    {"dmin", 0, 3, 0},           {"D", 0, 6, 0},               {"m", 0, 4, ExprNeeds::M},
    {"mmin", 0, 3, 0},           {"M", 0, 4, 0},               {"abs", 1, 6, 0},
    {"add", 3, 13, 0},           {"cnv", 10, 222, ExprNeeds::Cnv}, {"ctl", 1, 7, 0},
    {"dif", 2, 10, 0},           {"put", 2, 12, 0},            {"get", 1, 9, 0},
    {"map", 2, 52, 0},           {"max", 2, 11, 0},            {"min", 2, 11, 0},
    {"mix", 4, 35, 0},           {"rnd", 2, 43, 0},            {"scl", 5, 38, 0},
    {"sqr", 1, 10, 0},           {"src", 3, 52, 0},            {"sub", 3, 16, 0},
    {"val", 3, 30, 0},           {"c2d", 2, 44, 0},            {"c2m", 2, 25, 0},
    {"cos", 1, 12, 0},           {"r2x", 2, 23, 0},            {"r2y", 2, 23, 0},
    {"rad", 3, 95, 0},           {"sin", 1, 12, 0},            {"tan", 1, 12, 0},
};

// Class of a character that starts an operator.
struct OperatorClass {
    // 0 can stand for none because operator numbers start at 1.
    int index = 0;          // first operator with this character, 0 for none
    char required = 0;      // second character that must follow (== and !=)
    int doubledIndex = 0;   // operator of the doubled character (|| && << >>)
    int equalIndex = 0;     // operator of the character followed by = (<= >=)
};

// Indexed by unsigned character value: a plain char above 127 may be negative, hence the casts at
// each access.
struct TokenClasses {
    std::array<OperatorClass, 256> operators{};
    std::array<bool, 256> delimiter{};
    bool built = false;
};
TokenClasses Classes;

bool IsBlank(unsigned char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}
bool IsDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }
// The terminating zero also gives -1, which ends the hex loop at the end of the text.
int HexDigit(unsigned char ch) {
    if (IsDigit(ch)) return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

// Operators 22 to 25 get 0, below the loosest real level, 4.
int ExprOp::Precedence(int op) { return op >= 1 && op <= 21 ? OperatorLevels[op] : 0; }
int ExprOp::PieceSize(int op) { return op >= 1 && op <= Count ? PieceSizes[op] : 0; }

// There is no range check: a -1 from Lookup has to be caught before it gets here.
const ExprWord::Entry& ExprWord::Info(int index) { return Words[index]; }

// Compares packed codes, so case counts: x and X are different words.
int ExprWord::Lookup(uint32_t code) {
    for (int n = 0; n < Count; ++n)
        if (WordCode(Words[n].name) == code) return n;
    return -1;
}

void ExprTokenizer::InitTokenClasses() {
    // NextToken calls this for each token; after the first time it costs one test.
    if (Classes.built) return;
    for (int index = 1; index <= 18; ++index) {
        std::string_view text = OperatorTexts[index - 1];
        OperatorClass& entry = Classes.operators[uint8_t(text[0])];
        // The first text seen for a character decides its entry, so a one-character operator must
        // precede its longer forms in OperatorTexts. For < the entry ends up with index 8, doubled
        // 9 and equal 10. The characters = and ! have no operator of their own, so their entries
        // require a following =.
        if (entry.index == 0) {
            entry.index = index;
            if (text.size() == 2) entry.required = text[1];
        } else if (text[1] == '=') {
            entry.equalIndex = index;
        } else {
            entry.doubledIndex = index;
        }
    }
    for (char ch : std::string_view("()?:,~")) Classes.delimiter[uint8_t(ch)] = true;
    Classes.built = true;
}

void ExprTokenizer::SetText(std::string_view text) {
    size_t end = text.find('\0');
    if (end == std::string_view::npos) end = text.size();
    if (end > MaxText) end = MaxText;
    text_.assign(text.substr(0, end));
    position_ = 0;
    tokenStart_ = 0;
}

Token ExprTokenizer::NextToken() {
    InitTokenClasses();
    const char* s = text_.c_str();  // zero-terminated
    auto at = [&](size_t n) { return static_cast<unsigned char>(s[n]); };
    // Taken before the blanks are skipped, so the span from TokenStart to Position includes
    // leading blanks.
    tokenStart_ = position_;
    while (IsBlank(at(position_))) ++position_;
    unsigned char ch = at(position_);
    // The position stays on the zero, so further calls give End again.
    if (ch == 0) return {TokenKind::End, 0};

    if (IsDigit(ch)) {
        uint32_t value = 0;
        if (ch == '0' && (at(position_ + 1) == 'x' || at(position_ + 1) == 'X')) {
            // A prefix without hex digits gives the number 0. Both number loops wrap at 32 bits:
            // 4294967297 becomes 1.
            position_ += 2;
            for (int digit; (digit = HexDigit(at(position_))) >= 0; ++position_)
                value = value * 16u + uint32_t(digit);
        } else {
            for (; IsDigit(at(position_)); ++position_) value = value * 10u + uint32_t(at(position_) - '0');
        }
        return {TokenKind::Number, value};
    }
    if (Classes.delimiter[ch]) {
        ++position_;
        return {TokenKind::Delimiter, ch};
    }
    const OperatorClass& op = Classes.operators[ch];
    if (op.index != 0) {
        unsigned char next = at(position_ + 1);  // the terminating zero matches nothing
        ++position_;
        if (op.required != 0) {
            if (next == uint8_t(op.required)) {
                ++position_;
                return {TokenKind::Operator, uint32_t(op.index)};
            }
            if (next == '=' && op.equalIndex != 0) {
                ++position_;
                return {TokenKind::Operator, uint32_t(op.equalIndex)};
            }
            // A lone = or ! comes back as a one-character word; the character value equals its
            // WordCode.
            return {TokenKind::Word, ch};
        }
        // Longer forms are tried before the single one, so << gives operator 9 and not 8 twice.
        if (op.doubledIndex != 0 && next == ch) {
            ++position_;
            return {TokenKind::Operator, uint32_t(op.doubledIndex)};
        }
        if (op.equalIndex != 0 && next == '=') {
            ++position_;
            return {TokenKind::Operator, uint32_t(op.equalIndex)};
        }
        return {TokenKind::Operator, uint32_t(op.index)};
    }
    // A word: up to the end, a blank, an operator or a delimiter.
    size_t start = position_;
    // Digits do not end a word, so r2x stays whole, while 2x splits into the number 2 and the word
    // x.
    while (at(position_) != 0 && !IsBlank(at(position_)) && !Classes.delimiter[at(position_)] &&
           Classes.operators[at(position_)].index == 0)
        ++position_;
    return {TokenKind::Word, WordCode(std::string_view(s + start, position_ - start))};
}
