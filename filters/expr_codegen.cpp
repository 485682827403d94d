#include "expr_codegen.h"

#include <bit>

#include "expr_tokens.h"
#include "filter_context.h"

using namespace X64;
namespace Off = FilterContextOffset;
namespace W = ExprWord;

namespace {

Mem Ctx(int32_t offset) { return Mem{RBX, offset}; }
void EmitExactSqrt(Writer& w);
Mem CtxTable(int32_t offset, int index) { return Mem{RBX, offset, index, 4}; }
Mem Stack(int32_t offset) { return Mem{RSP, offset}; }

// Signed division by a constant as multiply and shift (|d| >= 2).
struct Magic {
    int32_t multiplier;
    int shift;
};
Magic SignedMagic(int32_t d) {
    const uint32_t two31 = 0x80000000u;
    uint32_t ad = d < 0 ? 0u - uint32_t(d) : uint32_t(d);
    uint32_t t = two31 + (uint32_t(d) >> 31);
    uint32_t anc = t - 1 - t % ad;
    int p = 31;
    uint32_t q1 = two31 / anc, r1 = two31 - q1 * anc;
    uint32_t q2 = two31 / ad, r2 = two31 - q2 * ad;
    uint32_t delta;
    do {
        ++p;
        q1 *= 2;
        r1 *= 2;
        if (r1 >= anc) {
            ++q1;
            r1 -= anc;
        }
        q2 *= 2;
        r2 *= 2;
        if (r2 >= ad) {
            ++q2;
            r2 -= ad;
        }
        delta = ad - r2;
    } while (q1 < delta || (q1 == delta && r1 == 0));
    uint32_t m = q2 + 1;
    if (d < 0) m = 0u - m;
    return {int32_t(m), p - 32};
}

// eax := (eax != 0) as 0 or 1, flags already set by the caller's test.
void SetFromFlags(Writer& w, Cond cc) {
    w.Setcc(cc);
    w.MovzxAl();
}

// into := the whole source pixel at (column EDX, row ECX), coordinates in
// range. Uses RCX, R10 and R11.
void LoadSourcePixel(Writer& w, Reg into) {
    w.Sx(RCX, RCX);
    w.LoadSx(R10, Ctx(Off::Stride));
    w.Imul(RCX, R10, true);
    w.Sx(RDX, RDX);
    w.Alu(0x01, RCX, RDX, true);
    w.Load64(R11, Ctx(Off::Source));
    w.Load(into, Mem{R11, 0, RCX, 4});
}

// EAX := channel byte of the pixel at (column EDX, row ECX), channel in R8D
// (0 red, 1 green, 2 blue, 3 the pixel's tag byte). Coordinates are in range.
void FetchSourceChannel(Writer& w) {
    LoadSourcePixel(w, RDX);
    // shift = ((2 - channel) & 3) * 8: 16, 8, 0 and 24 for the tag byte
    w.MovImm(RCX, 2);
    w.Alu(0x29, RCX, R8);
    w.AluImm(4, RCX, 3);
    w.ShiftImm(4, RCX, 3);
    w.ShiftCl(5, RDX);
    w.RR(false, {0x0F, 0xB6}, RAX, RDX);  // movzx eax, dl
}

// Clamps r32 to 0..[limit field]-1: first raised to 0, then lowered.
void ClampToField(Writer& w, int r, int32_t limitField, int scratch) {
    w.Alu(0x31, scratch, scratch);
    w.Alu(0x85, r, r);
    w.Cmov(L, r, scratch);
    w.Load(scratch, Ctx(limitField));
    w.RR(false, {0xFF}, 1, scratch);  // dec
    w.Alu(0x39, r, scratch);
    w.Cmov(G, r, scratch);
}

}  // namespace

void EmitRoundedSqrt(Writer& w) {
    // Below 2^48 the double square root, rounded to nearest in any rounding
    // mode, lies more than half a unit of its last place away from k + 1/2
    // (for n = k*k + k it is k + 1/2 - 1/(8k) + ...), so adding 1/2 and
    // truncating gives the rounded root; larger numbers take the exact path.
    w.Mov(RCX, RAX, true);
    w.ShiftImm(5, RCX, 48, true);
    size_t large = w.Jcc(NE);
    w.Cvtsi2sd(0, RAX, true);
    w.RR(false, {0x0F, 0x51}, 0, 0, 0xF2);  // sqrtsd xmm0, xmm0
    size_t half = w.SdCode(0x58, 0);        // addsd xmm0, [1/2]
    w.RR(true, {0x0F, 0x2C}, RAX, 0, 0xF2); // cvttsd2si rax, xmm0
    size_t fast = w.Jmp();
    while (w.Here() % 8) w.Byte(0xCC);
    w.SetDistance(half, w.Here());
    w.U32(0);
    w.U32(0x3FE00000u);  // 0.5
    w.Bind(large);
    EmitExactSqrt(w);
    w.Bind(fast);
}

