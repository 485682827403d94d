// A scanner library for the tests: it hands out the bitmap the test prepared
// as a global block and counts the calls, so a test can see that every block
// it handed out came back, and came back unlocked.
#include <windows.h>

#include <cstring>
#include <vector>

#define STUB_EXPORT extern "C" __declspec(dllexport)

namespace {
int available = 1;
std::vector<unsigned char> nextDib;  // empty: nothing is acquired
int selects = 0, acquires = 0, frees = 0, freedLocked = 0, outstanding = 0;
unsigned lastPixelTypes = ~0u;
HWND lastOwner = nullptr;
}  // namespace

STUB_EXPORT int TWAIN_IsAvailable() { return available; }

STUB_EXPORT int TWAIN_SelectImageSource(HWND owner) {
    ++selects;
    lastOwner = owner;
    return 1;
}

STUB_EXPORT HANDLE TWAIN_AcquireNative(HWND owner, unsigned pixelTypes) {
    ++acquires;
    lastOwner = owner;
    lastPixelTypes = pixelTypes;
    if (nextDib.empty()) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, nextDib.size());
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), nextDib.data(), nextDib.size());
    GlobalUnlock(block);
    ++outstanding;
    return block;
}

STUB_EXPORT void TWAIN_FreeNative(HANDLE dib) {
    ++frees;
    if (!dib) return;
    if (GlobalFlags(dib) & GMEM_LOCKCOUNT) ++freedLocked;
    GlobalFree(dib);
    --outstanding;
}

// Test side.
STUB_EXPORT void StubSetAvailable(int value) { available = value; }

STUB_EXPORT void StubSetNextDib(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    nextDib.assign(p, p + size);
}

struct StubCounts {
    int selects, acquires, frees, freedLocked, outstanding;
    unsigned lastPixelTypes;
    HWND lastOwner;
};

STUB_EXPORT void StubGetCounts(StubCounts* counts) {
    *counts = {selects, acquires, frees, freedLocked, outstanding, lastPixelTypes, lastOwner};
}

STUB_EXPORT void StubReset() {
    available = 1;
    nextDib.clear();
    selects = acquires = frees = freedLocked = outstanding = 0;
    lastPixelTypes = ~0u;
    lastOwner = nullptr;
}
