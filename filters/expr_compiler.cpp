/*
 * Turns one formula text per colour channel into machine code in a single pass and hands it out in
 * callable form. The parser holds waiting operators on a stack and emits in postfix order, each
 * step going both to the code generator and to a record for the vector routine. Compiling a
 * channel drops the sealed copy, and the next request for it seals the blocks as they then stand.
 * The prologue is assembled separately from the needs the channels stored, so it must be rebuilt
 * after a channel is compiled.
 */
#include "expr_compiler.h"

namespace {

// The four blocks followed by the row routine built from them.
std::vector<const std::vector<uint8_t>*> WithRow(const std::vector<const std::vector<uint8_t>*>& blocks,
                                                 const int* sameAs, const ExprMarks* const* marks,
                                                 std::vector<uint8_t>& rowCode) {
    const int none[3] = {-1, -1, -1};
    const std::vector<uint8_t>* four[4] = {blocks.at(0), blocks.at(1), blocks.at(2), blocks.at(3)};
    BuildRowRoutine(rowCode, four, sameAs ? sameAs : none, marks);
    std::vector<const std::vector<uint8_t>*> parts(blocks.begin(), blocks.begin() + 4);
    parts.push_back(&rowCode);
    return parts;
}

}  // namespace

// rowCode is declared before memory, so it already exists when WithRow fills it while memory is
// being initialised; swapping the two members would write into an unconstructed vector.
ExprExecutable::ExprExecutable(const std::vector<const std::vector<uint8_t>*>& blocks, const int* sameAs,
                               const ExprMarks* const* marks)
    : memory(WithRow(blocks, sameAs, marks, rowCode)) {
    prologue = reinterpret_cast<ExprPrologueFn>(const_cast<void*>(memory.Part(0)));
    for (int n = 0; n < 3; ++n)
        channel[n] = reinterpret_cast<ExprChannelFn>(const_cast<void*>(memory.Part(n + 1)));
    row = reinterpret_cast<ExprRowFn>(const_cast<void*>(memory.Part(4)));
}

std::shared_ptr<const ExprExecutable> ExprCode::Executable() const {
    if (!sealed_) {
        int sameAs[3] = {-1, -1, -1};
        // Each channel refers to the first earlier pure channel with byte-equal code. Three equal
        // pure channels give {-1, 0, 0}; if only green and blue match, the result is {-1, -1, 1}.
        // An entry therefore never refers to a channel that is itself a copy.
        for (int n = 1; n < 3; ++n)
            for (int k = 0; k < n && sameAs[n] < 0; ++k)
                if (pure_[n] && pure_[k] && blocks_[1 + n] == blocks_[1 + k]) sameAs[n] = k;
        const ExprMarks* marks[3] = {&marks_[0], &marks_[1], &marks_[2]};
        auto executable = std::make_shared<ExprExecutable>(
            std::vector<const std::vector<uint8_t>*>{&blocks_[0], &blocks_[1], &blocks_[2], &blocks_[3]}, sameAs,
            marks);
        const std::vector<ExprItem>* items[3] = {&items_[0], &items_[1], &items_[2]};
        executable->vector = ExprVectorRoutine::Build(items);
        sealed_ = std::move(executable);
    }
    return sealed_;
}

ExprCompiler::ExprCompiler() {
    ExprTokenizer::InitTokenClasses();
    // Until something is compiled every channel gives 0.
    for (int channel = 0; channel < 3; ++channel) CompileChannel(channel, "0");
    // Comes last because it merges the needs that the three compiles have just stored.
    BuildPrologue();
}

