#include "hole_key.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace holekey {

namespace {

constexpr uint32_t kColours = 1u << 24;

// Colours are judged in cells of 8 x 8 x 8 levels, 32 a channel: few enough
// to be quick on the smallest picture.
constexpr int kCellBits = 3;
constexpr int kSide = 256 >> kCellBits;
constexpr int kCells = kSide * kSide * kSide;
// A file's own key far enough from the picture's colours (in cells, squared)
// is kept: 4 cells are 32 levels.
constexpr int kFarEnough = 4 * 4;

// Calls `f` on every pixel of the area, row by row.
template <class F>
void EachPixel(Buffer& image, const Rect& area, F&& f) {
    for (int y = area.top; y <= area.bottom; ++y) {
        uint32_t* p = image.At(area.left, y);
        for (int x = area.left; x <= area.right; ++x, ++p) f(*p);
    }
}

// Colours of the program's standard palette and its ramps, which users paint
// with: a key among them would turn the next stroke into a hole.
bool Everyday(uint32_t colour) {
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xFF;
        if (c % 16 != 0 && c != 0xFF && c != 0xAA) return false;
    }
    return true;
}

int CellOf(uint32_t colour) {
    const int r = int(colour >> (16 + kCellBits)) & (kSide - 1);
    const int g = int(colour >> (8 + kCellBits)) & (kSide - 1);
    const int b = int(colour >> kCellBits) & (kSide - 1);
    return (r * kSide + g) * kSide + b;
}

// The colour in the middle of a cell: no channel 0 or 255, where clamping
// filters put their results.
uint32_t MiddleOf(int cell) {
    const uint32_t half = 1u << (kCellBits - 1);
    const uint32_t r = uint32_t(cell / (kSide * kSide)), g = uint32_t(cell / kSide % kSide), b = uint32_t(cell % kSide);
    return (r << kCellBits | half) << 16 | (g << kCellBits | half) << 8 | (b << kCellBits | half);
}

// Squared distance transform of one line of `n` values, `step` apart
// (lower envelope of parabolas); `f` holds 0 at taken cells, "far" elsewhere.
void DistanceLine(int* f, int step, int n, std::vector<int>& d, std::vector<int>& v, std::vector<double>& z) {
    constexpr int kFar = std::numeric_limits<int>::max() / 4;
    int k = -1;
    for (int q = 0; q < n; ++q) {
        const int fq = f[q * step];
        if (fq >= kFar) continue;
        double s = 0;
        while (k >= 0) {
            const int p = v[size_t(k)];
            s = (double(fq + q * q) - double(f[p * step] + p * p)) / (2.0 * (q - p));
            if (s > z[size_t(k)]) break;
            --k;
        }
        ++k;
        v[size_t(k)] = q;
        z[size_t(k)] = k == 0 ? -1e300 : s;
    }
    for (int q = 0, j = 0; q < n; ++q) {
        if (k < 0) {
            d[size_t(q)] = kFar;
            continue;
        }
        while (j < k && z[size_t(j) + 1] < q) ++j;
        const int p = v[size_t(j)];
        d[size_t(q)] = f[p * step] + (q - p) * (q - p);
    }
    for (int q = 0; q < n; ++q) f[q * step] = d[size_t(q)];
}

// For every cell the squared distance, in cells, to the nearest taken cell.
void DistanceToTaken(std::vector<int>& cells) {
    std::vector<int> d(kSide), v(kSide);
    std::vector<double> z(kSide + 1);
    for (int a = 0; a < kSide; ++a)
        for (int b = 0; b < kSide; ++b) {
            DistanceLine(&cells[size_t(a * kSide + b) * kSide], 1, kSide, d, v, z);            // blue
            DistanceLine(&cells[size_t(a) * kSide * kSide + size_t(b)], kSide, kSide, d, v, z);  // green
            DistanceLine(&cells[size_t(a * kSide + b)], kSide * kSide, kSide, d, v, z);          // red
        }
}