namespace {

// RAX := round(sqrt(RAX)) for any unsigned 64-bit RAX.
void EmitExactSqrt(Writer& w) {
    // Estimate from a double (the low bit dropped keeps it in signed range),
    // then correct by one: k is right when k*k - k < n <= k*k + k.
    w.Mov(RCX, RAX, true);
    w.ShiftImm(5, RCX, 1, true);                     // shr rcx, 1
    w.RR(true, {0x0F, 0x2A}, 0, RCX, 0xF2);          // cvtsi2sd xmm0, rcx
    w.RR(false, {0x0F, 0x58}, 0, 0, 0xF2);           // addsd xmm0, xmm0
    w.RR(false, {0x0F, 0x51}, 0, 0, 0xF2);           // sqrtsd xmm0, xmm0
    w.RR(true, {0x0F, 0x2C}, RCX, 0, 0xF2);          // cvttsd2si rcx, xmm0
    w.Mov(RDX, RCX, true);
    w.Imul(RDX, RCX, true);                          // k*k
    w.Alu(0x85, RCX, RCX, true);
    size_t zero = w.Jcc(E);
    w.Alu(0x29, RDX, RCX, true);                     // k*k - k
    w.Alu(0x39, RDX, RAX, true);
    size_t low = w.Jcc(B);                           // below n: not too big
    w.RR(true, {0xFF}, 1, RCX);                      // dec rcx
    size_t done1 = w.Jmp();
    w.Bind(low);
    w.Alu(0x01, RDX, RCX, true);
    w.Alu(0x01, RDX, RCX, true);                     // k*k + k
    w.Bind(zero);
    w.Alu(0x39, RDX, RAX, true);
    size_t done2 = w.Jcc(AE);
    w.RR(true, {0xFF}, 0, RCX);                      // inc rcx
    w.Bind(done1);
    w.Bind(done2);
    w.Mov(RAX, RCX, true);
}

// R := |source| for a sign-extended 32-bit number.
void AbsoluteOf(Writer& w, int r, int source) {
    w.Mov(r, source, true);
    w.Neg(r, true);
    w.Cmov(S, r, source, true);
}

// Double constants kept in the code after the piece that uses them, reached
// relative to the instruction, so that the piece still runs wherever it is copied.
class CodeConstants {
public:
    explicit CodeConstants(Writer& w) : w_(w) {}
    // op xmm, [constant]: F2 0F op (10 load, 58 add, 59 mul, 5C sub).
    void Use(uint8_t op, int xmm, double value) { uses_.push_back({w_.SdCode(op, xmm), value}); }
    // Writes the constants where the code does not run into them.
    void Place() {
        while (w_.Here() % 8) w_.Byte(0xCC);
        std::vector<std::pair<double, size_t>> placed;
        for (const auto& use : uses_) {
            size_t at = 0;
            for (const auto& p : placed)
                if (std::bit_cast<uint64_t>(p.first) == std::bit_cast<uint64_t>(use.value)) at = p.second;
            if (!at) {
                at = w_.Here();
                uint64_t bits = std::bit_cast<uint64_t>(use.value);
                w_.U32(uint32_t(bits));
                w_.U32(uint32_t(bits >> 32));
                placed.push_back({use.value, at});
            }
            w_.SetDistance(use.patch, at);
        }
    }

private:
    struct UseAt {
        size_t patch;
        double value;
    };
    Writer& w_;
    std::vector<UseAt> uses_;
};

// The arctangent in doubles: the octant's ratio min / max in 0..1, or when
// it is above tan(pi/8) (min - max) / (min + max) with pi/4 added back (one
// rounding each: the integers are exact as doubles), then the series
// t (1 - s/3 + s^2/5 - ... + s^10/21), s = t^2, whose error for |t| <=
// tan(pi/8) is below t^23/23 < 1e-10 radians: far below what can move a
// result that lies more than AtanMargin from a rounding boundary. The series
// runs as its even and odd halves in s^2 side by side.
constexpr double AtanMargin = 1e-6;  // in 1024ths of a turn
constexpr double Pi = 3.14159265358979323846;
constexpr double TanPiOver8 = 0.41421356237309504880;

double SeriesTerm(int k) { return (k % 2 ? -1.0 : 1.0) / (2 * k + 1); }

// XMM2 := atan2(R9, R8) * angle scale + 1024.5 for R8 and R9 sign-extended
// 32-bit numbers, or a jump to the returned patch when both are 0. Uses RAX,
// RDX, R10, R11, XMM0-XMM5.
size_t EmitAtan2Double(Writer& w, CodeConstants& k) {
    AbsoluteOf(w, RAX, R8);  // |x|
    AbsoluteOf(w, RDX, R9);  // |y|
    w.Mov(R10, RAX, true);
    w.Alu(0x09, R10, RDX, true);
    size_t origin = w.Jcc(E);
    // R11D set when |y| > |x|: the angle is then pi/2 - atan(|x| / |y|).
    w.Alu(0x31, R11, R11);
    w.MovImm(R10, 1);
    w.Alu(0x39, RDX, RAX, true);
    w.Cmov(G, R11, R10);
    w.Cvtsi2sd(0, RAX, true);
    w.Cvtsi2sd(1, RDX, true);
    w.MovXmm(2, 0);
    w.MinSd(2, 1);  // a = min
    w.MaxSd(0, 1);  // b = max
    w.XorXmm(4, 4);
    k.Use(0x10, 3, TanPiOver8);
    w.Sd(0x59, 3, 0);
    w.Ucomisd(2, 3);
    size_t small = w.Jcc(BE);
    w.MovXmm(1, 2);
    w.Sd(0x5C, 1, 0);  // a - b
    w.Sd(0x58, 2, 0);  // a + b
    w.Sd(0x5E, 1, 2);
    w.MovXmm(0, 1);
    k.Use(0x10, 4, Pi / 4);
    size_t reduced = w.Jmp();
    w.Bind(small);
    w.Sd(0x5E, 2, 0);
    w.MovXmm(0, 2);
    w.Bind(reduced);
    // XMM0 t, XMM1 s, XMM2 s^2; XMM3 the even terms, XMM5 the odd ones.
    w.MovXmm(1, 0);
    w.Sd(0x59, 1, 0);
    w.MovXmm(2, 1);
    w.Sd(0x59, 2, 1);
    k.Use(0x10, 3, SeriesTerm(10));
    k.Use(0x10, 5, SeriesTerm(9));
    for (int n = 8; n >= 2; n -= 2) {
        w.Sd(0x59, 3, 2);
        k.Use(0x58, 3, SeriesTerm(n));
        w.Sd(0x59, 5, 2);
        k.Use(0x58, 5, SeriesTerm(n - 1));
    }
    w.Sd(0x59, 3, 2);
    k.Use(0x58, 3, SeriesTerm(0));
    w.Sd(0x59, 5, 1);
    w.Sd(0x58, 3, 5);
    w.Sd(0x59, 3, 0);
    w.Sd(0x58, 3, 4);
    w.MovXmm(2, 3);
    w.Alu(0x85, R11, R11);
    size_t unswapped = w.Jcc(E);
    k.Use(0x10, 1, Pi / 2);
    w.Sd(0x5C, 1, 2);
    w.MovXmm(2, 1);
    w.Bind(unswapped);
    // Into the quadrant: x < 0 gives pi - a, y < 0 the negative.
    w.Alu(0x85, R8, R8, true);
    size_t right = w.Jcc(GE);
    k.Use(0x10, 1, Pi);
    w.Sd(0x5C, 1, 2);
    w.MovXmm(2, 1);
    w.Bind(right);
    w.Alu(0x85, R9, R9, true);
    size_t upper = w.Jcc(GE);
    w.XorXmm(1, 1);
    w.Sd(0x5C, 1, 2);
    w.MovXmm(2, 1);
    w.Bind(upper);
    w.Cvtss2sdMem(1, Ctx(Off::AngleScale));
    w.Sd(0x59, 2, 1);
    k.Use(0x58, 2, 1024.5);
    return origin;
}

}  // namespace

