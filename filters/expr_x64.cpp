/*
 * Encodes single x86-64 instructions into the byte vector handed to Writer. Most forms go through
 * RR or RM, which emit prefix, REX, opcode and ModRM in that order, after which the caller appends
 * any immediate. Jumps and code-relative operands go out with a zero distance, completed by
 * SetDistance or Bind once the target is known.
 */
#include "expr_x64.h"

namespace X64 {

void Writer::U32(uint32_t v) {
    for (int n = 0; n < 4; ++n) out_.push_back(uint8_t(v >> (8 * n)));
}

void Writer::Patch32(size_t at, uint32_t v) {
    for (int n = 0; n < 4; ++n) out_[at + n] = uint8_t(v >> (8 * n));
}

// A missing index is -1, which has bit 3 set, hence the sign test before that bit is read.
void Writer::Rex(bool wide, int reg, int index, int base, bool force) {
    uint8_t rex = 0x40 | (wide ? 8 : 0) | ((reg & 8) ? 4 : 0) | ((index >= 0 && (index & 8)) ? 2 : 0) |
                  ((base & 8) ? 1 : 0);
    if (rex != 0x40 || force) Byte(rex);
}

void Writer::RR(bool wide, std::initializer_list<uint8_t> opcode, int reg, int rm, uint8_t prefix) {
    // REX must directly precede the opcode or the processor ignores it, so the prefix goes first.
    if (prefix) Byte(prefix);
    Rex(wide, reg, -1, rm);
    for (uint8_t b : opcode) Byte(b);
    Byte(uint8_t(0xC0 | ((reg & 7) << 3) | (rm & 7)));
}

void Writer::ModRM(int reg, Mem m) {
    // With mod 0 the low bits of RBP and R13 mean no base register, so these bases take a zero
    // disp8 instead.
    int mod = (m.disp == 0 && (m.base & 7) != RBP) ? 0 : (m.disp >= -128 && m.disp <= 127) ? 1 : 2;
    // An rm of 4 announces a SIB byte, so RSP and R12 as base need one even without an index.
    bool sib = m.index >= 0 || (m.base & 7) == RSP;
    Byte(uint8_t((mod << 6) | ((reg & 7) << 3) | (sib ? 4 : (m.base & 7))));
    if (sib) {
        int ss = m.scale == 8 ? 3 : m.scale == 4 ? 2 : m.scale == 2 ? 1 : 0;
        // Index 4 encodes none, which is why RSP cannot serve as an index.
        int index = m.index >= 0 ? (m.index & 7) : 4;
        Byte(uint8_t((ss << 6) | (index << 3) | (m.base & 7)));
    }
    if (mod == 1) Byte(uint8_t(int8_t(m.disp)));
    if (mod == 2) U32(uint32_t(m.disp));
}

void Writer::RM(bool wide, std::initializer_list<uint8_t> opcode, int reg, Mem m, uint8_t prefix) {
    if (prefix) Byte(prefix);
    Rex(wide, reg, m.index, m.base);
    for (uint8_t b : opcode) Byte(b);
    ModRM(reg, m);
}

void Writer::ImulImm(int dst, int src, int32_t imm, bool wide) {
    RR(wide, {0x69}, dst, src);
    U32(uint32_t(imm));
}

void Writer::ShiftImm(int ext, int r, uint8_t n, bool wide) {
    RR(wide, {0xC1}, ext, r);
    Byte(n);
}

void Writer::AluImm(int ext, int r, int32_t imm, bool wide) {
    RR(wide, {0x81}, ext, r);
    U32(uint32_t(imm));
}

void Writer::TestByteMem(Mem m, uint8_t imm) {
    RM(false, {0xF6}, 0, m);
    Byte(imm);
}

void Writer::MovImm(int r, uint32_t imm) {
    // A 32-bit move clears the upper half of the register.
    Rex(false, 0, -1, r);
    Byte(uint8_t(0xB8 + (r & 7)));
    U32(imm);
}

void Writer::MovImmSx64(int r, int32_t imm) {
    RR(true, {0xC7}, 0, r);
    U32(uint32_t(imm));
}

void Writer::MovImm64(int r, uint64_t imm) {
    Rex(true, 0, -1, r);
    Byte(uint8_t(0xB8 + (r & 7)));
    U32(uint32_t(imm));
    U32(uint32_t(imm >> 32));
}

void Writer::Push(int r) {
    Rex(false, 0, -1, r);
    Byte(uint8_t(0x50 + (r & 7)));
}

void Writer::Pop(int r) {
    Rex(false, 0, -1, r);
    Byte(uint8_t(0x58 + (r & 7)));
}

size_t Writer::Jcc(Cond cc) {
    Byte(0x0F);
    Byte(uint8_t(0x80 + cc));
    size_t at = Here();
    U32(0);
    return at;
}

size_t Writer::SdCode(uint8_t op, int xmm) {
    Byte(0xF2);
    if (xmm & 8) Byte(0x44);
    Byte(0x0F);
    Byte(op);
    Byte(uint8_t(((xmm & 7) << 3) | 5));  // mod 00, rm 101: rip-relative
    size_t at = Here();
    U32(0);
    return at;
}

size_t Writer::Jmp() {
    Byte(0xE9);
    size_t at = Here();
    U32(0);
    return at;
}

void Writer::SetDistance(size_t patch, size_t target) {
    // The processor counts from the end of the instruction, so the 4-byte field must be its last
    // part: patch 10 and target 30 store 16.
    Patch32(patch, uint32_t(int32_t(int64_t(target) - int64_t(patch + 4))));
}

void Writer::Bind(size_t patch) { SetDistance(patch, Here()); }

}  // namespace X64
