// The guarded call into plug-in code. A small assembly thunk keeps the
// caller's registers and floating-point control state in a record of its own;
// a vectored exception handler turns a hardware fault on a thread with an
// armed record into a jump to the thunk's recovery path, which restores
// everything from that record and returns "faulted".
#include "foreign_call.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <xmmintrin.h>

namespace {

// Laid out for the thunk below: the offsets are spelled out there.
struct GuardRecord {
    uint64_t gpr[9];        // 0: rbx rbp rdi rsi r12 r13 r14 r15 rsp
    uint64_t returned;      // 72
    uint8_t xmm[10][16];    // 80: xmm6..xmm15
    uint32_t mxcsr;         // 240
    uint16_t fpuControl;    // 244
    uint16_t armed;         // 246: registers saved, a fault may recover here
    GuardRecord* outer;     // 248
    uint32_t faultCode;     // 256
    void* faultAddress;     // 264
};
static_assert(offsetof(GuardRecord, returned) == 72 && offsetof(GuardRecord, xmm) == 80);
static_assert(offsetof(GuardRecord, mxcsr) == 240 && offsetof(GuardRecord, armed) == 246);

}  // namespace

extern "C" {
// The TLS slot holding this thread's innermost guard record; the thunk reads
// it straight from the thread block because the callee may leave RSP wrong.
DWORD qx_foreign_tls_index = TLS_OUT_OF_INDEXES;
uint64_t qx_foreign_thunk(GuardRecord* record, const void* entry, const uintptr_t* args);
void qx_foreign_recover();
}

// rcx = record, rdx = entry, r8 = the four arguments.
asm(R"(
    .text
    .globl qx_foreign_thunk
    .def qx_foreign_thunk; .scl 2; .type 32; .endef
    .seh_proc qx_foreign_thunk
qx_foreign_thunk:
    subq $56, %rsp
    .seh_stackalloc 56
    .seh_endprologue
    movq %rbx, 0(%rcx)
    movq %rbp, 8(%rcx)
    movq %rdi, 16(%rcx)
    movq %rsi, 24(%rcx)
    movq %r12, 32(%rcx)
    movq %r13, 40(%rcx)
    movq %r14, 48(%rcx)
    movq %r15, 56(%rcx)
    movq %rsp, 64(%rcx)
    movdqu %xmm6, 80(%rcx)
    movdqu %xmm7, 96(%rcx)
    movdqu %xmm8, 112(%rcx)
    movdqu %xmm9, 128(%rcx)
    movdqu %xmm10, 144(%rcx)
    movdqu %xmm11, 160(%rcx)
    movdqu %xmm12, 176(%rcx)
    movdqu %xmm13, 192(%rcx)
    movdqu %xmm14, 208(%rcx)
    movdqu %xmm15, 224(%rcx)
    stmxcsr 240(%rcx)
    fnstcw 244(%rcx)
    movw $1, 246(%rcx)
    movq %rdx, %rax
    movq %r8, %r10
    movq 0(%r10), %rcx
    movq 8(%r10), %rdx
    movq 16(%r10), %r8
    movq 24(%r10), %r9
    cld
    callq *%rax
    movl qx_foreign_tls_index(%rip), %edx
    cmpl $64, %edx
    jae 1f
    movq %gs:0x1480(,%rdx,8), %rcx
    jmp 2f
1:  movq %gs:0x1780, %rcx
    movq -512(%rcx,%rdx,8), %rcx
2:  movq %rax, 72(%rcx)
    movl $1, %eax
    jmp qx_foreign_restore
    .globl qx_foreign_recover
qx_foreign_recover:
    xorl %eax, %eax
qx_foreign_restore:
    movw $0, 246(%rcx)
    movq 0(%rcx), %rbx
    movq 8(%rcx), %rbp
    movq 16(%rcx), %rdi
    movq 24(%rcx), %rsi
    movq 32(%rcx), %r12
    movq 40(%rcx), %r13
    movq 48(%rcx), %r14
    movq 56(%rcx), %r15
    movq 64(%rcx), %rsp
    movdqu 80(%rcx), %xmm6
    movdqu 96(%rcx), %xmm7
    movdqu 112(%rcx), %xmm8
    movdqu 128(%rcx), %xmm9
    movdqu 144(%rcx), %xmm10
    movdqu 160(%rcx), %xmm11
    movdqu 176(%rcx), %xmm12
    movdqu 192(%rcx), %xmm13
    movdqu 208(%rcx), %xmm14
    movdqu 224(%rcx), %xmm15
    fninit
    fldcw 244(%rcx)
    ldmxcsr 240(%rcx)
    cld
    addq $56, %rsp
    ret
    .seh_endproc
)");

