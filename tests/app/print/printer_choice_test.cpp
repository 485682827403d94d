/*
 * Checks what is kept from the Windows print set-up dialog and what is given back to it. The
 * dialog's answer is two global memory blocks, a DEVMODE and a DEVNAMES, which the helpers build
 * byte by byte so that they can also be damaged. TakeSetupChoice reads them into the chosen
 * printer, which outlives a test, and ChosenModeBlock turns the kept settings back into a block.
 * The fixture therefore saves and restores the choice around each test.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

#include "print/printer_choice.h"

namespace {

// Blocks as a confirmed set-up dialog hands them back.
struct SetupBlocks {
    HGLOBAL mode = nullptr, names = nullptr;
    // The test frees the blocks itself, so TakeSetupChoice must copy what it needs and leave them
    // allocated.
    ~SetupBlocks() {
        if (mode) GlobalFree(mode);
        if (names) GlobalFree(names);
    }
};

HGLOBAL Block(const std::vector<BYTE>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    // The handle of a movable block is not a pointer; its bytes are reached only while it is
    // locked.
    void* data = GlobalLock(block);
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

std::vector<BYTE> Bytes(HGLOBAL block) {
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(block));
    // The length comes from the block, so one of the wrong size fails the comparison too.
    std::vector<BYTE> bytes(data, data + GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

// A DEVMODE with a driver part of the given size, each byte of it marked.
std::vector<BYTE> Mode(short orientation, WORD driverExtra, WORD claimedExtra) {
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + driverExtra, 0);
    auto* mode = reinterpret_cast<DEVMODEW*>(bytes.data());
    mode->dmSize = sizeof(DEVMODEW);
    // The claimed size may differ from the bytes really there: 4000 claimed over 8 present
    // describes a driver part that runs past the block.
    mode->dmDriverExtra = claimedExtra;
    mode->dmFields = DM_ORIENTATION;
    mode->dmOrientation = orientation;
    // The marks run 1, 8, 15 and so on, so lost or shifted driver bytes show.
    for (WORD i = 0; i < driverExtra; ++i) bytes[sizeof(DEVMODEW) + i] = BYTE(i * 7 + 1);
    return bytes;
}

// DEVNAMES with the device name at an offset (in characters); terminated or not.
std::vector<BYTE> Names(const std::wstring& device, WORD offset, bool terminated) {
    std::vector<wchar_t> chars(size_t(offset) + device.size() + (terminated ? 1 : 0), L'\0');
    std::copy(device.begin(), device.end(), chars.begin() + offset);
    std::vector<BYTE> bytes(chars.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), chars.data(), bytes.size());
    DEVNAMES header{};
    header.wDriverOffset = WORD(sizeof(DEVNAMES) / sizeof(wchar_t));
    header.wDeviceOffset = offset;
    header.wOutputOffset = offset;
    // The header covers the first four characters, so an offset below 4 would let it overwrite the
    // name.
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

class PrinterChoiceTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = ChosenPrinter(); }
    void TearDown() override { SetChosenPrinter(saved_); }

private:
    PrinterChoice saved_;
};

TEST_F(PrinterChoiceTest, AConfirmedSetupIsKeptAndGivenBack) {
    const WORD offset = WORD(sizeof(DEVNAMES) / sizeof(wchar_t));
    const std::vector<BYTE> mode = Mode(DMORIENT_LANDSCAPE, 24, 24);
    SetupBlocks blocks{Block(mode), Block(Names(L"Laser \u00e9t\u00e9", offset, true))};
    TakeSetupChoice(blocks.mode, blocks.names);
    // The name is kept as UTF-8, where each U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(ChosenPrinter().name, "Laser \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(ChosenPrinter().mode, mode);
    const HGLOBAL again = ChosenModeBlock();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Bytes(again), mode);
    // The block from ChosenModeBlock belongs to the caller.
    GlobalFree(again);
}

TEST_F(PrinterChoiceTest, DamagedBlocksLeaveTheChoiceAsItWas) {
    const WORD offset = WORD(sizeof(DEVNAMES) / sizeof(wchar_t));
    struct Case {
        const char* what;
        std::vector<BYTE> mode, names;
        bool noMode, noNames;
    } cases[] = {
        {"no settings", {}, Names(L"Laser", offset, true), true, false},
        {"no names", Mode(DMORIENT_PORTRAIT, 0, 0), {}, false, true},
        {"settings too short", std::vector<BYTE>(40, 0), Names(L"Laser", offset, true), false, false},
        {"driver part past the block", Mode(DMORIENT_PORTRAIT, 8, 4000), Names(L"Laser", offset, true), false, false},
        {"name past the block", Mode(DMORIENT_PORTRAIT, 0, 0), Names(L"Laser", offset, true), false, false},
        {"name without an end", Mode(DMORIENT_PORTRAIT, 0, 0), Names(L"Laser", offset, false), false, false},
    };
    // The name's offset is pushed beyond the block for its case.
    auto* header = reinterpret_cast<DEVNAMES*>(cases[4].names.data());
    // The offset counts characters but gets the size in bytes: this block has 20 bytes, and offset
    // 20 points to byte 40. The index 4 must follow its row if the table changes.
    header->wDeviceOffset = WORD(cases[4].names.size());
    for (const Case& c : cases) {
        // Each row starts from a known choice. Name and settings are both compared, so taking only
        // the good half of a damaged pair fails.
        const PrinterChoice before{"Kept", Mode(DMORIENT_LANDSCAPE, 4, 4)};
        SetChosenPrinter(before);
        SetupBlocks blocks{c.noMode ? nullptr : Block(c.mode), c.noNames ? nullptr : Block(c.names)};
        TakeSetupChoice(blocks.mode, blocks.names);
        EXPECT_EQ(ChosenPrinter().name, before.name) << c.what;
        EXPECT_EQ(ChosenPrinter().mode, before.mode) << c.what;
    }
}

TEST_F(PrinterChoiceTest, NoChoiceGivesNoBlock) {
    SetChosenPrinter({});
    EXPECT_EQ(ChosenModeBlock(), nullptr);
}

}  // namespace
