/*
 * Keeps one printer choice for the whole process and converts it from and to the global memory
 * blocks of the set-up dialog. TakeSetupChoice checks both blocks before it replaces the stored
 * choice, so a rejected pair changes nothing; ChosenModeBlock copies the stored settings into a
 * new block.
 */
#include "print/printer_choice.h"

#include <cstring>
#include <cwchar>
#include <utility>

#include "types.h"

namespace {
PrinterChoice& Choice() {
    static PrinterChoice choice;
    return choice;
}

// A locked view of a movable block, unlocked whatever happens.
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
    ~LockedBlock() {
        if (data_) GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    const BYTE* Data() const { return static_cast<const BYTE*>(data_); }
    BYTE* Data() { return static_cast<BYTE*>(data_); }
    // GlobalSize may exceed the size asked for, so this is an upper bound.
    size_t Size() const { return data_ ? GlobalSize(block_) : 0; }

private:
    HGLOBAL block_;
    void* data_;
};
}  // namespace

const PrinterChoice& ChosenPrinter() { return Choice(); }

void SetChosenPrinter(PrinterChoice choice) { Choice() = std::move(choice); }

void TakeSetupChoice(HGLOBAL devMode, HGLOBAL devNames) {
    LockedBlock names(devNames), mode(devMode);
    if (names.Size() < sizeof(DEVNAMES) || mode.Size() < sizeof(DEVMODEW)) return;
    const auto* header = reinterpret_cast<const DEVNAMES*>(names.Data());
    const size_t chars = names.Size() / sizeof(wchar_t);
    // The offset counts characters, not bytes. A 64 byte block holds 32, so an offset of 4 leaves
    // 28 in which the name must end.
    if (header->wDeviceOffset >= chars) return;
    const auto* text = reinterpret_cast<const wchar_t*>(names.Data()) + header->wDeviceOffset;
    const size_t length = wcsnlen(text, chars - header->wDeviceOffset);
    if (length == chars - header->wDeviceOffset) return;  // no end to the name
    const auto* settings = reinterpret_cast<const DEVMODEW*>(mode.Data());
    // The driver's private data follows the public part, so both lengths count.
    const size_t used = size_t(settings->dmSize) + settings->dmDriverExtra;
    if (used < sizeof(DEVMODEW) || used > mode.Size()) return;
    PrinterChoice choice;
    choice.name = WideToUtf8(std::wstring(text, length));
    choice.mode.assign(mode.Data(), mode.Data() + used);
    SetChosenPrinter(std::move(choice));
}

HGLOBAL ChosenModeBlock() {
    const std::vector<BYTE>& mode = Choice().mode;
    if (mode.empty()) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, mode.size());
    if (!block) return nullptr;
    // The view unlocks the block on return, so the caller receives it unlocked.
    LockedBlock view(block);
    if (!view.Data()) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(view.Data(), mode.data(), mode.size());
    return block;
}
