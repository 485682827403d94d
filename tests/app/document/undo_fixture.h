/*
 * Lets undo tests run against real pixels and real swap files without touching the user's settings
 * or showing a message box. SetUp swaps the global undo settings, hooks and message box for
 * private ones, and TearDown checks that nothing is left and puts them back. Tests add pictures to
 * a list that the undo environment reads, and recount every state of those pictures against the
 * running totals. Separately, a scoped object can put a refusing heap under the pixel buffers; its
 * state is static, so two such scopes must not overlap.
 */
#pragma once
// A private swap folder, budgets, a recorder for message boxes, the
// documents the history gives way among, and a pixel heap that refuses, for
// the undo tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/udbuffer.h"
#include "document/undo.h"
#include "document/undo_swap.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "utf8.h"
#include "windows/image_forms.h"

// A pixel heap that refuses blocks from a size up and records what it was
// asked for after its first refusal.
struct RefusingHeap {
    // The heap that was installed before. If a second scope were opened inside the first, this
    // would hold the refusing functions themselves and Get would call itself without end.
    static inline PixelHeap real;
    static inline size_t refuseFrom = SIZE_MAX;
    static inline bool refused = false;
    static inline size_t largestAfterRefusal = 0;
    static void* Get(size_t bytes) {
        // Runs before the size test, so later requests count whether granted or not; the first
        // refused one does not.
        if (refused) largestAfterRefusal = std::max(largestAfterRefusal, bytes);
        // The limit itself is refused: with 20480, a request of 20479 bytes passes and one of
        // 20480 gets null.
        if (bytes < refuseFrom) return real.get(bytes);
        refused = true;
        return nullptr;
    }
    static void Release(void* block) { real.release(block); }
};

