// The guarded call: faults become results, the caller's registers and
// floating-point control state survive whatever the callee does.
#include <gtest/gtest.h>

#include <windows.h>
#include <xmmintrin.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "foreign_call.h"
#include "register_probe.h"

extern "C" {
// Callees written in assembly so they can break the calling convention.
void fc_null_write();
void fc_illegal_instruction();
void fc_divide_by_zero();
void fc_clobber_all();
void fc_clobber_then_fault();
// Gives the caller's stack pointer: the assembly adds 8 to skip the return address that the call
// itself pushed.
uintptr_t fc_stack_pointer();
// Gives CallForeign the one-pointer C signature that the register probe is handed; the other
// parameters take their defaults.
uint64_t CallGuarded(const void* entry) { return CallForeign(entry); }
}

// None of these callees sets up a frame. fc_clobber_all overwrites the registers the Windows x64
// convention makes a callee preserve (rbx, rbp, rdi, rsi, r12 to r15, xmm6 to xmm15), loads other
// MXCSR and x87 control values and returns with the direction flag set. Its stack use is balanced,
// so the ret still finds its address. fc_clobber_then_fault clears the direction flag again before
// it jumps to the faulting write, so there the guard has to recover with every one of those
// registers already lost.
asm(R"(
    .text
    .globl fc_null_write
fc_null_write:
    xorl %eax, %eax
    movl $1, (%rax)
    ret
    .globl fc_illegal_instruction
fc_illegal_instruction:
    ud2
    ret
    .globl fc_divide_by_zero
fc_divide_by_zero:
    movl $7, %eax
    xorl %edx, %edx
    xorl %ecx, %ecx
    divl %ecx
    ret
    .globl fc_clobber_all
fc_clobber_all:
    movq $0x1111, %rbx
    movq $0x2222, %rbp
    movq $0x3333, %rdi
    movq $0x4444, %rsi
    movq $0x5555, %r12
    movq $0x6666, %r13
    movq $0x7777, %r14
    movq $0x8888, %r15
    pcmpeqd %xmm6, %xmm6
    pcmpeqd %xmm7, %xmm7
    pcmpeqd %xmm8, %xmm8
    pcmpeqd %xmm9, %xmm9
    pcmpeqd %xmm10, %xmm10
    pcmpeqd %xmm11, %xmm11
    pcmpeqd %xmm12, %xmm12
    pcmpeqd %xmm13, %xmm13
    pcmpeqd %xmm14, %xmm14
    pcmpeqd %xmm15, %xmm15
    subq $8, %rsp
    movl $0x7F60, (%rsp)
    ldmxcsr (%rsp)
    movw $0x0C7F, (%rsp)
    fldcw (%rsp)
    addq $8, %rsp
    std
    ret
    .globl fc_clobber_then_fault
fc_clobber_then_fault:
    call fc_clobber_all
    cld
    jmp fc_null_write
    .globl fc_stack_pointer
fc_stack_pointer:
    leaq 8(%rsp), %rax
    ret
)");

