#include "expr_row.h"

#include <algorithm>
#include <iterator>

#include "buffer.h"
#include "expr_code_memory.h"
#include "expr_x64.h"

using namespace X64;
namespace Off = FilterContextOffset;

namespace {

// The fixed head and tail every block is written with (ExprCodegen).
constexpr uint8_t ChannelHead[] = {0x53, 0x48, 0x89, 0xCB};  // push rbx; mov rbx, rcx
constexpr uint8_t ChannelTail[] = {0x59, 0x5B, 0xC3};        // pop rcx; pop rbx; ret
constexpr uint8_t PrologueHead[] = {0x53, 0x48, 0x89, 0xD3}; // push rbx; mov rbx, rdx
constexpr uint8_t PrologueTail[] = {0x5B, 0xC3};             // pop rbx; ret

// Copies the body of a block between its head and tail. The body's jumps are
// relative and land inside it or just past its end, so it runs unchanged
// wherever it is copied.
template <size_t H, size_t T>
void CopyBody(Writer& w, const std::vector<uint8_t>& block, const uint8_t (&head)[H], const uint8_t (&tail)[T]) {
    if (block.size() < H + T || !std::equal(head, head + H, block.begin()) ||
        !std::equal(tail, tail + T, block.end() - T))
        throw EFilterCode("filter code block has an unknown form");
    for (size_t n = H; n < block.size() - T; ++n) w.Byte(block[n]);
}

constexpr int Saved[] = {RBX, RBP, RSI, RDI, R12, R13, R14, R15};

constexpr size_t HeadSize = sizeof(ChannelHead), TailSize = sizeof(ChannelTail);

// The shared state is EAX, kept in R15 for the channels after the first, and
// `slots` value stack entries. The deepest entry is the slot pushed by the
// first operand, which no code reads and every channel leaves in place; the
// others are values the channel's code takes: a copy of them goes on top
// for every channel but the last, which takes the originals.
void CopySharedState(Writer& w, uint32_t slots) {
    for (uint32_t k = 1; k < slots; ++k)
        w.RM(false, {0xFF}, 6, Mem{RSP, int32_t(8 * (slots - 2))});  // push qword [rsp+8*(slots-2)]
}

// Code shorter than this past the copying costs about as much to share as to run again.
constexpr size_t MinShared = 16;

// Bytes spent per channel on the shared state: the copy and EAX taken back.
size_t CopyCost(uint32_t slots) {
    std::vector<uint8_t> code;
    Writer w(code);
    CopySharedState(w, slots);
    w.Mov(RAX, R15, true);
    return code.size();
}

// The latest place where every channel listed has a split with the same
// value stack and the same code before it; 0 when there is none past the
// head, or when the part before it is too short to be worth sharing.
ExprSplit CommonSplit(const std::vector<uint8_t>* blocks[4], const ExprMarks* const* marks,
                      const std::vector<int>& channels) {
    ExprSplit best{0, 0};
    if (!marks || channels.size() < 2) return best;
    for (int n : channels)
        if (!marks[n] || marks[n]->splits.empty()) return best;
    const std::vector<uint8_t>& first = *blocks[1 + channels[0]];
    for (const ExprSplit& split : marks[channels[0]]->splits) {
        if (split.offset < HeadSize + MinShared + CopyCost(split.slots) || split.offset > first.size() - TailSize)
            continue;
        bool common = true;
        for (size_t k = 1; k < channels.size() && common; ++k) {
            const std::vector<ExprSplit>& other = marks[channels[k]]->splits;
            const std::vector<uint8_t>& code = *blocks[1 + channels[k]];
            common = code.size() - TailSize >= split.offset &&
                     std::any_of(other.begin(), other.end(), [&](const ExprSplit& s) {
                         return s.offset == split.offset && s.slots == split.slots;
                     }) &&
                     std::equal(first.begin(), first.begin() + split.offset, code.begin());
        }
        if (common && split.offset > best.offset) best = split;
    }
    return best;
}

// Copies the part of a block's body from `from` (an offset in the block) to its tail.
void CopyTail(Writer& w, const std::vector<uint8_t>& block, size_t from) {
    for (size_t n = from; n < block.size() - TailSize; ++n) w.Byte(block[n]);
}

// ECX := the channel value in EAX clamped to 0..255 after a channel's code;
// dropSlot drops the slot pushed by its first operand first.
void ClampChannel(Writer& w, bool dropSlot = true, bool isByte = false) {
    if (dropSlot) w.Pop(RCX);
    if (isByte) {
        w.Mov(RCX, RAX);
        return;
    }
    w.Alu(0x31, RCX, RCX);
    w.Alu(0x85, RAX, RAX);
    w.Cmov(L, RAX, RCX);
    w.MovImm(RCX, 255);
    w.Alu(0x39, RAX, RCX);
    w.Cmov(L, RCX, RAX);
}

// Seed accesses and their register forms of the same length.
std::vector<uint8_t> Encoded(void (*emit)(Writer&)) {
    std::vector<uint8_t> code;
    Writer w(code);
    emit(w);
    return code;
}

// The channel blocks with every marked seed access turned into a use of R15D;
// false when no channel has one.
bool SeedInRegister(const std::vector<uint8_t>* blocks[4], const ExprMarks* const* marks,
                    std::vector<uint8_t> (&patched)[3]) {
    static const std::vector<uint8_t> load = Encoded([](Writer& w) { w.RM(false, {0x69}, RDX, Mem{RBX, Off::Seed}); });
    static const std::vector<uint8_t> store = Encoded([](Writer& w) { w.Store(Mem{RBX, Off::Seed}, RDX); });
    static const std::vector<uint8_t> loadReg = Encoded([](Writer& w) { w.RR(false, {0x69}, RDX, R15); });
    static const std::vector<uint8_t> storeReg = Encoded([](Writer& w) { w.Mov(R15, RDX); });
    static_assert(Off::Seed < 128);
    bool any = false;
    for (int n = 0; n < 3; ++n) {
        patched[n] = *blocks[1 + n];
        if (!marks || !marks[n]) continue;
        std::vector<uint8_t>& code = patched[n];
        auto holds = [&](size_t at, const std::vector<uint8_t>& form) {
            return at <= code.size() && form.size() <= code.size() - at &&
                   std::equal(form.begin(), form.end(), code.begin() + ptrdiff_t(at));
        };
        for (uint32_t at : marks[n]->seedUses) {
            const bool isLoad = holds(at, load);
            if (!isLoad && !holds(at, store)) throw EFilterCode("filter code block has an unknown form");
            const std::vector<uint8_t>& form = isLoad ? loadReg : storeReg;
            std::copy(form.begin(), form.end(), code.begin() + ptrdiff_t(at));
            any = true;
        }
    }
    return any;
}

}  // namespace

