// The custom filter's 5 x 5 convolution on a 12-megapixel picture beside a
// plain loop that clamps every fetch and sums in float. ImageMagick is not
// run here: it is not one of the project's packages. Prints our time / the
// plain loop's time (below 1: ours is faster).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_table.h"
#include "convolution.h"

namespace {

// The obvious loop: clamped fetches everywhere, float sums, rounded.
void PlainConvolve(const std::vector<uint32_t>& src, std::vector<uint32_t>& dst, int w, int h, const float* k) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum[3] = {0, 0, 0};
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 5; ++c) {
                    const int u = std::clamp(x + c - 2, 0, w - 1), v = std::clamp(y + r - 2, 0, h - 1);
                    const uint32_t p = src[size_t(v) * size_t(w) + size_t(u)];
                    const float weight = k[r * 5 + c];
                    sum[0] += weight * float((p >> 16) & 0xFF);
                    sum[1] += weight * float((p >> 8) & 0xFF);
                    sum[2] += weight * float(p & 0xFF);
                }
            uint32_t out = 0;
            for (float s : sum) out = out << 8 | uint32_t(std::clamp(std::lround(s), 0L, 255L));
            dst[size_t(y) * size_t(w) + size_t(x)] = out;
        }
}

}  // namespace

int main() {
    const int width = BenchPictureSize().width, height = BenchPictureSize().height;
    std::vector<uint8_t> rgb = BenchPhoto(width, height);
    std::vector<uint32_t> src(size_t(width) * height), ours(src.size()), plain(src.size());
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];

    // A 5 x 5 sharpen: -1 all round, 48 in the middle, over 24.
    KernelValues cells{};
    cells.fill(-1);
    cells[12] = 48;
    const Convolution conv(cells, 24, 0);
    float k[25];
    for (int i = 0; i < 25; ++i) k[i] = conv.Weight(i / 5, i % 5);
    const ConvolutionSource source{src.data(), width, width, height};

    const Turns t = TakeTurns(
        [&] {
            for (int y = 0; y < height; ++y) conv.FilterRow(source, ours.data() + size_t(y) * width, y, 0, width - 1, false);
        },
        [&] { PlainConvolve(src, plain, width, height, k); });
    size_t differ = 0;
    for (size_t i = 0; i < src.size(); ++i) differ += ours[i] != plain[i];
    TableRow("filters", "5x5 convolution photo " + std::to_string(width) + " x " + std::to_string(height),
             "plain float loop -O2", t, std::to_string(differ) + " pixels differ by the rounding rules");
    return 0;
}
