/*
 * Checks palette building and colour mapping with hand-worked tables and, for random images,
 * against a slow full search and a plain error diffusion written here. Palettes are flat byte
 * vectors of red, green, blue triples; pixels are 32-bit words with a tag in the top byte. One key
 * argument steers both steps: below 0x1000000 it is a colour that owns entry 0, 0xFFFFFFFF means
 * no key, and other values are a mask selecting pixels by tag bits. Random tests use fixed seeds,
 * so a failing iteration can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "palette.h"
#include "raster_helpers.h"

namespace {

using raster_test::Fill;
using raster_test::FillRandom;
using Entry = std::tuple<int, int, int>;

// Reads n triples from the start of the palette, so pal must hold at least n * 3 bytes. Tuples
// compare by value, which lets the tests put them in a std::set and ignore the order of the
// entries.
std::vector<Entry> Entries(const std::vector<unsigned char>& pal, int n) {
    std::vector<Entry> e;
    for (int i = 0; i < n; ++i) e.emplace_back(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
    return e;
}

// Packs an entry as 0x00RRGGBB. The top byte stays zero, so the result compares directly with a
// key colour: (1, 2, 3) gives 0x010203.
uint32_t Rgb(const Entry& e) { return uint32_t(std::get<0>(e)) << 16 | uint32_t(std::get<1>(e)) << 8 | std::get<2>(e); }

// The nearest entry by a full search; the lowest index on ties.
int Brute(int r, int g, int b, const std::vector<unsigned char>& pal, int first, int count) {
    // Here count is the end index, not the number of entries after first. An empty range returns
    // first.
    int best = INT_MAX, index = first;
    for (int i = first; i < count; ++i) {
        const int d = (r - pal[i * 3]) * (r - pal[i * 3]) + (g - pal[i * 3 + 1]) * (g - pal[i * 3 + 1]) +
                      (b - pal[i * 3 + 2]) * (b - pal[i * 3 + 2]);
        // The strict comparison keeps the earlier entry when two are equally near, and Quantize is
        // held to the same choice.
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

// Each row gives the pixels of a one-line image and the palette they must produce. In the mean
// case the blues 0, 1, 1 and 255 add up to 257, and 257 / 4 = 64.25 rounds to 64.
TEST(CreatePalette, Cases) {
    const uint32_t magenta = 0x00FF00FF;
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;
        int count;
        uint32_t key;
        // The expected return value, which includes the key's entry when there is one.
        int made;
        std::set<Entry> entries;  // the entries made, in any order (after the key entry)
        Entry entry0;             // checked when a key colour is given
    } cases[] = {
        {"two colours asked for 16", {0x00102030, 0x00102030, 0x00FFFFFF, 0x00FFFFFF}, 16, 0xFFFFFFFF, 2,
         {{0x10, 0x20, 0x30}, {255, 255, 255}}, {}},
        {"one entry is the rounded mean", {0x00000000, 0x00000001, 0x00000001, 0x000000FF}, 1, 0xFFFFFFFF, 1,
         {{0, 0, 64}}, {}},
        {"key colour takes entry 0 and is left out",
         {magenta, magenta, magenta, 0x00010203, 0x00F0F0F0}, 4, magenta, 3,
         {{1, 2, 3}, {0xF0, 0xF0, 0xF0}}, {255, 0, 255}},
        {"key colour compares the low 24 bits", {0x04FF00FF, 0x00000000}, 4, magenta, 2, {{0, 0, 0}},
         {255, 0, 255}},
        {"only key pixels give key and black", {magenta, magenta}, 4, magenta, 2, {{0, 0, 0}}, {255, 0, 255}},
        {"key colour with room for the key alone", {0x00FFFFFF, 0}, 1, magenta, 1, {}, {255, 0, 255}},
        {"tag mask: only selected pixels count",
         {0x04000010, 0x04000010, 0x00FFFFFF, 0x00808080}, 4, 0x04000000, 1, {{0, 0, 0x10}}, {}},
        {"no pixels count under the tag mask", {0x00FFFFFF}, 3, 0x04000000, 1, {{0, 0, 0}}, {}},
        {"count zero", {0x00FFFFFF}, 0, 0xFFFFFFFF, 0, {}, {}},
        {"count zero with a key", {0x00FFFFFF}, 0, magenta, 0, {}, {}},
        {"negative count refused", {0x00FFFFFF}, -3, 0xFFFFFFFF, 0, {}, {}},
        {"count above 256 refused", {0x00FFFFFF}, 257, magenta, 0, {}, {}},
    };
    for (const auto& c : cases) {
        Buffer img;
        ASSERT_TRUE(img.Alloc({int(c.pixels.size()), 1}));
        std::copy(c.pixels.begin(), c.pixels.end(), img.pixels);
        // Guard bytes after the count entries show what was written.
        const size_t bytes = size_t(std::max(c.count, 0)) * 3;
        // At least 16 filler bytes remain even for a count of zero or less, so a stray write at
        // the very start of the buffer shows too.
        std::vector<unsigned char> pal(bytes + 16, 0xEE);
        const int made = CreatePalette(img, pal.data(), c.count, c.key, nullptr);
        EXPECT_EQ(made, c.made) << c.name;
        for (size_t i = bytes; i < pal.size(); ++i) {
            ASSERT_EQ(pal[i], 0xEE) << c.name << " wrote past the palette";
        }
        const bool refused = c.count < 0 || c.count > 256;
        // A refused count has been checked through the return value and the guard bytes. The
        // zero-fill check below must not run for 257, because that palette area still holds the
        // 0xEE filler.
        if (refused) continue;
        // A key colour takes entry 0 only if there is room for an entry; with a count of zero
        // nothing is made, key or not. A tag mask takes no entry.
        const int keyed = c.key < 0x1000000u && c.count > 0 ? 1 : 0;
        if (keyed) {
            EXPECT_EQ(Entries(pal, 1)[0], c.entry0) << c.name;
        }
        std::vector<Entry> made_entries = Entries(pal, made);
        EXPECT_EQ(std::set<Entry>(made_entries.begin() + keyed, made_entries.end()), c.entries) << c.name;
        // The set above would hide a colour made twice, so the number of entries is compared as
        // well.
        EXPECT_EQ(int(made_entries.size()) - keyed, int(c.entries.size())) << c.name << ": one entry per box";
        // Entries asked for but not made must be black. With 2 made out of 16, bytes 6 to 47 have
        // to be zero.
        for (size_t i = size_t(made) * 3; i < bytes; ++i) EXPECT_EQ(pal[i], 0) << c.name << " byte " << i;
    }
}

// An image of k distinct colours asked for k entries gets exactly those colours.
TEST(CreatePalette, SeparatesDistinctColours) {
    std::mt19937 rng(5);
    for (int k : {2, 3, 17, 64, 255}) {
        std::set<uint32_t> colours;
        while (int(colours.size()) < k) colours.insert(rng() & 0xFFFFFF);
        std::vector<uint32_t> list(colours.begin(), colours.end());
        Buffer img;
        ASSERT_TRUE(img.Alloc({97, 41}));
        // Cycling through the list puts each colour in the image: 97 * 41 is 3977 pixels, so even
        // 255 colours appear at least 15 times each. The random tag bits must not make one colour
        // count as several, since no key is given.
        for (int i = 0; i < 97 * 41; ++i) img.pixels[i] = list[size_t(i) % list.size()] | (rng() & 0x07000000);
        std::vector<unsigned char> pal(size_t(k) * 3);
        ASSERT_EQ(CreatePalette(img, pal.data(), k, 0xFFFFFFFF, nullptr), k);
        std::set<uint32_t> got;
        for (const Entry& e : Entries(pal, k)) got.insert(Rgb(e));
        // k entries forming a set equal to k distinct colours means that none was averaged, lost
        // or doubled.
        EXPECT_EQ(got, colours) << k;
    }
}

// The scratch image is only working space, so the palette must be the same byte for byte with a
// usable one, an unusable one or none.
TEST(CreatePalette, ScratchBufferGivesTheSameResult) {
    std::mt19937 rng(11);
    Buffer img;
    ASSERT_TRUE(img.Alloc({50, 30}));
    FillRandom(img, rng);
    std::vector<unsigned char> a(64 * 3), b(64 * 3), c(64 * 3);
    EXPECT_EQ(CreatePalette(img, a.data(), 64, 0xFFFFFFFF, nullptr), 64);
    Buffer scratch;
    // The scratch needs enough pixels, not the same shape: 60 x 30 is 1800 pixels for an image of
    // 1500.
    ASSERT_TRUE(scratch.Alloc({60, 30}));
    EXPECT_EQ(CreatePalette(img, b.data(), 64, 0xFFFFFFFF, &scratch), 64);
    EXPECT_EQ(a, b);
    // Too small, or a view whose rows are not contiguous: not used, same result.
    Buffer small;
    ASSERT_TRUE(small.Alloc({10, 10}));
    Buffer big;
    ASSERT_TRUE(big.Alloc({200, 200}));
    // A known value over the whole parent image lets the last check see a write that runs past the
    // view's rows.
    Fill(big, 0x12345678);
    Buffer view(big, Rect{0, 0, 99, 99}, true);
    EXPECT_EQ(CreatePalette(img, c.data(), 64, 0xFFFFFFFF, &small), 64);
    EXPECT_EQ(a, c);
    EXPECT_EQ(CreatePalette(img, c.data(), 64, 0xFFFFFFFF, &view), 64);
    EXPECT_EQ(a, c);
    EXPECT_EQ(*big.At(150, 150), 0x12345678u);  // pixels outside the view untouched
}

// Maps single colours, where the result is an index and an empty palette gives 0. For 0x0F the
// distance is 5 per channel to both 10 and 20, which is a true tie.
TEST(Quantize, OneColour) {
    const std::vector<unsigned char> pal = {0, 0, 0, 10, 10, 10, 20, 20, 20, 10, 10, 10};
    struct Case {
        uint32_t colour;
        int count, expect;
    } cases[] = {
        {0x000A0A0A, 4, 1},  // exact; the duplicate at 3 loses the tie
        {0x000F0F0F, 4, 1},  // halfway between 1 and 2: the lower index
        {0x00FFFFFF, 4, 2},
        {0x00FFFFFF, 2, 1},  // only the first two entries count
        {0x05000000, 4, 0},  // the tag byte is ignored
        {0x00FFFFFF, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Quantize(c.colour, pal.data(), c.count), c.expect) << std::hex << c.colour;
}

TEST(Quantize, CellSearchIsExact) {
    // A colour near a cell's centre whose nearest entry lies far from that centre.
    const std::vector<unsigned char> pal = {25, 25, 25, 11, 11, 11};
    Buffer img;
    ASSERT_TRUE(img.Alloc({1, 1}));
    // 16 lies 5 from entry 1 and 9 from entry 0 in each channel, so the squared distances are 75
    // and 243 and entry 1 must win.
    img.pixels[0] = 0x00101010;
    // 99 is no index of this palette, so an output that was not written fails the check.
    unsigned char index = 99;
    Quantize(img, pal.data(), 2, 0xFFFFFFFF, false, &index, 1);
    EXPECT_EQ(index, 1);

    // Random palettes, from tight clusters to 256 entries spread over the cube,
    // against a full search for every colour of a random image.
    std::mt19937 rng(77);
    // The remainders by 2, 3, 4 and 5 switch key, size, spread and duplicate separately, so 60
    // rounds meet these options in many combinations.
    for (int iter = 0; iter < 60; ++iter) {
        // rng() % 255 is 0 to 254, so the count runs from 2 to 256. Two is the least that leaves
        // an entry to search when a key colour owns entry 0.
        const int count = iter % 3 == 0 ? 256 : int(rng() % 255) + 2;
        const int spread = iter % 4 == 0 ? 256 : int(rng() % 64) + 1;
        // Keeps base + spread - 1 within a byte: a spread of 256 forces base 0, and a spread of 1
        // allows 0 to 255.
        const int base = int(rng() % (257 - spread));
        std::vector<unsigned char> p(size_t(count) * 3);
        for (auto& v : p) v = uint8_t(base + int(rng() % spread));
        // Without a key the copy must lose the tie to entry 0. With a key colour entry 0 is not
        // searched, so the copy may be chosen.
        if (iter % 5 == 0) std::copy(p.begin(), p.begin() + 3, p.begin() + 3 * (count / 2));  // a duplicate entry
        const uint32_t key = iter % 2 ? 0x00000000 : 0xFFFFFFFF;
        const int first = key == 0 ? 1 : 0;
        Buffer im;
        ASSERT_TRUE(im.Alloc({64, 64}));
        FillRandom(im, rng);
        std::vector<unsigned char> out(64 * 64);
        Quantize(im, p.data(), count, key, false, out.data(), 64);
        for (int i = 0; i < 64 * 64; ++i) {
            const uint32_t px = im.pixels[i];
            // A pixel of the key colour gets index 0 whatever colour entry 0 holds. Other pixels
            // search from entry 1 when there is a key colour.
            const int want = key == 0 && (px & 0xFFFFFF) == 0 ? 0
                                                              : Brute(px >> 16 & 255, px >> 8 & 255, px & 255, p, first, count);
            ASSERT_EQ(out[size_t(i)], want) << "iteration " << iter << " pixel " << i;
        }
    }
}

// Error diffusion written out plainly with a full search.
void ReferenceDither(std::vector<uint32_t>& px, int w, int h, const std::vector<unsigned char>& pal, int count,
                     uint32_t key, std::vector<unsigned char>& out) {
    const bool keyColour = key < 0x1000000u, mask = key != 0xFFFFFFFF && !keyColour;
    // For each column, the error handed down from the row above. One row is enough because a pixel
    // reads its slot before it stores the error for the next row.
    std::vector<int> below(size_t(w) * 3, 0);
    for (int y = 0; y < h; ++y) {
        // Starting each row at zero drops the error that the last pixel of the row above passed to
        // the right.
        int carry[3] = {0, 0, 0};
        for (int x = 0; x < w; ++x) {
            uint32_t& p = px[size_t(y) * w + x];
            int* e = &below[size_t(x) * 3];
            // Skipped pixels get index 0 and clear both the carried error and their column's slot,
            // so no error crosses a key or unselected pixel to the right or downwards.
            if ((keyColour && (p & 0xFFFFFF) == key) || (mask && !(p & key))) {
                out[size_t(y) * w + x] = 0;
                carry[0] = carry[1] = carry[2] = 0;
                e[0] = e[1] = e[2] = 0;
                continue;
            }
            int c[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = int((p >> (16 - 8 * k)) & 255) + carry[k] + e[k];
                // Clamping comes before the search, and the error is measured from the clamped
                // value, so what lies outside 0 to 255 is lost and cannot pile up.
                c[k] = c[k] < 0 ? 0 : c[k] > 255 ? 255 : c[k];
            }
            const int i = Brute(c[0], c[1], c[2], pal, keyColour ? 1 : 0, count);
            out[size_t(y) * w + x] = uint8_t(i);
            for (int k = 0; k < 3; ++k) {
                const int err = c[k] - pal[size_t(i) * 3 + k];
                e[k] = err >> 1;  // arithmetic shift: rounds down
                // The right neighbour gets what the lower one did not, so the halves always add up
                // to the error. 5 splits into 2 down and 3 right, -3 into -2 down and -1 right.
                carry[k] = err - (err >> 1);
            }
        }
    }
}

TEST(Quantize, DitherAgainstReference) {
    std::mt19937 rng(3);
    // No key, black as key colour, and a tag mask, taken in turn.
    const uint32_t keys[] = {0xFFFFFFFF, 0x00000000, 0x04000000};
    for (int iter = 0; iter < 12; ++iter) {
        const int count = int(rng() % 30) + 2;
        std::vector<unsigned char> p(size_t(count) * 3);
        for (auto& v : p) v = uint8_t(rng());
        const uint32_t key = keys[iter % 3];
        const int w = 37, h = 23;
        Buffer im;
        ASSERT_TRUE(im.Alloc({w, h}));
        // A smooth gradient with a few key pixels, so errors travel far.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *im.At(x, y) = uint32_t(x * 6) << 16 | uint32_t(y * 10) << 8 | uint32_t((x + y) * 4) |
                               (rng() % 8 ? 0x04000000u : 0u);
        // Clears the colour of each 13th pixel but keeps its tag bit, so black pixels occur both
        // selected and unselected under the mask.
        for (int i = 0; i < w * h; i += 13) im.pixels[i] &= 0x04000000u;  // black: the key colour 0
        std::vector<uint32_t> px(im.pixels, im.pixels + w * h);
        // The output rows are 40 bytes apart for 37 pixels. The three spare bytes keep their 0xEE
        // unless a row is written too far.
        std::vector<unsigned char> want(size_t(w) * h), got(size_t(w) * h + 3 * h, 0xEE);
        ReferenceDither(px, w, h, p, count, key, want);
        // Rows further apart than the width.
        Quantize(im, p.data(), count, key, true, got.data(), w + 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(got[size_t(y) * (w + 3) + x], want[size_t(y) * w + x]) << iter << " at " << x << "," << y;
        for (int y = 0; y < h; ++y) EXPECT_EQ(got[size_t(y) * (w + 3) + w], 0xEE) << "gap written";
    }
}

// Mapping in place with dithering writes the colours of the entries that the
// index output names, and keeps the tag bytes.
TEST(Quantize, DitherInPlaceMatchesIndexOutput) {
    std::mt19937 rng(21);
    std::vector<unsigned char> p(16 * 3);
    for (auto& v : p) v = uint8_t(rng());
    Buffer im;
    ASSERT_TRUE(im.Alloc({19, 11}));
    FillRandom(im, rng);
    std::vector<uint32_t> before(im.pixels, im.pixels + 19 * 11);
    std::vector<unsigned char> idx(19 * 11);
    // The index pass must come first, because the second call overwrites the pixels that both
    // passes start from.
    Quantize(im, p.data(), 16, 0xFFFFFFFF, true, idx.data(), 19);
    Quantize(im, p.data(), 16, 0xFFFFFFFF, true, nullptr, 0);
    for (int i = 0; i < 19 * 11; ++i) {
        const unsigned char* e = &p[size_t(idx[size_t(i)]) * 3];
        // The expected pixel joins the tag byte from before the call with the entry's colour, so a
        // lost tag fails as well.
        const uint32_t want = (before[size_t(i)] & 0xFF000000u) | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
        ASSERT_EQ(im.pixels[i], want) << i;
    }
}

// A null index output makes Quantize write the colours back into the image. With the key colour,
// 0xF000F0 is closest to entry 0, but that is not searched; white at 65475 then beats black at
// 115200. Without a key, 0x800080 goes to magenta by 32258 against 32768.
TEST(Quantize, InPlace) {
    const std::vector<unsigned char> pal = {255, 0, 255, 0, 0, 0, 255, 255, 255};
    struct Case {
        const char* name;
        uint32_t key;
        uint32_t in[4];
        uint32_t expect[4];
    } cases[] = {
        {"no key, tags kept", 0xFFFFFFFF, {0x04101010, 0x00F0F0F0, 0x01FF00FE, 0x00800080},
         {0x04000000, 0x00FFFFFF, 0x01FF00FF, 0x00FF00FF}},
        {"key colour stays, entry 0 not searched", 0x00FF00FF, {0x00FF00FF, 0x00F000F0, 0x04FF00FF, 0x00202020},
         {0x00FF00FF, 0x00FFFFFF, 0x04FF00FF, 0x00000000}},
        {"tag mask: unselected pixels stay", 0x04000000, {0x04F000F0, 0x00F000F0, 0x04101010, 0x00101010},
         {0x04FF00FF, 0x00F000F0, 0x04000000, 0x00101010}},
    };
    for (const auto& c : cases) {
        Buffer im;
        ASSERT_TRUE(im.Alloc({2, 2}));
        std::copy(c.in, c.in + 4, im.pixels);
        Quantize(im, pal.data(), 3, c.key, false, nullptr, 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(im.pixels[i], c.expect[i]) << c.name << " pixel " << i;
    }
}

TEST(Quantize, RefusedCounts) {
    // An all-black palette makes a mapped pixel differ from 0x123456, and 257 entries back the
    // largest count passed.
    std::vector<unsigned char> pal(257 * 3, 0);
    Buffer im;
    ASSERT_TRUE(im.Alloc({2, 1}));
    im.pixels[0] = im.pixels[1] = 0x00123456;
    struct Case {
        int count;
        // Count 1 is refused only because the key colour owns that one entry and leaves none to
        // search. 257 entries would not fit a byte index.
        uint32_t key;
    } cases[] = {{0, 0xFFFFFFFF}, {-5, 0xFFFFFFFF}, {1, 0x00000000}, {257, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        unsigned char out[2] = {0xEE, 0xEE};
        Quantize(im, pal.data(), c.count, c.key, true, out, 2);
        EXPECT_EQ(out[0], 0xEE) << c.count;
        Quantize(im, pal.data(), c.count, c.key, false, nullptr, 0);
        EXPECT_EQ(im.pixels[0], 0x00123456u) << c.count;
    }
}

}  // namespace

namespace {

// With a key colour, no entry but the key's own has the key colour: a box
// whose mean comes out as the key moves off it, so that no pixel mapped onto
// the palette turns into the key.
TEST(CreatePalette, NoOtherEntryTakesTheKeyColour) {
    // With two entries, one is the key's and the other is the mean of the remaining pixels, chosen
    // to hit the key: 0 and 2 give 1, 0x10 and 0x30 give 0x20, and 0xFF, 0xFF, 0xFD average
    // 254.33, which rounds to 0xFE.
    struct Case {
        const char* what;
        std::vector<uint32_t> pixels;
        uint32_t key;
        int count;
    } cases[] = {
        {"black and near black around a near-black key", {0x000000, 0x000002, 0x000001}, 0x000001, 2},
        {"a mean at the key in every channel", {0x101010, 0x303030, 0x202020}, 0x202020, 2},
        {"a key high in blue", {0x0000FE, 0x0000FF, 0x0000FF, 0x0000FD}, 0x0000FE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer image;
        ASSERT_TRUE(image.Alloc({int(c.pixels.size()), 1}));
        for (size_t i = 0; i < c.pixels.size(); ++i) *image.At(int(i), 0) = c.pixels[i];
        std::vector<unsigned char> pal(size_t(c.count) * 3, 0xEE);
        const int made = CreatePalette(image, pal.data(), c.count, c.key, nullptr);
        ASSERT_GE(made, 2);
        EXPECT_EQ(Rgb(Entries(pal, made)[0]), c.key);
        for (int i = 1; i < made; ++i) {
            const uint32_t e = Rgb(Entries(pal, made)[size_t(i)]);
            EXPECT_NE(e, c.key) << "entry " << i;
            // One level away: still the box's colour to the eye.
            const int d = int(e & 0xFF) - int(c.key & 0xFF);
            // Passes if red or green differs from the key; otherwise blue must be exactly one
            // level away.
            EXPECT_TRUE((e & 0xFFFF00) != (c.key & 0xFFFF00) || d == 1 || d == -1) << std::hex << e;
        }
        // Mapped back, only the key's pixels have the key colour.
        Quantize(image, pal.data(), made, c.key, false, nullptr, 0);
        // Tests both directions: key pixels stay the key, and no other pixel becomes it.
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(*image.At(int(i), 0) == c.key, c.pixels[i] == c.key) << i;
    }
}

TEST(KeepApartFromKey, MovesOnlyEntriesOfTheKeyColour) {
    // Entry 3 is the key itself. Entry 4 shares its red and green but not its blue, so it must not
    // move.
    std::vector<unsigned char> pal = {0, 0, 1, 0, 0, 1, 9, 9, 200, 1, 2, 3, 1, 2, 200};
    KeepApartFromKey(pal.data(), 5, 0x010203);
    EXPECT_EQ(pal, (std::vector<unsigned char>{0, 0, 1, 0, 0, 1, 9, 9, 200, 1, 2, 4, 1, 2, 200}));
    KeepApartFromKey(pal.data(), 5, 0x090900 | 200);
    // The step goes down here, from 200 to 199, while the blue of 3 above went up to 4.
    EXPECT_EQ(pal[8], 199);
    const std::vector<unsigned char> before = pal;
    KeepApartFromKey(pal.data(), 5, 0xFFFFFFFFu);  // no key
    KeepApartFromKey(pal.data(), 5, 0x04000000u);  // a tag mask
    EXPECT_EQ(pal, before);
}

}  // namespace
