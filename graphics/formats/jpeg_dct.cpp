#include "jpeg_dct.h"

namespace jpeg {
namespace {

// Unsigned arithmetic gives the wrap-around of 32-bit products and sums;
// right shifts are arithmetic on the signed value.
using u32 = uint32_t;
inline u32 W(int v) { return u32(v); }
inline int16_t Descale17(u32 v) { return int16_t(int32_t(v + 65536u) >> 17); }
inline u32 Descale14(u32 v) { return u32(int32_t(v + 8192u) >> 14); }

// One 8-point inverse transform; in[k * step] are the inputs, out[k * ostep] the outputs.
template <int step, int ostep>
inline void Inverse8(const int16_t* in, int16_t* out) {
    const u32 x0 = W(in[0]), x1 = W(in[step]), x2 = W(in[2 * step]), x3 = W(in[3 * step]);
    const u32 x4 = W(in[4 * step]), x5 = W(in[5 * step]), x6 = W(in[6 * step]), x7 = W(in[7 * step]);
    const u32 f = 60547u * x2 + 25080u * x6, h = 25080u * x2 - 60547u * x6;
    const u32 g = 46341u * (x0 + x4), l = 46341u * (x0 - x4);
    const u32 s = Descale14(46341u * (x3 + x5)), d = Descale14(46341u * (x3 - x5));
    const u32 a1 = 4u * x1, a7 = 4u * x7;
    const u32 u = a1 + s, w = a7 + d, p = a1 - s, q = a7 - d;
    const u32 B = 16069u * u + 3196u * w, C = 3196u * u - 16069u * w;
    const u32 D = 9102u * p + 13623u * q, E = 13623u * p - 9102u * q;
    out[0] = Descale17(f + g + B);
    out[ostep] = Descale17(h + l + E);
    out[2 * ostep] = Descale17(l - h + D);
    out[3 * ostep] = Descale17(g - f + C);
    out[4 * ostep] = Descale17(g - f - C);
    out[5 * ostep] = Descale17(l - h - D);
    out[6 * ostep] = Descale17(h + l - E);
    out[7 * ostep] = Descale17(f + g - B);
}

// One 8-point forward transform.
template <int step, int ostep>
inline void Forward8(const int16_t* in, int16_t* out) {
    const int x0 = in[0], x1 = in[step], x2 = in[2 * step], x3 = in[3 * step];
    const int x4 = in[4 * step], x5 = in[5 * step], x6 = in[6 * step], x7 = in[7 * step];
    const u32 t0 = W(x0 + x7), t1 = W(x1 + x6), t2 = W(x2 + x5), t3 = W(x3 + x4);
    const u32 t4 = W(x3 - x4), t5 = W(x2 - x5), t6 = W(x1 - x6), t7 = W(x0 - x7);
    const u32 e0 = t0 + t3, e1 = t1 + t2, e2 = t1 - t2, e3 = t0 - t3;
    const u32 s = Descale14(46341u * (t6 + t5)), d = Descale14(46341u * (t6 - t5));
    const u32 a = 4u * t4 + d, b = 4u * t4 - d, c = 4u * t7 - s, e = 4u * t7 + s;
    out[0] = Descale17(46341u * (e0 + e1));
    out[4 * ostep] = Descale17(46341u * (e0 - e1));
    out[2 * ostep] = Descale17(25080u * e2 + 60547u * e3);
    out[6 * ostep] = Descale17(25080u * e3 - 60547u * e2);
    out[ostep] = Descale17(16069u * e + 3196u * a);
    out[7 * ostep] = Descale17(3196u * e - 16069u * a);
    out[5 * ostep] = Descale17(9102u * c + 13623u * b);
    out[3 * ostep] = Descale17(13623u * c - 9102u * b);
}

}  // namespace

// The rows pass writes transposed and the second pass transposes back; keeping the
// first pass's results untransposed and running the second pass down the columns
// gives the same numbers and lets the columns run side by side.
void InverseDCT(int16_t* block) {
    alignas(16) int16_t rows[64];
    for (int r = 0; r < 8; ++r) {
        const int16_t* in = block + r * 8;
        int16_t* out = rows + r * 8;
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            // Only x0: every output is the same descaled product (0 for a zero row).
            const int16_t v = Descale17(46341u * W(in[0]));
            for (int k = 0; k < 8; ++k) out[k] = v;
            continue;
        }
        Inverse8<1, 1>(in, out);
    }
    for (int c = 0; c < 8; ++c) Inverse8<8, 8>(rows + c, block + c);
}

void ForwardDCT(int16_t* block) {
    alignas(16) int16_t rows[64];
    for (int r = 0; r < 8; ++r) Forward8<1, 1>(block + r * 8, rows + r * 8);
    for (int c = 0; c < 8; ++c) Forward8<8, 8>(rows + c, block + c);
}

}  // namespace jpeg
