// Affine transforms: scan conversion of the target quadrilateral and
// resampling of the source through the inverse matrix.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "buffer.h"
#include "holes.h"

namespace {

// floor() of a double as a 64-bit integer, held within +-2^62 so that
// unbounded or huge values cannot overflow the conversion.
inline int64_t FloorClamped(double d) {
    constexpr double limit = 4611686018427387904.0;  // 2^62
    if (!(d > -limit)) return -(int64_t(1) << 62);
    if (!(d < limit)) return int64_t(1) << 62;
    return int64_t(std::floor(d));
}

// 16.16 fixed point, truncated toward zero, held in 64 bits.
inline int64_t Fixed(double d) {
    constexpr double limit = 4611686018427387904.0;
    const double v = d * 65536.0;
    if (!(v > -limit)) return -(int64_t(1) << 62);
    if (!(v < limit)) return int64_t(1) << 62;
    return int64_t(v);
}

inline int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

inline uint32_t Spread(uint32_t p) { return (p & 0xFFu) | ((p & 0xFF00u) << 2) | ((p & 0xFF0000u) << 4); }

inline uint32_t Average(uint32_t sum) {
    sum += 0x00200802u;
    return ((sum >> 2) & 0xFFu) | ((sum >> 4) & 0xFF00u) | ((sum >> 6) & 0xFF0000u);
}

constexpr int32_t NoFirst = 0, NoLast = -1;  // an empty span

inline int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The steps i of [first, last] (clipped to 0 .. n - 1) at which the 16.16
// position p + i * d has its whole part in 0 .. length - 1. Empty (first >
// last) when none; everything when the numbers are too large to reason
// about exactly, so that the caller keeps clamping there.
struct Steps {
    int64_t first, last;
};
inline Steps InsideSteps(int64_t p, int64_t d, int64_t length, int64_t n) {
    constexpr int64_t big = int64_t(1) << 50;
    if (p <= -big || p >= big || d <= -(int64_t(1) << 31) || d >= (int64_t(1) << 31) || length >= (int64_t(1) << 31))
        return {1, 0};
    const int64_t lo = 0, hi = length * 65536 - 1;
    int64_t first = 0, last = n - 1;
    if (d == 0) {
        if (p < lo || p > hi) return {1, 0};
    } else if (d > 0) {
        first = std::max(first, CeilDiv(lo - p, d));
        last = std::min(last, FloorDiv(hi - p, d));
    } else {
        first = std::max(first, CeilDiv(hi - p, d));
        last = std::min(last, FloorDiv(lo - p, d));
    }
    return {first, last};
}

}  // namespace

std::vector<int32_t> Buffer::Render(const Pair<double>* corners, Pair<int>& origin, int& rows, int mode) const {
    rows = 0;
    origin = Pair<int>{0, 0};
    std::vector<int32_t> result;
    if (pixels == nullptr) return result;
    const int k = mode != 0 ? 2 : 1;
    const int64_t height = Height();
    const int64_t samples = height * k;
    // Sample row s lies at y = (k * top + s + 0.5) / k.
    std::vector<double> lo(size_t(samples), std::numeric_limits<double>::infinity());
    std::vector<double> hi(size_t(samples), -std::numeric_limits<double>::infinity());
    const double base = double(k) * bounds.top;

    for (int e = 0; e < 4; ++e) {
        const Pair<double> p = corners[e], q = corners[(e + 1) & 3];
        if (p.y == q.y) continue;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) continue;
        const double u = p.y < q.y ? p.y : q.y, t = p.y < q.y ? q.y : p.y;
        // Sample rows strictly below u and at or above t.
        const int64_t s0 = Clamp(FloorClamped(k * u - 0.5 - base) + 1, 0, samples);
        const int64_t s1 = Clamp(FloorClamped(k * t - 0.5 - base), -1, samples - 1);
        const double slope = (q.x - p.x) / (q.y - p.y);
        for (int64_t s = s0; s <= s1; ++s) {
            const double y = (base + double(s) + 0.5) / k;
            const double x = p.x + (y - p.y) * slope;
            if (x < lo[size_t(s)]) lo[size_t(s)] = x;
            if (x > hi[size_t(s)]) hi[size_t(s)] = x;
        }
    }

    // Columns strictly right of the minimum and at or left of the maximum,
    // in half pixels in two-sample mode.
    const int64_t cmin = int64_t(bounds.left) * k, cmax = int64_t(bounds.right) * k + (k - 1);
    std::vector<int32_t> spans(size_t(samples) * 2);
    int64_t firstRow = -1, lastRow = -1, minColumn = std::numeric_limits<int64_t>::max();
    for (int64_t s = 0; s < samples; ++s) {
        int32_t f = NoFirst, l = NoLast;
        if (lo[size_t(s)] < hi[size_t(s)]) {
            const int64_t a = Clamp(FloorClamped(k * lo[size_t(s)] + 0.5), cmin, cmax + 1);
            const int64_t b = Clamp(FloorClamped(k * hi[size_t(s)] - 0.5), cmin - 1, cmax);
            if (a <= b) {
                f = int32_t(a);
                l = int32_t(b);
                const int64_t row = s / k;
                if (firstRow < 0) firstRow = row;
                lastRow = row;
                const int64_t column = k == 2 ? (a >> 1) : a;
                if (column < minColumn) minColumn = column;
            }
        }
        spans[size_t(s) * 2] = f;
        spans[size_t(s) * 2 + 1] = l;
    }
    if (firstRow < 0) return result;
    result.assign(spans.begin() + firstRow * k * 2, spans.begin() + (lastRow + 1) * k * 2);
    origin = Pair<int>{int(minColumn), int(bounds.top + firstRow)};
    rows = int(lastRow - firstRow + 1);
    return result;
}

