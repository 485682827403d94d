/*
 * Allocates, borrows and releases the pixel blocks behind Buffer, and keeps the default size. The
 * own field ties this together: an allocation sets it to 0 or -1, a view sets it to 1, and Free
 * reads it to decide which address, if any, goes back to the heap. Allocations and views call Free
 * first, so a buffer can be reused directly. A view holds a bare pointer, so the pixels it borrows
 * must outlive it.
 */
#include "buffer.h"

#include "libsettings.h"

#include <cstdlib>
#include <cstring>
#include <utility>

int Buffer::default_x = 256;
int Buffer::default_y = 192;

namespace {
void* ZeroedBlock(size_t bytes) { return std::calloc(bytes, 1); }
PixelHeap g_heap{&std::malloc, &std::free, &ZeroedBlock};
}

// Free returns a block to whichever heap is installed at that moment, so change heaps only while
// no buffer owns a block.
PixelHeap Buffer::SetPixelHeap(PixelHeap heap) {
    PixelHeap old = g_heap;
    g_heap = heap;
    return old;
}

Buffer::Buffer() = default;

Buffer::Buffer(Buffer&& source) noexcept { *this = std::move(source); }

Buffer::Buffer(Buffer& source, Rect area, bool keep) : own(1) { Alloc(source, area, keep); }

Buffer::~Buffer() { Free(); }

Buffer& Buffer::operator=(Buffer&& source) noexcept {
    // Without this test Free would release the very block about to be taken over.
    if (&source == this) return *this;
    Free();
    own = source.own;
    pixels = source.pixels;
    stride = source.stride;
    bounds = source.bounds;
    // The source forgets the block, so only this buffer ever frees it.
    source.pixels = nullptr;
    source.stride = 0;
    source.bounds = Rect::Empty();
    source.own = 0;
    return *this;
}

void Buffer::Free() {
    if (pixels != nullptr) {
        if (own == 0)
            g_heap.release(pixels);
        else if (own == -1)
            g_heap.release(reinterpret_cast<char*>(pixels) - 4);
    }
    pixels = nullptr;
    stride = 0;
    bounds = Rect::Empty();
    own = 0;
}

bool Buffer::Alloc(Pair<int> size) { return AllocBlock(size, false); }

bool Buffer::AllocCleared(Pair<int> size) { return AllocBlock(size, true); }

bool Buffer::AllocBlock(Pair<int> size, bool zeroed) {
    Free();
    if (size.x < 1 || size.y < 1) return true;
    // The block, with 16 bytes of slack for the alignment shift, must fit in 32 bits.
    const uint64_t bytes = (uint64_t(uint32_t(size.x)) * uint32_t(size.y) + 4) * 4;
    // The product cannot wrap in 64 bits. A 32768 by 32768 picture needs 2^32 + 16 bytes and is
    // refused; one row less fits.
    if (bytes > 0xFFFFFFFFull) return false;
    void* block = zeroed && g_heap.getZeroed ? g_heap.getZeroed(size_t(bytes)) : g_heap.get(size_t(bytes));
    if (block == nullptr) return false;
    if (zeroed && !g_heap.getZeroed) std::memset(block, 0, size_t(bytes));
    // A block at 0x1004 gets its pixels at 0x1008, a multiple of 8; own = -1 makes Free step back
    // those 4 bytes.
    if (reinterpret_cast<uintptr_t>(block) & 4) {
        pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(block) + 4);
        own = -1;
    } else {
        pixels = static_cast<uint32_t*>(block);
        own = 0;
    }
    stride = size.x;
    bounds = Rect{0, 0, size.x - 1, size.y - 1};
    return true;
}

void Buffer::Alloc(Buffer& source, Rect area, bool keep) {
    Free();
    const Rect& s = source.bounds;
    Rect b{area.left > s.left ? area.left : s.left, area.top > s.top ? area.top : s.top,
           area.right < s.right ? area.right : s.right, area.bottom < s.bottom ? area.bottom : s.bottom};
    if (source.pixels == nullptr || b.left > b.right || b.top > b.bottom) return;
    own = 1;
    stride = source.stride;
    pixels = source.pixels + (ptrdiff_t(b.top) - s.top) * source.stride + (ptrdiff_t(b.left) - s.left);
    if (!keep) {
        // The requested corner becomes (0, 0) even when it was clipped away: area.left -5 on a
        // source starting at 0 gives a view whose left bound is 5. With an unbounded left, the
        // clipped corner becomes the origin.
        const int32_t ox = area.left == Rect::UnboundedLeft ? b.left : area.left;
        const int32_t oy = area.left == Rect::UnboundedLeft ? b.top : area.top;
        b.left -= ox;
        b.right -= ox;
        b.top -= oy;
        b.bottom -= oy;
    }
    bounds = b;
}

void Buffer::Alloc(Pair<int> size, uint32_t* memory, int memStride) {
    Free();
    if (memory == nullptr) return;
    own = 1;
    pixels = memory;
    stride = memStride != 0 ? memStride : size.x;
    bounds = Rect{0, 0, size.x - 1, size.y - 1};
}

// The settings are read before the first look at the defaults, so that a later
// first read cannot overwrite a value set here.
int Buffer::GetDefaultX() {
    LoadLibrarySettings();
    return default_x;
}
int Buffer::GetDefaultY() {
    LoadLibrarySettings();
    return default_y;
}
void Buffer::SetDefaultX(int value) {
    LoadLibrarySettings();
    default_x = value;
}
void Buffer::SetDefaultY(int value) {
    LoadLibrarySettings();
    default_y = value;
}
