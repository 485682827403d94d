/*
 * Turns a scan into a new picture window. The library's functions are looked up at run time, the
 * block it hands over is held by a guard, and the packed bitmap is measured against the block's
 * real size before it is decoded into a local buffer. Only then is a window made and the pixels
 * copied in. The scanner object has to outlive the guard, because giving the block back goes
 * through the library.
 */
#include "files/scanning.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "bmp.h"
#include "buffer.h"
#include "gfxfile.h"
#include "shell/progress.h"
#include "edit/fixed_memory_stream.h"
#include "lang/lang.h"
#include "document/udbuffer.h"
#include "shell/main_form.h"
#include "windows/blank_image.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kMaskBytes = 12;

std::wstring& ModulePath() {
    static std::wstring path = L"EZTW32.DLL";
    return path;
}

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
    // A null module gives a null pointer, which the callers test before each call.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The scanned block, locked while it is read; unlocked and handed back to
// the library however the command ends.
class AcquiredBlock {
public:
    // Members are initialised in the order they are declared, so bytes_ must stay ahead of size_.
    // A block that cannot be locked gets null bytes and size 0, which ReadScannedDib refuses.
    AcquiredBlock(const ScannerLibrary& library, HANDLE block)
        : library_(library), block_(block), bytes_(static_cast<const uint8_t*>(GlobalLock(block))),
          size_(bytes_ ? GlobalSize(block) : 0) {}
    // The lock is released before the block goes back; a block that was never locked is still
    // handed back.
    ~AcquiredBlock() {
        if (bytes_) GlobalUnlock(block_);
        library_.FreeNative(block_);
    }
    AcquiredBlock(const AcquiredBlock&) = delete;
    AcquiredBlock& operator=(const AcquiredBlock&) = delete;

    const uint8_t* Bytes() const { return bytes_; }
    uint64_t Size() const { return size_; }

private:
    const ScannerLibrary& library_;
    HANDLE block_;
    const uint8_t* bytes_;
    uint64_t size_;
};

}  // namespace

// module_ is declared first in the class, so it is loaded before the lookups use it.
ScannerLibrary::ScannerLibrary(const std::wstring& modulePath)
    : module_(LoadLibraryW(modulePath.c_str())),
      isAvailable_(Entry<IsAvailableFn>(module_, "TWAIN_IsAvailable")),
      selectImageSource_(Entry<SelectImageSourceFn>(module_, "TWAIN_SelectImageSource")),
      acquireNative_(Entry<AcquireNativeFn>(module_, "TWAIN_AcquireNative")),
      freeNative_(Entry<FreeNativeFn>(module_, "TWAIN_FreeNative")) {}

ScannerLibrary::~ScannerLibrary() {
    if (module_) FreeLibrary(module_);
}

bool ScannerLibrary::IsAvailable() const { return isAvailable_ && isAvailable_() != 0; }

void ScannerLibrary::SelectImageSource(HWND owner) const {
    if (selectImageSource_) selectImageSource_(owner);
}

HANDLE ScannerLibrary::AcquireNative(HWND owner, unsigned pixelTypes) const {
    // A block nobody could give back would leak: without the free call, take nothing.
    if (!acquireNative_ || !freeNative_) return nullptr;
    return acquireNative_(owner, pixelTypes);
}

void ScannerLibrary::FreeNative(HANDLE dib) const {
    if (freeNative_ && dib) freeNative_(dib);
}

std::wstring ScannerModulePath() { return ModulePath(); }

std::wstring SetScannerModulePath(const std::wstring& path) {
    std::wstring before = ModulePath();
    ModulePath() = path;
    return before;
}

// For 8 bits, a biClrUsed of 0 gives 256 entries and one of 16 gives 16. For 24 bits and 0 the
// count is 2^24, above the limit, so there is no table.
int DibNumColors(const BITMAPINFO* header) {
    const BITMAPINFOHEADER& h = header->bmiHeader;
    const bool core = h.biSize == kCoreHeaderBytes;
    const unsigned bits =
        core ? reinterpret_cast<const BITMAPCOREHEADER*>(header)->bcBitCount : h.biBitCount;
    if (bits >= 32) return 0;
    const uint64_t count = !core && h.biClrUsed != 0 ? h.biClrUsed : uint64_t(1) << bits;
    return count > 256 ? 0 : int(count);
}

