// Palette building: colour boxes split where the squared error falls most.
#include "palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Chooses a palette by cutting the image's colours into boxes and giving each box one averaged
// entry. CreatePalette gathers the pixels that count into a working array and starts with one box
// over them. Measure fills a histogram per channel and BestSplit stores the mean and best cut in
// the box, so the loop only compares stored reductions. Each cut partitions the box's own range of
// the array in place, which keeps the ranges disjoint, and both halves are then measured again.
enum class KeyKind { None, Colour, TagMask };

// The all-ones key has to be tested first, since it would otherwise pass as a tag mask.
KeyKind KindOf(uint32_t key) {
    if (key == 0xFFFFFFFFu) return KeyKind::None;
    return key < 0x1000000u ? KeyKind::Colour : KeyKind::TagMask;
}

// One channel of a box: its levels, its rounded mean and its best split.
struct Channel {
    int lo = 0, hi = 255;
    int mean = 0;
    // Levels up to and including split go to the lower half, split + 1 and above to the upper.
    int split = 0;
    // Zero means that no cut of this channel helps.
    double reduction = 0;
};

// A colour box owns the working pixels [begin, end). Channels in pixel byte
// order: blue, green, red.
struct ColourBox {
    Channel ch[3];
    size_t begin = 0, end = 0;
};

// The rounded mean and the split of one channel that lowers the squared error most.
void BestSplit(Channel& c, const uint32_t* hist) {
    // Count, sum and sum of squares give the squared error about a value a without a second pass:
    // Q - 2aS + Naa. Levels 10, 10, 20 give N = 3, S = 40, Q = 600, a rounded mean of 13 and an
    // error of 67.
    double N = 0, S = 0, Q = 0;
    for (int v = c.lo; v <= c.hi; ++v) {
        const double h = hist[v];
        N += h;
        S += v * h;
        Q += double(v) * v * h;
    }
    c.reduction = 0;
    c.split = c.lo;
    // An image without counting pixels still gets one box, whose entry is black.
    if (N == 0) {
        c.mean = 0;
        return;
    }
    const double mean = std::trunc((std::trunc(N / 2) + S) / N);
    c.mean = int(mean);
    const double error = Q - 2 * mean * S + N * mean * mean;
    double m = 0, Sj = 0, best = 0;
    for (int j = c.lo; j < c.hi; ++j) {
        m += hist[j];
        Sj += double(j) * hist[j];
        // Past this point the upper half would be empty and o would be a zero divisor; the next
        // test does the same for m.
        if (m == N) break;
        if (m == 0) continue;
        const double w = double(int(std::trunc((std::trunc(m / 2) + Sj) / m)) & 0xFF);
        const double o = N - m;
        const double v = double(int(std::trunc((S - Sj + std::trunc(o / 2)) / o)) & 0xFF);
        const double after = Q - 2 * w * Sj + m * w * w - 2 * v * (S - Sj) + o * v * v;
        const double reduction = error - after;
        if (reduction > best) {
            best = reduction;
            // The cut lies midway between the two means but not below j. For levels 10, 10, 20 the
            // means are 10 and 20, so split is 15. As w <= split < v, both halves receive pixels.
            c.split = std::max(int(std::trunc((v + w) / 2)), j);
        }
    }
    c.reduction = best;
}

// The stored means and cuts describe the range as it was when measured, so this must run again
// after begin, end or a limit changes.
void Measure(ColourBox& box, const uint32_t* work) {
    uint32_t hist[3][256] = {};
    for (size_t i = box.begin; i < box.end; ++i) {
        const uint32_t p = work[i];
        ++hist[0][p & 0xFF];
        ++hist[1][(p >> 8) & 0xFF];
        ++hist[2][(p >> 16) & 0xFF];
    }
    for (int c = 0; c < 3; ++c) BestSplit(box.ch[c], hist[c]);
}

}  // namespace