namespace {

bool IsSoftwareException(DWORD code) {
    switch (code) {
    case 0xE06D7363:  // a C++ exception of another compiler
    case 0x20474343:  // a C++ exception of ours ("GCC")
    case 0x406D1388:  // a thread name for a debugger
        return true;
    default:
        return false;
    }
}

// Faults we turn into a failed call: errors of the processor or the system,
// and a breakpoint in plug-in code when no debugger wants it.
bool IsGuardedFault(DWORD code) {
    if (IsSoftwareException(code)) return false;
    if (code == EXCEPTION_BREAKPOINT) return !IsDebuggerPresent();
    return (code & 0xC0000000u) == 0xC0000000u;
}

// A module load in progress on this thread: the module is known by its
// header fields until the loader has mapped it.
struct LoadGuard {
    DWORD timeStamp = 0;
    DWORD imageSize = 0;
    DWORD entryPoint = 0;
    uint32_t faultCode = 0;
    void* faultAddress = nullptr;
    int faults = 0;
};
DWORD loadGuardTls = TLS_OUT_OF_INDEXES;

// Whether the code address lies in the module the guard loads: the image
// mapped there has the header the file had.
bool InGuardedModule(const LoadGuard& guard, DWORD64 address) {
    MEMORY_BASIC_INFORMATION info{};
    if (!VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) || info.Type != MEM_IMAGE)
        return false;
    const auto* base = static_cast<const uint8_t*>(info.AllocationBase);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 || dos->e_lfanew > 4096) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE && nt->FileHeader.TimeDateStamp == guard.timeStamp &&
           nt->OptionalHeader.SizeOfImage == guard.imageSize &&
           nt->OptionalHeader.AddressOfEntryPoint == guard.entryPoint;
}

// A fault while the guarded module's start-up code runs: unwinds the
// module's own frames (and those of what it called) and continues in its
// caller, the loader, as if the start-up code had returned FALSE. Nothing of
// the loader's own frames is skipped.
bool ReturnFailureToLoader(LoadGuard& guard, EXCEPTION_POINTERS* info) {
    CONTEXT context = *info->ContextRecord;
    bool inModule = false;
    for (int frame = 0; frame < 256; ++frame) {
        const bool here = InGuardedModule(guard, context.Rip);
        if (inModule && !here) {
            context.Rax = 0;  // FALSE
            context.EFlags &= ~0x400u;
            *info->ContextRecord = context;
            return true;
        }
        inModule = inModule || here;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function) {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                             &establisher, nullptr);
        } else {
            // A leaf function: its return address is on top of the stack.
            MEMORY_BASIC_INFORMATION stack{};
            if (!VirtualQuery(reinterpret_cast<const void*>(context.Rsp), &stack, sizeof stack) ||
                stack.State != MEM_COMMIT)
                return false;
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += 8;
        }
        if (context.Rip == 0) return false;
    }
    return false;
}

LONG CALLBACK ForeignFaultHandler(EXCEPTION_POINTERS* info) {
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!IsGuardedFault(code)) return EXCEPTION_CONTINUE_SEARCH;
    // A module's start-up code goes first: jumping out of the loader would
    // leave it half way through its work.
    if (loadGuardTls != TLS_OUT_OF_INDEXES) {
        if (auto* guard = static_cast<LoadGuard*>(TlsGetValue(loadGuardTls))) {
            if (guard->faults < 8 && ReturnFailureToLoader(*guard, info)) {
                if (guard->faults++ == 0) {
                    guard->faultCode = code;
                    guard->faultAddress = info->ExceptionRecord->ExceptionAddress;
                }
                return EXCEPTION_CONTINUE_EXECUTION;
            }
        }
    }
    auto* record = static_cast<GuardRecord*>(TlsGetValue(qx_foreign_tls_index));
    if (!record || !record->armed) return EXCEPTION_CONTINUE_SEARCH;
    record->faultCode = code;
    record->faultAddress = info->ExceptionRecord->ExceptionAddress;
    CONTEXT* context = info->ContextRecord;
    context->Rsp = record->gpr[8];
    context->Rcx = reinterpret_cast<DWORD64>(record);
    context->Rip = reinterpret_cast<DWORD64>(&qx_foreign_recover);
    context->EFlags &= ~0x400u;  // direction flag
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The TLS slot and the handler, made once for the process and kept to its end.
struct GuardSetup {
    GuardSetup() {
        qx_foreign_tls_index = TlsAlloc();
        loadGuardTls = TlsAlloc();
        handler = AddVectoredExceptionHandler(1, ForeignFaultHandler);
    }
    void* handler = nullptr;
};

bool GuardReady() {
    static const GuardSetup setup;
    return qx_foreign_tls_index != TLS_OUT_OF_INDEXES && loadGuardTls != TLS_OUT_OF_INDEXES &&
           setup.handler != nullptr;
}

