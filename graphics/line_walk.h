#pragma once
#include <cstdint>

#include "geometry.h"

// The pixels of a straight line, walked from one end to the other with a
// 32-bit fraction accumulator on the minor axis. Clipping moves the ends
// analytically, so a clipped line visits exactly the pixels of the unclipped
// line that lie inside the clip rectangle, in the same order.
namespace line_walk {

using i128 = __int128;

inline int64_t FloorDiv(i128 a, i128 b) {  // b > 0
    i128 q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return int64_t(q);
}

inline int64_t CeilDiv(i128 a, i128 b) {  // b > 0
    i128 q = a / b;
    if ((a % b != 0) && (a > 0)) ++q;
    return int64_t(q);
}

// Calls plot(x, y) for each pixel of the line from..to inside clip.
template <class Plot>
void Walk(Pair<int> from, Pair<int> to, const Rect& clip, Plot plot) {
    if (clip.IsEmpty()) return;
    const int64_t dx = int64_t(to.x) - from.x, dy = int64_t(to.y) - from.y;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t len = xMajor ? adx : ady, minorLen = xMajor ? ady : adx;
    const int64_t sM = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t sK = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t M0 = xMajor ? from.x : from.y, K0 = xMajor ? from.y : from.x;
    const int64_t Mlo = xMajor ? clip.left : clip.top, Mhi = xMajor ? clip.right : clip.bottom;
    const int64_t Klo = xMajor ? clip.top : clip.left, Khi = xMajor ? clip.bottom : clip.right;

    uint32_t step, acc0;
    if (len == 0) {
        step = 0;
        acc0 = 0x80000000u;
    } else if (adx == ady) {
        step = 0xFFFFFFFFu;
        acc0 = 0xFFFFFFFEu;
    } else {
        step = uint32_t((uint64_t(minorLen) << 32) / uint64_t(len));
        acc0 = 0x80000000u;
    }

    // Steps whose major coordinate lies inside.
    int64_t nlo = 0, nhi = len;
    if (sM > 0) {
        nlo = nlo > Mlo - M0 ? nlo : Mlo - M0;
        nhi = nhi < Mhi - M0 ? nhi : Mhi - M0;
    } else {
        nlo = nlo > M0 - Mhi ? nlo : M0 - Mhi;
        nhi = nhi < M0 - Mlo ? nhi : M0 - Mlo;
    }
    // Steps whose minor offset f(n) = floor((acc0 + n * step) / 2^32) lies inside.
    const int64_t qlo = sK > 0 ? Klo - K0 : K0 - Khi;
    const int64_t qhi = sK > 0 ? Khi - K0 : K0 - Klo;
    const i128 one = i128(1) << 32;
    if (qhi < 0) return;
    if (qlo > 0) {
        if (step == 0) return;
        const int64_t n = CeilDiv(i128(qlo) * one - acc0, step);
        if (n > nlo) nlo = n;
    }
    if (step != 0) {
        const int64_t n = FloorDiv((i128(qhi) + 1) * one - acc0 - 1, step);
        if (n < nhi) nhi = n;
    }
    if (nlo > nhi) return;

    const i128 start = i128(acc0) + i128(nlo) * step;
    uint32_t acc = uint32_t(uint64_t(start & 0xFFFFFFFF));
    int64_t m = M0 + sM * nlo;
    int64_t k = K0 + sK * int64_t(start >> 32);
    for (int64_t n = nlo;; ++n) {
        if (xMajor)
            plot(int(m), int(k));
        else
            plot(int(k), int(m));
        if (n == nhi) break;
        m += sM;
        const uint64_t sum = uint64_t(acc) + step;
        if (sum >> 32) k += sK;
        acc = uint32_t(sum);
    }
}

}  // namespace line_walk
