/*
 * Puts pieces of generated machine code into pages of their own, so that changing the protection
 * affects no other data. The constructor lays out, copies and seals them in one pass, recording
 * the offsets from which addresses are later formed. Those addresses end with the object.
 */
#include "expr_code_memory.h"

#include <cstring>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

namespace {

size_t PageSize() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return size_t(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

ExecutableMemory::ExecutableMemory(const std::vector<const std::vector<uint8_t>*>& parts) {
    size_t total = 0;
    for (const auto* part : parts) {
        offsets_.push_back(total);
        // 20 bytes take up 32; an empty part takes none and shares its offset with the next.
        total += (part->size() + 15) & ~size_t(15);
    }
    size_t page = PageSize();
    size_ = (total + page - 1) / page * page;
    // The system refuses a mapping of zero bytes, so no code still gets one page.
    if (size_ == 0) size_ = page;
#ifdef _WIN32
    void* memory = VirtualAlloc(nullptr, size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!memory) throw EFilterCode("no memory for filter code");
#else
    void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw EFilterCode("no memory for filter code");
#endif
    base_ = static_cast<uint8_t*>(memory);
    std::memset(base_, 0xCC, size_);  // int3 between the parts
    for (size_t n = 0; n < parts.size(); ++n)
        if (!parts[n]->empty()) std::memcpy(base_ + offsets_[n], parts[n]->data(), parts[n]->size());
#ifdef _WIN32
    DWORD old = 0;
    bool sealed = VirtualProtect(base_, size_, PAGE_EXECUTE_READ, &old) &&
                  FlushInstructionCache(GetCurrentProcess(), base_, size_);
#else
    bool sealed = mprotect(base_, size_, PROT_READ | PROT_EXEC) == 0;
#endif
    if (!sealed) {
        // The destructor does not run when a constructor throws, so the pages are given back here.
        Release();
        throw EFilterCode("filter code cannot be made executable");
    }
}

ExecutableMemory::~ExecutableMemory() { Release(); }

void ExecutableMemory::Release() {
    if (!base_) return;
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, size_);
#endif
    base_ = nullptr;
}
