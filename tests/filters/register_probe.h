#pragma once
// Checks that a call leaves the caller's callee-saved registers as they were.
#include <cstdint>

extern "C" {
// Loads known values into RBX, RBP, RDI, RSI, R12-R15 and XMM6-XMM15, calls
// call(argument), and returns a bit per register that came back changed
// (0x1-0x80 the general registers, 0x100 RSP, 0x1000-0x200000 XMM6-XMM15,
// 0x400000 the direction flag left set).
uint64_t CallWithRegisterProbe(uint64_t (*call)(const void*), const void* argument);
}
