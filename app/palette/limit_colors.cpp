/*
 * Works out palette bar sizes and orders RGB triples by comparing neighbours in HSV.
 */
#include "palette/limit_colors.h"

#include <algorithm>

#include "input/colour_keys.h"

namespace {
constexpr int kBeyond = 28;

struct Hsv {
    int h, s, v;
};
Hsv HsvOf(const uint8_t* entry) {
    Hsv c{};
    RGBToHSV(entry[0], entry[1], entry[2], &c.h, &c.s, &c.v);
    return c;
}
}  // namespace

int LimitBarSize(int n) {
    // So 5 gives 6, 17 gives 24 and 33 gives 48.
    if (n <= 16) return (n + 1) / 2 * 2;
    if (n <= 32) return (n + 7) / 8 * 8;
    return (n + 15) / 16 * 16;
}

void SortLimitedPalette(uint8_t* entries, int count) {
    // The fixed number of passes ends the sort even when two entries each exceed the other in a
    // different test.
    for (int last = count - 1; last >= 1; --last)
        for (int i = 0; i < last; ++i) {
            uint8_t* a = entries + 3 * i;
            uint8_t* b = a + 3;
            const Hsv ha = HsvOf(a), hb = HsvOf(b);
            if (hb.v - ha.v > kBeyond || hb.h - ha.h > kBeyond || hb.s - ha.s > kBeyond) std::swap_ranges(a, a + 3, b);
        }
}
