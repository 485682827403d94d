#pragma once
// Calls into plug-in code (components, filter plug-ins, the filter template)
// that the program cannot trust: a hardware fault inside the call becomes a
// result instead of ending the program, and the caller's registers and
// floating-point control state are as before whatever the callee did.
#include <cstdint>

struct ForeignFault {
    uint32_t code = 0;         // the exception code, e.g. 0xC0000005
    void* address = nullptr;   // where it happened
};

// Calls `entry` (x64 convention, up to four integer or pointer arguments)
// with these guarantees:
// - RBX, RBP, RDI, RSI, R12-R15, XMM6-XMM15 and RSP are restored after the
//   call even when the callee does not keep them;
// - the x87 control word and MXCSR are saved before and restored after;
// - an access violation, illegal instruction, integer division fault, stack
//   overflow or other hardware exception raised on this thread while inside
//   the call (including inside host callbacks it makes) unwinds straight back
//   here: the result is false and `fault` (when given) says what happened.
// Calls nest (a callback may make another guarded call). C++ exceptions must
// never travel through the callee: every callback catches its own.
// `returned` (when given) receives RAX of a call that completed.
bool CallForeign(const void* entry, uintptr_t a0 = 0, uintptr_t a1 = 0, uintptr_t a2 = 0,
                 uintptr_t a3 = 0, ForeignFault* fault = nullptr, uintptr_t* returned = nullptr);
