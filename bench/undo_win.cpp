// Push and restore of a 50-megapixel undo state, in memory and through a swap
// file, beside memcpy of the same bytes and a plain sequential file write and
// read of the same size. Run by hand under Wine; prints ratios (ours / peer).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench_support_win.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "settings/settings.h"
#include "utf8.h"

namespace {

// Three runs are enough: each moves 200 MB.
double Seconds(const std::function<void()>& before, const std::function<void()>& work) {
    return BestRunSeconds(3, before, work);
}

constexpr int kSide = 7072;  // 7072 x 7072 = 50 million pixels
constexpr size_t kBytes = size_t(kSide) * kSide * 4;

void Fill(Buffer& b) {
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) *b.At(x, y) = uint32_t(x * 2654435761u ^ y);
}

// A plain file of the same size, written and read in 1 MB blocks.
double PlainWrite(const std::string& path, const uint8_t* data) {
    return Seconds([&] { DeleteFileW(Utf8ToWide(path).c_str()); },
                   [&] {
                       HANDLE h = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
                       DWORD n = 0;
                       for (size_t at = 0; at < kBytes; at += size_t(kSide) * 4)
                           WriteFile(h, data + at, DWORD(size_t(kSide) * 4), &n, nullptr);
                       CloseHandle(h);
                   });
}

double PlainRead(const std::string& path, uint8_t* data) {
    return Seconds([] {},
                   [&] {
                       HANDLE h = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
                       DWORD n = 0;
                       ReadFile(h, data, DWORD(kBytes), &n, nullptr);
                       CloseHandle(h);
                   });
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
    const double copyFresh = Seconds([] {}, [&] {
        std::unique_ptr<uint8_t[]> fresh(new uint8_t[kBytes]);
        std::memcpy(fresh.get(), doc.pixels, kBytes);
        volatile uint8_t sink = fresh[kBytes / 2];
        (void)sink;
    });
    const double copyWarm = Seconds([] {}, [&] { std::memcpy(scratch.get(), doc.pixels, kBytes); });

    auto measure = [&](int undoMem, double& push, double& restore) {
        UndoMem = undoMem;
        push = Seconds([&] { DropUndo(doc); },
                       [&] { PushUndo(doc, "Bench", nullptr, 0, 0, kSide - 1, kSide - 1); });
        restore = Seconds([&] { if (doc.undoList == nullptr) PushUndo(doc, "Bench", nullptr, 0, 0, kSide - 1, kSide - 1); },
                          [&] { UndoStep(doc, false); });
        DropUndo(doc);
    };
    double memPush, memRestore, diskPush, diskRestore;
    measure(1 << 30, memPush, memRestore);
    measure(0, diskPush, diskRestore);

    const std::string plain = UndoDir + "qxbench.tmp";
    const double write = PlainWrite(plain, reinterpret_cast<const uint8_t*>(doc.pixels));
    const double read = PlainRead(plain, scratch.get());
    DeleteFileW(Utf8ToWide(plain).c_str());

    std::printf("50-megapixel undo state (%zu MB)\n", kBytes >> 20);
    std::printf("memcpy fresh %.3f s, warm %.3f s\n", copyFresh, copyWarm);
    std::printf("memory push    %.3f s  ratio to fresh memcpy %.2f\n", memPush, memPush / copyFresh);
    std::printf("memory restore %.3f s  ratio to warm memcpy  %.2f\n", memRestore, memRestore / copyWarm);
    std::printf("plain write %.3f s, plain read %.3f s\n", write, read);
    std::printf("swap push      %.3f s  ratio to plain write  %.2f\n", diskPush, diskPush / write);
    std::printf("swap restore   %.3f s  ratio to plain read   %.2f\n", diskRestore, diskRestore / read);
    return 0;
}