ChannelCompile ExprCompiler::CompileChannel(int channel, std::string_view text) {
    ChannelCompile result;
    tokens_.SetText(text);
    channel_ = channel;
    std::vector<uint8_t>& block = code_.Block(1 + channel);
    BeginChannelCode(block);
    // The parser returns 0 at a delimiter it does not own, so "r)" gets through the first test and
    // is rejected by the second.
    if (ParseExpression(0, true) != 0 || token_.kind != TokenKind::End) {
        result.error = true;
        // The position is read before the restart below, since BeginChannelCode rewinds the
        // tokenizer.
        result.errorEnd = tokens_.Position();
        result.errorLength = tokens_.Position() - tokens_.TokenStart();
        // Starting over discards the partial code, the recorded steps and the needs, so a failed
        // formula asks nothing of the prologue.
        BeginChannelCode(block);
        EmitConstant(0);
    }
    EndChannelCode();
    result.needs = needs_;
    result.length = block.size();
    channelNeeds_[channel] = needs_;
    code_.SetPure(channel, pure_ || result.error);
    // Only a pure channel may run a shared part once.
    ExprMarks marks = gen_->Marks();
    if (!(pure_ || result.error)) marks.splits.clear();
    code_.SetMarks(channel, std::move(marks));
    code_.Changed();
    return result;
}

void ExprCompiler::BuildPrologue() {
    std::vector<uint8_t>& block = code_.Block(ExprCode::Prologue);
    block.clear();
    ExprCodegen::Prologue(block, channelNeeds_[0] | channelNeeds_[1] | channelNeeds_[2]);
    code_.Changed();
}

// Resets the whole state of a compile, which lets it serve for the restart after an error too.
// channel_ must already be set, because it selects the record to clear.
void ExprCompiler::BeginChannelCode(std::vector<uint8_t>& block) {
    block.clear();
    block_ = &block;
    gen_.emplace(block);
    gen_->ChannelHead();
    code_.Items(channel_).clear();
    spaceLeft_ = BlockSpace;
    top_ = -1;
    openConditions_ = 0;
    tokens_.Rewind();
    needs_ = 0;
    pure_ = true;
}

void ExprCompiler::EndChannelCode() { gen_->ChannelTail(); }

int ExprCompiler::EmitConstant(int32_t value) {
    constexpr int size = 6;
    // A refused piece leaves code, record and budget untouched. With 4090 units to spend, 681
    // constants fit (4086) and the next one fails.
    if (size > spaceLeft_) return -1;
    spaceLeft_ -= size;
    gen_->Constant(value);
    code_.Items(channel_).push_back({ExprItem::Constant, value});
    return 0;
}

int ExprCompiler::EmitOperator(int piece) {
    int size = ExprOp::PieceSize(piece);
    if (size > spaceLeft_) return -1;
    // conditions_ is a stack of places in the code, one per open conditional: the test pushes one,
    // the else part replaces it and the end pops it. CondElse and CondEnd need an open condition,
    // which ParseExpression ensures by emitting them only after a CondTest.
    switch (piece) {
    case ExprOp::CondTest:
        if (openConditions_ == MaxConditions) return -1;
        conditions_[openConditions_++] = gen_->ConditionTest();
        break;
    case ExprOp::CondElse:
        conditions_[openConditions_ - 1] = gen_->ConditionElse(conditions_[openConditions_ - 1]);
        break;
    case ExprOp::CondEnd:
        gen_->ConditionEnd(conditions_[--openConditions_]);
        break;
    default:
        gen_->Operator(piece);
        break;
    }
    code_.Items(channel_).push_back({ExprItem::Operator, piece});
    spaceLeft_ -= size;
    return 0;
}

int ExprCompiler::EmitWord(int index) {
    int size = ExprWord::Info(index).pieceSize;
    if (size == 0 || size > spaceLeft_) return -1;
    spaceLeft_ -= size;
    gen_->Word(index, channel_);
    code_.Items(channel_).push_back({ExprItem::Word, index});
    return 0;
}

int ExprCompiler::PushOperator(int op) {
    if (top_ + 1 >= MaxOperators) return -1;
    operators_[++top_] = op;
    return 0;
}

int ExprCompiler::PopOperator() { return EmitOperator(operators_[top_--]); }

