#pragma once
// The three channels of a compiled filter as one expression graph: equal
// parts are one node whatever channel they come from, constant parts are
// folded, and every node knows whether it changes along a row (varying) or
// only from row to row (uniform). Built from the compiler's postfix record;
// only formulas without run state (rnd, put, get) and without the table,
// angle and root functions have a graph -- those keep the scalar code.
#include <cstdint>
#include <optional>
#include <vector>

// One step of a channel's compiled code, in the order it was emitted.
struct ExprItem {
    enum Kind : uint8_t { Constant, Operator, Word } kind;
    int32_t value;  // the constant, operator index or vocabulary index
};

namespace ExprNode {
enum Op : uint8_t {
    // Leaves.
    Const, PixelR, PixelG, PixelB, Column, Row, Width, Height,
    // ctl of a value that stays along the row.
    Slider,
    // Two operands, with the operator indices' meaning.
    Or, LogicalOr, Xor, And, LogicalAnd, Equal, NotEqual, Less, ShiftLeft, LessEqual, Greater,
    ShiftRight, GreaterEqual, Add, Sub, Mul, Div, Mod,
    ShiftRightSigned, Min, Max,
    // One operand.
    Not, Complement, Negate,
    // Three: a != 0 ? b : c.
    Select,
    // Sum of the nine neighbours' channel bytes times uniform weights.
    Convolve,
    // An entry of the run's fixed tables: value 0 sine, 1 cosine, 2 tangent
    // of the operand's angle.
    Table,
    // Division of a dividend known to be small and not negative by a positive
    // constant, as a multiplication and a shift (made by the vector routine).
    ScaledQuotient,
};
}  // namespace ExprNode

struct ExprGraphNode {
    ExprNode::Op op;
    bool varying;
    int32_t value;   // Const: the value; Convolve: the channel; Table: which
    int args[9];     // operand nodes (Convolve: the nine weights)
};

struct ExprGraph {
    std::vector<ExprGraphNode> nodes;  // operands come before their users
    int outputs[3];                    // the node of each channel

    // The graph of three channels' postfix records, if every part has one.
    static std::optional<ExprGraph> Build(const std::vector<ExprItem>* channels[3]);
};

// One node's value from its operands' values (at most nine), for the
// operators and Select; leaves, Convolve and Table need the run.
int32_t ExprEvaluate(ExprNode::Op op, const int32_t* a);
