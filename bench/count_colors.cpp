// Colour counting of the information panel: the 32-pass count with its 64 KB
// set beside one pass over a 2 MB bitset, on a 12-megapixel picture.
// Prints our time / the single pass's time.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_table.h"
#include "buffer.h"
#include "dialogs/count_colors.h"

namespace {

// Gives each of the 2^24 colours one bit: 0x200000 bytes of 8 bits. Colour 0x00000D, for example,
// is bit 5 of byte 1.
int SinglePassCount(const Buffer& b) {
    std::vector<uint8_t> bits(0x200000);
    int found = 0;
    const size_t count = size_t(b.Width()) * b.Height();
    for (size_t k = 0; k < count; ++k) {
        // Without the mask the top byte could push the index past the end of the bitset.
        const uint32_t colour = b.pixels[k] & 0xFFFFFFu;
        const uint8_t bit = uint8_t(1u << (colour & 7));
        uint8_t& byte = bits[colour >> 3];
        // The test must come before the bit is set, so that a colour adds 1 at its first pixel and
        // 0 at each repeat.
        found += (byte & bit) == 0;
        byte |= bit;
    }
    return found;
}

// Both counts are kept from the timed runs, so a disagreement shows up in the table row.
void Measure(const std::string& what, const Buffer& b) {
    int ours = 0, peer = 0;
    const Turns t = TakeTurns([&] { ours = CountColors(b); }, [&] { peer = SinglePassCount(b); });
    TableRow("filters", "CountColors " + what, "one pass, 2 MB bitset", t,
             std::to_string(ours) + " colours" + (ours == peer ? "" : " MISMATCH"));
}

}  // namespace

// One buffer holds the three pictures in turn, so each is measured before the next is drawn over
// it.
int main() {
    const int width = BenchPictureSize().width, height = BenchPictureSize().height;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    Buffer b;
    if (!b.Alloc({width, height})) return 1;

    std::vector<uint8_t> rgb = BenchPhoto(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            *b.At(x, y) = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    Measure("photo " + size, b);

    // The fixed seed repeats the same noise in every run.
    std::mt19937 rng(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *b.At(x, y) = rng();
    Measure("noise " + size, b);

    b.Box({0, 0, width - 1, height - 1}, 0x808080);
    Measure("flat " + size, b);
    return 0;
}
