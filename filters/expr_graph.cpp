/*
 * Replays the postfix record of each channel on a stack of node numbers and so builds one graph
 * for all three. Every new node passes through one function that folds constants, reuses an equal
 * node and works out whether the value varies along a row. A step without a node form makes the
 * whole build fail, not just its channel. Folding uses the same evaluator that is offered to
 * callers, so its rules for overflow, shifts and division by zero hold there too.
 */
#include "expr_graph.h"

#include <map>
#include <tuple>

#include "expr_tokens.h"

namespace N = ExprNode;

namespace {

// Keeps the low 32 bits: 2147483647 + 1 becomes -2147483648.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Shifts the complement of a negative value, which is not negative, and so rounds down: for -5 by
// 1, ~-5 is 4, 4 >> 1 is 2 and ~2 is -3.
int32_t Sar(int32_t a, int n) { return a >= 0 ? a >> n : ~(~a >> n); }

class GraphBuilder {
public:
    explicit GraphBuilder(ExprGraph& graph) : graph_(graph) {}

    // The operands must be numbers of existing nodes. The result may be an older node, so callers
    // cannot assume that one was added.
    int Node(N::Op op, int32_t value, std::initializer_list<int> args) {
        ExprGraphNode node{op, false, value, {}};
        int count = 0;
        bool constant = true;
        for (int a : args) {
            node.args[count++] = a;
            node.varying |= graph_.nodes[size_t(a)].varying;
            constant &= graph_.nodes[size_t(a)].op == N::Const;
        }
        // Unused places get -1 because 0 is a valid node number; the key below compares all nine.
        for (int k = count; k < 9; ++k) node.args[k] = -1;
        if (op == N::PixelR || op == N::PixelG || op == N::PixelB || op == N::Column || op == N::Convolve)
            node.varying = true;
        // The range leaves out the leaves, for which constant stays true as they have no operands,
        // and also Table and Convolve, which need data of the run. The folded operands stay in the
        // list: 2*3 adds nodes for 2, 3 and 6.
        if (op >= N::Or && op <= N::Select && constant) {
            int32_t values[9] = {};
            for (int k = 0; k < count; ++k) values[k] = graph_.nodes[size_t(node.args[k])].value;
            return Constant(ExprEvaluate(op, values));
        }
        // Operand order is part of the key, so a+b and b+a are two nodes.
        auto key = std::make_tuple(op, value, node.args[0], node.args[1], node.args[2], node.args[3],
                                   node.args[4], node.args[5], node.args[6], node.args[7], node.args[8]);
        auto found = known_.find(key);
        if (found != known_.end()) return found->second;
        graph_.nodes.push_back(node);
        int id = int(graph_.nodes.size() - 1);
        known_.emplace(key, id);
        return id;
    }
    int Constant(int32_t v) { return Node(N::Const, v, {}); }

    // The channel's postfix record on a value stack of nodes; -1 when a part has no node.
    int Channel(const std::vector<ExprItem>& items) {
        std::vector<int> stack;
        auto pop = [&] {
            int v = stack.back();
            stack.pop_back();
            return v;
        };
        for (const ExprItem& item : items) {
            if (item.kind == ExprItem::Constant) {
                stack.push_back(Constant(item.value));
                continue;
            }
            int node = item.kind == ExprItem::Operator ? Operator(item.value, stack, pop) : Word(item.value, stack, pop);
            // Nothing is negative as well, so it has to be tested before the failure check.
            if (node == Nothing) continue;
            if (node < 0) return -1;
            stack.push_back(node);
        }
        return stack.size() == 1 ? stack.back() : -1;
    }

private:
    static constexpr int Nothing = -2;  // a marker step that leaves the stack as it is

