/*
 * Feeds hand-made packed bitmaps to the scan commands and checks the window, pixels and message
 * boxes that come of them. The first test needs no library: it gives bare headers to the two
 * functions that find the colour count and the pixel offset. The others go through a stub scanner
 * library, which hands out a block built by PackDib when the main form's click handler asks for
 * one. SetUp loads the stub and points the program at the same file, so the counts read after a
 * command include that command's calls. Path, message box hook and progress callbacks are shared
 * by the whole program, so each is put back after use.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "buffer.h"
#include "files/scanning.h"
#include "gfxfile.h"
#include "lang/lang.h"
#include "shell/program_folder.h"
#include "utf8.h"

namespace {

// Header bytes of a bitmap: the fields the colour count and the offset read.
std::vector<uint8_t> Header(uint32_t size, uint16_t bits, uint32_t used, uint32_t compression) {
    // A 12-byte header still gets 40 bytes, so viewing it as a BITMAPINFO stays inside the vector.
    // Headers of 108 or 124 bytes are zero beyond the fields written below.
    std::vector<uint8_t> h(std::max<uint32_t>(size, 40), 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(h.data() + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(h.data() + at, &v, 2); };
    put32(0, size);
    // The core header has 16-bit width and height, so its bit count sits at byte 10. The later
    // headers have 32-bit ones, which moves it to byte 14, and they add the compression and the
    // used count.
    if (size == 12) {
        put16(4, 1);
        put16(6, 1);
        put16(8, 1);
        put16(10, bits);
    } else {
        put32(4, 1);
        put32(8, 1);
        put16(12, 1);
        put16(14, bits);
        put32(16, compression);
        put32(32, used);
    }
    return h;
}

// The offset is the header, plus masks that follow it, plus the table. Twelve hint colours at 24
// bits give 40 + 12 * 4 = 88, and three masks after a 40-byte header give 52, while a 108-byte
// header has them inside and stays at 108. The blocks hold no table or masks, so both answers must
// come from the header alone.
TEST(DibHeader, ColourTableLengthAndPixelOffset) {
    struct Case {
        const char* what;
        uint32_t size;
        uint16_t bits;
        uint32_t used;
        uint32_t compression;
        int colours;
        uint64_t offset;
    } cases[] = {
        {"core 1 bit: three-byte entries", 12, 1, 0, 0, 2, 12 + 2 * 3},
        {"core 8 bits", 12, 8, 0, 0, 256, 12 + 256 * 3},
        {"core 24 bits", 12, 24, 0, 0, 0, 12},
        {"1 bit, full table", 40, 1, 0, BI_RGB, 2, 40 + 2 * 4},
        {"1 bit, one used", 40, 1, 1, BI_RGB, 1, 40 + 4},
        {"4 bits, full table", 40, 4, 0, BI_RGB, 16, 40 + 16 * 4},
        {"4 bits, five used", 40, 4, 5, BI_RGB, 5, 40 + 5 * 4},
        {"8 bits, full table", 40, 8, 0, BI_RGB, 256, 40 + 256 * 4},
        {"8 bits, 17 used", 40, 8, 17, BI_RGB, 17, 40 + 17 * 4},
        {"8 bits, 300 used is no table", 40, 8, 300, BI_RGB, 0, 40},
        {"16 bits", 40, 16, 0, BI_RGB, 0, 40},
        {"16 bits, masks after the header", 40, 16, 0, BI_BITFIELDS, 0, 40 + 12},
        {"24 bits", 40, 24, 0, BI_RGB, 0, 40},
        {"24 bits with a 12-colour hint table", 40, 24, 12, BI_RGB, 12, 40 + 12 * 4},
        {"32 bits ignore a used count", 40, 32, 12, BI_RGB, 0, 40},
        {"32 bits, masks after the header", 40, 32, 0, BI_BITFIELDS, 0, 40 + 12},
        {"larger header holds its masks", 108, 32, 0, BI_BITFIELDS, 0, 108},
        {"larger header, 8 bits", 124, 8, 0, BI_RGB, 256, 124 + 256 * 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> h = Header(c.size, c.bits, c.used, c.compression);
        const auto* info = reinterpret_cast<const BITMAPINFO*>(h.data());
        EXPECT_EQ(DibNumColors(info), c.colours) << c.what;
        EXPECT_EQ(DibPixelOffset(info), c.offset) << c.what;
    }
}

// A picture as rows from the top, colours 0xRRGGBB.
using Picture = std::vector<std::vector<uint32_t>>;

// The cases fill this by position, so the order of the fields matters: {24, false, false, 0,
// false, 4} cuts four bytes. A new field belongs at the end.
struct DibFormat {
    uint16_t bits = 24;
    bool topDown = false;
    bool bitFields = false;  // 32 bits only: masks with red in the lowest byte
    uint32_t sizeImage = 0;
    bool usedCount = false;  // name only the colours the picture has
    int64_t cutBytes = 0;    // bytes taken off the end of the block
};

// Packs a picture the way a scanner hands it over.
std::vector<uint8_t> PackDib(const Picture& picture, const DibFormat& f) {
    // The picture needs at least one row, and every row must be as wide as the first.
    const int h = int(picture.size()), w = int(picture[0].size());
    std::vector<uint32_t> table;
    std::map<uint32_t, uint32_t> index;
    if (f.bits <= 8)
        for (const auto& row : picture)
            for (uint32_t c : row)
                if (!index.count(c)) {
                    // Entries are numbered in the order the colours first appear: in kTwoColours
                    // 0x102030 becomes 0 and 0xF0E0D0 becomes 1.
                    index[c] = uint32_t(table.size());
                    table.push_back(c);
                }
    // Without a used count the table has its full length, 256 entries at 8 bits, and the resize
    // below pads it with black. The picture must not have more colours than the depth can index,
    // or the resize would drop some.
    const uint32_t tableLength = f.bits <= 8 ? (f.usedCount ? uint32_t(table.size()) : 1u << f.bits) : 0;
    table.resize(tableLength, 0);
    std::vector<uint8_t> dib(40, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(dib.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(w));
    // A negative height is how the format marks rows stored from the top.
    put32(8, uint32_t(f.topDown ? -h : h));
    dib[12] = 1;
    dib[14] = uint8_t(f.bits);
    put32(16, f.bitFields ? BI_BITFIELDS : BI_RGB);
    // Written as given, even if it is untrue, so a case can claim far more pixel bytes than the
    // block has.
    put32(20, f.sizeImage);
    put32(32, f.usedCount ? tableLength : 0);
    // Low byte first, so 0x102030 is stored as 30 20 10 00: blue, green, red and a spare byte, the
    // order of a colour table entry.
    auto append32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) dib.push_back(uint8_t(v >> (8 * i)));
    };
    if (f.bitFields) {
        append32(0x000000FF);
        append32(0x0000FF00);
        append32(0x00FF0000);
    }
    for (uint32_t c : table) append32(c);
    // Rows are padded to whole groups of four bytes: five pixels at 24 bits are 120 bits, (120 +
    // 31) / 32 * 4 = 16 bytes, the last one padding.
    const size_t rowBytes = (size_t(w) * f.bits + 31) / 32 * 4;
    for (int r = 0; r < h; ++r) {
        // Unless the bitmap is top-down, the first stored row is the bottom row of the picture.
        const auto& row = picture[size_t(f.topDown ? r : h - 1 - r)];
        std::vector<uint8_t> bytes(rowBytes, 0);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = row[size_t(x)];
            if (f.bits == 1) {
                // The leftmost pixel is the highest bit, so the indices 0, 1, 0 become 0x40.
                if (index[c]) bytes[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            } else if (f.bits == 8) {
                bytes[size_t(x)] = uint8_t(index[c]);
            } else if (f.bits == 24) {
                bytes[size_t(x) * 3] = uint8_t(c), bytes[size_t(x) * 3 + 1] = uint8_t(c >> 8);
                bytes[size_t(x) * 3 + 2] = uint8_t(c >> 16);
            } else {
                // With the masks above red lies in the lowest byte, so red and blue change places:
                // 0x123456 is stored as 0x563412. A reader that ignores the masks gets wrong
                // colours.
                const uint32_t v = f.bitFields ? (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16 : c;
                std::memcpy(bytes.data() + size_t(x) * 4, &v, 4);
            }
        }
        dib.insert(dib.end(), bytes.begin(), bytes.end());
    }
    // The header is already written, so after a cut it still describes the full picture.
    dib.resize(size_t(int64_t(dib.size()) - f.cutBytes));
    return dib;
}

// StubGetCounts writes through a pointer to this, so the fields must match the stub's own struct
// in type and order.
struct StubCounts {
    int selects, acquires, frees, freedLocked, outstanding;
    unsigned lastPixelTypes;
    HWND lastOwner;
};

// The stub scanner library, loaded by the test for the test's length so
// that what the commands load is the same module with the same counts.
class ScanCommands : public MainFormTest {
protected:
    void SetUp() override {
        const std::string path = CutToProgramFolder(ModuleFileName()) + "scanner_stub\\EZTW32.dll";
        stub_ = LoadLibraryW(Utf8ToWide(path).c_str());
        ASSERT_NE(stub_, nullptr) << path;
        setNextDib_ = Get<void (*)(const void*, size_t)>("StubSetNextDib");
        getCounts_ = Get<void (*)(StubCounts*)>("StubGetCounts");
        setAvailable_ = Get<void (*)(int)>("StubSetAvailable");
        // The counts are globals of the library, so they are cleared here in case the module
        // stayed loaded from an earlier test.
        Get<void (*)()>("StubReset")();
        previousPath_ = SetScannerModulePath(Utf8ToWide(path));
        // Boxes are recorded and answered with OK instead of waiting for a user. Each becomes one
        // string, text|caption|flags, which is the form ErrScanBox builds for comparison.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string& caption, UINT flags) {
            boxes.push_back(text + "|" + caption + "|" + std::to_string(flags));
            return IDOK;
        });
    }
    void TearDown() override {
        CloseAllImageWindows();
        // The hook captures this fixture, so it has to go before the fixture does.
        SetLangMessageBoxFunc(previousBox_);
        SetScannerModulePath(previousPath_);
        // Nobody may find the stub by its name once the test is over.
        if (stub_) FreeLibrary(stub_);
        MainFormTest::TearDown();
    }
    template <typename Fn>
    Fn Get(const char* name) {
        // The cast checks nothing, so Fn must repeat the export's signature exactly. A missing
        // name is recorded as a failure and gives null.
        auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(stub_, name)));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    StubCounts Counts() {
        StubCounts c{};
        getCounts_(&c);
        return c;
    }
    static std::string ErrScanBox() {
        return LangText("ErrScan") + "|" + LangText("Err") + "|" + std::to_string(MB_OK | MB_ICONEXCLAMATION);
    }
    static Picture PixelsOfActive() {
        Picture p(size_t(ActiveImage->Height()));
        for (int y = 0; y < ActiveImage->Height(); ++y)
            for (int x = 0; x < ActiveImage->Width(); ++x) p[size_t(y)].push_back(*ActiveImage->At(x, y) & 0xFFFFFF);
        // The top byte was masked off above, so the rows compare directly with a Picture's
        // 0xRRGGBB values.
        return p;
    }

    // Grows until a test clears it, so tests with several cases clear it after each one.
    std::vector<std::string> boxes;
    void (*setNextDib_)(const void*, size_t) = nullptr;
    void (*getCounts_)(StubCounts*) = nullptr;
    void (*setAvailable_)(int) = nullptr;

private:
    HMODULE stub_ = nullptr;
    std::wstring previousPath_;
    LangMessageBoxFunc previousBox_;
};

// Neither picture looks the same when flipped or mirrored, so a wrong row or bit order shows. The
// five-pixel rows of kColours also need padding at 24 bits, and its pure red and blue reveal
// swapped channels.
const Picture kTwoColours = {{0x102030, 0xF0E0D0, 0x102030}, {0xF0E0D0, 0xF0E0D0, 0x102030}};
const Picture kColours = {{0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0x000000},
                          {0xFFFFFF, 0x808080, 0x010203, 0xFEDCBA, 0x00FF00},
                          {0x0000FF, 0xFF0000, 0x00FF00, 0x445566, 0x778899}};

TEST_F(ScanCommands, AcquiredBitmapBecomesANewChangedUntitledWindow) {
    struct Case {
        const char* what;
        const Picture& picture;
        DibFormat format;
    } cases[] = {
        {"1 bit", kTwoColours, {1}},
        {"1 bit, used count", kTwoColours, {1, false, false, 0, true}},
        {"8 bits, used count", kColours, {8, false, false, 0, true}},
        {"8 bits, full table", kColours, {8}},
        {"24 bits", kColours, {24}},
        {"24 bits, top-down", kColours, {24, true}},
        {"32 bits", kColours, {32}},
        {"32 bits, bit-field masks", kColours, {32, false, true}},
        {"32 bits, bit-field masks, top-down", kColours, {32, true, true}},
        {"image size far past the block", kColours, {24, false, false, 0x7FFFFFF0u}},
    };
    // The windows stay open from case to case, so the count must rise by exactly one each time.
    int windows = 0;
    for (const Case& c : cases) {
        const std::vector<uint8_t> dib = PackDib(c.picture, c.format);
        setNextDib_(dib.data(), dib.size());
        const StubCounts before = Counts();
        MainForm->Acquire1Click(nullptr);
        const StubCounts after = Counts();
        EXPECT_TRUE(boxes.empty()) << c.what << ": " << (boxes.empty() ? "" : boxes[0]);
        boxes.clear();
        EXPECT_EQ(after.acquires, before.acquires + 1) << c.what;
        EXPECT_EQ(after.frees, before.frees + 1) << c.what;
        // This count runs on since SetUp, so zero here also covers the cases before.
        EXPECT_EQ(after.freedLocked, 0) << c.what;
        EXPECT_EQ(after.outstanding, 0) << c.what;
        // The stub starts this value at ~0u, so a zero can only have come from the call.
        EXPECT_EQ(after.lastPixelTypes, 0u) << c.what;
        EXPECT_EQ(after.lastOwner, MainForm->Handle()) << c.what;
        ASSERT_EQ(ImageFormCount, ++windows) << c.what;
        const int w = int(c.picture[0].size()), h = int(c.picture.size());
        EXPECT_EQ(MainForm->NewWidth, w) << c.what;
        EXPECT_EQ(MainForm->NewHeight, h) << c.what;
        EXPECT_EQ(ActiveImage->Width(), w) << c.what;
        EXPECT_EQ(ActiveImage->Height(), h) << c.what;
        EXPECT_EQ(PixelsOfActive(), c.picture) << c.what;
        EXPECT_EQ(ActiveImage->changes, 1) << c.what;
        EXPECT_EQ(ActiveImage->noFile, 1) << c.what;
    }
}

TEST_F(ScanCommands, AOneBitScanHasATwoEntryTable) {
    const std::vector<uint8_t> dib = PackDib(kTwoColours, {1});
    EXPECT_EQ(DibNumColors(reinterpret_cast<const BITMAPINFO*>(dib.data())), 2);
    // The used count is 0 here, so the two entries follow from the bit depth: 40 + 2 * 4 = 48.
    EXPECT_EQ(DibPixelOffset(reinterpret_cast<const BITMAPINFO*>(dib.data())), 48u);
}

TEST_F(ScanCommands, RefusedBitmapTellsTheUserAndLeavesNoWindow) {
    // A complete 2 by 2 picture at 24 bits, each row 6 bytes padded to 8, so the kind of header is
    // the one reason left to refuse it.
    std::vector<uint8_t> core = {12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0};
    core.resize(12 + 2 * 8, 0x55);
    std::vector<uint8_t> noWidth = PackDib(kColours, {24});
    std::memset(noWidth.data() + 4, 0, 4);
    std::vector<uint8_t> hugeTable = PackDib(kTwoColours, {8});
    hugeTable.resize(40 + 100);  // the full table of 1024 bytes is not there
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;
    } cases[] = {
        {"old core header", core},
        {"rows cut short", PackDib(kColours, {24, false, false, 0, false, 4})},
        {"rows cut short, image size claims them", PackDib(kColours, {24, false, false, 0x7FFFFFF0u, false, 4})},
        {"colour table past the block", hugeTable},
        {"zero width", noWidth},
        {"only half a header", std::vector<uint8_t>(noWidth.begin(), noWidth.begin() + 20)},
    };
    for (const Case& c : cases) {
        setNextDib_(c.dib.data(), c.dib.size());
        const StubCounts before = Counts();
        MainForm->Acquire1Click(nullptr);
        const StubCounts after = Counts();
        EXPECT_EQ(boxes, std::vector<std::string>{ErrScanBox()}) << c.what;
        boxes.clear();
        EXPECT_EQ(ImageFormCount, 0) << c.what;
        // A refused block still belongs to the caller and has to be given back, unlocked, just
        // like an accepted one.
        EXPECT_EQ(after.frees, before.frees + 1) << c.what;
        EXPECT_EQ(after.freedLocked, 0) << c.what;
        EXPECT_EQ(after.outstanding, 0) << c.what;
    }
}

TEST_F(ScanCommands, NothingAcquiredIsSilent) {
    setNextDib_(nullptr, 0);
    MainForm->Acquire1Click(nullptr);
    const StubCounts c = Counts();
    EXPECT_EQ(c.acquires, 1);
    // The stub counts a call to free even when it is passed null, so zero means that no such call
    // was made.
    EXPECT_EQ(c.frees, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ImageFormCount, 0);
}

// The decoder's progress callbacks are off while a scan is read and come back
// as they were, whether the bitmap was taken or refused.
int progressStarts = 0;
void CountStart() { ++progressStarts; }
bool NeverStop(int) { return true; }
void NoEnd() {}

TEST_F(ScanCommands, ProgressCallbacksComeBack) {
    const GFXFile::TProgStart start = GFXFile::PrStart;
    const GFXFile::TProgStep step = GFXFile::PrStep;
    const GFXFile::TProgEnd end = GFXFile::PrEnd;
    // Three functions of the test's own, so the pointers can be recognised after each scan.
    GFXFile::SetProgFunc(CountStart, NeverStop, NoEnd);
    progressStarts = 0;
    for (bool good : {true, false}) {
        std::vector<uint8_t> dib = PackDib(kColours, {24});
        // Turns the header size from 40 into 12, the core header that the test above expects to be
        // refused.
        if (!good) dib[0] = 12;
        setNextDib_(dib.data(), dib.size());
        MainForm->Acquire1Click(nullptr);
        EXPECT_EQ(GFXFile::PrStart, &CountStart) << good;
        EXPECT_EQ(GFXFile::PrStep, &NeverStop) << good;
        EXPECT_EQ(GFXFile::PrEnd, &NoEnd) << good;
    }
    // Restored pointers alone would not show that the callbacks were off during the scan; a start
    // count of zero does.
    EXPECT_EQ(progressStarts, 0);
    GFXFile::SetProgFunc(start, step, end);
}

TEST_F(ScanCommands, SelectSourceAsksTheLibraryWithTheMainWindow) {
    MainForm->SelectSource1Click(nullptr);
    EXPECT_EQ(Counts().selects, 1);
    EXPECT_EQ(Counts().lastOwner, MainForm->Handle());
}

TEST_F(ScanCommands, ScanItemsFollowTheLibrary) {
    struct Case {
        const char* what;
        bool present;
        int available;
        bool enabled;
    } cases[] = {
        {"library with a source manager", true, 1, true},
        {"library without a source manager", true, 0, false},
        {"no library", false, 1, false},
    };
    for (const Case& c : cases) {
        setAvailable_(c.available);
        // Either way this keeps the path in force, and it is put back below before anything is
        // checked. The stub reports itself available in the last case, so only the missing file
        // can disable the items.
        const std::wstring before = c.present ? ScannerModulePath() : SetScannerModulePath(L"C:\\nowhere\\EZTW32.DLL");
        // Switched on first, so that a case does not inherit the disabled state left by the one
        // before.
        for (const char* name : {"SelectSource1", "Acquire1"}) MainForm->Find<TMenuItem>(name)->SetEnabled(true);
        startup::DisableScanWithoutTwain(MainForm);
        if (!c.present) SetScannerModulePath(before);
        for (const char* name : {"SelectSource1", "Acquire1"})
            EXPECT_EQ(MainForm->Find<TMenuItem>(name)->Enabled(), c.enabled) << c.what << " " << name;
    }
}

}  // namespace
