#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry.h"
#include "matrix2d.h"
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

namespace holes {
struct Key;  // a picture's holes (holes.h)
}
struct HFONT__;  // a system font (Windows)
class RFont;      // a bitmap font of the library (rfont.h)

// The system could not give a drawing resource (device context).
class QGFX_API EGdiError : public std::runtime_error {
public:
    explicit EGdiError(const std::string& message) : std::runtime_error(message) {}
};

// The heap that pixel blocks come from. Replaceable so that the shifted-block
// path can be exercised; both deliverables share the C runtime heap by default.
struct PixelHeap {
    void* (*get)(size_t bytes);
    void (*release)(void* block);
    // A block of zeros; without it, get and a clear. The runtime's own hands
    // out fresh pages that are zero already, so a large picture that is only
    // partly drawn never touches the rest.
    void* (*getZeroed)(size_t bytes) = nullptr;
};

// The 32-bit raster of the whole system. Not copyable: moving hands the pixels
// over and leaves the source empty, views borrow them, Clone copies them.
class QGFX_API Buffer {
public:
    uint32_t* pixels = nullptr;
    int32_t stride = 0;
    Rect bounds = Rect::Empty();
    int32_t own = 0;  // 0 owns the block at pixels, -1 owns it 4 bytes lower, 1 borrows

    static int default_x;
    static int default_y;

    Buffer();
    Buffer(Buffer&& source) noexcept;
    Buffer(Buffer& source, Rect area, bool keep);
    ~Buffer();
    Buffer& operator=(Buffer&& source) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // False when the heap cannot give the block: the buffer is then empty. A
    // side below 1 gives the empty buffer and is no failure.
    [[nodiscard]] bool Alloc(Pair<int> size);
    // The same with every pixel 0.
    [[nodiscard]] bool AllocCleared(Pair<int> size);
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

    // Full path of the library's private settings file, as WIN.INI names it.
    static std::string config_file;
    static const char* GetConfigFile();

    static int GetDefaultX();
    static int GetDefaultY();
    static void SetDefaultX(int value);
    static void SetDefaultY(int value);

    // Installs a pixel heap and returns the previous one (tests only).
    static PixelHeap SetPixelHeap(PixelHeap heap);

    // Drawing. Everything clips to bounds. A colour with bit 31 set is not
    // stored: its low 31 bits are combined with the pixels by exclusive or.
    void PutPixel(Pair<int> at, uint32_t colour);
    void VLine(int x, int y1, int y2, uint32_t colour);
    void Box(Rect area, uint32_t colour);
    void Rectangle(Rect area, uint32_t colour);
    void Line(Pair<int> from, Pair<int> to, uint32_t colour);

    // Whole-buffer colour operations; all compare whole 32-bit values.
    void ChColor(uint32_t from, uint32_t to);
    void XChColor(uint32_t a, uint32_t b);
    bool CheckMask(uint32_t mask) const;
    // op 1 and, 2 or, 3 xor with value; 4 shift by value bits (negative: right).
    void Bool(int op, uint32_t value);
    void OutlineEQ(uint32_t a, uint32_t b);
    void OutlineNE(uint32_t a, uint32_t b);
    void VClr(int value);

    // Copying between buffers, coordinate for coordinate. Key 0xFFFFFFFF copies all.
    void Copy(Buffer& source, Pair<int> at, uint32_t key);
    void Swap(Buffer& other);
    void CopyLine(Buffer& source, Pair<int> from, Pair<int> to, Pair<int> offset);

    // Resampling. Key 0xFFFFFFFF = none; mode 0 nearest, above 0 averaging or
    // filtered, below 0 chosen from the ratio.
    void Scale(Buffer& source, Pair<int> size, Pair<int> at, uint32_t key, int mode);
    void XFormLin(Buffer& source, const Matrix2D& matrix, Pair<int> offset, uint32_t key, int mode);
    // The same with the source's holes counted as absent where pixels are
    // averaged: a pixel is a hole (of the key's colour) where most of its
    // samples are holes, otherwise the mean of its opaque samples.
    void Scale(Buffer& source, Pair<int> size, Pair<int> at, uint32_t key, int mode, const holes::Key& holes);
    void XFormLin(Buffer& source, const Matrix2D& matrix, Pair<int> offset, uint32_t key, int mode,
                  const holes::Key& holes);
    // Row spans of a quadrilateral clipped to bounds: one (first, last) pair per
    // row, or in two-sample mode two pairs per row in half pixels. Empty when
    // nothing is covered.
    std::vector<int32_t> Render(const Pair<double>* corners, Pair<int>& origin, int& rows, int mode) const;

    // Text (UTF-8) in a system font with hard edges in exactly the colour (Windows
    // only), and in the library's bitmap fonts (portable).
    void OutText(HFONT__* font, Pair<int> at, const std::string& text, uint32_t colour);
    static Pair<int> GetTextExtent(HFONT__* font, const std::string& text);
    void OutChar(RFont& font, Pair<int> at, int c, uint32_t colour);
    void OutText(RFont& font, Pair<int> at, const std::string& text, uint32_t colour);
    static Pair<int> GetTextExtent(RFont& font, const std::string& text);

private:
    bool AllocBlock(Pair<int> size, bool zeroed);
};
