#include "expr_simd.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "buffer.h"
#include "filter_context.h"

namespace N = ExprNode;

namespace {

ExprSimdLevel Override = ExprSimdLevel::Auto;

bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

constexpr int Block = ExprVectorRoutine::Block;

// What one pass over a block works on.
struct BlockJob {
    int32_t* slots;               // Block values per slot
    const int32_t* uniforms;      // the value of each node that does not vary along the row
    const uint32_t* pixels;       // Block source pixels (zero past the row's end)
    const uint32_t* rows[3];      // the rows above, at and below, clamped
    const FilterContext* context; // its tables
    int column;                   // of the block's first pixel
    int width;
};

// The table a Table node reads, indexed by the angle's low ten bits.
const int32_t* TableOf(const FilterContext& context, int32_t which) {
    return which == 2 ? context.tanTable : context.sinTable + (which == 1 ? 256 : 0);
}

int32_t ConvolveAt(const BlockJob& job, const ExprVectorRoutine::Step& step, int column) {
    const int shift = 16 - 8 * step.value;
    uint32_t sum = 0;
    for (int k = 0; k < 9; ++k) {
        int x = column + k % 3 - 1;
        x = x < 0 ? 0 : x > job.width - 1 ? job.width - 1 : x;
        sum += uint32_t(job.uniforms[step.args[k]]) * ((job.rows[k / 3][x] >> shift) & 255);
    }
    return int32_t(sum);
}

// Lane helpers as macros: functions taking the wide vectors would be
// compiled for the plain instruction set and pass them through memory.
#define QX_LOAD(p) ({ U v_; std::memcpy(&v_, (p), sizeof v_); v_; })
#define QX_STORE(p, v) ({ U s_ = (v); std::memcpy((p), &s_, sizeof s_); })
#define QX_TRUTH(mask) (U(mask) & 1u)
#define QX_PICK(mask, a, b) (((a) & U(mask)) | ((b) & ~U(mask)))
// A 32-bit quotient is exact as a truncated double quotient; the most
// negative number / -1 converts to itself, and / 0 is masked to 0.
#define QX_QUOTIENT(a, b)                                                                      \
    (U(__builtin_convertvector(__builtin_convertvector(S(a), D) / __builtin_convertvector(S(b), D), S)) & \
     U(S(b) != 0))
#define QX_CLAMP(v) ({ S c_ = S(v); c_ &= ~(c_ < 0); S h_ = c_ > 255; U((c_ & ~h_) | (255 & h_)); })

// Vector types of W 32-bit lanes (and W doubles).
template <int W>
struct Lanes;
template <>
struct Lanes<4> {
    typedef uint32_t U __attribute__((vector_size(16)));
    typedef int32_t S __attribute__((vector_size(16)));
    typedef double D __attribute__((vector_size(32)));
};
template <>
struct Lanes<8> {
    typedef uint32_t U __attribute__((vector_size(32)));
    typedef int32_t S __attribute__((vector_size(32)));
    typedef double D __attribute__((vector_size(64)));
};

// The steps over one block, W lanes at a time. Inlined into one function per
// instruction set, so that the same source gives the SSE2 and the AVX2 code.
template <int W>
__attribute__((always_inline)) inline void RunSteps(const std::vector<ExprVectorRoutine::Step>& steps,
                                                    const BlockJob& job) {
    typedef typename Lanes<W>::U U;
    typedef typename Lanes<W>::S S;
    typedef typename Lanes<W>::D D;
    for (const ExprVectorRoutine::Step& step : steps) {
        int32_t* out = job.slots + size_t(step.target) * Block;
        const int32_t* a = step.args[0] >= 0 ? job.slots + size_t(step.args[0]) * Block : out;
        const int32_t* b = step.args[1] >= 0 ? job.slots + size_t(step.args[1]) * Block : a;
        const int32_t* c = step.args[2] >= 0 ? job.slots + size_t(step.args[2]) * Block : a;
        if (step.op == N::Convolve) {
            const int shift = 16 - 8 * step.value;
            uint32_t weights[9];
            for (int k = 0; k < 9; ++k) weights[k] = uint32_t(job.uniforms[step.args[k]]);
            for (int i = 0; i < Block; i += W) {
                const int column = job.column + i;
                if (column >= 1 && column + W < job.width) {
                    U sum = {};
                    for (int k = 0; k < 9; ++k) {
                        U p = QX_LOAD(job.rows[k / 3] + column - 1 + k % 3);
                        sum += weights[k] * ((p >> shift) & 255u);
                    }
                    QX_STORE(out + i, sum);
                } else {
                    for (int j = 0; j < W; ++j) out[i + j] = ConvolveAt(job, step, column + j);
                }
            }
            continue;
        }
        if (step.op == N::Table) {
            const int32_t* table = TableOf(*job.context, step.value);
            for (int i = 0; i < Block; ++i) out[i] = table[a[i] & 1023];
            continue;
        }
        if (step.op == N::Column) {
            U v;
            for (int j = 0; j < W; ++j) v[j] = uint32_t(job.column + j);
            for (int i = 0; i < Block; i += W, v += uint32_t(W)) QX_STORE(out + i, v);
            continue;
        }
        if (step.op <= N::PixelB) {
            const uint32_t* pixels = job.pixels;
            switch (step.op) {
            case N::PixelR: for (int i = 0; i < Block; i += W) QX_STORE(out + i, QX_LOAD(pixels + i) >> 16 & 255u); break;
            case N::PixelG: for (int i = 0; i < Block; i += W) QX_STORE(out + i, QX_LOAD(pixels + i) >> 8 & 255u); break;
            default: for (int i = 0; i < Block; i += W) QX_STORE(out + i, QX_LOAD(pixels + i) & 255u); break;
            }
            continue;
        }
        // One loop per operation, so that the choice is made once per block.
#define QX_LANES(expr)                                                 \
    for (int i = 0; i < Block; i += W) {                               \
        const U l = QX_LOAD(a + i), r = QX_LOAD(b + i);                \
        const S sl = S(l), sr = S(r);                                  \
        (void)sl;                                                      \
        (void)sr;                                                      \
        QX_STORE(out + i, (expr));                                     \
    }                                                                  \
    break
        const uint32_t factor = uint32_t(step.value);
        const int shift = step.shift;
        switch (step.op) {
        case N::Or: QX_LANES(l | r);
        case N::LogicalOr: QX_LANES(QX_TRUTH((l | r) != 0));
        case N::Xor: QX_LANES(l ^ r);
        case N::And: QX_LANES(l & r);
        case N::LogicalAnd: QX_LANES(QX_TRUTH((l & r) != 0));
        case N::Equal: QX_LANES(QX_TRUTH(sl == sr));
        case N::NotEqual: QX_LANES(QX_TRUTH(sl != sr));
        case N::Less: QX_LANES(QX_TRUTH(sl < sr));
        case N::ShiftLeft: QX_LANES(l << (r & 31u));
        case N::LessEqual: QX_LANES(QX_TRUTH(sl <= sr));
        case N::Greater: QX_LANES(QX_TRUTH(sl > sr));
        case N::ShiftRight: QX_LANES(l >> (r & 31u));
        case N::GreaterEqual: QX_LANES(QX_TRUTH(sl >= sr));
        case N::Add: QX_LANES(l + r);
        case N::Sub: QX_LANES(l - r);
        case N::Mul: QX_LANES(l * r);
        case N::Div: QX_LANES(QX_QUOTIENT(l, r));
        case N::Mod: QX_LANES((l - QX_QUOTIENT(l, r) * r) & U(sr != 0));
        case N::ShiftRightSigned: QX_LANES(U(sl >> S(r & 31u)));
        case N::Min: QX_LANES(QX_PICK(sl < sr, l, r));
        case N::Max: QX_LANES(QX_PICK(sl > sr, l, r));
        case N::Not: QX_LANES(QX_TRUTH(sl == 0));
        case N::Complement: QX_LANES(~l);
        case N::Negate: QX_LANES(0u - l);
        case N::Select: QX_LANES(QX_PICK(sl != 0, r, QX_LOAD(c + i)));
        case N::ScaledQuotient: QX_LANES((l * factor) >> shift);
        default: break;
        }
#undef QX_LANES
    }
}

// Clamps the channel slots to bytes and writes the block's pixels.
template <int W>
__attribute__((always_inline)) inline void WriteBlock(const int32_t* const channels[3], const uint32_t* source,
                                                      uint32_t* destination, int count, uint32_t tagMask) {
    typedef typename Lanes<W>::U U;
    typedef typename Lanes<W>::S S;
    int i = 0;
    const bool grey = channels[0] == channels[1] && channels[1] == channels[2];
    for (; i + W <= count; i += W) {
        U packed;
        if (grey) {
            // One value in all three channels: clamped once.
            packed = QX_CLAMP(QX_LOAD(channels[0] + i));
            packed |= packed << 8 | packed << 16;
        } else {
            packed = QX_CLAMP(QX_LOAD(channels[0] + i)) << 16 | QX_CLAMP(QX_LOAD(channels[1] + i)) << 8 |
                     QX_CLAMP(QX_LOAD(channels[2] + i));
        }
        U old = QX_LOAD(destination + i);
        U v = (old & PixelTag::TagMask) | packed;
        if (tagMask) {
            U keep = U((QX_LOAD(source + i) & tagMask) != tagMask);
            v = (v & ~keep) | (old & keep);
        }
        QX_STORE(destination + i, v);
    }
    for (; i < count; ++i) {
        if ((source[i] & tagMask) != tagMask) continue;
        uint32_t packed = 0;
        for (int n = 0; n < 3; ++n) {
            int32_t v = channels[n][i];
            packed = packed << 8 | uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        destination[i] = (destination[i] & PixelTag::TagMask) | packed;
    }
}

#undef QX_LOAD
#undef QX_STORE
#undef QX_TRUTH
#undef QX_PICK
#undef QX_QUOTIENT
#undef QX_CLAMP

void RunSse2(const std::vector<ExprVectorRoutine::Step>& steps, const BlockJob& job) { RunSteps<4>(steps, job); }
void WriteSse2(const int32_t* const channels[3], const uint32_t* source, uint32_t* destination, int count,
               uint32_t tagMask) {
    WriteBlock<4>(channels, source, destination, count, tagMask);
}

__attribute__((target("avx2"))) void RunAvx2(const std::vector<ExprVectorRoutine::Step>& steps, const BlockJob& job) {
    RunSteps<8>(steps, job);
}
__attribute__((target("avx2"))) void WriteAvx2(const int32_t* const channels[3], const uint32_t* source,
                                               uint32_t* destination, int count, uint32_t tagMask) {
    WriteBlock<8>(channels, source, destination, count, tagMask);
}

// Slot memory for one row, aligned for the widest lanes.
class SlotMemory {
public:
    explicit SlotMemory(size_t values) : raw_(new int32_t[values + 8]) {
        auto address = reinterpret_cast<uintptr_t>(raw_.get());
        data_ = raw_.get() + ((32 - address % 32) % 32) / sizeof(int32_t);
    }
    int32_t* Data() { return data_; }

private:
    std::unique_ptr<int32_t[]> raw_;
    int32_t* data_;
};

// The values a node can take, as far as its operands tell.
struct Bounds {
    int64_t low = INT32_MIN, high = INT32_MAX;
};

Bounds Within(int64_t low, int64_t high) {
    if (low < INT32_MIN || high > INT32_MAX) return {};
    return {low, high};
}

Bounds BoundsOf(const ExprGraph& graph, const std::vector<Bounds>& known, const ExprGraphNode& node) {
    auto arg = [&](int k) { return known[size_t(node.args[k])]; };
    auto constant = [&](int k) { return graph.nodes[size_t(node.args[k])].op == N::Const; };
    switch (node.op) {
    case N::Const: return {node.value, node.value};
    case N::PixelR:
    case N::PixelG:
    case N::PixelB: return {0, 255};
    case N::Column:
    case N::Row: return {0, INT32_MAX};
    case N::LogicalOr:
    case N::LogicalAnd:
    case N::Equal:
    case N::NotEqual:
    case N::Less:
    case N::LessEqual:
    case N::Greater:
    case N::GreaterEqual:
    case N::Not: return {0, 1};
    case N::Add: return Within(arg(0).low + arg(1).low, arg(0).high + arg(1).high);
    case N::Sub: return Within(arg(0).low - arg(1).high, arg(0).high - arg(1).low);
    case N::Mul: {
        const Bounds a = arg(0), b = arg(1);
        const int64_t p[4] = {a.low * b.low, a.low * b.high, a.high * b.low, a.high * b.high};
        return Within(std::min({p[0], p[1], p[2], p[3]}), std::max({p[0], p[1], p[2], p[3]}));
    }
    case N::And:
        if (arg(0).low >= 0) return {0, arg(0).high};
        if (arg(1).low >= 0) return {0, arg(1).high};
        return {};
    case N::ShiftRightSigned:
        if (!constant(1)) return {};
        return {arg(0).low >> (graph.nodes[size_t(node.args[1])].value & 31),
                arg(0).high >> (graph.nodes[size_t(node.args[1])].value & 31)};
    case N::Min: return {std::min(arg(0).low, arg(1).low), std::min(arg(0).high, arg(1).high)};
    case N::Max: return {std::max(arg(0).low, arg(1).low), std::max(arg(0).high, arg(1).high)};
    case N::Select: return {std::min(arg(1).low, arg(2).low), std::max(arg(1).high, arg(2).high)};
    case N::Div: {
        const int32_t d = constant(1) ? graph.nodes[size_t(node.args[1])].value : 0;
        if (d <= 0 || arg(0).low < 0) return {};
        return {arg(0).low / d, arg(0).high / d};
    }
    case N::Convolve: {
        int64_t low = 0, high = 0;
        for (int k = 0; k < 9; ++k) {
            if (!constant(k)) return {};
            const int64_t w = graph.nodes[size_t(node.args[k])].value;
            low += std::min<int64_t>(0, 255 * w);
            high += std::max<int64_t>(0, 255 * w);
        }
        return Within(low, high);
    }
    default: return {};
    }
}

// Factor and shift with (a * factor) >> shift == a / divisor for every a in
// 0..largest, the product staying within 32 bits; false when there are none.
// Exact when the factor's excess over 2^shift / divisor, times largest, stays
// below 2^shift / divisor.
bool ScaledDivision(int64_t largest, int64_t divisor, uint32_t& factor, int& shift) {
    for (int s = 0; s < 32; ++s) {
        const uint64_t power = uint64_t(1) << s;
        const uint64_t m = (power + uint64_t(divisor) - 1) / uint64_t(divisor);
        const uint64_t excess = m * uint64_t(divisor) - power;
        if (excess * uint64_t(largest) < power && m * uint64_t(largest) <= 0xFFFFFFFFu) {
            factor = uint32_t(m);
            shift = s;
            return true;
        }
    }
    return false;
}

}  // namespace

ExprSimdLevel SetExprSimdLevel(ExprSimdLevel level) {
    ExprSimdLevel previous = Override;
    Override = level;
    return previous;
}

ExprSimdLevel ActiveExprSimdLevel() {
    if (Override == ExprSimdLevel::Auto) return HasAvx2() ? ExprSimdLevel::Avx2 : ExprSimdLevel::Sse2;
    if (Override == ExprSimdLevel::Avx2 && !HasAvx2()) return ExprSimdLevel::Sse2;
    return Override;
}

std::unique_ptr<ExprVectorRoutine> ExprVectorRoutine::Build(const std::vector<ExprItem>* channels[3]) {
    std::optional<ExprGraph> graph = ExprGraph::Build(channels);
    if (!graph) return nullptr;
    return std::unique_ptr<ExprVectorRoutine>(new ExprVectorRoutine(std::move(*graph)));
}

ExprVectorRoutine::ExprVectorRoutine(ExprGraph graph) : graph_(std::move(graph)) {
    const size_t count = graph_.nodes.size();
    slot_.assign(count, -1);
    std::vector<bool> read(count, false);
    for (size_t n = 0; n < count; ++n) {
        const ExprGraphNode& node = graph_.nodes[n];
        if (!node.varying) {
            uniform_.push_back(int(n));
            continue;
        }
        if (node.op != N::Convolve)
            for (int a : node.args)
                if (a >= 0) read[size_t(a)] = true;
    }
    for (int output : graph_.outputs) read[size_t(output)] = true;
    for (size_t n = 0; n < count; ++n)
        if (graph_.nodes[n].varying || read[n]) {
            slot_[n] = slots_++;
            if (!graph_.nodes[n].varying) broadcast_.push_back(int(n));
        }
    std::vector<Bounds> bounds(count);
    for (size_t n = 0; n < count; ++n) bounds[n] = BoundsOf(graph_, bounds, graph_.nodes[n]);
    for (size_t n = 0; n < count; ++n) {
        const ExprGraphNode& node = graph_.nodes[n];
        if (!node.varying) continue;
        Step step{node.op, slot_[n], {}, node.value};
        if (node.op == N::Div && graph_.nodes[size_t(node.args[1])].op == N::Const &&
            bounds[size_t(node.args[0])].low >= 0) {
            const int32_t divisor = graph_.nodes[size_t(node.args[1])].value;
            uint32_t factor;
            if (divisor > 0 && ScaledDivision(bounds[size_t(node.args[0])].high, divisor, factor, step.shift)) {
                step.op = N::ScaledQuotient;
                step.value = int32_t(factor);
            }
        }
        for (int k = 0; k < 9; ++k) {
            int a = node.args[k];
            step.args[k] = a < 0 ? -1 : node.op == N::Convolve ? a : slot_[size_t(a)];
        }
        steps_.push_back(step);
    }
    for (int k = 0; k < 3; ++k) outputs_[k] = slot_[size_t(graph_.outputs[k])];
}

void ExprVectorRoutine::Row(const ExprRowJob& job, ExprSimdLevel level) const {
    if (job.width <= 0) return;
    const FilterContext& context = *job.context;
    const int y = context.y;

    // The parts that stay the same along the row, once.
    std::vector<int32_t> uniforms(graph_.nodes.size(), 0);
    for (int n : uniform_) {
        const ExprGraphNode& node = graph_.nodes[size_t(n)];
        int32_t values[9] = {};
        for (int k = 0; k < 9 && node.args[k] >= 0; ++k) values[k] = uniforms[size_t(node.args[k])];
        switch (node.op) {
        case N::Const: uniforms[size_t(n)] = node.value; break;
        case N::Row: uniforms[size_t(n)] = y; break;
        case N::Width: uniforms[size_t(n)] = context.X; break;
        case N::Height: uniforms[size_t(n)] = context.Y; break;
        case N::Slider: uniforms[size_t(n)] = context.ctl[values[0] & 7]; break;
        case N::Table: uniforms[size_t(n)] = TableOf(context, node.value)[values[0] & 1023]; break;
        default: uniforms[size_t(n)] = ExprEvaluate(node.op, values); break;
        }
    }
    SlotMemory memory(size_t(slots_) * Block);
    int32_t* slots = memory.Data();
    for (int n : broadcast_) {
        int32_t* slot = slots + size_t(slot_[size_t(n)]) * Block;
        for (int i = 0; i < Block; ++i) slot[i] = uniforms[size_t(n)];
    }

    BlockJob block{slots, uniforms.data(), nullptr, {}, &context, 0, job.width};
    for (int k = 0; k < 3; ++k) {
        int row = y + k - 1;
        row = row < 0 ? 0 : row > context.Y - 1 ? context.Y - 1 : row;
        block.rows[k] = context.source + ptrdiff_t(row) * context.sourceStride;
    }
    const int32_t* channels[3];
    for (int k = 0; k < 3; ++k) channels[k] = slots + size_t(outputs_[k]) * Block;
    alignas(32) uint32_t padded[Block];
    const bool avx2 = level == ExprSimdLevel::Avx2;
    for (int column = 0; column < job.width; column += Block) {
        const int count = job.width - column < Block ? job.width - column : Block;
        block.column = column;
        block.pixels = job.source + column;
        if (count < Block) {
            std::memcpy(padded, job.source + column, size_t(count) * 4);
            std::memset(padded + count, 0, size_t(Block - count) * 4);
            block.pixels = padded;
        }
        if (avx2) {
            RunAvx2(steps_, block);
            WriteAvx2(channels, job.source + column, job.destination + column, count, job.tagMask);
        } else {
            RunSse2(steps_, block);
            WriteSse2(channels, job.source + column, job.destination + column, count, job.tagMask);
        }
    }
}
