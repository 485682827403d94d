// Push and restore of a 50-megapixel undo state, in memory and through a swap
// file, beside memcpy of the same bytes and a plain sequential file write and
// read of the same size. Run under Wine by bench/run; prints our time / the
// peer's time.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench_support_win.h"
#include "bench_table.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "settings/settings.h"
#include "utf8.h"

namespace {

constexpr int kSide = 7072;  // 7072 x 7072 = 50 million pixels
constexpr size_t kBytes = size_t(kSide) * kSide * 4;

void Fill(Buffer& b) {
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) *b.At(x, y) = uint32_t(x * 2654435761u ^ y);
}

// A plain file of the same size, written and read in 1 MB blocks.
void PlainWrite(const std::string& path, const uint8_t* data) {
    HANDLE h = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    DWORD n = 0;
    for (size_t at = 0; at < kBytes; at += size_t(kSide) * 4) WriteFile(h, data + at, DWORD(size_t(kSide) * 4), &n, nullptr);
    CloseHandle(h);
}

void PlainRead(const std::string& path, uint8_t* data) {
    HANDLE h = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr);
    DWORD n = 0;
    ReadFile(h, data, DWORD(kBytes), &n, nullptr);
    CloseHandle(h);
}

}  // namespace

int main() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    UndoDir = WideToUtf8(temp);
    UndoDisk = 1 << 30;
    InstallDocumentUndo();

    UDBuffer doc;
    if (!doc.Alloc(Pair<int>{kSide, kSide})) {
        std::printf("no memory for the picture\n");
        return 1;
    }
    Fill(doc);
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[kBytes]);
    std::memset(scratch.get(), 1, kBytes);

    // memcpy into fresh memory, as a push gets fresh memory for its state.
    const auto copyFresh = [&] {
        std::unique_ptr<uint8_t[]> fresh(new uint8_t[kBytes]);
        std::memcpy(fresh.get(), doc.pixels, kBytes);
        volatile uint8_t sink = fresh[kBytes / 2];
        (void)sink;
    };
    const auto copyWarm = [&] { std::memcpy(scratch.get(), doc.pixels, kBytes); };
    const auto push = [&] { PushUndo(doc, "Bench", nullptr, 0, 0, kSide - 1, kSide - 1); };
    const auto restore = [&] { UndoStep(doc, false); };
    const auto drop = [&] { DropUndo(doc); };
    const auto pushed = [&] {
        if (doc.undoList == nullptr) push();
    };
    const std::string plain = UndoDir + "qxbench-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    const std::string size = "50-megapixel state (" + std::to_string(kBytes >> 20) + " MB)";

    UndoMem = 1 << 30;
    TableRow("undo", "memory push, " + size, "memcpy to fresh memory", TakeTurns(push, copyFresh, drop, [] {}));
    TableRow("undo", "memory restore, " + size, "memcpy to warm memory", TakeTurns(restore, copyWarm, pushed, [] {}));
    DropUndo(doc);
    UndoMem = 0;
    TableRow("undo", "swap push, " + size, "plain file write", TakeTurns(push, [&] {
        PlainWrite(plain, reinterpret_cast<const uint8_t*>(doc.pixels));
    }, drop, [&] { DeleteFileW(Utf8ToWide(plain).c_str()); }));
    // The plain file written last above is what the plain read reads. A
    // restore from the swap file reads into a new block, so the plain read
    // does too: both sides touch fresh memory.
    TableRow("undo", "swap restore, " + size, "plain file read into fresh memory",
             TakeTurns(restore, [&] {
                 std::unique_ptr<uint8_t[]> fresh(new uint8_t[kBytes]);
                 PlainRead(plain, fresh.get());
                 volatile uint8_t sink = fresh[kBytes / 2];
                 (void)sink;
             }, pushed, [] {}));
    DropUndo(doc);
    DeleteFileW(Utf8ToWide(plain).c_str());
    return 0;
}
