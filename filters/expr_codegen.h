#pragma once
// The machine-code pieces of the expression filter, in x86-64 (see
// expr_block_abi.h for how the blocks are called).
//
// Code model: a value stack whose top is EAX and whose other entries are
// 8-byte slots on the machine stack; RBX holds the context. An operand pushes
// RAX and loads the new value; a two-operand piece combines the slot below
// (L) with EAX (R). A simple operand (constant or context field) is held back
// for one piece, so that a following operator can use it directly instead of
// a push and a pop; every piece that needs the value stack in its plain form
// first writes it out.
//
// Results the language leaves to us, all without processor faults:
// - / and % by 0 give 0; the most negative number / -1 gives itself, % -1 gives 0;
// - mix and scl divide their 64-bit sums in 64 bits and keep the low 32 bits of
//   the quotient (so do val and map, whose quotients always fit);
// - sqr of a number below 1 is 0; c2m above 2^31 - 1 wraps like every result;
// - src and rad with channel 3 (a3 and 3) give the addressed pixel's own tag
//   byte: nothing outside the source is read;
// - c2d and the prologue's d run the x87 arctangent in round-to-nearest with
//   64-bit precision whatever the caller's control word, which they restore.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "expr_row.h"
#include "expr_x64.h"

class ExprCodegen {
public:
    explicit ExprCodegen(std::vector<uint8_t>& out) : w_(out) {}

    void ChannelHead();
    void ChannelTail();

    // The marks of the channel just written (see ExprMarks); no splits when
    // they cannot be trusted.
    const ExprMarks& Marks() const { return marks_; }

    void Constant(int32_t value);
    // Operators 1..21 and the comma (25).
    void Operator(int op);
    // The conditional: test, else, end. Each returns or takes the place of the
    // jump distance still open.
    size_t ConditionTest();
    size_t ConditionElse(size_t openTest);
    void ConditionEnd(size_t openElse);
    // A vocabulary word other than c and z; channel is the channel compiled.
    void Word(int index, int channel);

    // The per-pixel prologue for a needs mask.
    static void Prologue(std::vector<uint8_t>& out, uint32_t needs);

private:
    enum class Pending { None, Constant, Field };
    void MarkSplit();
    void Flush();
    void Binary(int op);
    void BinaryPending(int op);
    void Divide(bool remainder);
    void DivideByConstant(int32_t divisor, bool remainder);
    void Field(int32_t offset);
    void Function(int index, int channel);
    void Source(bool radial);
    void SourceConstantChannel(bool radial, int32_t channel);
    void SourceAddress(bool radial);
    void Random();
    bool RandomConstants();
    void Convolve(int channel);
    bool ConvolveConstants(int channel);
    void ConvolveSetup(int channel);

    X64::Writer w_;
    Pending pending_ = Pending::None;
    int32_t pendingValue_ = 0;  // the constant, or the field's offset
    // Constants written out back to back, so that cnv with constant weights
    // can take them back and use them as immediates.
    struct ConstantLoad {
        size_t start, end;
        int32_t value;
    };
    std::vector<ConstantLoad> loads_;
    // The value stack's depth counting a held-back operand, the conditions
    // open, and the places recorded so far.
    int depth_ = 0;
    int openConditions_ = 0;
    size_t byteEnd_ = SIZE_MAX;  // where code leaving a byte 0..255 in EAX ends
    ExprMarks marks_;
};

// Shared by the pieces and the prologue: RAX := round(sqrt(RAX)) for RAX an
// unsigned 64-bit value, exact (ties cannot occur for integers). Uses RCX, RDX, XMM0.
void EmitRoundedSqrt(X64::Writer& w);
// EAX := round(atan2(EAX, ECX) * angle scale), as the x87 gives it in
// round-to-nearest and 64-bit precision. Uses RCX, RDX, R8-R11, XMM0-XMM5 and
// 16 bytes at RSP (the operands and the control words).
void EmitScaledAtan2(X64::Writer& w);
