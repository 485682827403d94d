#include "jpeg_fdct.h"

namespace jpeg {
namespace {

using namespace fdct;

// 16-bit wrap-around and saturation, as the vector code's adds and packs do.
inline int Wrap(int v) { return int16_t(uint16_t(unsigned(v))); }
inline int Saturate(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
inline int Descale(int v, int bits) { return Saturate((v + (1 << (bits - 1))) >> bits); }

// One 8-point pass; in[k * step] are the inputs, out[k * ostep] the outputs.
// The column pass scales coefficients 0 and 4 up by its fraction bits, the
// row pass down to the output's.
template <bool columns>
void Pass(const int16_t* in, int step, int16_t* out, int ostep) {
    int x[8];
    for (int k = 0; k < 8; ++k) x[k] = in[k * step];
    const int t0 = Wrap(x[0] + x[7]), t1 = Wrap(x[1] + x[6]), t2 = Wrap(x[2] + x[5]), t3 = Wrap(x[3] + x[4]);
    const int t4 = Wrap(x[3] - x[4]), t5 = Wrap(x[2] - x[5]), t6 = Wrap(x[1] - x[6]), t7 = Wrap(x[0] - x[7]);
    const int e0 = Wrap(t0 + t3), e1 = Wrap(t1 + t2), e2 = Wrap(t1 - t2), e3 = Wrap(t0 - t3);
    // 32-bit sums of products of 16-bit values (which wrap in 32 bits only past any sample's reach).
    const auto sum = [](int a, int ka, int b, int kb) { return int(unsigned(a * ka) + unsigned(b * kb)); };
    const int y2 = sum(e3, kC2, e2, kC6), y6 = sum(e3, kC6, e2, -kC2);
    const int y1 = int(unsigned(sum(t7, kC1, t6, kC3)) + unsigned(sum(t5, kC5, t4, kC7)));
    const int y3 = int(unsigned(sum(t7, kC3, t6, -kC7)) + unsigned(sum(t5, -kC1, t4, -kC5)));
    const int y5 = int(unsigned(sum(t7, kC5, t6, -kC1)) + unsigned(sum(t5, kC7, t4, kC3)));
    const int y7 = int(unsigned(sum(t7, kC7, t6, -kC5)) + unsigned(sum(t5, kC3, t4, -kC1)));
    constexpr int bits = columns ? kConstBits - kColumnFractionBits : kConstBits + kRowShift;
    if (columns) {
        out[0] = int16_t(Wrap(e0 + e1) * (1 << kColumnFractionBits));
        out[4 * ostep] = int16_t(Wrap(e0 - e1) * (1 << kColumnFractionBits));
    } else {
        constexpr int half = 1 << (kRowShift - 1);
        out[0] = int16_t(Wrap(Wrap(e0 + e1) + half) >> kRowShift);
        out[4 * ostep] = int16_t(Wrap(Wrap(e0 - e1) + half) >> kRowShift);
    }
    out[ostep] = int16_t(Descale(y1, bits));
    out[2 * ostep] = int16_t(Descale(y2, bits));
    out[3 * ostep] = int16_t(Descale(y3, bits));
    out[5 * ostep] = int16_t(Descale(y5, bits));
    out[6 * ostep] = int16_t(Descale(y6, bits));
    out[7 * ostep] = int16_t(Descale(y7, bits));
}

}  // namespace

void ForwardTransformPlain(const int16_t* samples, int16_t* transposed) {
    // Column c's coefficients go to row v of mid; row v of mid then gives
    // column v of the transposed output.
    int16_t mid[64];
    for (int c = 0; c < 8; ++c) Pass<true>(samples + c, 8, mid + c, 8);
    for (int v = 0; v < 8; ++v) Pass<false>(mid + v * 8, 1, transposed + v, 8);
}

}  // namespace jpeg
