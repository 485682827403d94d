// Spray bursts and airbrush dabs per second on a 4000 x 3000 picture, and a
// filled ellipse of radius 1000 beside a plain span fill of the same disc
// written here. Run under Wine by bench/run; prints the figures and the
// ratio (our time / the plain fill's).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench_support_win.h"
#include "bench_table.h"
#include "brush_engine.h"
#include "brush_size.h"
#include "document/udbuffer.h"
#include "settings/settings.h"
#include "shapes.h"
#include "spray.h"
#include "tool_manager/tool_base.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// The peer: one span per row from the circle's equation.
void PlainDisc(Buffer& target, int cx, int cy, int r, uint32_t colour) {
    for (int dy = -r; dy <= r; ++dy) {
        const int half = int(std::sqrt(double(r) * r - double(dy) * dy));
        uint32_t* row = target.At(cx - half, cy + dy);
        std::fill(row, row + 2 * half + 1, colour);
    }
}

}  // namespace

int main() {
    BenchHost host(kWidth, kHeight);
    if (!host.document.Alloc({kWidth, kHeight}) || !BrushImage.Alloc({5, 5})) {
        std::printf("no memory for the picture\n");
        return 1;
    }
    SetToolHost(&host);
    Clipping = false;
    host.document.Buffer::Box(host.document.bounds, 0xFFFFFF);
    BrushImage.Buffer::Box(BrushImage.bounds, 0x000080);
    BrushState.custom = 1;
    BrushState.mode = 0;
    ColorizeBrush(false);

    // No option bar: the tools' own values count. Radius 100, density 50
    // (99 stamps a burst), strength 50.
    ResizeSprayTool.sprayRadius = 100;
    SprayTool.density = 50;
    AirbrushTool.strength = 50;
    ToolStep = 3;
    ToolX = kWidth / 2;
    ToolY = kHeight / 2;
    constexpr int kBursts = 200;
    std::srand(1);
    const double spray = BestRunSeconds(5, [] {
        for (int i = 0; i < kBursts; ++i) SprayBurst();
    });
    const double airbrush = BestRunSeconds(5, [] {
        for (int i = 0; i < kBursts; ++i) AirbrushDab();
    });
    ToolStep = 0;

    const int cx = kWidth / 2, cy = kHeight / 2, r = 1000;
    const Turns ellipse = TakeTurns([&] { FillEllipseSpans(host.document, cx, cy, r, r, 0x00102030); },
                                    [&] { PlainDisc(host.document, cx, cy, r, 0x00302010); });

    std::printf("radius 100 on a 4000 x 3000 picture\n");
    std::printf("spray (99 stamps of 5 x 5)  %.0f bursts/s\n", kBursts / spray);
    std::printf("airbrush                    %.0f dabs/s\n", kBursts / airbrush);
    TableRow("painting", "FillEllipseSpans radius 1000", "plain span fill", ellipse);
    SetToolHost(nullptr);
    return 0;
}
