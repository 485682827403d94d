// Mapping colours to the nearest palette entries, with optional error diffusion.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "palette.h"

namespace {

inline int Sq(int d) { return d * d; }

inline int Distance(int r, int g, int b, const unsigned char* e) { return Sq(r - e[0]) + Sq(g - e[1]) + Sq(b - e[2]); }

// Exact nearest-entry search over 16 x 16 x 16 cells of the colour cube. A
// cell's candidates are the entries that can be nearest to some colour of
// the cell: those whose distance to the cell is at most the smallest
// farthest-point distance of any entry. They are kept in order of their
// distance to the cell, so the search stops at the first candidate that
// cannot come nearer than the best so far; ties go to the lowest index, as
// in a full search.
class NearestEntry {
public:
    NearestEntry(const unsigned char* palette, int first, int count)
        : palette_(palette),
          first_(first),
          count_(count),
          start_(4096, -1),
          length_(4096, 0),
          cacheKey_(size_t(1) << CacheBits, 0),
          cacheIndex_(size_t(1) << CacheBits, 0) {}

    int Find(int r, int g, int b) {
        // Colours seen before are answered from a small direct-mapped table.
        const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        const uint32_t slot = (rgb * 2654435761u) >> (32 - CacheBits);
        if (cacheKey_[slot] == (rgb | CacheValid)) return cacheIndex_[slot];
        const int index = Search(r, g, b);
        cacheKey_[slot] = rgb | CacheValid;
        cacheIndex_[slot] = uint8_t(index);
        return index;
    }

private:
    static constexpr int CacheBits = 15;
    static constexpr uint32_t CacheValid = 0x01000000u;

    int Search(int r, int g, int b) {
        const int cell = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
        if (start_[cell] < 0) Build(cell);
        const Candidate* c = candidates_.data() + start_[cell];
        const int n = length_[cell];
        int best = INT_MAX, index = c[0].index;
        for (int i = 0; i < n && c[i].reach <= best; ++i) {
            const int d = Distance(r, g, b, palette_ + c[i].index * 3);
            if (d < best || (d == best && c[i].index < index)) {
                best = d;
                index = c[i].index;
            }
        }
        return index;
    }

    struct Candidate {
        int reach;  // distance from the entry to the nearest point of the cell
        int index;
    };

    void Build(int cell) {
        const int lo[3] = {(cell >> 8) << 4, ((cell >> 4) & 15) << 4, (cell & 15) << 4};
        // Distances from an entry to the nearest and to the farthest point of the cell.
        auto nearFar = [&](const unsigned char* e, int& nearest, int& farthest) {
            nearest = farthest = 0;
            for (int k = 0; k < 3; ++k) {
                const int v = e[k], a = lo[k], z = lo[k] + 15;
                nearest += v < a ? Sq(a - v) : v > z ? Sq(v - z) : 0;
                farthest += std::max(Sq(v - a), Sq(v - z));
            }
        };
        int bound = INT_MAX;
        for (int i = first_; i < count_; ++i) {
            int nearest, farthest;
            nearFar(palette_ + i * 3, nearest, farthest);
            bound = std::min(bound, farthest);
        }
        const size_t start = candidates_.size();
        for (int i = first_; i < count_; ++i) {
            int nearest, farthest;
            nearFar(palette_ + i * 3, nearest, farthest);
            if (nearest <= bound) candidates_.push_back(Candidate{nearest, i});
        }
        std::stable_sort(candidates_.begin() + ptrdiff_t(start), candidates_.end(),
                         [](const Candidate& a, const Candidate& b) { return a.reach < b.reach; });
        start_[cell] = int32_t(start);
        length_[cell] = int32_t(candidates_.size() - start);
    }

    const unsigned char* palette_;
    int first_, count_;
    std::vector<int32_t> start_, length_;
    std::vector<Candidate> candidates_;
    std::vector<uint32_t> cacheKey_;
    std::vector<uint8_t> cacheIndex_;
};

}  // namespace

int Quantize(uint32_t colour, const unsigned char* palette, int count) {
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    int best = 195076, index = 0;  // one more than the largest distance
    for (int i = 0; i < count; ++i) {
        const int d = Distance(r, g, b, palette + i * 3);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

void Quantize(Buffer& image, const unsigned char* palette, int count, uint32_t key, bool dither,
              unsigned char* out, int pitch) {
    if (image.pixels == nullptr || palette == nullptr || count > MaxPaletteEntries) return;
    const bool keyColour = key < 0x1000000u;
    const bool tagMask = key != 0xFFFFFFFFu && !keyColour;
    const int first = keyColour ? 1 : 0;
    if (count - first < 1) return;

    NearestEntry nearest(palette, first, count);
    const int w = image.Width(), h = image.Height();
    std::vector<int> below(dither ? size_t(w) * 3 : 0);  // errors handed to the next row

    for (int y = 0; y < h; ++y) {
        uint32_t* row = image.pixels + int64_t(y) * image.stride;
        unsigned char* idx = out ? out + int64_t(y) * pitch : nullptr;
        int carry[3] = {0, 0, 0};  // errors carried to the right: red, green, blue
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            if ((keyColour && (p & 0xFFFFFFu) == key) || (tagMask && (p & key) == 0)) {
                if (idx) idx[x] = 0;
                if (dither) {
                    carry[0] = carry[1] = carry[2] = 0;
                    std::memset(&below[size_t(x) * 3], 0, 3 * sizeof(int));
                }
                continue;
            }
            int c[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
            if (dither) {
                int* e = &below[size_t(x) * 3];
                for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k] + carry[k] + e[k], 0, 255);
            }
            const int index = nearest.Find(c[0], c[1], c[2]);
            const unsigned char* entry = palette + index * 3;
            if (idx)
                idx[x] = uint8_t(index);
            else
                row[x] = (p & 0xFF000000u) | uint32_t(entry[0]) << 16 | uint32_t(entry[1]) << 8 | entry[2];
            if (dither) {
                int* e = &below[size_t(x) * 3];
                for (int k = 0; k < 3; ++k) {
                    const int error = c[k] - entry[k];
                    e[k] = error >> 1;
                    carry[k] = error - (error >> 1);
                }
            }
        }
    }
}
