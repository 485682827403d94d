#pragma once
// The vector row routine: the expression graph of the three channels run over
// a row a block of pixels at a time, 4 lanes wide with SSE2 or 8 with AVX2
// (chosen by the processor at run time). It does what the generated row
// routine does (expr_row.h), bit for bit, for the formulas that have a graph;
// the others keep the generated scalar routine.
#include <cstdint>
#include <memory>
#include <vector>

#include "expr_graph.h"
#include "expr_row.h"

enum class ExprSimdLevel { Auto, Off, Sse2, Avx2 };

// Overrides the processor check (Off: always the scalar routine); returns the
// previous setting. Tests use it to run both widths on one machine.
ExprSimdLevel SetExprSimdLevel(ExprSimdLevel level);
// The level the next run uses: Off, Sse2 or Avx2.
ExprSimdLevel ActiveExprSimdLevel();

class ExprVectorRoutine {
public:
    static constexpr int Block = 128;  // pixels per pass over the graph

    // nullptr when a channel's formula has no graph.
    static std::unique_ptr<ExprVectorRoutine> Build(const std::vector<ExprItem>* channels[3]);

    // Filters one row like the row routine, at FilterContext::y of job.context.
    void Row(const ExprRowJob& job, ExprSimdLevel level) const;

    struct Step {
        ExprNode::Op op;
        int target;        // slot
        int args[9];       // slots (Convolve: uniform value indices)
        int32_t value;
        int shift = 0;     // ScaledQuotient: value is the factor
    };

private:
    explicit ExprVectorRoutine(ExprGraph graph);

    ExprGraph graph_;
    std::vector<Step> steps_;             // the varying nodes, operands first
    std::vector<int> uniform_;            // uniform nodes in order
    std::vector<int> broadcast_;          // uniform nodes a step or an output reads
    std::vector<int> slot_;               // slot of each node, or -1
    int slots_ = 0;
    int outputs_[3];                      // slots
};