void EmitScaledAtan2(Writer& w) {
    // Fast and exact: the double result is used when it lies clearly away from
    // a rounding boundary, which it does but for about one in a million; then
    // (and at the origin) the x87 decides.
    CodeConstants k(w);
    w.Store(Stack(0), RCX);
    w.Store(Stack(4), RAX);
    w.Sx(R8, RCX);
    w.Sx(R9, RAX);
    size_t origin = EmitAtan2Double(w, k);
    w.Cvttsd2si(RAX, 2);                  // floor(v + 1024.5): v + 1024.5 > 0
    w.Cvtsi2sd(1, RAX, false);
    w.Sd(0x5C, 2, 1);                     // the fraction
    k.Use(0x10, 1, AtanMargin);
    w.Ucomisd(2, 1);
    size_t nearLow = w.Jcc(B);
    k.Use(0x10, 1, 1.0 - AtanMargin);
    w.Ucomisd(2, 1);
    size_t nearHigh = w.Jcc(A);
    w.AluImm(5, RAX, 1024);
    size_t fastDone = w.Jmp();
    k.Place();
    w.Bind(origin);
    w.Bind(nearLow);
    w.Bind(nearHigh);

    auto compute = [&] {
        w.RM(false, {0xDB}, 0, Stack(4));             // fild dword [rsp+4]  (y)
        w.RM(false, {0xDB}, 0, Stack(0));             // fild dword [rsp]    (x)
        w.Byte(0xD9);
        w.Byte(0xF3);                                 // fpatan
        w.RM(false, {0xD8}, 1, Ctx(Off::AngleScale)); // fmul dword [rbx+scale]
        w.RM(false, {0xDB}, 3, Stack(0));             // fistp dword [rsp]
    };
    // The control word is switched only when it is not round-to-nearest with
    // 64-bit precision already: switching costs more than the arctangent.
    w.RM(false, {0xD9}, 7, Stack(8));                 // fnstcw [rsp+8]
    w.RM(false, {0x81}, 7, Stack(8), 0x66);           // cmp word [rsp+8], 0x037F
    w.Byte(0x7F);
    w.Byte(0x03);
    size_t ready = w.Jcc(E);
    w.RM(false, {0xC7}, 0, Stack(12));                // mov dword [rsp+12], 0x037F
    w.U32(0x037F);
    w.RM(false, {0xD9}, 5, Stack(12));                // fldcw [rsp+12]
    compute();
    w.RM(false, {0xD9}, 5, Stack(8));                 // fldcw [rsp+8]: as found
    size_t done = w.Jmp();
    w.Bind(ready);
    compute();
    w.Bind(done);
    w.Load(RAX, Stack(0));
    w.Bind(fastDone);
}

void ExprCodegen::ChannelHead() {
    w_.Push(RBX);
    w_.Mov(RBX, RCX, true);
    pending_ = Pending::None;
    loads_.clear();
    depth_ = 0;
    openConditions_ = 0;
    marks_.splits.clear();
    marks_.seedUses.clear();
    byteEnd_ = SIZE_MAX;
}

void ExprCodegen::ChannelTail() {
    // One value left, or the count went wrong somewhere: then share nothing.
    if (depth_ != 1 || openConditions_ != 0) marks_.splits.clear();
    marks_.byteResult = pending_ == Pending::None && w_.Here() == byteEnd_;
    Flush();
    w_.Pop(RCX);  // the slot pushed by the first operand
    w_.Pop(RBX);
    w_.Ret();
}

// Physically the held-back operand is not on the stack yet.
void ExprCodegen::MarkSplit() {
    if (openConditions_ != 0 || depth_ <= 0) return;
    uint32_t here = uint32_t(w_.Here());
    if (!marks_.splits.empty() && marks_.splits.back().offset == here) marks_.splits.pop_back();
    marks_.splits.push_back({here, uint32_t(depth_ - (pending_ != Pending::None))});
}

void ExprCodegen::Flush() {
    if (pending_ == Pending::None) return;
    size_t start = w_.Here();
    w_.Push(RAX);
    if (pending_ == Pending::Constant) {
        if (pendingValue_ == 0)
            w_.Alu(0x31, RAX, RAX);
        else
            w_.MovImm(RAX, uint32_t(pendingValue_));
        if (!loads_.empty() && loads_.back().end != start) loads_.clear();
        loads_.push_back({start, w_.Here(), pendingValue_});
    } else {
        w_.Load(RAX, Ctx(pendingValue_));
    }
    pending_ = Pending::None;
}

void ExprCodegen::Constant(int32_t value) {
    MarkSplit();
    ++depth_;
    Flush();
    pending_ = Pending::Constant;
    pendingValue_ = value;
}

void ExprCodegen::Field(int32_t offset) {
    MarkSplit();
    ++depth_;
    Flush();
    pending_ = Pending::Field;
    pendingValue_ = offset;
}