// After a stack overflow the stack has lost its guard page: put one back on
// the lowest committed page we may write (below it the system keeps pages
// without access), so that the next overflow is caught again.
void RestoreStackGuard() {
    MEMORY_BASIC_INFORMATION info{};
    char here = 0;
    if (!VirtualQuery(&here, &info, sizeof info)) return;
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    auto* address = static_cast<uint8_t*>(info.AllocationBase);
    auto* current = reinterpret_cast<uint8_t*>(&here);
    while (address < current && VirtualQuery(address, &info, sizeof info)) {
        if (info.State == MEM_COMMIT) {
            if (info.Protect & PAGE_GUARD) return;
            if (info.Protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE)) {
                auto* page = static_cast<uint8_t*>(info.BaseAddress);
                DWORD old = 0;
                if (page + 2 * system.dwPageSize < current)
                    VirtualProtect(page, system.dwPageSize, PAGE_READWRITE | PAGE_GUARD, &old);
                return;
            }
        }
        address = static_cast<uint8_t*>(info.BaseAddress) + info.RegionSize;
    }
}

}  // namespace

bool CallForeign(const void* entry, uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3,
                 ForeignFault* fault, uintptr_t* returned) {
    if (!GuardReady() || !entry) {
        if (fault) *fault = ForeignFault{static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION), const_cast<void*>(entry)};
        return false;
    }
    GuardRecord record{};
    record.outer = static_cast<GuardRecord*>(TlsGetValue(qx_foreign_tls_index));
    TlsSetValue(qx_foreign_tls_index, &record);
    const uintptr_t args[4] = {a0, a1, a2, a3};
    bool completed = qx_foreign_thunk(&record, entry, args) != 0;
    TlsSetValue(qx_foreign_tls_index, record.outer);
    if (completed) {
        if (returned) *returned = record.returned;
        return true;
    }
    if (record.faultCode == static_cast<uint32_t>(EXCEPTION_STACK_OVERFLOW)) RestoreStackGuard();
    if (fault) *fault = ForeignFault{record.faultCode, record.faultAddress};
    return false;
}

namespace {

// The header fields that tell the module apart once it is mapped; false when
// the file is no 64-bit module.
bool ReadModuleIdentity(const wchar_t* path, LoadGuard& guard) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint8_t head[4096];
    DWORD got = 0;
    const bool read = ReadFile(file, head, sizeof head, &got, nullptr);
    CloseHandle(file);
    if (!read || got < sizeof(IMAGE_DOS_HEADER)) return false;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, head, sizeof dos);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0 ||
        size_t(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > got)
        return false;
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, head + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return false;
    guard.timeStamp = nt.FileHeader.TimeDateStamp;
    guard.imageSize = nt.OptionalHeader.SizeOfImage;
    guard.entryPoint = nt.OptionalHeader.AddressOfEntryPoint;
    return true;
}

uintptr_t CopyBytes(const void* from, void* to, size_t size) {
    std::memcpy(to, from, size);
    return 1;
}

size_t MeasureText(const char* text, size_t limit) { return strnlen(text, limit); }

}  // namespace

void* LoadForeignModule(const wchar_t* path, ForeignFault* fault) {
    if (fault) *fault = ForeignFault{};
    LoadGuard guard;
    if (!GuardReady() || !ReadModuleIdentity(path, guard)) {
        // Not a module this guard can know: the loader decides alone.
        return LoadLibraryW(path);
    }
    unsigned int mxcsr = _mm_getcsr();
    unsigned short fpu = 0;
    asm volatile("fnstcw %0" : "=m"(fpu));
    void* outer = TlsGetValue(loadGuardTls);
    TlsSetValue(loadGuardTls, &guard);
    HMODULE module = LoadLibraryW(path);
    TlsSetValue(loadGuardTls, outer);
    asm volatile("fninit\n\tfldcw %0" : : "m"(fpu));
    _mm_setcsr(mxcsr);
    if (guard.faults > 0) {
        if (module) FreeLibrary(module);  // a loader that ignored the failure
        if (fault) *fault = ForeignFault{guard.faultCode, guard.faultAddress};
        return nullptr;
    }
    return module;
}

bool ReadForeignBytes(const void* from, void* to, size_t size) {
    if (size == 0) return true;
    if (!from) return false;
    return CallForeign(reinterpret_cast<const void*>(&CopyBytes), reinterpret_cast<uintptr_t>(from),
                       reinterpret_cast<uintptr_t>(to), size);
}

bool ReadForeignText(const char* from, size_t limit, std::string& text) {
    if (!from) return false;
    uintptr_t length = 0;
    if (!CallForeign(reinterpret_cast<const void*>(&MeasureText), reinterpret_cast<uintptr_t>(from), limit, 0, 0,
                     nullptr, &length))
        return false;
    std::string copy(size_t(length), '\0');
    if (!ReadForeignBytes(from, copy.data(), copy.size())) return false;
    text = std::move(copy);
    return true;
}
