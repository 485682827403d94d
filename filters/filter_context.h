#pragma once
// The record that compiled expression filter code runs on. The code blocks
// address every field by byte offset (see expr_block_abi.h), and the filter
// plug-in template must lay it out the same way, so the layout is pinned here.
// Pointers are 64 bits wide; every other field keeps its 32-bit size and order.
#include <cstddef>
#include <cstdint>

struct alignas(16) FilterContext {
    const uint32_t* source;    // first (top-left) pixel of the source
    int32_t sourceStride;      // in pixels
    int32_t reserved;          // keeps the pixel address 8-byte aligned
    const uint32_t* pixel;     // current source pixel, stored by the prologue
    int32_t r, g, b;           // current pixel's channels, 0..255
    int32_t x, y;              // current column and row
    int32_t X, Y;              // source width and height
    int32_t i, u, v;           // luminance and colour differences of the pixel
    int32_t d, m;              // angle and distance from the centre
    int32_t M;                 // trunc(sqrt(X*X + Y*Y) / 2)
    uint32_t seed;             // rnd state, 0 at the start of every run
    int32_t edgeFlags;         // for cnv: 8 first column, 4 last, 2 first row, 1 last
    float angleScale;          // 512/pi: angles count 1024ths of a turn
    int32_t ctl[8];            // the eight slider values
    int32_t cells[1024];       // put/get storage, 0 at the start of every run
    int32_t sinTable[1280];    // trunc(512 sin(2 pi k / 1024)); cosine k = entry k + 256
    int32_t tanTable[1024];    // ~1024 tan(2 pi k / 1024)
    uint16_t weightTables[9][256];  // 76k,150k,29k | 19k,37k,56k | 78k,65k,13k

    // Bit flags of edgeFlags.
    static constexpr int32_t FirstColumn = 8;
    static constexpr int32_t LastColumn = 4;
    static constexpr int32_t FirstRow = 2;
    static constexpr int32_t LastRow = 1;

    // Fills the fixed tables and clears everything else.
    FilterContext();
    // Zeroes the per-run fields and sets the source; keeps the fixed tables.
    void BeginRun(const uint32_t* firstPixel, int32_t stride, int32_t width, int32_t height,
                  const int32_t sliders[8]);
};

// Byte offsets used by the generated code.
namespace FilterContextOffset {
constexpr int32_t Source = 0;
constexpr int32_t Stride = 8;
constexpr int32_t Pixel = 16;
constexpr int32_t R = 24, G = 28, B = 32;
constexpr int32_t X = 36, Y = 40;
constexpr int32_t Width = 44, Height = 48;
constexpr int32_t I = 52, U = 56, V = 60;
constexpr int32_t D = 64, M = 68;
constexpr int32_t MaxM = 72;
constexpr int32_t Seed = 76;
constexpr int32_t EdgeFlags = 80;
constexpr int32_t AngleScale = 84;
constexpr int32_t Ctl = 88;
constexpr int32_t Cells = 120;
constexpr int32_t Sin = 4216;
constexpr int32_t Cos = Sin + 256 * 4;
constexpr int32_t Tan = 9336;
constexpr int32_t Weights = 13432;
constexpr int32_t Size = 18048;
}  // namespace FilterContextOffset

#define QX_PIN(field, off) static_assert(offsetof(FilterContext, field) == FilterContextOffset::off)
QX_PIN(source, Source);
QX_PIN(sourceStride, Stride);
QX_PIN(pixel, Pixel);
QX_PIN(r, R);
QX_PIN(g, G);
QX_PIN(b, B);
QX_PIN(x, X);
QX_PIN(y, Y);
QX_PIN(X, Width);
QX_PIN(Y, Height);
QX_PIN(i, I);
QX_PIN(u, U);
QX_PIN(v, V);
QX_PIN(d, D);
QX_PIN(m, M);
QX_PIN(M, MaxM);
QX_PIN(seed, Seed);
QX_PIN(edgeFlags, EdgeFlags);
QX_PIN(angleScale, AngleScale);
QX_PIN(ctl, Ctl);
QX_PIN(cells, Cells);
QX_PIN(sinTable, Sin);
QX_PIN(tanTable, Tan);
QX_PIN(weightTables, Weights);
#undef QX_PIN
static_assert(sizeof(FilterContext) == FilterContextOffset::Size);
static_assert(sizeof(float) == 4);

// The program's one context (the tables are handed to plug-in components too).
FilterContext& SharedFilterContext();