// An 8-bit bitmap with a 40-byte header and a full table starts at 40 + 4 * 256 = 1064; a 16-bit
// one with bit fields and biClrUsed 0 at 40 + 12 = 52.
uint64_t DibPixelOffset(const BITMAPINFO* header) {
    const BITMAPINFOHEADER& h = header->bmiHeader;
    // An old core header's table holds three-byte entries.
    if (h.biSize == kCoreHeaderBytes) return kCoreHeaderBytes + 3 * uint64_t(DibNumColors(header));
    // Longer headers hold the masks inside biSize, so they are added for the 40-byte one only.
    const uint64_t masks = h.biCompression == BI_BITFIELDS && h.biSize == kInfoHeaderBytes ? kMaskBytes : 0;
    return uint64_t(h.biSize) + masks + 4 * uint64_t(DibNumColors(header));
}

void ReadScannedDib(const uint8_t* block, uint64_t blockSize, Buffer& picture) {
    if (!block || blockSize < 4) throw EScanRefused();
    // At least 40 bytes must be present before the header's fields are read below.
    const uint32_t headerSize = U32(block);
    // The old core header is not taken.
    if (headerSize < kInfoHeaderBytes || headerSize > blockSize) throw EScanRefused();
    const auto* info = reinterpret_cast<const BITMAPINFO*>(block);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const uint64_t offset = DibPixelOffset(info);
    if (offset > blockSize) throw EScanRefused();
    // A negative height marks a top-down bitmap; INT32_MIN is refused because its negation does
    // not fit in 32 bits.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) throw EScanRefused();
    const uint64_t rows = uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight));
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    const uint64_t needed = (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4 * rows;
    const uint64_t room = blockSize - offset;
    // The header's own image size may be 0 or too large, so it is replaced or capped by what the
    // block holds.
    const uint64_t size = std::min(h.biSizeImage != 0 ? uint64_t(h.biSizeImage) : needed, room);
    // Unpacked rows must all be in the block before their pixels are allocated.
    const bool unpacked = h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
    if (unpacked && needed > size) throw EScanRefused();

    picture.Free();
    ProgressCallbacksOff quiet;
    try {
        TFixedMemoryStream stream(block + offset, int64_t(size));
        // A false result and an exception end alike: the partly filled picture is freed and the
        // scan refused.
        if (BitmapFromStream(picture, block, size_t(offset), &stream, nullptr)) return;
    } catch (const std::exception&) {
    }
    picture.Free();
    throw EScanRefused();
}

void TMainForm::SelectSource1Click(TObject*) {
    ScannerLibrary scanner(ScannerModulePath());
    scanner.SelectImageSource(Handle());
}

void TMainForm::Acquire1Click(TObject*) {
    ScannerLibrary scanner(ScannerModulePath());
    HANDLE dib = scanner.AcquireNative(Handle(), 0);
    if (!dib) return;
    // Declared after scanner, so it is destroyed first, while the library is still loaded.
    AcquiredBlock block(scanner, dib);
    Buffer picture;
    try {
        ReadScannedDib(block.Bytes(), block.Size(), picture);
    } catch (const EScanRefused&) {
        LangMessageBox("ErrScan", "Err", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The window comes only for a bitmap that decoded, so a refused one
    // leaves no blank window behind.
    NewWidth = picture.Width();
    NewHeight = picture.Height();
    try {
        CreateBlankImage();
    } catch (const EAbort&) {
        return;  // the user was told
    } catch (const std::exception&) {
        LangMessageBox("ErrScan", "Err", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ActiveImage->Copy(picture, {0, 0}, 0xFFFFFFFFu);
    ++ActiveImage->changes;
    ActiveImage->noFile = 1;
    ActiveImageForm->ShowBuf->Invalidate();
    SizeWindow(ActiveImageForm);
}