void ExprCodegen::Operator(int op) {
    MarkSplit();
    if (op < ExprOp::Not || op == ExprOp::Comma) --depth_;  // two values make one; the comma drops one
    if (op == ExprOp::Comma) {
        if (pending_ != Pending::None)
            pending_ = Pending::None;  // the held-back value is the one dropped
        else
            w_.Pop(RAX);
        return;
    }
    if (op >= ExprOp::Not) {
        if (pending_ == Pending::Constant) {
            uint32_t v = uint32_t(pendingValue_);
            pendingValue_ = op == ExprOp::Not ? (v == 0) : op == ExprOp::Complement ? int32_t(~v)
                                                                                    : int32_t(0u - v);
            return;
        }
        Flush();
        if (op == ExprOp::Not) {
            w_.Alu(0x85, RAX, RAX);
            SetFromFlags(w_, E);
        } else if (op == ExprOp::Complement) {
            w_.Not(RAX);
        } else {
            w_.Neg(RAX);
        }
        return;
    }
    if (pending_ != Pending::None) {
        BinaryPending(op);
        pending_ = Pending::None;
        return;
    }
    // L is in the slot below, R in EAX.
    w_.Mov(RCX, RAX);
    w_.Pop(RAX);
    Binary(op);
}

// EAX = L op ECX.
void ExprCodegen::Binary(int op) {
    switch (op) {
    case ExprOp::Or: w_.Alu(0x09, RAX, RCX); break;
    case ExprOp::Xor: w_.Alu(0x31, RAX, RCX); break;
    case ExprOp::And: w_.Alu(0x21, RAX, RCX); break;
    case ExprOp::Add: w_.Alu(0x01, RAX, RCX); break;
    case ExprOp::Sub: w_.Alu(0x29, RAX, RCX); break;
    case ExprOp::Mul: w_.Imul(RAX, RCX); break;
    case ExprOp::LogicalOr:
        w_.Alu(0x09, RAX, RCX);
        SetFromFlags(w_, NE);
        break;
    case ExprOp::LogicalAnd:
        w_.Alu(0x85, RAX, RCX);
        SetFromFlags(w_, NE);
        break;
    case ExprOp::Equal: w_.Alu(0x39, RAX, RCX); SetFromFlags(w_, E); break;
    case ExprOp::NotEqual: w_.Alu(0x39, RAX, RCX); SetFromFlags(w_, NE); break;
    case ExprOp::Less: w_.Alu(0x39, RAX, RCX); SetFromFlags(w_, L); break;
    case ExprOp::LessEqual: w_.Alu(0x39, RAX, RCX); SetFromFlags(w_, LE); break;
    case ExprOp::Greater: w_.Alu(0x39, RAX, RCX); SetFromFlags(w_, G); break;
    case ExprOp::GreaterEqual: w_.Alu(0x39, RAX, RCX); SetFromFlags(w_, GE); break;
    case ExprOp::ShiftLeft: w_.ShiftCl(4, RAX); break;
    case ExprOp::ShiftRight: w_.ShiftCl(5, RAX); break;
    case ExprOp::Div: Divide(false); break;
    case ExprOp::Mod: Divide(true); break;
    default: break;
    }
}

// EAX = EAX op (held-back operand).
void ExprCodegen::BinaryPending(int op) {
    bool constant = pending_ == Pending::Constant;
    int32_t value = pendingValue_;
    if (constant && (op == ExprOp::Div || op == ExprOp::Mod)) {
        DivideByConstant(value, op == ExprOp::Mod);
        return;
    }
    if (constant && (op == ExprOp::ShiftLeft || op == ExprOp::ShiftRight)) {
        w_.ShiftImm(op == ExprOp::ShiftLeft ? 4 : 5, RAX, uint8_t(value & 31));
        return;
    }
    static const struct {
        int op;
        uint8_t memOp;  // op r32, r/m32
        int immExt;     // 81 /ext
    } simple[] = {{ExprOp::Or, 0x0B, 1},  {ExprOp::Xor, 0x33, 6}, {ExprOp::And, 0x23, 4},
                  {ExprOp::Add, 0x03, 0}, {ExprOp::Sub, 0x2B, 5}};
    for (const auto& s : simple) {
        if (s.op != op) continue;
        if (constant)
            w_.AluImm(s.immExt, RAX, value);
        else
            w_.MemAlu(s.memOp, RAX, Ctx(value));
        return;
    }
    if (op == ExprOp::Mul) {
        if (constant)
            w_.ImulImm(RAX, RAX, value);
        else
            w_.ImulMem(RAX, Ctx(value));
        return;
    }
    // Everything else takes R in ECX.
    if (constant)
        w_.MovImm(RCX, uint32_t(value));
    else
        w_.Load(RCX, Ctx(value));
    Binary(op);
}

// EAX = EAX / ECX or EAX % ECX, truncating; 0 for a divisor of 0; the most
// negative number divided by -1 wraps (quotient itself, remainder 0).
void ExprCodegen::Divide(bool remainder) {
    w_.Alu(0x85, RCX, RCX);
    size_t zero = w_.Jcc(E);
    w_.AluImm(7, RCX, -1);
    size_t minusOne = w_.Jcc(E);
    w_.Cdq();
    w_.Idiv(RCX);
    if (remainder) w_.Mov(RAX, RDX);
    size_t done1 = w_.Jmp();
    w_.Bind(minusOne);
    if (remainder)
        w_.Alu(0x31, RAX, RAX);
    else
        w_.Neg(RAX);
    size_t done2 = w_.Jmp();
    w_.Bind(zero);
    w_.Alu(0x31, RAX, RAX);
    w_.Bind(done1);
    w_.Bind(done2);
}