void Buffer::XFormLin(Buffer& source, const Matrix2D& matrix, Pair<int> offset, uint32_t key, int mode) {
    XFormLin(source, matrix, offset, key, mode, holes::Key());
}

void Buffer::XFormLin(Buffer& source, const Matrix2D& matrix, Pair<int> offset, uint32_t key, int mode,
                      const holes::Key& holes) {
    if (pixels == nullptr || source.pixels == nullptr) return;
    const double(&m)[2][2] = matrix.m;
    if (mode < 0) {
        // Filter when either row scales noticeably.
        const double r0 = std::hypot(m[0][0], m[0][1]), r1 = std::hypot(m[1][0], m[1][1]);
        mode = (r0 > 0.67 && r0 < 1.5 && r1 > 0.67 && r1 < 1.5) ? 0 : 1;
    }
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    if (det == 0 || !std::isfinite(det)) return;  // a degenerate quadrilateral covers nothing
    const double i00 = m[1][1] / det, i01 = -m[0][1] / det, i10 = -m[1][0] / det, i11 = m[0][0] / det;
    if (!std::isfinite(i00) || !std::isfinite(i01) || !std::isfinite(i10) || !std::isfinite(i11)) return;

    const Rect& sb = source.bounds;
    const double cx[4] = {sb.left + 0.05, sb.right + 0.95, sb.right + 0.95, sb.left + 0.05};
    const double cy[4] = {sb.top + 0.05, sb.top + 0.05, sb.bottom + 0.95, sb.bottom + 0.95};
    Pair<double> corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = Pair<double>{cx[i] * m[0][0] + cy[i] * m[1][0] + offset.x,
                                  cx[i] * m[0][1] + cy[i] * m[1][1] + offset.y};

    Pair<int> origin;
    int rows = 0;
    const std::vector<int32_t> spans = Render(corners, origin, rows, mode);
    if (rows == 0) return;

    const bool keyed = key != 0xFFFFFFFFu;
    // Positions are kept relative to the source's top-left pixel.
    const int64_t sw = source.Width(), sh = source.Height();
    const int64_t originU = int64_t(sb.left) * 65536, originV = int64_t(sb.top) * 65536;
    const uint32_t* const sp = source.pixels;
    const int64_t sstride = source.stride;
    // Source pixel under a 16.16 position, never outside the source.
    auto sample = [&](int64_t u, int64_t v) { return sp[Clamp(v >> 16, 0, sh - 1) * sstride + Clamp(u >> 16, 0, sw - 1)]; };
    // 16.16 source position of the target point (x, y).
    auto position = [&](double x, double y, int64_t& u, int64_t& v) {
        const double dx = x - offset.x, dy = y - offset.y;
        u = Fixed(dx * i00 + dy * i10) - originU;
        v = Fixed(dx * i01 + dy * i11) - originV;
    };

    if (mode == 0) {
        const int64_t du = Fixed(i00), dv = Fixed(i01);
        for (int r = 0; r < rows; ++r) {
            const int32_t a = spans[size_t(r) * 2], b = spans[size_t(r) * 2 + 1];
            if (a > b) continue;
            const int y = origin.y + r;
            int64_t u, v;
            position(a + 0.5, y + 0.5, u, v);
            uint32_t* dst = At(a, y);
            const int64_t n = int64_t(b) - a + 1;
            if (keyed) {
                for (int64_t i = 0; i < n; ++i, u += du, v += dv) {
                    const uint32_t s = sample(u, v);
                    if (s != key) dst[i] = s;
                }
            } else {
                // Clamping only where the samples leave the source: at most
                // the ends of a span.
                const Steps su = InsideSteps(u, du, sw, n), sv = InsideSteps(v, dv, sh, n);
                const int64_t first = std::max(su.first, sv.first), last = std::min(su.last, sv.last);
                int64_t i = 0;
                if (first <= last) {
                    for (; i < first; ++i, u += du, v += dv) dst[i] = sample(u, v);
                    for (; i <= last; ++i, u += du, v += dv) dst[i] = sp[(v >> 16) * sstride + (u >> 16)];
                }
                for (; i < n; ++i, u += du, v += dv) dst[i] = sample(u, v);
            }
        }
        return;
    }

    // Four samples per pixel at the quarter points; samples outside their
    // half-row span or of the key colour contribute the pixel's own value.
    // With holes the pixel is a hole where most samples are, otherwise the
    // mean of the opaque ones.
    holes::Mix mix(holes);
    const int64_t du = Fixed(i00 * 0.5), dv = Fixed(i01 * 0.5);
    for (int r = 0; r < rows; ++r) {
        const int32_t* half = &spans[size_t(r) * 4];
        const bool e0 = half[0] > half[1], e1 = half[2] > half[3];
        if (e0 && e1) continue;
        const int64_t first = e0 ? half[2] >> 1 : e1 ? half[0] >> 1 : std::min(half[0], half[2]) >> 1;
        const int64_t last = e0 ? half[3] >> 1 : e1 ? half[1] >> 1 : std::max(half[1], half[3]) >> 1;
        // Pixels whose four samples lie inside both half-row spans.
        int64_t innerFirst = last + 1, innerLast = last;
        if (!e0 && !e1) {
            const int64_t a = std::max(half[0], half[2]), b = std::min(half[1], half[3]);
            innerFirst = std::max(first, (a + 1) >> 1);
            innerLast = std::min(last, (b - 1) >> 1);
            if (innerFirst > innerLast) {
                innerFirst = last + 1;
                innerLast = last;
            }
        }
        const int y = origin.y + r;
        int64_t u0, v0, u1, v1;
        position(double(first) + 0.25, y + 0.25, u0, v0);
        position(double(first) + 0.25, y + 0.75, u1, v1);
        uint32_t* dst = At(int(first), y);
        auto edgePixel = [&](int64_t x) {
            const uint32_t old = dst[x - first];
            uint32_t sum = 0;
            mix.Reset();
            for (int h = 0; h < 2; ++h) {
                const int32_t a = half[h * 2], b = half[h * 2 + 1];
                int64_t& u = h ? u1 : u0;
                int64_t& v = h ? v1 : v0;
                for (int64_t c = 2 * x; c <= 2 * x + 1; ++c, u += du, v += dv) {
                    uint32_t s = old;
                    if (c >= a && c <= b) {
                        s = sample(u, v);
                        if (keyed && s == key) s = old;
                    }
                    sum += Spread(s);
                    mix.Add(s, 1);
                }
            }
            dst[x - first] = !holes.on ? Average(sum) : mix.MostlyHoles() ? holes.colour : mix.Mean();
        };
        int64_t x = first;
        for (; x < innerFirst; ++x) edgePixel(x);
        if (keyed || holes.on) {
            for (; x <= innerLast; ++x) edgePixel(x);
        } else {
            for (; x <= innerLast; ++x) {
                const uint32_t sum = Spread(sample(u0, v0)) + Spread(sample(u0 + du, v0 + dv)) +
                                     Spread(sample(u1, v1)) + Spread(sample(u1 + du, v1 + dv));
                dst[x - first] = Average(sum);
                u0 += 2 * du;
                v0 += 2 * dv;
                u1 += 2 * du;
                v1 += 2 * dv;
            }
        }
        for (; x <= last; ++x) edgePixel(x);
    }
}
