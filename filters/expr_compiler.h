#pragma once
// The expression filter compiler: one expression per colour channel into
// straight-line machine code, plus a per-pixel prologue that computes only
// what the expressions use.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "expr_block_abi.h"
#include "expr_code_memory.h"
#include "expr_codegen.h"
#include "expr_graph.h"
#include "expr_row.h"
#include "expr_simd.h"
#include "expr_tokens.h"

// The sealed, callable form of the four code blocks, with the row routine
// built from them. sameAs as for BuildRowRoutine; nullptr shares nothing.
struct ExprExecutable {
    explicit ExprExecutable(const std::vector<const std::vector<uint8_t>*>& blocks,
                            const int* sameAs = nullptr, const ExprMarks* const* marks = nullptr);
    std::vector<uint8_t> rowCode;
    ExecutableMemory memory;
    ExprPrologueFn prologue;
    ExprChannelFn channel[3];
    ExprRowFn row;
    // The vector form of the same filter, when its formulas have one.
    std::unique_ptr<const ExprVectorRoutine> vector;
};

// The four code blocks: prologue, red, green, blue.
class ExprCode {
public:
    static constexpr int Prologue = 0;

    std::vector<uint8_t>& Block(int n) { return blocks_[n]; }
    const std::vector<uint8_t>& Block(int n) const { return blocks_[n]; }
    size_t Length(int n) const { return blocks_[n].size(); }
    // Marks the blocks as rewritten; the next Executable() seals a new copy.
    void Changed() { sealed_.reset(); }
    // Whether a channel's value depends only on the pixel and the run (no rnd,
    // put or get): identical pure channels are computed once per pixel.
    void SetPure(int channel, bool pure) { pure_[channel] = pure; }
    // What the row routine may use of a channel's block (splits only for a pure channel).
    void SetMarks(int channel, ExprMarks marks) { marks_[channel] = std::move(marks); }
    const ExprMarks& Marks(int channel) const { return marks_[channel]; }
    // The steps each channel was compiled from, for the vector routine.
    std::vector<ExprItem>& Items(int channel) { return items_[channel]; }
    // The blocks in executable memory. Holders keep their copy alive even when
    // the blocks are compiled again meanwhile.
    std::shared_ptr<const ExprExecutable> Executable() const;

private:
    std::vector<uint8_t> blocks_[4];
    bool pure_[3] = {};
    ExprMarks marks_[3];
    std::vector<ExprItem> items_[3];
    mutable std::shared_ptr<const ExprExecutable> sealed_;
};

// Outcome of compiling one channel.
struct ChannelCompile {
    bool error = false;
    size_t errorEnd = 0;     // text position after the failing token
    size_t errorLength = 0;  // back from errorEnd: the token and the blanks before it
    uint32_t needs = 0;
    size_t length = 0;       // bytes of code in the block
};

class ExprCompiler {
public:
    // Code space of a channel between head and tail, counted in the sizes of
    // the 32-bit pieces so that the same expressions fit everywhere.
    static constexpr int BlockSpace = 4096 - 3 - 3;
    static constexpr int MaxOperators = 128;
    static constexpr int MaxConditions = 128;

    ExprCompiler();

    // Compiles channel 0 (red), 1 (green) or 2 (blue); a channel in error computes 0.
    ChannelCompile CompileChannel(int channel, std::string_view text);
    // Assembles the prologue from the needs of the three channels.
    void BuildPrologue();

    const ExprCode& Code() const { return code_; }
    uint32_t ChannelNeeds(int channel) const { return channelNeeds_[channel]; }

    // The steps of a compile, in the order CompileChannel uses them.
    void BeginChannelCode(std::vector<uint8_t>& block);
    int ParseExpression(int base, bool allowComma);
    int EmitConstant(int32_t value);
    int EmitOperator(int piece);
    int EmitWord(int index);
    void EndChannelCode();
    int SpaceLeft() const { return spaceLeft_; }

private:
    Token Next() { return token_ = tokens_.NextToken(); }
    bool IsDelimiter(char ch) const { return token_.kind == TokenKind::Delimiter && token_.value == uint8_t(ch); }
    int PushOperator(int op);
    int PopOperator();
    int ParseWord();

    ExprTokenizer tokens_;
    Token token_;
    int channel_ = 0;
    int operators_[MaxOperators] = {};
    int top_ = -1;
    size_t conditions_[MaxConditions] = {};
    int openConditions_ = 0;
    uint32_t needs_ = 0;
    bool pure_ = true;
    int spaceLeft_ = 0;
    std::vector<uint8_t>* block_ = nullptr;
    std::optional<ExprCodegen> gen_;

    ExprCode code_;
    uint32_t channelNeeds_[3] = {};
};