void ExprCodegen::DivideByConstant(int32_t d, bool remainder) {
    if (d == 0 || (remainder && (d == 1 || d == -1))) {
        w_.Alu(0x31, RAX, RAX);
        return;
    }
    if (d == 1) return;
    if (d == -1) {
        w_.Neg(RAX);
        return;
    }
    if (d > 0 && std::has_single_bit(uint32_t(d))) {
        // n + (2^k - 1 for negative n), shifted: rounds toward zero.
        const int k = std::countr_zero(uint32_t(d));
        w_.Mov(RCX, RAX);                            // n
        w_.Mov(RDX, RAX);
        w_.ShiftImm(7, RDX, 31);
        w_.ShiftImm(5, RDX, uint8_t(32 - k));
        w_.Alu(0x01, RAX, RDX);
        w_.ShiftImm(7, RAX, uint8_t(k));
        if (remainder) {
            w_.ShiftImm(4, RAX, uint8_t(k));
            w_.Alu(0x29, RCX, RAX);
            w_.Mov(RAX, RCX);
        }
        return;
    }
    Magic magic = SignedMagic(d);
    w_.Mov(RCX, RAX);                                // n
    w_.Sx(RAX, RAX);
    w_.ImulImm(RAX, RAX, magic.multiplier, true);
    w_.ShiftImm(7, RAX, 32, true);                   // high half of n * M
    if (d > 0 && magic.multiplier < 0) w_.Alu(0x01, RAX, RCX);
    if (d < 0 && magic.multiplier > 0) w_.Alu(0x29, RAX, RCX);
    if (magic.shift > 0) w_.ShiftImm(7, RAX, uint8_t(magic.shift));
    w_.Mov(RDX, RAX);
    w_.ShiftImm(5, RDX, 31);
    w_.Alu(0x01, RAX, RDX);                          // round toward zero
    if (remainder) {
        w_.ImulImm(RAX, RAX, d);
        w_.Alu(0x29, RCX, RAX);
        w_.Mov(RAX, RCX);
    }
}

size_t ExprCodegen::ConditionTest() {
    MarkSplit();
    --depth_;
    ++openConditions_;
    Flush();
    w_.Alu(0x85, RAX, RAX);
    w_.Pop(RAX);
    return w_.Jcc(E);
}

size_t ExprCodegen::ConditionElse(size_t openTest) {
    --depth_;  // the else part brings its own value
    Flush();
    size_t jump = w_.Jmp();
    w_.SetDistance(openTest, w_.Here());
    loads_.clear();
    return jump;
}

void ExprCodegen::ConditionEnd(size_t openElse) {
    --openConditions_;
    Flush();
    w_.Bind(openElse);
    byteEnd_ = SIZE_MAX;  // the other part arrives here too
    loads_.clear();  // code taken back must never hold a jump's target
}

void ExprCodegen::Word(int index, int channel) {
    switch (index) {
    case W::r: Field(Off::R); return;
    case W::g: Field(Off::G); return;
    case W::b: Field(Off::B); return;
    case W::x: Field(Off::X); return;
    case W::y: Field(Off::Y); return;
    case W::X: Field(Off::Width); return;
    case W::Y: Field(Off::Height); return;
    case W::i: Field(Off::I); return;
    case W::u: Field(Off::U); return;
    case W::v: Field(Off::V); return;
    case W::d: Field(Off::D); return;
    case W::m: Field(Off::M); return;
    case W::M: Field(Off::MaxM); return;
    case W::a:
    case W::dmin:
    case W::mmin: Constant(0); return;
    case W::Z: Constant(3); return;
    case W::D: Constant(1024); return;
    default: break;
    }
    MarkSplit();
    // The arguments make one value; cnv also takes the channel constant.
    depth_ -= ExprWord::Info(index).arguments - (index == W::cnv ? 0 : 1);
    if (index == W::cnv && pending_ == Pending::Constant && ConvolveConstants(channel)) return;
    if (index == W::rnd && RandomConstants()) return;
    if ((index == W::src || index == W::rad) && pending_ == Pending::Constant) {
        pending_ = Pending::None;
        SourceConstantChannel(index == W::rad, pendingValue_);
        return;
    }
    Flush();
    Function(index, channel);
}

