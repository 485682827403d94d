#pragma once
#include <cstddef>
#include <cstdint>

#include "geometry.h"
#include "qgfx_api.h"

// Tag bits in the top byte of a pixel.
namespace PixelTag {
constexpr uint32_t Transparent = 0x01000000u;
constexpr uint32_t Mark = 0x02000000u;
constexpr uint32_t Selected = 0x04000000u;
constexpr uint32_t TagMask = 0xFF000000u;
constexpr uint32_t ColorMask = 0x00FFFFFFu;
constexpr uint32_t XorDraw = 0x80000000u;  // drawing colour combined by exclusive or
}  // namespace PixelTag

// The heap that pixel blocks come from. Replaceable so that the shifted-block
// path can be exercised; both deliverables share the C runtime heap by default.
struct PixelHeap {
    void* (*get)(size_t bytes);
    void (*release)(void* block);
};

// The 32-bit raster of the whole system. No deep copies: assignment hands the
// pixels over, views borrow them.
class QGFX_API Buffer {
public:
    uint32_t* pixels = nullptr;
    int32_t stride = 0;
    Rect bounds = Rect::Empty();
    int32_t own = 0;  // 0 owns the block at pixels, -1 owns it 4 bytes lower, 1 borrows

    static int default_x;
    static int default_y;

    Buffer();
    Buffer(Buffer& source);
    Buffer(Buffer& source, Rect area, bool keep);
    ~Buffer();
    Buffer& operator=(Buffer& source);

    void Alloc(Pair<int> size);
    void Alloc(Buffer& source, Rect area, bool keep);
    void Alloc(Pair<int> size, uint32_t* memory, int stride);
    void Free();

    int Width() const { return bounds.right - bounds.left + 1; }
    int Height() const { return bounds.bottom - bounds.top + 1; }
    bool Empty() const { return pixels == nullptr; }
    // Address of pixel (x, y) in bounds coordinates; no checking.
    uint32_t* At(int x, int y) const {
        return pixels + (ptrdiff_t(y) - bounds.top) * stride + (ptrdiff_t(x) - bounds.left);
    }

    static int GetDefaultX();
    static int GetDefaultY();
    static void SetDefaultX(int value);
    static void SetDefaultY(int value);

    // Installs a pixel heap and returns the previous one (tests only).
    static PixelHeap SetPixelHeap(PixelHeap heap);
};
