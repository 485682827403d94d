/*
 * Checks how a buffer gets, shares and gives up its pixels: sizes, views with their coordinates,
 * memory supplied by the caller, alignment, moves and the default size. The own field carries the
 * ownership: 0 for a heap block used from its start (or no pixels), -1 for a heap block whose
 * pixels start 4 bytes in, and 1 for memory that belongs to someone else. A recording heap is
 * installed for the alignment and move tests. It is shared by all buffers, so these tests put the
 * former heap back before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

#include "buffer.h"

namespace {

Rect R(int l, int t, int r, int b) { return Rect{l, t, r, b}; }

TEST(Buffer, EmptyAndRefusedSizes) {
    // A side below 1 is no failure; a block too large is.
    struct Case {
        Pair<int> size;
        bool allocated;
    } cases[] = {{{0, 5}, true}, {{5, 0}, true}, {{-1, 10}, true}, {{10, -3}, true}, {{0, 0}, true},
                 // byte count beyond 32 bits
                 {{65536, 65536}, false}, {{2147483647, 2}, false}};
    // Both outcomes must leave the same empty state; only the return value tells them apart. A
    // 65536 x 65536 buffer would need 2^34 bytes at 4 bytes per pixel.
    for (const auto& c : cases) {
        Buffer b;
        EXPECT_EQ(b.Alloc(c.size), c.allocated) << c.size.x << "x" << c.size.y;
        EXPECT_EQ(b.pixels, nullptr) << c.size.x << "x" << c.size.y;
        EXPECT_EQ(b.bounds, Rect::Empty());
        EXPECT_EQ(b.own, 0);
        EXPECT_EQ(b.stride, 0);
    }
}

TEST(Buffer, AllocBySize) {
    Buffer b;
    ASSERT_TRUE(b.Alloc({7, 3}));
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(b.bounds, R(0, 0, 6, 2));
    EXPECT_EQ(b.stride, 7);
    // Pixels start on an 8-byte boundary even though one pixel takes just 4 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.pixels) % 8, 0u);
    b.pixels[20] = 0x123456;  // last pixel is writable
    b.Free();
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.bounds, Rect::Empty());
}

TEST(Buffer, Views) {
    Buffer src;
    ASSERT_TRUE(src.Alloc({100, 100}));
    // Each pixel holds its own index, y * 100 + x, so a value read through a view reveals where it
    // came from.
    for (int i = 0; i < 100 * 100; ++i) src.pixels[i] = uint32_t(i);

    struct Case {
        Rect area;
        bool keep;
        Rect bounds;
        int sx, sy;  // source pixel at the view's first pixel; -1 when empty
    } cases[] = {
        {R(10, 10, 19, 19), false, R(0, 0, 9, 9), 10, 10},
        {R(10, 10, 19, 19), true, R(10, 10, 19, 19), 10, 10},
        {R(-5, -5, 4, 4), false, R(5, 5, 9, 9), 0, 0},
        {R(-5, -5, 4, 4), true, R(0, 0, 4, 4), 0, 0},
        {Rect::Unbounded(), false, R(0, 0, 99, 99), 0, 0},
        {Rect::Unbounded(), true, R(0, 0, 99, 99), 0, 0},
        {R(95, 90, 200, 200), false, R(0, 0, 4, 9), 95, 90},
        {R(100, 0, 120, 10), false, Rect::Empty(), -1, -1},
        {R(5, 5, 4, 10), true, Rect::Empty(), -1, -1},
    };
    for (const auto& c : cases) {
        // Without keep, coordinates count from the requested corner even if it lies outside: the
        // area (-5, -5, 4, 4) is cut to (0, 0, 4, 4) and then reads (5, 5, 9, 9). With keep it
        // stays (0, 0, 4, 4).
        Buffer v(src, c.area, c.keep);
        EXPECT_EQ(v.bounds, c.bounds) << c.area.left << "," << c.area.top;
        if (c.sx < 0) {
            EXPECT_EQ(v.pixels, nullptr);
            EXPECT_EQ(v.own, 0);
        } else {
            EXPECT_EQ(v.own, 1);
            // A view steps from row to row by the source's full width, however narrow it is
            // itself.
            EXPECT_EQ(v.stride, 100);
            EXPECT_EQ(v.pixels, src.pixels + c.sy * 100 + c.sx);
        }
    }
    // A view of a view with moved coordinates.
    Buffer inner(src, R(10, 10, 19, 19), true);
    // inner kept src's coordinates, so the area is given in those, and the first pixel of sub is
    // src's (12, 12), with the value 1212.
    Buffer sub(inner, R(12, 12, 13, 13), false);
    EXPECT_EQ(sub.bounds, R(0, 0, 1, 1));
    EXPECT_EQ(*sub.pixels, uint32_t(12 * 100 + 12));
}

TEST(Buffer, ForeignMemory) {
    std::vector<uint32_t> mem(64, 7);
    Buffer b;
    // A stride of 0 means that rows follow each other directly, so it becomes the width.
    b.Alloc({8, 4}, mem.data(), 0);
    EXPECT_EQ(b.stride, 8);
    EXPECT_EQ(b.own, 1);
    EXPECT_EQ(b.bounds, R(0, 0, 7, 3));
    // Four rows of stride 16 use exactly the 64 elements. Calling Alloc again on borrowed memory
    // must not release it.
    b.Alloc({4, 4}, mem.data(), 16);
    EXPECT_EQ(b.stride, 16);
    // Null memory gives an empty buffer, whatever size and stride were passed.
    b.Alloc({4, 4}, nullptr, 16);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.bounds, Rect::Empty());
    b.Free();  // must not touch the vector's memory
    EXPECT_EQ(mem[0], 7u);
}

// A heap that hands out blocks at a chosen alignment and records releases.
struct TestHeap {
    // The state is static because the buffer takes plain functions, which have no object to keep
    // it in.
    static inline bool misalign = false;
    static inline void* lastBlock = nullptr;
    static inline void* lastReleased = nullptr;
    static inline bool fail = false;
    static void* Get(size_t n) {
        if (fail) return nullptr;
        char* raw = static_cast<char*>(std::malloc(n + 16));
        // Rounds the address up to a multiple of 16, so that the next line fully decides the
        // alignment the buffer sees.
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t(15));
        // 4 bytes past a multiple of 16 is not a multiple of 8, which makes the buffer shift its
        // pixels by another 4.
        char* block = misalign ? aligned + 4 : aligned;
        lastBlock = block;
        // Remembers which malloc address belongs to the block, since free accepts only that one.
        raws().push_back({block, raw});
        return block;
    }
    // The address must be exactly one that Get returned and that is still listed. A second
    // release, or a release of the shifted pixel address, therefore fails the test.
    static void Release(void* block) {
        lastReleased = block;
        for (auto it = raws().begin(); it != raws().end(); ++it)
            if (it->first == block) {
                std::free(it->second);
                raws().erase(it);
                return;
            }
        ADD_FAILURE() << "released a block the heap never gave";
    }
    static std::vector<std::pair<void*, char*>>& raws() {
        static std::vector<std::pair<void*, char*>> r;
        return r;
    }
};

TEST(Buffer, ShiftedBlockAndFailedHeap) {
    PixelHeap old = Buffer::SetPixelHeap({&TestHeap::Get, &TestHeap::Release});
    for (bool misalign : {false, true}) {
        TestHeap::misalign = misalign;
        Buffer b;
        ASSERT_TRUE(b.Alloc({3, 3}));
        ASSERT_NE(b.pixels, nullptr);
        EXPECT_EQ(b.own, misalign ? -1 : 0);
        EXPECT_EQ(reinterpret_cast<char*>(b.pixels), static_cast<char*>(TestHeap::lastBlock) + (misalign ? 4 : 0));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.pixels) % 8, 0u);
        void* block = TestHeap::lastBlock;
        b.Free();
        // Free has to undo the shift: the heap gets back the block's start, not the address in
        // pixels.
        EXPECT_EQ(TestHeap::lastReleased, block);
    }
    // With a failing heap, Alloc must report false and leave the buffer empty instead of keeping
    // bounds without pixels.
    TestHeap::fail = true;
    Buffer f;
    EXPECT_FALSE(f.Alloc({10, 10}));
    EXPECT_EQ(f.pixels, nullptr);
    EXPECT_EQ(f.bounds, Rect::Empty());
    TestHeap::fail = false;
    Buffer::SetPixelHeap(old);
    EXPECT_TRUE(TestHeap::raws().empty());
}

// A copy would leave two buffers releasing the same block, so ownership can only be moved, and a
// move must not throw.
static_assert(!std::is_copy_constructible_v<Buffer> && !std::is_copy_assignable_v<Buffer>);
static_assert(std::is_nothrow_move_constructible_v<Buffer> && std::is_nothrow_move_assignable_v<Buffer>);

void ExpectEmpty(const Buffer& b) {
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.own, 0);
    EXPECT_EQ(b.stride, 0);
    EXPECT_EQ(b.bounds, Rect::Empty());
}

// Moving hands the pixels over and leaves the source empty; the test heap
// reports a block released twice, and a leak shows in its list at the end.
TEST(Buffer, MoveHandsPixelsOverAndEmptiesTheSource) {
    PixelHeap old = Buffer::SetPixelHeap({&TestHeap::Get, &TestHeap::Release});
    struct Case {
        const char* what;
        bool misalign, view;
    } cases[] = {{"owned block", false, false}, {"shifted block", true, false}, {"view", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHeap::misalign = c.misalign;
        Buffer block;
        ASSERT_TRUE(block.Alloc({4, 3}));
        *block.At(1, 1) = 42;
        // In the view case block stays the owner and has to outlive source, which merely points
        // into it. In the other cases block is emptied here.
        Buffer source = c.view ? Buffer(block, R(1, 1, 3, 2), true) : std::move(block);
        const uint32_t* pixels = source.pixels;
        const int32_t own = source.own, stride = source.stride;
        const Rect bounds = source.bounds;

        Buffer constructed(std::move(source));
        // Looking at a moved-from buffer is deliberate: being empty afterwards is part of its
        // contract.
        ExpectEmpty(source);
        EXPECT_EQ(constructed.pixels, pixels);
        EXPECT_EQ(constructed.own, own);

        TestHeap::misalign = false;
        Buffer assigned;
        ASSERT_TRUE(assigned.Alloc({2, 2}));
        // The target of the assignment owns a block of its own, and the move must release that one
        // before taking over the new pixels.
        void* replaced = TestHeap::lastBlock;
        assigned = std::move(constructed);
        EXPECT_EQ(TestHeap::lastReleased, replaced);
        ExpectEmpty(constructed);
        Buffer& same = assigned;
        // Source and target are the same object here. A move that first released its target would
        // lose the pixels it is about to take.
        assigned = std::move(same);
        EXPECT_EQ(assigned.pixels, pixels);
        EXPECT_EQ(assigned.own, own);
        EXPECT_EQ(assigned.stride, stride);
        EXPECT_EQ(assigned.bounds, bounds);
        // The view kept block's coordinates, so (1, 1) names the same pixel in all three cases.
        EXPECT_EQ(*assigned.At(1, 1), 42u);
        source.Free();  // the emptied sources release nothing
        constructed.Free();
    }
    TestHeap::misalign = false;
    Buffer::SetPixelHeap(old);
    // The buffers of each round have been destroyed by now, so a block still listed was never
    // released.
    EXPECT_TRUE(TestHeap::raws().empty());
}

TEST(Buffer, DefaultSize) {
    EXPECT_EQ(Buffer::GetDefaultX(), 256);
    EXPECT_EQ(Buffer::GetDefaultY(), 192);
    Buffer::SetDefaultX(640);
    Buffer::SetDefaultY(480);
    EXPECT_EQ(Buffer::default_x, 640);
    EXPECT_EQ(Buffer::default_y, 480);
    // The default size is shared by the whole program, so the starting values are put back for
    // later tests.
    Buffer::SetDefaultX(256);
    Buffer::SetDefaultY(192);
}

}  // namespace