// Arguments a1..an: an in EAX, a(n-1) at [RSP], and so on; each pop takes the next.
void ExprCodegen::Function(int index, int channel) {
    switch (index) {
    case W::abs:
        w_.Mov(RCX, RAX);
        w_.Neg(RAX);
        w_.Cmov(S, RAX, RCX);
        break;
    case W::add:
        w_.Pop(RCX);
        w_.Pop(RDX);
        w_.Alu(0x01, RDX, RCX);
        w_.Alu(0x39, RDX, RAX);
        w_.Cmov(L, RAX, RDX);
        break;
    case W::sub:
        w_.Pop(RCX);
        w_.Pop(RDX);
        w_.Alu(0x29, RDX, RCX);
        w_.Alu(0x39, RDX, RAX);
        w_.Cmov(G, RAX, RDX);
        break;
    case W::dif:
        w_.Pop(RCX);
        w_.Alu(0x29, RCX, RAX);
        w_.Mov(RAX, RCX);
        w_.Neg(RAX);
        w_.Cmov(S, RAX, RCX);
        break;
    case W::max:
    case W::min:
        w_.Pop(RCX);
        w_.Alu(0x39, RCX, RAX);
        w_.Cmov(index == W::max ? GE : LE, RAX, RCX);
        break;
    case W::ctl:
        w_.AluImm(4, RAX, 7);
        w_.Load(RAX, CtxTable(Off::Ctl, RAX));
        break;
    case W::val:
        // a2 + ((a3 - a2) * ctl(a1 & 7) + 127) / 255 in 64 bits
        w_.Pop(RCX);
        w_.Pop(RDX);
        w_.AluImm(4, RDX, 7);
        w_.LoadSx(RDX, CtxTable(Off::Ctl, RDX));
        w_.Alu(0x29, RAX, RCX);
        w_.Sx(RAX, RAX);
        w_.Imul(RAX, RDX, true);
        w_.AluImm(0, RAX, 127, true);
        w_.Mov(R8, RCX);
        w_.MovImm(RCX, 255);
        w_.Cqo();
        w_.Idiv(RCX, true);
        w_.Alu(0x01, RAX, R8);
        break;
    case W::map: {
        // k = 2 (a2 & 3); lo = ctl(k + 1), hi = ctl(k)
        w_.Pop(RCX);
        w_.AluImm(4, RAX, 3);
        w_.Alu(0x01, RAX, RAX);
        w_.LoadSx(RDX, CtxTable(Off::Ctl + 4, RAX));
        w_.LoadSx(R8, CtxTable(Off::Ctl, RAX));
        w_.Sx(RCX, RCX);
        w_.Alu(0x31, RAX, RAX);
        w_.Alu(0x39, RCX, RDX, true);
        size_t done1 = w_.Jcc(LE);
        w_.MovImm(RAX, 255);
        w_.Alu(0x39, RCX, R8, true);
        size_t done2 = w_.Jcc(GE);
        w_.Alu(0x29, RCX, RDX, true);
        w_.Alu(0x29, R8, RDX, true);
        w_.ImulImm(RAX, RCX, 255, true);
        w_.Cqo();
        w_.Idiv(R8, true);
        w_.Bind(done1);
        w_.Bind(done2);
        break;
    }
    case W::mix: {
        // a2 + ((a1 - a2) * a3 + (a4 >> 1)) / a4; (a1 - a2) * a3 when a4 is 0
        w_.Pop(RCX);  // a3
        w_.Pop(RDX);  // a2
        w_.Pop(R8);   // a1
        w_.Mov(R9, RAX);
        w_.Alu(0x29, R8, RDX);
        w_.Sx(R8, R8);
        w_.Sx(RCX, RCX);
        w_.Imul(R8, RCX, true);
        w_.Alu(0x85, R9, R9);
        size_t zero = w_.Jcc(E);
        w_.Mov(R10, RDX);
        w_.Sx(R9, R9);
        w_.Mov(RAX, R9, true);
        w_.ShiftImm(7, RAX, 1, true);
        w_.Alu(0x01, RAX, R8, true);
        w_.Cqo();
        w_.Idiv(R9, true);
        w_.Alu(0x01, RAX, R10);
        size_t done = w_.Jmp();
        w_.Bind(zero);
        w_.Mov(RAX, R8);
        w_.Bind(done);
        break;
    }
    case W::scl: {
        // a4 + ((a5 - a4) * (a1 - a2) + ((a3 - a2) >> 1)) / (a3 - a2); a5 - a4 when a3 = a2
        w_.Pop(RCX);  // a4
        w_.Pop(RDX);  // a3
        w_.Pop(R8);   // a2
        w_.Pop(R9);   // a1
        w_.Mov(R10, RAX);
        w_.Alu(0x29, R10, RCX);
        w_.Alu(0x29, R9, R8);
        w_.Alu(0x29, RDX, R8);
        size_t equal = w_.Jcc(E);
        w_.Sx(R10, R10);
        w_.Sx(R9, R9);
        w_.Imul(R10, R9, true);
        w_.Mov(R11, RCX);
        w_.Sx(RCX, RDX);
        w_.Mov(RAX, RCX, true);
        w_.ShiftImm(7, RAX, 1, true);
        w_.Alu(0x01, RAX, R10, true);
        w_.Cqo();
        w_.Idiv(RCX, true);
        w_.Alu(0x01, RAX, R11);
        size_t done = w_.Jmp();
        w_.Bind(equal);
        w_.Mov(RAX, R10);
        w_.Bind(done);
        break;
    }
    case W::rnd:
        w_.Pop(RCX);  // a1
        Random();
        w_.Alu(0x29, RAX, RCX);
        w_.RR(false, {0xFF}, 0, RAX);  // inc eax
        w_.Imul(RAX, RDX);
        w_.ShiftImm(7, RAX, 15);
        w_.Alu(0x01, RAX, RCX);
        break;
    case W::sqr: {
        // Negative numbers give 0.
        w_.Alu(0x85, RAX, RAX);
        size_t positive = w_.Jcc(G);
        w_.Alu(0x31, RAX, RAX);
        size_t done = w_.Jmp();
        w_.Bind(positive);
        w_.Mov(RAX, RAX);  // zero-extends
        EmitRoundedSqrt(w_);
        w_.Bind(done);
        break;
    }
    case W::c2m:
        w_.Pop(RCX);
        w_.Sx(RCX, RCX);
        w_.Imul(RCX, RCX, true);
        w_.Sx(RAX, RAX);
        w_.Imul(RAX, RAX, true);
        w_.Alu(0x01, RAX, RCX, true);
        EmitRoundedSqrt(w_);
        break;
    case W::c2d: {
        w_.Pop(RCX);  // a1 (x); EAX = a2 (y)
        w_.Alu(0x85, RCX, RCX);
        size_t general = w_.Jcc(NE);
        w_.Alu(0x85, RAX, RAX);
        size_t done1 = w_.Jcc(E);
        w_.MovImm(RAX, 256);
        size_t done2 = w_.Jcc(G);
        w_.MovImm(RAX, uint32_t(-256));
        size_t done3 = w_.Jmp();
        w_.Bind(general);
        w_.AluImm(5, RSP, 16, true);
        EmitScaledAtan2(w_);
        w_.AluImm(0, RSP, 16, true);
        w_.Bind(done1);
        w_.Bind(done2);
        w_.Bind(done3);
        break;
    }
    case W::put:
        w_.Pop(RCX);
        w_.AluImm(4, RAX, 1023);
        w_.Store(CtxTable(Off::Cells, RAX), RCX);
        w_.Mov(RAX, RCX);
        break;
    case W::get:
        w_.AluImm(4, RAX, 1023);
        w_.Load(RAX, CtxTable(Off::Cells, RAX));
        break;
    case W::sin:
    case W::cos:
    case W::tan:
        w_.AluImm(4, RAX, 1023);
        w_.Load(RAX, CtxTable(index == W::sin ? Off::Sin : index == W::cos ? Off::Cos : Off::Tan, RAX));
        break;
    case W::r2x:
    case W::r2y:
        w_.Pop(RCX);  // angle
        w_.AluImm(4, RCX, 1023);
        w_.ImulMem(RAX, CtxTable(index == W::r2x ? Off::Cos : Off::Sin, RCX));
        w_.AluImm(0, RAX, 256);
        w_.ShiftImm(7, RAX, 9);
        break;
    case W::src: Source(false); break;
    case W::rad: Source(true); break;
    case W::cnv: Convolve(channel); break;
    default: break;
    }
}