namespace {

// The x87 unit has a control word separate from MXCSR, so both must be read to know the whole
// floating-point state.
uint16_t FpuControlWord() {
    uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

// fldcw takes its operand from memory only, hence the "m" constraint.
void SetFpuControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// Keeps the caller's MXCSR and x87 control word as they were around a test
// that sets its own.
struct FloatStateKeeper {
    // Both values are captured on construction, so the keeper has to be declared before the test
    // changes either one.
    unsigned mxcsr = _mm_getcsr();
    uint16_t control = FpuControlWord();
    ~FloatStateKeeper() {
        _mm_setcsr(mxcsr);
        SetFpuControlWord(control);
    }
};

struct FaultCase {
    const char* name;
    void (*entry)();
    uint32_t code;
};

TEST(ForeignCall, HardwareFaultsBecomeAFailedCallWithTheirCode) {
    const FaultCase cases[] = {
        {"null write", fc_null_write, EXCEPTION_ACCESS_VIOLATION},
        {"illegal instruction", fc_illegal_instruction, EXCEPTION_ILLEGAL_INSTRUCTION},
        {"integer divide by zero", fc_divide_by_zero, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"clobbered registers then null write", fc_clobber_then_fault, EXCEPTION_ACCESS_VIOLATION},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ForeignFault fault;
        // A marker other than zero, so that even a zero stored by a failed call would show up.
        uintptr_t returned = 0x5A5A;
        EXPECT_FALSE(CallForeign(reinterpret_cast<const void*>(c.entry), 0, 0, 0, 0, &fault, &returned));
        EXPECT_EQ(fault.code, c.code);
        // For the null write the data address is 0, so a non-null value here cannot be the address
        // that was written to.
        EXPECT_NE(fault.address, nullptr);
        EXPECT_EQ(returned, 0x5A5Au) << "a faulted call returns nothing";
    }
}

TEST(ForeignCall, CallerRegistersSurviveACalleeThatBreaksTheConvention) {
    const struct {
        const char* name;
        void (*entry)();
    } cases[] = {{"returns normally", fc_clobber_all}, {"faults", fc_clobber_then_fault}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the second case starts from the original state and
        // not from the one set below.
        FloatStateKeeper keeper;
        // A caller state unlike both the defaults and what the callee sets.
        const unsigned mxcsr = (_mm_getcsr() & ~0x6000u) | 0x2000u;  // round down
        const uint16_t control = 0x027F;                             // 53-bit precision
        _mm_setcsr(mxcsr);
        SetFpuControlWord(control);
        uint64_t changed = CallWithRegisterProbe(&CallGuarded, reinterpret_cast<const void*>(c.entry));
        // Both control values are read straight after the call, before the assertion macros run
        // code of their own.
        unsigned mxcsrAfter = _mm_getcsr();
        uint16_t controlAfter = FpuControlWord();
        EXPECT_EQ(changed, 0u) << std::hex << "changed register bits 0x" << changed;
        // The mask drops the low six status bits, which ordinary arithmetic may set. With a usual
        // start value of 0x1F80 the test sets 0x3F80, while the callee's 0x7F60 would show as
        // 0x7F40, so a missing restore cannot pass.
        EXPECT_EQ(mxcsrAfter & 0xFFC0u, mxcsr & 0xFFC0u);  // control bits, not sticky flags
        // The same idea for x87: the expected 0x027F compares as 0x023F, and the callee's 0x0C7F
        // would compare as 0x0C3F.
        EXPECT_EQ(controlAfter & 0x1F3Fu, control & 0x1F3Fu);
    }
}

// Lets the test see each argument by itself; the return value alone mixes all four.
uintptr_t argumentsSeen[4];
uintptr_t RecordArguments(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
    argumentsSeen[0] = a;
    argumentsSeen[1] = b;
    argumentsSeen[2] = c;
    argumentsSeen[3] = d;
    // The first set gives (1 ^ 2) + (3 ^ 4) = 3 + 7 = 10. The second wraps around to
    // 0x8123456789ABCDEE, so a result cut to 32 bits would be noticed.
    return (a ^ b) + (c ^ d);
}

TEST(ForeignCall, FourArgumentsArriveAndRaxComesBack) {
    const std::array<uintptr_t, 4> sets[] = {
        {1, 2, 3, 4},
        {0xFFFFFFFFFFFFFFFFull, 0, 0x8000000000000000ull, 0x123456789ABCDEFull},
    };
    for (const auto& args : sets) {
        // Reset for each set, so values left by the previous one cannot pass for arguments that
        // arrived.
        argumentsSeen[0] = argumentsSeen[1] = argumentsSeen[2] = argumentsSeen[3] = 0xDEAD;
        uintptr_t returned = 0;
        ForeignFault fault;
        ASSERT_TRUE(CallForeign(reinterpret_cast<const void*>(&RecordArguments), args[0], args[1],
                                args[2], args[3], &fault, &returned));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(argumentsSeen[i], args[i]) << "argument " << i;
        EXPECT_EQ(returned, (args[0] ^ args[1]) + (args[2] ^ args[3]));
        EXPECT_EQ(fault.code, 0u);
    }
}

// Each default is the opposite of what the test expects, so a callee that never ran cannot satisfy
// the checks.
struct NestedResult {
    bool innerResult = true;
    uint32_t innerCode = 0;
    bool afterInner = false;
};

// The guarded call carries only integers, so the result's address and the inner entry point travel
// as uintptr_t and are cast back here.
uintptr_t OuterCallee(uintptr_t resultAddress, uintptr_t innerEntry, uintptr_t, uintptr_t) {
    auto* result = reinterpret_cast<NestedResult*>(resultAddress);
    ForeignFault fault;
    result->innerResult = CallForeign(reinterpret_cast<const void*>(innerEntry), 0, 0, 0, 0, &fault);
    result->innerCode = fault.code;
    result->afterInner = true;
    return 77;
}

TEST(ForeignCall, AnInnerFaultIsCaughtByTheInnerCallAndTheOuterCompletes) {
    NestedResult result;
    uintptr_t returned = 0;
    ForeignFault fault;
    EXPECT_TRUE(CallForeign(reinterpret_cast<const void*>(&OuterCallee),
                            reinterpret_cast<uintptr_t>(&result),
                            reinterpret_cast<uintptr_t>(&fc_null_write), 0, 0, &fault, &returned));
    EXPECT_FALSE(result.innerResult);
    EXPECT_EQ(result.innerCode, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_TRUE(result.afterInner);
    EXPECT_EQ(returned, 77u);
}

// The inner call returns normally, so its guard has ended by the time of the null write, and the
// fault has to reach the outer guard. The return is not reached.
uintptr_t FaultAfterInnerCall(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
    CallForeign(reinterpret_cast<const void*>(&fc_stack_pointer));
    fc_null_write();
    return 1;
}

TEST(ForeignCall, AFaultAfterAnInnerCallEndedIsCaughtByTheOuterCall) {
    ForeignFault fault;
    EXPECT_FALSE(CallForeign(reinterpret_cast<const void*>(&FaultAfterInnerCall), 0, 0, 0, 0, &fault));
    EXPECT_EQ(fault.code, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION));
}

uintptr_t ThrowAndCatch(uintptr_t value, uintptr_t, uintptr_t, uintptr_t) {
    try {
        throw std::runtime_error("handled inside the callback");
    } catch (const std::exception&) {
        return value + 1;
    }
}

// On Windows a C++ throw travels as a system exception too. A guard that took it for a fault would
// end the call before the catch block ran; here 41 goes in and 42 must come out.
TEST(ForeignCall, ACppExceptionHandledInsideTheCallIsNoFault) {
    uintptr_t returned = 0;
    EXPECT_TRUE(CallForeign(reinterpret_cast<const void*>(&ThrowAndCatch), 41, 0, 0, 0, nullptr, &returned));
    EXPECT_EQ(returned, 42u);
}

TEST(ForeignCall, ManyFaultsLeaveTheStackAndTheGuardAsTheyWere) {
    // Both samples are taken from this same frame, so they differ only if the calls between them
    // moved the stack.
    uintptr_t before = 0, after = 0;
    ASSERT_TRUE(CallForeign(reinterpret_cast<const void*>(&fc_stack_pointer), 0, 0, 0, 0, nullptr, &before));
    int caught = 0;
    for (int i = 0; i < 2000; ++i) {
        ForeignFault fault;
        // Odd passes write to null and even ones divide by zero, 1000 of each; a pass counts only
        // if the call failed and also reported a code.
        if (!CallForeign(reinterpret_cast<const void*>(i % 2 ? &fc_null_write : &fc_divide_by_zero), 0, 0,
                         0, 0, &fault) &&
            fault.code != 0)
            ++caught;
    }
    ASSERT_TRUE(CallForeign(reinterpret_cast<const void*>(&fc_stack_pointer), 0, 0, 0, 0, nullptr, &after));
    EXPECT_EQ(caught, 2000);
    EXPECT_EQ(after, before);
}

// Deeper than any stack; kept in memory so the recursion cannot be folded.
// Small frames: Wine needs a few KiB below the faulting frame to report the
// overflow at all, and ends the process when a frame jumps past that.
volatile uintptr_t recursionLimit = UINTPTR_MAX;
// The addition after the recursive call keeps each frame in use until the deeper one returns, so
// the call cannot become a jump that reuses the frame.
uintptr_t Recurse(uintptr_t depth, uintptr_t, uintptr_t, uintptr_t) {
    volatile char page[48];
    page[0] = static_cast<char>(depth);
    if (depth >= recursionLimit) return page[0];
    return Recurse(depth + 1, 0, 0, 0) + page[0];
}

// Windows uses up the stack's guard page when it reports an overflow. Later rounds can report the
// same code only if that page is back in place after the earlier one.
TEST(ForeignCall, StackOverflowInsideTheCallIsCaughtAgainAndAgain) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ForeignFault fault;
        EXPECT_FALSE(CallForeign(reinterpret_cast<const void*>(&Recurse), 0, 0, 0, 0, &fault));
        EXPECT_EQ(fault.code, static_cast<uint32_t>(EXCEPTION_STACK_OVERFLOW));
    }
}

}  // namespace

