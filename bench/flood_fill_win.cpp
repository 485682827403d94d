// The fill tools' region growth on a 4000 x 3000 spiral maze (a corridor one
// pixel wide that winds in to the centre) and on a plain picture, beside a
// textbook scanline flood fill written here, and the maze at 1, 4 and 16
// megapixels to show the time grows with the area only. Run under Wine by
// bench/run; prints our time / the peer's time.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../tests/tools/spiral_maze.h"
#include "bench_support_win.h"
#include "bench_table.h"
#include "buffer.h"
#include "fill_tools.h"

namespace {

constexpr uint32_t kFloor = 0xFFFFFF, kWall = 0x000000, kMark = PixelTag::Mark;

// The peer: the classic scanline fill with a stack of seeds, four
// neighbours, exact colour.
void PeerFill(Buffer& b, int sx, int sy) {
    const uint32_t ref = *b.At(sx, sy) & PixelTag::ColorMask;
    auto open = [&](uint32_t p) { return (p & kMark) == 0 && (p & PixelTag::ColorMask) == ref; };
    std::vector<std::pair<int, int>> stack{{sx, sy}};
    const int w = b.Width(), h = b.Height();
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        uint32_t* row = b.At(0, y);
        if (!open(row[x])) continue;
        int l = x;
        while (l > 0 && open(row[l - 1])) --l;
        int r = x;
        while (r + 1 < w && open(row[r + 1])) ++r;
        for (int i = l; i <= r; ++i) row[i] |= kMark;
        for (int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= h) continue;
            const uint32_t* n = b.At(0, ny);
            bool inside = false;
            for (int i = l; i <= r; ++i) {
                const bool o = open(n[i]);
                if (o && !inside) stack.push_back({i, ny});
                inside = o;
            }
        }
    }
}

size_t Marked(const Buffer& b) {
    size_t n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += (*b.At(x, y) & kMark) != 0;
    return n;
}

bool Compare(const char* name, int w, int h, bool maze) {
    Buffer original, work;
    if (!original.Alloc({w, h}) || !work.Alloc({w, h})) {
        std::printf("no memory for %d x %d\n", w, h);
        return false;
    }
    original.Box(Rect{0, 0, w - 1, h - 1}, kFloor);
    if (maze) DrawSpiral(original, kWall);
    // The corridor's outer end: one column in from the right, one row down.
    const int sx = w - 2, sy = 1;
    const auto fresh = [&] { std::memcpy(work.pixels, original.pixels, size_t(original.stride) * original.Height() * 4); };
    fresh();
    PeerFill(work, sx, sy);
    const size_t peerMarked = Marked(work);
    fresh();
    GrowRegion(work, sx, sy, 0, false);
    const size_t oursMarked = Marked(work);
    // Each run on a fresh copy of the picture.
    const Turns t = TakeTurns([&] { GrowRegion(work, sx, sy, 0, false); }, [&] { PeerFill(work, sx, sy); }, fresh);
    TableRow("painting", "flood fill " + std::string(name) + " " + std::to_string(w) + " x " + std::to_string(h),
             "scanline fill, seed stack", t,
             std::to_string(oursMarked) + " px" + (oursMarked == peerMarked ? "" : " REGIONS DIFFER"));
    return oursMarked == peerMarked;
}

}  // namespace

int main() {
    bool same = Compare("spiral maze", 4000, 3000, true);
    same = Compare("plain area", 4000, 3000, false) && same;
    // The maze by size: the time should grow with the area alone.
    same = Compare("spiral 1 MP", 1000, 1000, true) && same;
    same = Compare("spiral 4 MP", 2000, 2000, true) && same;
    same = Compare("spiral 16 MP", 4000, 4000, true) && same;
    return same ? 0 : 1;
}