// EDX := the next random number 0..32767, the seed moved on.
void ExprCodegen::Random() {
    static_assert(Off::Seed < 128, "the seed's uses keep their length as register forms");
    marks_.seedUses.push_back(uint32_t(w_.Here()));
    w_.RM(false, {0x69}, RDX, Ctx(Off::Seed));
    w_.U32(1103515245u);
    w_.AluImm(0, RDX, 12345);
    marks_.seedUses.push_back(uint32_t(w_.Here()));
    w_.Store(Ctx(Off::Seed), RDX);
    w_.ShiftImm(5, RDX, 16);
    w_.AluImm(4, RDX, 32767);
}

// rnd whose bounds are constants, the lower one just written out: it is
// taken back and the range becomes an immediate.
bool ExprCodegen::RandomConstants() {
    if (pending_ != Pending::Constant || loads_.empty() || loads_.back().end != w_.Here()) return false;
    const int32_t low = loads_.back().value, high = pendingValue_;
    const size_t start = loads_.back().start;
    w_.Truncate(start);
    while (!marks_.splits.empty() && marks_.splits.back().offset > start) marks_.splits.pop_back();
    loads_.clear();
    pending_ = Pending::None;
    w_.Push(RAX);
    Random();
    w_.ImulImm(RAX, RDX, int32_t(uint32_t(high) - uint32_t(low) + 1u));
    w_.ShiftImm(7, RAX, 15);
    if (low) w_.AluImm(0, RAX, low);
    return true;
}

void ExprCodegen::Source(bool radial) {
    w_.Mov(R8, RAX);  // channel
    w_.Pop(RCX);      // y, or the radius
    w_.Pop(RDX);      // x, or the angle
    SourceAddress(radial);
    FetchSourceChannel(w_);
    byteEnd_ = w_.Here();
}

// src and rad with a constant channel (z, or a number): the pixel is fetched
// whole and the channel's byte taken last, so that channels differing only in
// the channel share the fetch.
void ExprCodegen::SourceConstantChannel(bool radial, int32_t channel) {
    w_.Mov(RCX, RAX);  // y, or the radius
    w_.Pop(RDX);       // x, or the angle
    SourceAddress(radial);
    LoadSourcePixel(w_, RAX);
    MarkSplit();
    int shift = int((2u - uint32_t(channel)) & 3) * 8;
    if (shift) w_.ShiftImm(5, RAX, uint8_t(shift));
    w_.MovzxAl();
    byteEnd_ = w_.Here();
}

// RDX, RCX := the clamped column and row addressed by x and y in RDX and
// RCX, or by the angle and the radius.
void ExprCodegen::SourceAddress(bool radial) {
    if (radial) {
        w_.AluImm(4, RDX, 1023);
        w_.Load(R9, CtxTable(Off::Sin, RDX));
        w_.Load(RDX, CtxTable(Off::Cos, RDX));
        w_.Imul(RDX, RCX);
        w_.ShiftImm(7, RDX, 8);
        w_.MemAlu(0x03, RDX, Ctx(Off::Width));
        w_.ShiftImm(7, RDX, 1);
        w_.Imul(R9, RCX);
        w_.ShiftImm(7, R9, 8);
        w_.MemAlu(0x03, R9, Ctx(Off::Height));
        w_.ShiftImm(7, R9, 1);
        w_.Mov(RCX, R9);
    }
    ClampToField(w_, RDX, Off::Width, R10);
    ClampToField(w_, RCX, Off::Height, R10);
}

// Neighbour addressing for cnv: R9, R8, R11 the rows above, at and below the
// pixel (at the channel's byte), RCX and RDX the offsets of the left and right
// neighbours; EAX = 0. Edges repeat the border pixels.
void ExprCodegen::ConvolveSetup(int channel) {
    int byteOffset = 2 - (channel > 2 ? 2 : channel);
    w_.Load64(R8, Ctx(Off::Pixel));
    w_.LoadSx(R10, Ctx(Off::Stride));
    w_.ShiftImm(4, R10, 2, true);        // row below
    w_.Mov(R11, R10, true);
    w_.Neg(R11, true);                   // row above
    w_.Alu(0x31, RAX, RAX);
    w_.TestByteMem(Ctx(Off::EdgeFlags), FilterContext::FirstRow);
    w_.Cmov(NE, R11, RAX, true);
    w_.TestByteMem(Ctx(Off::EdgeFlags), FilterContext::LastRow);
    w_.Cmov(NE, R10, RAX, true);
    w_.MovImmSx64(RCX, -4);
    w_.TestByteMem(Ctx(Off::EdgeFlags), FilterContext::FirstColumn);
    w_.Cmov(NE, RCX, RAX, true);
    w_.MovImmSx64(RDX, 4);
    w_.TestByteMem(Ctx(Off::EdgeFlags), FilterContext::LastColumn);
    w_.Cmov(NE, RDX, RAX, true);
    w_.Lea(R9, Mem{R8, int32_t(byteOffset), R11, 1});
    w_.Lea(R11, Mem{R8, int32_t(byteOffset), R10, 1});
    w_.Lea(R8, Mem{R8, int32_t(byteOffset)});
}

namespace {
Mem Neighbour(int k) {
    const int rows[3] = {R9, R8, R11};
    int row = rows[k / 3];
    return k % 3 == 0 ? Mem{row, 0, RCX, 1} : k % 3 == 1 ? Mem{row, 0} : Mem{row, 0, RDX, 1};
}
}  // namespace

// Weights m11..m33 at [rsp+72]..[rsp+8], the divisor at [rsp], the channel
// constant in EAX (the channel is known here already).
void ExprCodegen::Convolve(int channel) {
    ConvolveSetup(channel);
    for (int k = 0; k < 9; ++k) {
        w_.LoadByte(R10, Neighbour(k));
        w_.ImulMem(R10, Stack(72 - 8 * k));
        w_.Alu(0x01, RAX, R10);
    }
    // Divide by the divisor; a divisor of 0 leaves the sum.
    w_.Load(RCX, Stack(0));
    w_.Alu(0x85, RCX, RCX);
    size_t keep = w_.Jcc(E);
    Divide(false);
    w_.Bind(keep);
    w_.AluImm(0, RSP, 80, true);
}