namespace {

// A built test component whose start-up code (DllMain) faults.
std::wstring CrashingStart() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // The +1 keeps the separator, so C:\\t\\run.exe gives C:\\t\\comp_scan\\crashing_start.qxc.
    // With no separator npos + 1 wraps to 0 and the path is relative.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"comp_scan\\crashing_start.qxc";
}

struct LoadResult {
    // Starts as a non-null dummy, so a null found later must have been stored by the load.
    void* module = reinterpret_cast<void*>(1);
    ForeignFault fault;
    DWORD error = 0;
};

// Called both directly and through CallForeign, where the two pointers arrive as the first two
// integer arguments.
uintptr_t LoadInside(const wchar_t* path, LoadResult* result) {
    result->module = LoadForeignModule(path, &result->fault);
    // Read at once, because any later API call may replace the thread's last error.
    result->error = GetLastError();
    return 1;
}

}  // namespace

// The fault becomes the start-up code's "failed" answer to the loader, also
// inside a guarded call, whose own guard must not jump out of the loader.
TEST(ForeignCall, AModuleWhoseStartUpFaultsFailsToLoadAndTheLoaderStaysSound) {
    const std::wstring path = CrashingStart();
    ASSERT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the test component is built with the tests";
    for (bool nested : {false, true}) {
        LoadResult result;
        if (nested) {
            ForeignFault outer;
            ASSERT_TRUE(CallForeign(reinterpret_cast<const void*>(&LoadInside), reinterpret_cast<uintptr_t>(path.c_str()),
                                    reinterpret_cast<uintptr_t>(&result), 0, 0, &outer))
                << "the outer call faulted: " << std::hex << outer.code;
        } else {
            LoadInside(path.c_str(), &result);
        }
        EXPECT_EQ(result.module, nullptr) << "nested " << nested;
        EXPECT_EQ(result.fault.code, uint32_t(EXCEPTION_ACCESS_VIOLATION)) << "nested " << nested;
        EXPECT_EQ(result.error, DWORD(ERROR_DLL_INIT_FAILED)) << "nested " << nested;
        // Another thread can load it again: the loader was left whole.
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](void* data) -> DWORD {
                // Whether this load succeeds is not checked; it only has to come to an end.
                HMODULE m = LoadLibraryW(static_cast<const wchar_t*>(data));
                if (m) FreeLibrary(m);
                return 0;
            },
            const_cast<wchar_t*>(path.c_str()), 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // A loader lock still held by the first thread would block this one for ever; the limit of
        // 60 seconds turns that into a test failure.
        EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0) << "a load on another thread hangs";
        CloseHandle(thread);
    }
}

TEST(ForeignCall, ForeignMemoryIsReadGuarded) {
    // Reserved but never committed, so any access faults, and no other allocation can take the
    // range while the test runs.
    void* nowhere = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(nowhere, nullptr);
    static const char kText[] = "a caption";
    struct Case {
        const char* from;
        size_t limit;
        bool readable;
        std::string text;
    };
    const Case cases[] = {
        {kText, 100, true, "a caption"},
        {kText, 4, true, "a ca"},
        {static_cast<const char*>(nowhere), 100, false, ""},
        {nullptr, 100, false, ""},
    };
    for (const Case& c : cases) {
        std::string text = "unchanged";
        EXPECT_EQ(ReadForeignText(c.from, c.limit, text), c.readable) << c.text;
        // Checked for readable sources only; the test sets no rule for what text holds after a
        // failed read.
        if (c.readable) EXPECT_EQ(text, c.text);
        double d = 0;
        // Reads 8 bytes, which stays inside kText's 10 (nine characters and the terminator).
        EXPECT_EQ(ReadForeignBytes(c.from, &d, sizeof d), c.readable) << c.text;
    }
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(nowhere, 0, MEM_RELEASE);
}