// The free colour nearest to `start` counting up and down by one; `start`
// when every colour is taken.
uint32_t NearestFree(const std::vector<uint64_t>& used, uint32_t start) {
    auto taken = [&](uint32_t c) { return ((used[c >> 6] >> (c & 63)) & 1) || Everyday(c); };
    for (uint32_t d = 1; d < kColours; ++d) {
        if (start + d < kColours && !taken(start + d)) return start + d;
        if (d <= start && !taken(start - d)) return start - d;
    }
    return start;
}

// A key no pixel that stays has and far from all of them, and from the grey
// ramp, which blurs between black and white, greying and brightness changes
// make: filters that blend or shift the picture's colours then do not hit
// it. The wish when it is far enough already; nothing when every cell is
// taken.
std::optional<uint32_t> FarKey(Buffer& image, const Rect& area, bool hasWish, uint32_t wish) {
    constexpr int kFar = std::numeric_limits<int>::max() / 4;
    std::vector<int> cells(kCells, kFar);
    EachPixel(image, area, [&](uint32_t& p) {
        if (!(p & Hole)) cells[size_t(CellOf(p))] = 0;
    });
    // The file's own key is judged by the picture's colours alone: a grey
    // picture's key is grey.
    int wishDistance = kFar;
    if (hasWish) {
        const int w = CellOf(wish);
        const int wr = w / (kSide * kSide), wg = w / kSide % kSide, wb = w % kSide;
        for (int c = 0; c < kCells; ++c)
            if (cells[size_t(c)] == 0) {
                const int dr = c / (kSide * kSide) - wr, dg = c / kSide % kSide - wg, db = c % kSide - wb;
                wishDistance = std::min(wishDistance, dr * dr + dg * dg + db * db);
            }
    }
    for (int i = 0; i < kSide; ++i) cells[size_t((i * kSide + i) * kSide + i)] = 0;
    DistanceToTaken(cells);
    const auto best = std::max_element(cells.begin(), cells.end());
    if (hasWish && !Everyday(wish) && wishDistance > 0 && wishDistance >= std::min(*best, kFarEnough)) return wish;
    if (*best == 0) return std::nullopt;
    return MiddleOf(int(best - cells.begin()));
}

}  // namespace

uint32_t FillHoles(Buffer& image, const Rect& bounds, const Findings& found) {
    Rect area{std::max(bounds.left, image.bounds.left), std::max(bounds.top, image.bounds.top),
              std::min(bounds.right, image.bounds.right), std::min(bounds.bottom, image.bounds.bottom)};
    if (image.Empty() || area.left > area.right || area.top > area.bottom) return found.wish & PixelTag::ColorMask;

    bool started = found.hasWish;
    uint32_t key = found.wish & PixelTag::ColorMask;
    EachPixel(image, area, [&](uint32_t& p) {
        if (p & Hole) {
            if (!started) key = p & PixelTag::ColorMask, started = true;
        } else {
            p &= ~Partly;
        }
    });
    std::optional<uint32_t> far;
    try {
        far = FarKey(image, area, found.hasWish, key);
    } catch (const std::bad_alloc&) {
    }
    if (far) {
        key = *far;
    } else {
        // A picture with colours everywhere, or no memory for the cells: the
        // nearest free colour.
        bool clash = Everyday(key);
        EachPixel(image, area, [&](uint32_t& p) { clash |= !(p & Hole) && (p & PixelTag::ColorMask) == key; });
        if (clash) {
            try {
                std::vector<uint64_t> used(kColours / 64);
                EachPixel(image, area, [&](uint32_t& p) {
                    if (!(p & Hole)) used[(p & PixelTag::ColorMask) >> 6] |= uint64_t(1) << (p & 63);
                });
                key = NearestFree(used, key);
            } catch (const std::bad_alloc&) {
                // The start colour, shared with some other pixels.
            }
        }
    }
    if (found.holes) EachPixel(image, area, [&](uint32_t& p) {
        if (p & Hole) p = key;
    });
    return key;
}

}  // namespace holekey
