#pragma once
// Calling convention of compiled expression filter code. Everything that runs
// the blocks -- RunExpressionFilter here and the filter plug-in template --
// calls them exactly this way.
//
// The code is x86-64 machine code in the Microsoft x64 convention on every
// host (ms_abi), so the same bytes run in the program, in a generated plug-in
// and in the native test build:
//
//   prologue(pixel, context)          RCX = address of the current source pixel,
//                                     RDX = address of the FilterContext;
//                                     returns nothing. Stores the pixel address
//                                     and the per-pixel values the channels need
//                                     (r g b i u v d m, edge flags).
//   value = channel(context)          RCX = address of the FilterContext;
//                                     returns the channel value in EAX (signed
//                                     32 bits, not yet clamped to 0..255).
//
// Before calling the prologue for a pixel, the caller stores its column and
// row in FilterContext::x and ::y; the per-run fields are set by
// FilterContext::BeginRun. The blocks keep RBX, RSI, RDI, RBP, R12-R15 and
// XMM6-XMM15, leave the x87 stack empty and its control word as they found it,
// and change neither MXCSR nor the direction flag. They make no calls, use at
// most a few kilobytes of stack and never fault: division by 0, the most
// negative number divided by -1 and square roots of negative numbers all have
// defined results. The code is position-independent (relative jumps; constants
// sit in the block itself, reached relative to the instruction; all other data
// is reached through the context), so a block may be copied anywhere.
#include <cstdint>

#include "filter_context.h"

#if defined(__GNUC__)
#  define QX_EXPR_ABI __attribute__((ms_abi))
#else
#  define QX_EXPR_ABI
#endif

using ExprPrologueFn = void(QX_EXPR_ABI*)(const uint32_t* pixel, FilterContext* context);
using ExprChannelFn = int32_t(QX_EXPR_ABI*)(FilterContext* context);