// The heap refuses from `from` bytes up for as long as it lives, unless
// Lift is called first.
class RefusedMemory {
public:
    explicit RefusedMemory(size_t from) {
        RefusingHeap::refuseFrom = from;
        RefusingHeap::refused = false;
        RefusingHeap::largestAfterRefusal = 0;
        RefusingHeap::real = Buffer::SetPixelHeap(PixelHeap{&RefusingHeap::Get, &RefusingHeap::Release});
    }
    ~RefusedMemory() { Lift(); }
    void Lift() {
        // Without this, the destructor after an early Lift would put the old heap back a second
        // time, over any heap installed since.
        if (lifted_) return;
        lifted_ = true;
        Buffer::SetPixelHeap(RefusingHeap::real);
        RefusingHeap::refuseFrom = SIZE_MAX;
    }
    RefusedMemory(const RefusedMemory&) = delete;
    RefusedMemory& operator=(const RefusedMemory&) = delete;

private:
    bool lifted_ = false;
};

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Saved{UndoDir, UndoMem, UndoDisk, ActiveImage, DocumentUndo};
        ActiveImage = nullptr;
        // Roomy budgets by default; tests set UndoMem to 0 to send states to swap files.
        UndoMem = 1 << 30;
        UndoDisk = 1 << 30;
        UndoMemTotal = UndoDiskTotal = RedoMemTotal = RedoDiskTotal = 0;
        static int serial = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id and the serial keep folders of parallel runs and successive tests apart.
        // The closing backslash is needed: Files appends only a star, and ExpectConsistent cuts
        // the folder off by its length.
        folder_ = WideToUtf8(temp) + "qxundo" + std::to_string(GetCurrentProcessId()) + "_" +
                  std::to_string(++serial) + "\\";
        ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(folder_).c_str(), nullptr) != 0);
        UndoDir = folder_;
        InstallDocumentUndo();
        previousEnvironment_ = SetUndoEnvironment(UndoEnvironment{
            [] { return int64_t(1) << 40; },
            [this] {
                // Built anew at each call, in the order the pictures were added, so it never holds
                // a picture that docs has dropped.
                std::vector<UDBuffer*> list;
                for (auto& d : docs) list.push_back(d.get());
                return list;
            }});
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }

    void TearDown() override {
        // Must come before the checks below, which expect zero totals and an empty folder.
        docs.clear();  // releases their states and swap files
        SetLangMessageBoxFunc(previousBox_);
        SetUndoEnvironment(previousEnvironment_);
        // Clears a failing swap system that a test may have left installed when an assertion ended
        // it early.
        undo_swap::SetSwapSystem({});
        EXPECT_EQ(UndoMemTotal, 0);
        EXPECT_EQ(UndoDiskTotal, 0);
        EXPECT_EQ(RedoMemTotal, 0);
        EXPECT_EQ(RedoDiskTotal, 0);
        const std::set<std::string> left = Files(folder_);
        EXPECT_TRUE(left.empty()) << "swap files left behind: " << left.size();
        // RemoveDirectoryW fails on a folder that is not empty, so leftovers are deleted even
        // after the failure is reported.
        for (const auto& f : left) DeleteFileW(Utf8ToWide(folder_ + f).c_str());
        RemoveDirectoryW(Utf8ToWide(folder_).c_str());
        UndoDir = saved_.dir;
        UndoMem = saved_.mem;
        UndoDisk = saved_.disk;
        ActiveImage = saved_.active;
        DocumentUndo = saved_.hooks;
    }

    // The reference stays valid while more pictures are added, since docs holds pointers; clearing
    // docs ends it.
    UDBuffer& AddDocument(int w, int h, uint32_t seed) {
        docs.push_back(std::make_unique<UDBuffer>());
        UDBuffer& d = *docs.back();
        EXPECT_TRUE(d.Alloc(Pair<int>{w, h}));
        Fill(d, seed);
        return d;
    }

    // Bounds are inclusive. Values wrap at 32 bits and depend only on seed and position: seed 1
    // gives 2654435761 at (0, 0) and 2654517744 at (2, 1).
    static void Fill(Buffer& b, uint32_t seed) {
        for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
            for (int x = b.bounds.left; x <= b.bounds.right; ++x)
                *b.At(x, y) = seed * 2654435761u + uint32_t(x) * 40503u + uint32_t(y) * 977u;
    }

    // Row by row without the size, so a test that cares about the shape must compare the width
    // too.
    static std::vector<uint32_t> Pixels(const Buffer& b) {
        std::vector<uint32_t> out;
        for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
            for (int x = b.bounds.left; x <= b.bounds.right; ++x) out.push_back(*b.At(x, y));
        return out;
    }

    static std::set<std::string> Files(const std::string& folder) {
        std::set<std::string> names;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(Utf8ToWide(folder + "*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            // The star also matches the folder's own dot entries, which are directories and must
            // not count as swap files.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(WideToUtf8(data.cFileName));
        } while (FindNextFileW(h, &data));
        FindClose(h);
        return names;
    }

    static int Count(UndoEntry* head) {
        int n = 0;
        for (; head != nullptr; head = head->older) ++n;
        return n;
    }

    // Every counter equals the sum over its states; the swap folder holds
    // exactly the files of the states on disk.
    void ExpectConsistent() {
        int64_t totals[4] = {};
        std::set<std::string> onDisk;
        for (auto& d : docs) {
            int64_t sums[4] = {};
            for (int list = 0; list < 2; ++list) {
                for (UndoEntry* e = list == 0 ? d->undoList : d->redoList; e != nullptr; e = e->older) {
                    EXPECT_EQ(e->redo, list == 1);
                    if (e->older != nullptr) {
                        EXPECT_EQ(e->older->newer, e);
                    }
                    // Slots are undo memory, undo disk, redo memory, redo disk; a redo state on
                    // disk lands in 1 * 2 + 1 = 3.
                    sums[list * 2 + (e->onDisk ? 1 : 0)] += UndoKB(*e);
                    if (e->onDisk) {
                        EXPECT_TRUE(e->snapshot.Empty());
                        // Searching backwards from position 0 can match only at the start, so 0
                        // means that the name begins with the folder.
                        EXPECT_EQ(e->swapName.rfind(folder_, 0), 0u) << e->swapName;
                        onDisk.insert(e->swapName.substr(folder_.size()));
                    } else if (!e->touched) {
                        // Edges are inclusive: left 0 and right 9 make a width of 10. Touched
                        // states are exempt from this size check.
                        EXPECT_EQ(e->snapshot.Width(), e->right - e->left + 1);
                        EXPECT_EQ(e->snapshot.Height(), e->bottom - e->top + 1);
                    }
                }
            }
            EXPECT_EQ(d->undoMemKB, sums[0]);
            EXPECT_EQ(d->undoDiskKB, sums[1]);
            EXPECT_EQ(d->redoMemKB, sums[2]);
            EXPECT_EQ(d->redoDiskKB, sums[3]);
            for (int i = 0; i < 4; ++i) totals[i] += sums[i];
        }
        EXPECT_EQ(UndoMemTotal, totals[0]);
        EXPECT_EQ(UndoDiskTotal, totals[1]);
        EXPECT_EQ(RedoMemTotal, totals[2]);
        EXPECT_EQ(RedoDiskTotal, totals[3]);
        EXPECT_EQ(Files(folder_), onDisk);
    }

    std::vector<std::unique_ptr<UDBuffer>> docs;
    std::vector<std::string> boxes;
    // A derived fixture may point this at another folder, as long as UndoDir follows; the file
    // checks and the final removal use it.
    std::string folder_;

private:
    struct Saved {
        std::string dir;
        int mem, disk;
        UDBuffer* active;
        DocumentUndoHooks hooks;
    } saved_;
    UndoEnvironment previousEnvironment_;
    LangMessageBoxFunc previousBox_;
};