// cnv whose ten arguments are constants just written out: they are taken back
// and the weights and divisor become immediates.
bool ExprCodegen::ConvolveConstants(int channel) {
    size_t n = loads_.size();
    if (n < 10 || loads_.back().end != w_.Here()) return false;
    for (size_t k = n - 10; k + 1 < n; ++k)
        if (loads_[k].end != loads_[k + 1].start) return false;
    int32_t weights[9];
    for (int k = 0; k < 9; ++k) weights[k] = loads_[n - 10 + k].value;
    int32_t divisor = loads_[n - 1].value;
    w_.Truncate(loads_[n - 10].start);  // back to the value stack before the arguments
    while (!marks_.splits.empty() && marks_.splits.back().offset > loads_[n - 10].start) marks_.splits.pop_back();
    loads_.clear();
    pending_ = Pending::None;           // the channel constant
    w_.Push(RAX);
    ConvolveSetup(channel);
    for (int k = 0; k < 9; ++k) {
        if (weights[k] == 0) continue;
        w_.LoadByte(R10, Neighbour(k));
        if (weights[k] == 1) {
            w_.Alu(0x01, RAX, R10);
        } else if (weights[k] == -1) {
            w_.Alu(0x29, RAX, R10);
        } else {
            w_.ImulImm(R10, R10, weights[k]);
            w_.Alu(0x01, RAX, R10);
        }
    }
    if (divisor != 0) DivideByConstant(divisor, false);
    return true;
}

void ExprCodegen::Prologue(std::vector<uint8_t>& out, uint32_t needs) {
    Writer w(out);
    w.Push(RBX);
    w.Mov(RBX, RDX, true);
    w.RM(true, {0x89}, RCX, Ctx(Off::Pixel));  // mov [rbx+pixel], rcx
    const struct {
        uint32_t bit;
        int byte;
        int32_t field;
    } channels[] = {{ExprNeeds::R, 2, Off::R}, {ExprNeeds::G, 1, Off::G}, {ExprNeeds::B, 0, Off::B}};
    for (const auto& c : channels) {
        if (!(needs & c.bit)) continue;
        w.LoadByte(RAX, Mem{RCX, c.byte});
        w.Store(Ctx(c.field), RAX);
    }
    // i, u, v from weighted channels: weights for (red, green, blue), shifted by 8.
    const struct {
        uint32_t bit;
        int32_t weights[3];
        int32_t field;
    } mixes[] = {{ExprNeeds::I, {76, 150, 29}, Off::I},
                 {ExprNeeds::U, {-19, -37, 56}, Off::U},
                 {ExprNeeds::V, {78, -65, -13}, Off::V}};
    for (const auto& mx : mixes) {
        if (!(needs & mx.bit)) continue;
        w.LoadByte(RAX, Mem{RCX, 2});
        w.ImulImm(RAX, RAX, mx.weights[0]);
        w.LoadByte(RDX, Mem{RCX, 1});
        w.ImulImm(RDX, RDX, mx.weights[1]);
        w.Alu(0x01, RAX, RDX);
        w.LoadByte(RDX, Mem{RCX, 0});
        w.ImulImm(RDX, RDX, mx.weights[2]);
        w.Alu(0x01, RAX, RDX);
        w.ShiftImm(7, RAX, 8);
        w.Store(Ctx(mx.field), RAX);
    }
    if (needs & (ExprNeeds::D | ExprNeeds::M)) {
        // R8D = 2x - X, R9D = 2y - Y
        w.Load(R8, Ctx(Off::X));
        w.Alu(0x01, R8, R8);
        w.MemAlu(0x2B, R8, Ctx(Off::Width));
        w.Load(R9, Ctx(Off::Y));
        w.Alu(0x01, R9, R9);
        w.MemAlu(0x2B, R9, Ctx(Off::Height));
        if (needs & ExprNeeds::M) {
            w.Sx(RAX, R8);
            w.Imul(RAX, RAX, true);
            w.Sx(RDX, R9);
            w.Imul(RDX, RDX, true);
            w.Alu(0x01, RAX, RDX, true);
            EmitRoundedSqrt(w);
            w.ShiftImm(5, RAX, 1, true);
            w.Store(Ctx(Off::M), RAX);
        }
        if (needs & ExprNeeds::D) {
            w.Mov(RCX, R8);
            w.Mov(RAX, R9);
            w.AluImm(5, RSP, 16, true);
            EmitScaledAtan2(w);
            w.AluImm(0, RSP, 16, true);
            w.Store(Ctx(Off::D), RAX);
        }
    }
    if (needs & ExprNeeds::Cnv) {
        w.Alu(0x31, RAX, RAX);
        const struct {
            int32_t coordinate;
            int32_t size;
            int32_t firstFlag;
            int32_t lastFlag;
        } axes[] = {{Off::X, Off::Width, FilterContext::FirstColumn, FilterContext::LastColumn},
                    {Off::Y, Off::Height, FilterContext::FirstRow, FilterContext::LastRow}};
        for (const auto& axis : axes) {
            w.Load(RDX, Ctx(axis.coordinate));
            w.MovImm(R8, uint32_t(axis.firstFlag));
            w.Alu(0x31, R9, R9);
            w.Alu(0x85, RDX, RDX);
            w.Cmov(E, R9, R8);
            w.Alu(0x09, RAX, R9);
            w.Load(R8, Ctx(axis.size));
            w.RR(false, {0xFF}, 1, R8);  // dec
            w.Alu(0x31, R9, R9);
            w.Alu(0x39, RDX, R8);
            w.MovImm(R8, uint32_t(axis.lastFlag));
            w.Cmov(E, R9, R8);
            w.Alu(0x09, RAX, R9);
        }
        w.Store(Ctx(Off::EdgeFlags), RAX);
    }
    w.Pop(RBX);
    w.Ret();
}
