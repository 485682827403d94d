#pragma once
// The scanner: a library loaded at run time (the program runs without one)
// that hands over what it scanned as a packed device-independent bitmap in a
// global memory block.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "exception.h"

class Buffer;

// The library's module, loaded for the life of the object. Every call is
// harmless when the module or the call is missing: it reports nothing
// available and acquires nothing.
class ScannerLibrary {
public:
    explicit ScannerLibrary(const std::wstring& modulePath);
    ~ScannerLibrary();
    ScannerLibrary(const ScannerLibrary&) = delete;
    ScannerLibrary& operator=(const ScannerLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    // A source manager is installed.
    bool IsAvailable() const;
    // The library's dialog that chooses the default source.
    void SelectImageSource(HWND owner) const;
    // Scans; the bitmap's global block, or null when nothing was acquired.
    HANDLE AcquireNative(HWND owner, unsigned pixelTypes) const;
    void FreeNative(HANDLE dib) const;

private:
    using IsAvailableFn = int(WINAPI*)();
    using SelectImageSourceFn = int(WINAPI*)(HWND);
    using AcquireNativeFn = HANDLE(WINAPI*)(HWND, unsigned);
    using FreeNativeFn = void(WINAPI*)(HANDLE);

    HMODULE module_ = nullptr;
    IsAvailableFn isAvailable_ = nullptr;
    SelectImageSourceFn selectImageSource_ = nullptr;
    AcquireNativeFn acquireNative_ = nullptr;
    FreeNativeFn freeNative_ = nullptr;
};

// The module the scan commands and start-up load: "EZTW32.DLL" on the
// system's search path. Tests point it elsewhere; returns the one before.
std::wstring ScannerModulePath();
std::wstring SetScannerModulePath(const std::wstring& path);

// A scanned bitmap that cannot be taken.
class EScanRefused : public Exception {
public:
    EScanRefused() : Exception("") {}
};

// Colour-table entries of a bitmap header (information or old core header):
// the used-colours count, or 2^bit count when that is 0; none for 32 bits and
// more or for a count above 256.
int DibNumColors(const BITMAPINFO* header);

// Where the pixel bits of a packed bitmap start: after the header, the three
// bit-field masks a plain information header is followed by, and the colour
// table.
uint64_t DibPixelOffset(const BITMAPINFO* header);

// Decodes a packed bitmap of `blockSize` bytes (the block's real size) into
// the empty `picture`: every size is checked against the block first, a
// top-down bitmap keeps its row order. Throws EScanRefused for an old core
// header, a header or table past the block, a size that cannot be, rows the
// block does not hold or a bitmap the decoder refuses.
void ReadScannedDib(const uint8_t* block, uint64_t blockSize, Buffer& picture);
