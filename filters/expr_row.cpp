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

constexpr int Saved[] = {RBX, RBP, RSI, RDI, R12, R13, R14};

}  // namespace

// Registers across the loop: RSI source pixel, RDI destination pixel, RBX the
// context, R12D width, R13D tag mask, R14D column, EBP the packed channels.
void BuildRowRoutine(std::vector<uint8_t>& out, const std::vector<uint8_t>* blocks[4], const int sameAs[3]) {
    Writer w(out);
    for (int r : Saved) w.Push(r);
    w.Load64(RSI, Mem{RCX, 0});
    w.Load64(RDI, Mem{RCX, 8});
    w.Load64(RBX, Mem{RCX, 16});
    w.Load(R12, Mem{RCX, 24});
    w.Load(R13, Mem{RCX, 28});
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
    // One value for all three channels: the byte times 0x010101.
    const bool oneValue = sameAs[1] == 0 && sameAs[2] >= 0;
    for (int channel = 0; channel < (oneValue ? 1 : 3); ++channel) {
        if (sameAs[channel] >= 0) {
            // An earlier channel's clamped byte: it sits 8 bits higher per channel since.
            w.Mov(RAX, RBP);
            int shift = 8 * (channel - 1 - sameAs[channel]);
            if (shift) w.ShiftImm(5, RAX, uint8_t(shift));
            w.AluImm(4, RAX, 255);
        } else {
            CopyBody(w, *blocks[1 + channel], ChannelHead, ChannelTail);
            w.Pop(RCX);  // the slot pushed by the first operand
            // Clamp to 0..255.
            w.Alu(0x31, RCX, RCX);
            w.Alu(0x85, RAX, RAX);
            w.Cmov(L, RAX, RCX);
            w.MovImm(RCX, 255);
            w.Alu(0x39, RAX, RCX);
            w.Cmov(G, RAX, RCX);
        }
        w.ShiftImm(4, RBP, 8);
        w.Alu(0x09, RBP, RAX);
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
    for (auto r = std::rbegin(Saved); r != std::rend(Saved); ++r) w.Pop(*r);
    w.Ret();
}