int CreatePalette(Buffer& image, unsigned char* palette, int count, uint32_t key, Buffer* scratch) {
    if (palette == nullptr || count < 0 || count > MaxPaletteEntries) return 0;
    std::memset(palette, 0, size_t(count) * 3);
    const KeyKind kind = KindOf(key);
    const int reserve = kind == KeyKind::Colour ? 1 : 0;
    if (count < reserve) return 0;  // no room even for the key entry
    if (reserve) {
        palette[0] = uint8_t(key >> 16);
        palette[1] = uint8_t(key >> 8);
        palette[2] = uint8_t(key);
    }
    const int boxesToMake = count - reserve;
    if (boxesToMake == 0) return reserve;

    // Working memory: the scratch buffer when it is one contiguous block large
    // enough, else a block of our own. It receives the pixels that count.
    const int64_t w = image.pixels ? image.Width() : 0, h = image.pixels ? image.Height() : 0;
    const int64_t area = w * h;
    std::vector<uint32_t> own;
    uint32_t* work = nullptr;
    // Pixels are packed without row gaps, so a scratch buffer with a stride other than its width
    // is not used. Its previous contents are overwritten.
    if (scratch != nullptr && scratch->pixels != nullptr && scratch->stride == scratch->Width() &&
        int64_t(scratch->Width()) * scratch->Height() >= area) {
        work = scratch->pixels;
    } else {
        own.resize(size_t(area));
        work = own.data();
    }
    size_t n = 0;
    for (int64_t y = 0; y < h; ++y) {
        const uint32_t* row = image.pixels + y * image.stride;
        switch (kind) {
            case KeyKind::None:
                std::memcpy(work + n, row, size_t(w) * 4);
                n += size_t(w);
                break;
            case KeyKind::Colour:
                // Tags are ignored in the comparison but copied along; Measure masks them off.
                for (int64_t x = 0; x < w; ++x)
                    if ((row[x] & 0xFFFFFFu) != key) work[n++] = row[x];
                break;
            case KeyKind::TagMask:
                for (int64_t x = 0; x < w; ++x)
                    if (row[x] & key) work[n++] = row[x];
                break;
        }
    }

    std::vector<ColourBox> boxes;
    boxes.reserve(size_t(boxesToMake));
    boxes.push_back(ColourBox{});
    boxes[0].end = n;
    Measure(boxes[0], work);
    while (int(boxes.size()) < boxesToMake) {
        // The box and channel whose split lowers the error most; the first on ties.
        double best = 0;
        int bi = -1, bc = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (int c = 0; c < 3; ++c)
                if (boxes[i].ch[c].reduction > best) {
                    best = boxes[i].ch[c].reduction;
                    bi = int(i);
                    bc = c;
                }
        // No remaining cut lowers the error, so fewer entries than requested are returned.
        if (bi < 0) break;
        ColourBox& chosen = boxes[size_t(bi)];
        ColourBox added = chosen;
        const int split = chosen.ch[bc].split;
        const int shift = bc * 8;
        // Only this box's pixels are reordered, so the ranges of the other boxes stay valid.
        uint32_t* mid = std::partition(work + chosen.begin, work + chosen.end,
                                       [&](uint32_t p) { return int((p >> shift) & 0xFF) <= split; });
        chosen.ch[bc].hi = split;
        added.ch[bc].lo = split + 1;
        chosen.end = size_t(mid - work);
        added.begin = chosen.end;
        Measure(chosen, work);
        Measure(added, work);
        boxes.push_back(added);
    }

    unsigned char* entry = palette + reserve * 3;
    for (const ColourBox& b : boxes) {
        // Channels are held blue first while palette entries are red first.
        entry[0] = uint8_t(b.ch[2].mean);
        entry[1] = uint8_t(b.ch[1].mean);
        entry[2] = uint8_t(b.ch[0].mean);
        entry += 3;
    }
    // A mean can equal the key although no pixel of that colour was counted. The pointer skips
    // entry 0, which must keep the key.
    if (reserve) KeepApartFromKey(palette + 3, int(boxes.size()), key);
    return reserve + int(boxes.size());
}

void KeepApartFromKey(unsigned char* palette, int count, uint32_t key) {
    if (palette == nullptr || key >= 0x1000000u) return;
    for (int i = 0; i < count; ++i) {
        unsigned char* e = palette + 3 * i;
        // Going up below 128 and down otherwise keeps blue from wrapping: 0 becomes 1 and 255
        // becomes 254.
        if (e[0] == uint8_t(key >> 16) && e[1] == uint8_t(key >> 8) && e[2] == uint8_t(key))
            e[2] = uint8_t(e[2] < 128 ? e[2] + 1 : e[2] - 1);
    }
}
