#pragma once
// Calls into plug-in code (components, filter plug-ins, the filter template)
// that the program cannot trust: a hardware fault inside the call becomes a
// result instead of ending the program, and the caller's registers and
// floating-point control state are as before whatever the callee did.
#include <cstddef>
#include <cstdint>
#include <string>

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

// Loads a module (LoadLibrary) whose start-up code cannot be trusted. Should
// that code fault, the fault is turned into the start-up code returning
// failure to the system's loader, which then unloads the module the ordinary
// way: the result is null and `fault` (when given) says what happened. The
// loader is never left in the middle of its work. Only a fault inside the
// module's own frames (or what it called) is handled so; a load failure of
// any other kind is a null result with the fault code 0. The floating-point
// control state is as before the call.
void* LoadForeignModule(const wchar_t* path, ForeignFault* fault = nullptr);

// Copies `size` bytes that plug-in code handed over into `to`; false (and
// nothing reliable in `to`) when they cannot be read.
bool ReadForeignBytes(const void* from, void* to, size_t size);
// Copies a zero-terminated text that plug-in code handed over, at most
// `limit` bytes of it; false when it cannot be read.
bool ReadForeignText(const char* from, size_t limit, std::string& text);