    template <class Pop>
    int Operator(int op, std::vector<int>& stack, Pop& pop) {
        if (op == ExprOp::CondTest || op == ExprOp::CondElse) return Nothing;
        size_t needed = op == ExprOp::CondEnd ? 3 : (op >= ExprOp::Not && op <= ExprOp::Negate) || op == ExprOp::Comma ? 1 : 2;
        // pop reads the back of the vector unchecked, so the depth must be verified before
        // anything is taken.
        if (stack.size() < needed) return -1;
        if (op == ExprOp::CondEnd) {
            // The last value pushed comes off first. Both branches are on the stack because the
            // record holds the steps of each, and Select then picks one of two computed values.
            int otherwise = pop(), then = pop(), test = pop();
            return Node(N::Select, 0, {test, then, otherwise});
        }
        if (op == ExprOp::Comma) {
            // Comes between the two sides and drops the left one: without run
            // state it has no effect.
            pop();
            return Nothing;
        }
        if (op == ExprOp::Not) return Node(N::Not, 0, {pop()});
        if (op == ExprOp::Complement) return Node(N::Complement, 0, {pop()});
        if (op == ExprOp::Negate) return Node(N::Negate, 0, {pop()});
        if (op < ExprOp::Or || op > ExprOp::Mod) return -1;
        int right = pop(), left = pop();
        // Maps by distance from Or, so the operator indices and the node operators must keep the
        // same order from Or to Mod.
        return Node(N::Op(N::Or + (op - ExprOp::Or)), 0, {left, right});
    }

    template <class Pop>
    int Word(int word, std::vector<int>& stack, Pop& pop) {
        namespace W = ExprWord;
        // An index outside the vocabulary must not reach Info; it gets no arguments and ends in
        // the default case.
        size_t arguments = word >= 0 && word < W::Count ? size_t(W::Info(word).arguments) : 0;
        if (word == W::cnv) arguments = 11;  // and the channel the compiler adds
        if (stack.size() < arguments) return -1;
        int a[11];
        // Filled from the end, so that a[0] is the first argument as written.
        for (size_t k = arguments; k-- > 0;) a[k] = pop();
        switch (word) {
        case W::r: return Node(N::PixelR, 0, {});
        case W::g: return Node(N::PixelG, 0, {});
        case W::b: return Node(N::PixelB, 0, {});
        case W::x: return Node(N::Column, 0, {});
        case W::y: return Node(N::Row, 0, {});
        case W::X: return Node(N::Width, 0, {});
        case W::Y: return Node(N::Height, 0, {});
        case W::a:
        case W::dmin:
        case W::mmin: return Constant(0);
        case W::Z: return Constant(3);
        case W::D: return Constant(1024);
        case W::i: {
            int r = Node(N::PixelR, 0, {}), g = Node(N::PixelG, 0, {}), b = Node(N::PixelB, 0, {});
            // The weights add up to 255, so white gives 255*255 = 65025, shifted to 254.
            int sum = Sum({{76, r}, {150, g}, {29, b}});
            return Node(N::ShiftRightSigned, 0, {sum, Constant(8)});
        }
        case W::u:
        case W::v: {
            int r = Node(N::PixelR, 0, {}), g = Node(N::PixelG, 0, {}), b = Node(N::PixelB, 0, {});
            // Each set of weights adds up to 0, so greys give 0. For u, full red and green without
            // blue make -14280, which the arithmetic shift rounds down to -56.
            int sum = word == W::u ? Sum({{56, b}, {-37, g}, {-19, r}}) : Sum({{78, r}, {-65, g}, {-13, b}});
            return Node(N::ShiftRightSigned, 0, {sum, Constant(8)});
        }
        case W::abs: return Abs(a[0]);
        case W::dif: return Abs(Node(N::Sub, 0, {a[0], a[1]}));
        // The third argument is a ceiling: add(200,100,255) gives 255. In sub below it is a floor:
        // sub(50,80,0) gives 0.
        case W::add: return Node(N::Min, 0, {Node(N::Add, 0, {a[0], a[1]}), a[2]});
        case W::sub: return Node(N::Max, 0, {Node(N::Sub, 0, {a[0], a[1]}), a[2]});
        case W::sin: return Node(N::Table, 0, {a[0]});
        case W::cos: return Node(N::Table, 1, {a[0]});
        case W::tan: return Node(N::Table, 2, {a[0]});
        case W::r2x:
        case W::r2y: {
            // (radius * 512 cos or sin + 256) >> 9, arithmetic.
            int product = Node(N::Mul, 0, {a[1], Node(N::Table, word == W::r2x ? 1 : 0, {a[0]})});
            // Adding 256, half of 512, rounds to nearest: a product of 768 stands for 1.5 and
            // gives 1024 >> 9 = 2.
            return Node(N::ShiftRightSigned, 0, {Node(N::Add, 0, {product, Constant(256)}), Constant(9)});
        }
        case W::max: return Node(N::Max, 0, {a[0], a[1]});
        case W::min: return Node(N::Min, 0, {a[0], a[1]});
        case W::ctl:
            // Only a slider named by a value that stays along the row.
            if (graph_.nodes[size_t(a[0])].varying) return -1;
            return Node(N::Slider, 0, {a[0]});
        case W::cnv: {
            // This reference points into the node vector, which may move when a node is added, so
            // it must not be used after the next Node call.
            const ExprGraphNode& channel = graph_.nodes[size_t(a[10])];
            if (channel.op != N::Const) return -1;
            for (int k = 0; k < 9; ++k)
                if (graph_.nodes[size_t(a[k])].varying) return -1;
            int sum = Node(N::Convolve, channel.value > 2 ? 2 : channel.value,
                           {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]});
            // A divisor of 0 leaves the sum undivided. The division is still a node then, but its
            // result of 0 is not selected.
            int zero = Node(N::Equal, 0, {a[9], Constant(0)});
            return Node(N::Select, 0, {zero, sum, Node(N::Div, 0, {sum, a[9]})});
        }
        default: return -1;
        }
    }

