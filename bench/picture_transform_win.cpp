// The picture rotate (30 degrees) and stretch (1.7 x) of a 4000 x 3000
// picture, nearest and averaged, beside plain per-pixel loops that compute
// the same result: inverse-mapped pixel centres (or quarter points, averaged)
// in doubles. Run under Wine by bench/run; prints each ratio (our time /
// the plain loop's time).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_support_win.h"
#include "bench_table.h"
#include "picture_transform.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr double kAngle = 30 * 0.017453292519943295;
constexpr double kStretch = 1.7;
constexpr uint32_t kBackground = 0x00808080;

uint32_t Average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
        out |= ((sum + 2) >> 2) << shift;
    }
    return out;
}

// The peer of the rotation: each target point mapped back into the source
// about its middle pixel; points outside take the background.
void PlainTurn(const Buffer& source, Buffer& target, bool averaging) {
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    const int sw = source.Width(), sh = source.Height();
    const double cx = sw >> 1, cy = sh >> 1, ox = target.Width() >> 1, oy = target.Height() >> 1;
    auto sample = [&](double x, double y) {
        const double dx = x - ox, dy = y - oy;
        const double sx = dx * c - dy * s + cx, sy = dx * s + dy * c + cy;
        if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) return kBackground;
        return source.pixels[ptrdiff_t(sy) * source.stride + ptrdiff_t(sx)];
    };
    for (int y = 0; y < target.Height(); ++y) {
        uint32_t* row = target.pixels + ptrdiff_t(y) * target.stride;
        for (int x = 0; x < target.Width(); ++x) {
            if (!averaging) {
                row[x] = sample(x + 0.5, y + 0.5);
            } else {
                row[x] = Average4(sample(x + 0.25, y + 0.25), sample(x + 0.75, y + 0.25), sample(x + 0.25, y + 0.75),
                                  sample(x + 0.75, y + 0.75));
            }
        }
    }
}

// The peer of the stretch: target pixel centres (or quarter points) scaled
// back onto the source.
void PlainStretch(const Buffer& source, Buffer& target, bool averaging) {
    const double fx = double(source.Width()) / target.Width(), fy = double(source.Height()) / target.Height();
    auto at = [&](double x, double y) { return source.pixels[ptrdiff_t(y * fy) * source.stride + ptrdiff_t(x * fx)]; };
    for (int y = 0; y < target.Height(); ++y) {
        uint32_t* row = target.pixels + ptrdiff_t(y) * target.stride;
        for (int x = 0; x < target.Width(); ++x) {
            if (!averaging) {
                row[x] = at(x + 0.5, y + 0.5);
            } else {
                row[x] = Average4(at(x + 0.25, y + 0.25), at(x + 0.75, y + 0.25), at(x + 0.25, y + 0.75),
                                  at(x + 0.75, y + 0.75));
            }
        }
    }
}

void Report(const char* what, const Turns& t, int64_t pixels) {
    TableRow("painting", std::string("picture ") + what + ", 4000 x 3000", "plain per-pixel loop", t,
             std::to_string(pixels) + " px out");
}

}  // namespace

int main() {
    Buffer picture, turned, stretched;
    const Pair<int64_t> turnedSize = RotatedSize(kWidth, kHeight, kAngle);
    const Pair<int64_t> stretchedSize{int64_t(kWidth * kStretch), int64_t(kHeight * kStretch)};
    if (!picture.Alloc({kWidth, kHeight}) || !AllocPicture(turned, turnedSize) ||
        !AllocPicture(stretched, stretchedSize)) {
        std::printf("no memory for the pictures\n");
        return 1;
    }
    std::mt19937 rng(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) *picture.At(x, y) = rng() & 0xFFFFFF;

    for (int mode : {0, 1}) {
        const bool averaging = mode != 0;
        Report(averaging ? "rotate 30 deg, averaged" : "rotate 30 deg, nearest",
               TakeTurns([&] { TurnPicture(picture, kAngle, kBackground, mode, turned); },
                         [&] { PlainTurn(picture, turned, averaging); }),
               turnedSize.x * turnedSize.y);
        Report(averaging ? "stretch 1.7 x, averaged" : "stretch 1.7 x, nearest",
               TakeTurns([&] { StretchPicture(picture, int32_t(stretchedSize.x), int32_t(stretchedSize.y), mode, stretched); },
                         [&] { PlainStretch(picture, stretched, averaging); }),
               stretchedSize.x * stretchedSize.y);
    }
    return 0;
}