// A word operand: a variable, or a function with its arguments.
int ExprCompiler::ParseWord() {
    uint32_t code = token_.value;
    // The word c stands for the channel's own colour, so the same text gives different code in
    // each channel that uses it.
    if (code == 'c') code = channel_ == 0 ? 'r' : channel_ == 1 ? 'g' : 'b';
    int index = ExprWord::Lookup(code);
    if (index < 0) return -1;
    const ExprWord::Entry& word = ExprWord::Info(index);
    needs_ |= uint32_t(word.needsBit);
    if (index == ExprWord::rnd || index == ExprWord::put || index == ExprWord::get) pure_ = false;
    if (word.arguments > 0) {
        Next();
        if (!IsDelimiter('(')) return -1;
        for (int n = 1; n <= word.arguments; ++n) {
            // Starting above top_ keeps the argument from emitting operators that still wait
            // outside the call, and refusing commas leaves them as argument separators.
            if (ParseExpression(top_ + 1, false) != 0) return -1;
            if (!IsDelimiter(n == word.arguments ? ')' : ',')) return -1;
        }
    }
    if (index == ExprWord::z) return EmitConstant(channel_);
    // The channel number goes on top of the written arguments as one more operand, which the graph
    // builder pops as the eleventh.
    if (index == ExprWord::cnv && EmitConstant(channel_) != 0) return -1;
    return EmitWord(index);
}

// Operators below index base belong to an enclosing expression and stay untouched. On success
// token_ holds the token that ended the expression, which the caller must check.
int ExprCompiler::ParseExpression(int base, bool allowComma) {
    for (;;) {
        // An operand with its prefixes.
        Next();
        for (;;) {
            int prefix = 0;
            if (token_.kind == TokenKind::Operator && token_.value == uint32_t(ExprOp::Add)) {
                Next();
                continue;
            }
            if (token_.kind == TokenKind::Operator && token_.value == uint32_t(ExprOp::Sub))
                prefix = ExprOp::Negate;
            else if (token_.kind == TokenKind::Word && token_.value == '!')
                prefix = ExprOp::Not;
            else if (IsDelimiter('~'))
                prefix = ExprOp::Complement;
            if (prefix == 0) break;
            if (PushOperator(prefix) != 0) return -1;
            Next();
        }
        if (IsDelimiter('(')) {
            if (ParseExpression(top_ + 1, true) != 0 || !IsDelimiter(')')) return -1;
        } else if (token_.kind == TokenKind::Number) {
            if (EmitConstant(int32_t(token_.value)) != 0) return -1;
        } else if (token_.kind == TokenKind::Word) {
            if (ParseWord() != 0) return -1;
        } else {
            return -1;
        }

        // An operator continues the expression; the end or a delimiter ends it.
        Next();
        if (token_.kind == TokenKind::Operator) {
            int op = int(token_.value);
            // Popping on equal precedence makes operators group to the left: 10-4-3 emits 10, 4,
            // Sub, 3, Sub and gives 3, not 9.
            while (top_ >= base && ExprOp::Precedence(operators_[top_]) >= ExprOp::Precedence(op))
                if (PopOperator() != 0) return -1;
            if (PushOperator(op) != 0) return -1;
            continue;
        }
        if (token_.kind != TokenKind::End && token_.kind != TokenKind::Delimiter) return -1;
        // Everything to the left is finished first, so a following '?' tests the complete value:
        // a+b ? c : d tests a+b.
        while (top_ >= base)
            if (PopOperator() != 0) return -1;

        if (IsDelimiter('?')) {
            if (EmitOperator(ExprOp::CondTest) != 0) return -1;
            if (ParseExpression(top_ + 1, true) != 0 || !IsDelimiter(':')) return -1;
            if (EmitOperator(ExprOp::CondElse) != 0) return -1;
            // The else part stops at a comma, so in a ? b : c, d the comma applies to the whole
            // conditional. A further '?' is taken by this inner call, which groups chains to the
            // right.
            if (ParseExpression(top_ + 1, false) != 0) return -1;
            if (EmitOperator(ExprOp::CondEnd) != 0) return -1;
        }
        if (allowComma && IsDelimiter(',')) {
            if (EmitOperator(ExprOp::Comma) != 0) return -1;
            continue;
        }
        return 0;
    }
}