    // The lowest value has no positive counterpart: negating -2147483648 wraps to itself.
    int Abs(int v) { return Node(N::Select, 0, {Node(N::Less, 0, {v, Constant(0)}), Node(N::Negate, 0, {v}), v}); }

    int Sum(std::initializer_list<std::pair<int32_t, int>> terms) {
        int sum = -1;
        for (auto [factor, node] : terms) {
            int term = Node(N::Mul, 0, {Constant(factor), node});
            // No node has a negative number, so -1 can mark that no term has been added yet.
            sum = sum < 0 ? term : Node(N::Add, 0, {sum, term});
        }
        return sum;
    }

    ExprGraph& graph_;
    std::map<std::tuple<int, int32_t, int, int, int, int, int, int, int, int, int>, int> known_;
};

}  // namespace

std::optional<ExprGraph> ExprGraph::Build(const std::vector<ExprItem>* channels[3]) {
    ExprGraph graph;
    // One builder serves all three channels, so equal formulas end in the same output node.
    GraphBuilder builder(graph);
    for (int n = 0; n < 3; ++n) {
        if (!channels[n]) return std::nullopt;
        graph.outputs[n] = builder.Channel(*channels[n]);
        if (graph.outputs[n] < 0) return std::nullopt;
    }
    return graph;
}

int32_t ExprEvaluate(ExprNode::Op op, const int32_t* a) {
    // Two entries are read whatever the operator, so even a one-operand call must pass an array of
    // at least two.
    const int32_t l = a[0], r = a[1];
    switch (op) {
    case N::Or: return l | r;
    case N::LogicalOr: return (l | r) != 0;
    case N::Xor: return l ^ r;
    case N::And: return l & r;
    case N::LogicalAnd: return (l & r) != 0;
    case N::Equal: return l == r;
    case N::NotEqual: return l != r;
    case N::Less: return l < r;
    // Only the low five bits of the count matter: a shift by 33 shifts by 1.
    case N::ShiftLeft: return int32_t(uint32_t(l) << (r & 31));
    case N::LessEqual: return l <= r;
    case N::Greater: return l > r;
    case N::ShiftRight: return int32_t(uint32_t(l) >> (r & 31));
    case N::GreaterEqual: return l >= r;
    case N::Add: return Wrap(int64_t(l) + r);
    case N::Sub: return Wrap(int64_t(l) - r);
    case N::Mul: return Wrap(int64_t(l) * r);
    // Dividing in 64 bits keeps -2147483648 / -1 defined; the quotient 2147483648 wraps back to
    // -2147483648.
    case N::Div: return r == 0 ? 0 : Wrap(int64_t(l) / r);
    case N::Mod: return r == 0 ? 0 : Wrap(int64_t(l) % r);
    case N::ShiftRightSigned: return Sar(l, r & 31);
    case N::Min: return l < r ? l : r;
    case N::Max: return l > r ? l : r;
    case N::Not: return l == 0;
    case N::Complement: return ~l;
    case N::Negate: return Wrap(-int64_t(l));
    case N::Select: return l != 0 ? r : a[2];
    default: return 0;
    }
}