// Registers across the loop: RSI source pixel, RDI destination pixel, RBX the
// context, R12D width, R13D tag mask, R14D column, EBP the packed channels,
// R15 the rnd seed when the channels use it, else the EAX of a shared part.
void BuildRowRoutine(std::vector<uint8_t>& out, const std::vector<uint8_t>* original[4], const int sameAs[3],
                     const ExprMarks* const* marks) {
    // The channels' code with the seed held in R15D through the row when they use it.
    std::vector<uint8_t> patched[3];
    const bool seedInRegister = SeedInRegister(original, marks, patched);
    const std::vector<uint8_t>* blocks[4] = {original[0], &patched[0], &patched[1], &patched[2]};
    for (int n = 1; n < 4; ++n) {
        const std::vector<uint8_t>& block = *blocks[n];
        if (block.size() < HeadSize + TailSize || !std::equal(ChannelHead, ChannelHead + HeadSize, block.begin()) ||
            !std::equal(ChannelTail, ChannelTail + TailSize, block.end() - TailSize))
            throw EFilterCode("filter code block has an unknown form");
    }
    const bool oneValue = sameAs[1] == 0 && sameAs[2] >= 0;
    std::vector<int> computed;
    for (int n = 0; n < (oneValue ? 1 : 3); ++n)
        if (sameAs[n] < 0) computed.push_back(n);
    // R15 holds either the seed or the shared EAX: a channel with rnd shares nothing.
    const ExprSplit common = seedInRegister ? ExprSplit{0, 0} : CommonSplit(blocks, marks, computed);

    Writer w(out);
    for (int r : Saved) w.Push(r);
    w.Load64(RSI, Mem{RCX, 0});
    w.Load64(RDI, Mem{RCX, 8});
    w.Load64(RBX, Mem{RCX, 16});
    w.Load(R12, Mem{RCX, 24});
    w.Load(R13, Mem{RCX, 28});
    if (seedInRegister) w.Load(R15, Mem{RBX, Off::Seed});
    w.Alu(0x31, R14, R14);
    w.Alu(0x85, R12, R12);
    size_t empty = w.Jcc(LE);

    size_t loop = w.Here();
    w.Load(RAX, Mem{RSI, 0});
    w.Alu(0x21, RAX, R13);
    w.Alu(0x39, RAX, R13);
    size_t skip = w.Jcc(NE);
    w.Store(Mem{RBX, Off::X}, R14);
    w.Mov(RCX, RSI, true);
    CopyBody(w, *blocks[0], PrologueHead, PrologueTail);
    w.Alu(0x31, RBP, RBP);
    // The part the computed channels share runs once; its value stack is
    // copied for every channel but the last, which takes the original.
    if (common.offset) {
        const std::vector<uint8_t>& first = *blocks[1 + computed[0]];
        for (size_t n = HeadSize; n < common.offset; ++n) w.Byte(first[n]);
        w.Mov(R15, RAX, true);
    }
    // One value for all three channels: the byte times 0x010101. Each
    // channel's byte goes into EBP through ECX.
    for (int channel = 0; channel < (oneValue ? 1 : 3); ++channel) {
        const bool shared = common.offset && sameAs[channel] < 0;
        const bool last = channel == computed.back();
        if (sameAs[channel] >= 0) {
            // An earlier channel's clamped byte: it sits 8 bits higher per channel since.
            w.Mov(RCX, RBP);
            int shift = 8 * (channel - 1 - sameAs[channel]);
            if (shift) w.ShiftImm(5, RCX, uint8_t(shift));
            w.AluImm(4, RCX, 255);
        } else {
            if (shared && channel != computed.front()) w.Mov(RAX, R15, true);
            if (shared && !last) CopySharedState(w, common.slots);
            if (shared)
                CopyTail(w, *blocks[1 + channel], common.offset);
            else
                CopyBody(w, *blocks[1 + channel], ChannelHead, ChannelTail);
            // With no slot at the split the channel pushed the first one itself.
            ClampChannel(w, !shared || last || common.slots == 0, marks && marks[channel] && marks[channel]->byteResult);
        }
        w.ShiftImm(4, RBP, 8);
        w.Alu(0x09, RBP, RCX);
    }
    if (oneValue) w.ImulImm(RBP, RBP, 0x010101);
    w.Load(RAX, Mem{RDI, 0});
    w.AluImm(4, RAX, int32_t(PixelTag::TagMask));
    w.Alu(0x09, RAX, RBP);
    w.Store(Mem{RDI, 0}, RAX);

    w.Bind(skip);
    w.AluImm(0, RSI, 4, true);
    w.AluImm(0, RDI, 4, true);
    w.RR(false, {0xFF}, 0, R14);  // inc r14d
    w.Alu(0x39, R14, R12);
    w.SetDistance(w.Jcc(L), loop);

    w.Bind(empty);
    if (seedInRegister) w.Store(Mem{RBX, Off::Seed}, R15);
    for (auto r = std::rbegin(Saved); r != std::rend(Saved); ++r) w.Pop(*r);
    w.Ret();
}
