// A 64 x 64 brush along a 4000-pixel diagonal of a 4000 x 3000 picture:
// BrushLine's stamps per second beside a plain keyed copy loop of the same
// footprint at the same points. Run under Wine by bench/run; prints our time /
// the plain loop's time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench_support_win.h"
#include "bench_table.h"
#include "brush_engine.h"
#include "document/udbuffer.h"
#include "settings/settings.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kBrush = 64;
constexpr uint32_t kTransparent = PixelTag::Transparent;

// The peer: per stamp, a row-by-row copy that skips transparent pixels.
void PlainStamp(Buffer& target, const Buffer& brush, int left, int top) {
    for (int y = 0; y < kBrush; ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= kHeight) continue;
        const uint32_t* src = brush.pixels + ptrdiff_t(y) * brush.stride;
        uint32_t* dst = target.pixels + ptrdiff_t(ty) * target.stride;
        for (int x = 0; x < kBrush; ++x) {
            const int tx = left + x;
            if (tx >= 0 && tx < kWidth && src[x] != kTransparent) dst[tx] = src[x];
        }
    }
}

}  // namespace

int main() {
    BenchHost host(kWidth, kHeight);
    if (!host.document.Alloc({kWidth, kHeight}) || !BrushImage.Alloc({kBrush, kBrush})) {
        std::printf("no memory for the picture\n");
        return 1;
    }
    SetToolHost(&host);
    Clipping = false;
    // A round-ish brush: transparent corners, so the key test does work.
    for (int y = 0; y < kBrush; ++y)
        for (int x = 0; x < kBrush; ++x) {
            const int dx = x - kBrush / 2, dy = y - kBrush / 2;
            *BrushImage.At(x, y) = dx * dx + dy * dy <= kBrush * kBrush / 4 ? uint32_t(x * 4 + y) : kTransparent;
        }
    BrushState.custom = 1;
    BrushState.mode = 0;
    ColorizeBrush(false);

    // The diagonal: 4000 pixels along x, 3000 along y, one stamp per pixel.
    const int stamps = kWidth;
    std::vector<std::pair<int, int>> points;
    int err = 2 * (kHeight - 1) - (kWidth - 1), y = 0;
    for (int x = 0; x < kWidth; ++x) {
        points.emplace_back(x, y);
        if (err >= 0) {
            ++y;
            err += 2 * (kHeight - 1) - 2 * (kWidth - 1);
        } else {
            err += 2 * (kHeight - 1);
        }
    }
    const Turns t = TakeTurns([] { BrushLine(0, 0, kWidth - 1, kHeight - 1, 1, 1); }, [&] {
        for (const auto& [px, py] : points) PlainStamp(host.document, ColoredBrush, px - kBrush / 2, py - kBrush / 2);
    });
    TableRow("painting", "BrushLine 64 x 64, " + std::to_string(stamps) + " stamps on 4000 x 3000",
             "plain keyed stamp loop", t);
    SetToolHost(nullptr);
    return 0;
}
