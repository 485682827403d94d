#pragma once
// The row routine: the prologue and the three channels of compiled filter code
// joined into one loop over a row, with the clamping to 0..255 and the packing
// generated too. The program runs this; the four separate blocks stay the
// form that filter plug-ins carry.
//
//   row(job)   RCX = address of an ExprRowJob. Filters job.width pixels from
//              job.source into job.destination, starting at column 0 of the
//              row whose number the caller stored in FilterContext::y. A pixel
//              whose source tag lacks a bit of job.tagMask is left alone;
//              every written pixel keeps its destination tag byte.
//
// The routine keeps the registers the blocks keep (expr_block_abi.h) and, like
// them, makes no calls and never faults.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "expr_block_abi.h"

struct ExprRowJob {
    const uint32_t* source;
    uint32_t* destination;
    FilterContext* context;
    int32_t width;
    uint32_t tagMask;  // 0: every pixel
};
static_assert(offsetof(ExprRowJob, source) == 0);
static_assert(offsetof(ExprRowJob, destination) == 8);
static_assert(offsetof(ExprRowJob, context) == 16);
static_assert(offsetof(ExprRowJob, width) == 24);
static_assert(offsetof(ExprRowJob, tagMask) == 28);
static_assert(sizeof(ExprRowJob) == 32);

// A place in a channel block between two pieces, outside any conditional:
// the code before it leaves the top value in EAX and `slots` 8-byte value
// stack entries on the machine stack, and nothing else live. Channels whose
// blocks agree up to a common place run that part once.
struct ExprSplit {
    uint32_t offset;  // from the block's start
    uint32_t slots;
};

// What the row routine may use of a channel block: its split places (empty
// for a channel with side effects) and the places of the instructions that
// read and write the rnd seed in the context (an imul edx, [rbx+seed], imm32
// and a mov [rbx+seed], edx), which the routine turns into uses of a register
// that holds the seed through the row.
struct ExprMarks {
    std::vector<ExprSplit> splits;
    std::vector<uint32_t> seedUses;
    bool byteResult = false;  // the value is always 0..255: no clamping
};

using ExprRowFn = void(QX_EXPR_ABI*)(const ExprRowJob* job);

// Builds the row routine from the four blocks (prologue, red, green, blue).
// sameAs[n] names an earlier channel whose value channel n may reuse (its
// code is identical and neither has side effects), or is -1. marks, when
// given, holds each channel's marks: the channels computed that agree up to
// a common split run that part once.
void BuildRowRoutine(std::vector<uint8_t>& out, const std::vector<uint8_t>* blocks[4], const int sameAs[3],
                     const ExprMarks* const* marks = nullptr);
