#pragma once
// A small x86-64 instruction writer: only the forms the expression filter
// pieces use. Memory operands are [base + index*scale + disp].
#include <cstddef>
#include <cstdint>
#include <vector>

namespace X64 {

enum Reg : int { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };
enum Cond : int { O, NO, B, AE, E, NE, BE, A, S, NS, P, NP, L, GE, LE, G };

struct Mem {
    int base;
    int32_t disp = 0;
    int index = -1;
    int scale = 1;
};

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

    size_t Here() const { return out_.size(); }
    void Truncate(size_t size) { out_.resize(size); }
    void Byte(uint8_t b) { out_.push_back(b); }
    void U32(uint32_t v);
    void Patch32(size_t at, uint32_t v);

    // Register-register: opcode with ModRM (reg field, rm field).
    void RR(bool wide, std::initializer_list<uint8_t> opcode, int reg, int rm, uint8_t prefix = 0);
    // Register-memory.
    void RM(bool wide, std::initializer_list<uint8_t> opcode, int reg, Mem m, uint8_t prefix = 0);

    // 32-bit ALU (opcode of the "r/m, reg" form: 01 add, 09 or, 21 and, 29 sub, 31 xor, 39 cmp, 85 test, 89 mov).
    void Alu(uint8_t op, int dst, int src, bool wide = false) { RR(wide, {op}, src, dst); }
    void Mov(int dst, int src, bool wide = false) { Alu(0x89, dst, src, wide); }
    void Load(int dst, Mem m) { RM(false, {0x8B}, dst, m); }
    void Load64(int dst, Mem m) { RM(true, {0x8B}, dst, m); }
    void Store(Mem m, int src) { RM(false, {0x89}, src, m); }
    void LoadSx(int dst, Mem m) { RM(true, {0x63}, dst, m); }          // movsxd r64, m32
    void Sx(int dst, int src) { RR(true, {0x63}, dst, src); }           // movsxd r64, r32
    void LoadByte(int dst, Mem m) { RM(false, {0x0F, 0xB6}, dst, m); }  // movzx r32, m8
    void MemAlu(uint8_t op, int dst, Mem m) { RM(false, {op}, dst, m); } // 03 add, 0B or, 23 and, 2B sub, 33 xor, 3B cmp
    void Imul(int dst, int src, bool wide = false) { RR(wide, {0x0F, 0xAF}, dst, src); }
    void ImulMem(int dst, Mem m) { RM(false, {0x0F, 0xAF}, dst, m); }
    void ImulImm(int dst, int src, int32_t imm, bool wide = false);
    void Cmov(Cond cc, int dst, int src, bool wide = false) {
        RR(wide, {0x0F, uint8_t(0x40 + cc)}, dst, src);
    }
    void Setcc(Cond cc) { RR(false, {0x0F, uint8_t(0x90 + cc)}, 0, RAX); }  // al
    void MovzxAl() { RR(false, {0x0F, 0xB6}, RAX, RAX); }
    void Group3(int ext, int r, bool wide = false) { RR(wide, {0xF7}, ext, r); }  // 2 not, 3 neg, 7 idiv
    void Not(int r) { Group3(2, r); }
    void Neg(int r, bool wide = false) { Group3(3, r, wide); }
    void Idiv(int r, bool wide = false) { Group3(7, r, wide); }
    void ShiftCl(int ext, int r) { RR(false, {0xD3}, ext, r); }  // 4 shl, 5 shr, 7 sar
    void ShiftImm(int ext, int r, uint8_t n, bool wide = false);
    void AluImm(int ext, int r, int32_t imm, bool wide = false);  // 0 add, 1 or, 4 and, 5 sub, 7 cmp
    void TestByteMem(Mem m, uint8_t imm);
    void MovImm(int r, uint32_t imm);
    void MovImmSx64(int r, int32_t imm);  // sign-extended to 64 bits
    void MovImm64(int r, uint64_t imm);

    // Scalar doubles in XMM registers (F2 0F: 58 add, 59 mul, 5C sub, 5E div).
    void Sd(uint8_t op, int dst, int src) { RR(false, {0x0F, op}, dst, src, 0xF2); }
    void MovXmm(int dst, int src) { RR(false, {0x0F, 0x28}, dst, src, 0x66); }          // movapd
    void XorXmm(int dst, int src) { RR(false, {0x0F, 0x57}, dst, src, 0x66); }          // xorpd
    void Ucomisd(int a, int b) { RR(false, {0x0F, 0x2E}, a, b, 0x66); }
    void MovqToXmm(int xmm, int r) { RR(true, {0x0F, 0x6E}, xmm, r, 0x66); }            // movq xmm, r64
    void Cvtsi2sd(int xmm, int r, bool wide) { RR(wide, {0x0F, 0x2A}, xmm, r, 0xF2); }
    void Cvttsd2si(int r, int xmm) { RR(false, {0x0F, 0x2C}, r, xmm, 0xF2); }           // r32
    void Cvtss2sdMem(int xmm, Mem m) { RM(false, {0x0F, 0x5A}, xmm, m, 0xF3); }
    // Scalar double with an operand in the code itself, [rip + disp32] (F2 0F:
    // 10 movsd load, 58 add, 59 mul, 5C sub): returns the place of the distance,
    // set with SetDistance to the data.
    size_t SdCode(uint8_t op, int xmm);
    void MinSd(int dst, int src) { RR(false, {0x0F, 0x5D}, dst, src, 0xF2); }
    void MaxSd(int dst, int src) { RR(false, {0x0F, 0x5F}, dst, src, 0xF2); }
    void Lea(int dst, Mem m) { RM(true, {0x8D}, dst, m); }
    void Push(int r);
    void Pop(int r);
    void Cdq() { Byte(0x99); }
    void Cqo() { Byte(0x48); Byte(0x99); }
    void Ret() { Byte(0xC3); }

    // Forward jumps with 32-bit distances: return the place to patch.
    size_t Jcc(Cond cc);
    size_t Jmp();
    void Bind(size_t patch);  // the jump lands here
    void SetDistance(size_t patch, size_t target);

private:
    void Rex(bool wide, int reg, int index, int base, bool force = false);
    void ModRM(int reg, Mem m);
    std::vector<uint8_t>& out_;
};

}  // namespace X64
