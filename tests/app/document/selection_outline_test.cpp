/*
 * Checks how a selection marked in an image's pixels becomes an outline chain, how that chain is
 * scaled to a zoom, and how outlines, dotted guides and filled circles are drawn. For small shapes
 * the tracing tests compare exact bytes; for random masks they rebuild the mask from the chain and
 * compare it with what was selected. Helpers prepare the image, parse a chain and rasterise it
 * again. The guide tests start from a uniformly filled buffer and collect the pixels that changed.
 * The tests share no state, and each random one seeds its own generator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "document/guide_drawing.h"
#include "document/selection_outline.h"

namespace {

using Bytes = std::vector<uint8_t>;
// MakeImage adds a position-dependent amount to this, so neighbouring pixels differ and a trace
// that disturbed them would show in the before and after comparison.
constexpr uint32_t kColour = 0x00345678;

// Chain integers are little-endian, so 5 becomes 05 00 00 00. Shifting the unsigned copy keeps
// negatives simple: -1, which ends a list, becomes FF FF FF FF.
Bytes Int32(int32_t v) {
    const uint32_t u = uint32_t(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// Concatenates in the given order, so an expected chain reads as start x, start y, run codes,
// 0x10, then the next path or -1.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes ChainBytes(const SelectionOutline& chain) { return Bytes(chain.Data(), chain.Data() + chain.Size()); }

// An image whose listed pixels carry the selection bit, with their box.
struct Selection {
    Buffer image;
    SelectionBox box;
};

// The box can only widen here, so MakeImage must have reset it to the empty SelectionBox first.
// Selecting (5, 5) and then (6, 6) leaves left 5, right 6, top 5, bottom 6, with all sides
// inclusive. The tag is OR-ed in, so the colour bits stay as they were and selecting a pixel twice
// has no further effect.
void Select(Selection& s, int x, int y) {
    *s.image.At(x, y) |= PixelTag::Selected;
    s.box.left = std::min(s.box.left, x);
    s.box.right = std::max(s.box.right, x);
    s.box.top = std::min(s.box.top, y);
    s.box.bottom = std::max(s.box.bottom, y);
}

void MakeImage(Selection& s, int w, int h) {
    ASSERT_TRUE(s.image.Alloc(Pair<int>{w, h}));
    ASSERT_FALSE(s.image.Empty());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *s.image.At(x, y) = kColour + uint32_t(x * 7 + y * 13);
    s.box = SelectionBox{};
}

// Bounds are inclusive, hence the <= in both loops. The result is in row order, so two snapshots
// compare equal only if every pixel matches.
std::vector<uint32_t> Pixels(const Buffer& b) {
    std::vector<uint32_t> out;
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) out.push_back(*b.At(x, y));
    return out;
}

// Runs are kept as the reader returns them and are not merged: an edge of 4112 pixels is two
// entries of one direction, 4111 and 1.
struct Path {
    Pair<int> start;
    std::vector<std::pair<SelectionOutline::Direction, int32_t>> runs;
};

// Parses a chain strictly: every path ends with 0x10, the list with -1 as its last bytes.
std::vector<Path> ParseStrict(const SelectionOutline& chain) {
    std::vector<Path> paths;
    OutlineReader reader(chain);
    Path p;
    while (reader.NextPath(p.start)) {
        p.runs.clear();
        SelectionOutline::Direction d;
        int32_t n;
        while (reader.NextRun(d, n)) p.runs.push_back({d, n});
        paths.push_back(p);
    }
    // NextPath stops in front of the -1, so the reader is then four bytes short of the end. Stray
    // bytes after the list end would break this equality.
    EXPECT_EQ(reader.Offset() + 4, chain.Size()) << "list end must close the chain";
    if (chain.Size() >= 4) {
        int32_t end;
        // Copied with memcpy because a byte stream gives no alignment for an int32_t.
        std::memcpy(&end, chain.Data() + chain.Size() - 4, 4);
        EXPECT_EQ(end, -1);
    }
    return paths;
}

// The y axis points down, so Up lowers y.
Pair<int64_t> Step(SelectionOutline::Direction d) {
    switch (d) {
        case SelectionOutline::Up: return {0, -1};
        case SelectionOutline::Right: return {1, 0};
        case SelectionOutline::Down: return {0, 1};
        default: return {-1, 0};
    }
}

// The selection a chain describes, by the even-odd rule over its vertical edges.
std::vector<uint8_t> MaskFromChain(const SelectionOutline& chain, int w, int h) {
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    for (const Path& p : ParseStrict(chain)) {
        int64_t x = p.start.x, y = p.start.y;
        for (auto [d, n] : p.runs) {
            for (int32_t i = 0; i < n; ++i) {
                // A step up covers the row above its starting point: going from (5, 6) to (5, 5)
                // passes row 5. A step down from (6, 5) passes row 5 too, which is its own y.
                const int64_t row = d == SelectionOutline::Up ? y - 1 : y;
                if (d == SelectionOutline::Up || d == SelectionOutline::Down) {
                    EXPECT_TRUE(row >= 0 && row < h && x >= 0 && x <= w) << "edge outside the image";
                    // Each vertical edge flips every pixel to its left. For the single pixel (5,
                    // 5), the Down edge at x 6 flips columns 0 to 5 of row 5 and the Up edge at x
                    // 5 flips 0 to 4, which leaves column 5 set. The direction of an edge makes no
                    // difference, so holes need no special case.
                    if (row >= 0 && row < h)
                        for (int64_t c = 0; c < x && c < w; ++c) mask[size_t(row) * w + size_t(c)] ^= 1;
                }
                x += Step(d).x;
                y += Step(d).y;
            }
        }
        EXPECT_EQ((Pair<int64_t>{x, y}), (Pair<int64_t>{p.start.x, p.start.y})) << "path does not close";
    }
    return mask;
}

// The expected bytes show the run code. Bits 5 and 6 hold the direction: 0x00 up, 0x20 right, 0x40
// down, 0x60 left. A short run keeps length - 1 in the low four bits, so 0x21 is two pixels right.
// With 0x80 set, twelve bits hold length - 16: 0xA0 0x01 is 17, and 0xAF 0xFF is 4095 + 16 = 4111,
// the longest. An edge of 4112 therefore needs a further run of 1, while 8222 = 2 * 4111 takes
// exactly two.
TEST(SelectionTrace, ChainsOfSmallSelections) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<Pair<int>> selected;
        Bytes chain;
    } cases[] = {
        {"single pixel", 12, 12, {{5, 5}}, Join({Int32(5), Int32(5), {0x20, 0x40, 0x60, 0x00, 0x10}, Int32(-1)})},
        {"2 x 2 block", 12, 12, {{5, 5}, {6, 5}, {5, 6}, {6, 6}},
         Join({Int32(5), Int32(5), {0x21, 0x41, 0x61, 0x01, 0x10}, Int32(-1)})},
        {"pixels touching at a corner are two paths", 12, 12, {{5, 5}, {6, 6}},
         Join({Int32(5), Int32(5), {0x20, 0x40, 0x60, 0x00, 0x10}, Int32(6), Int32(6),
               {0x20, 0x40, 0x60, 0x00, 0x10}, Int32(-1)})},
        {"L shape", 4, 4, {{0, 0}, {1, 0}, {0, 1}},
         Join({Int32(0), Int32(0), {0x21, 0x40, 0x60, 0x40, 0x60, 0x01, 0x10}, Int32(-1)})},
        {"edge of 17 pixels", 17, 1, {},
         Join({Int32(0), Int32(0), {0xA0, 0x01, 0x40, 0xE0, 0x01, 0x00, 0x10}, Int32(-1)})},
        {"edge of 4111 pixels", 4111, 1, {},
         Join({Int32(0), Int32(0), {0xAF, 0xFF, 0x40, 0xEF, 0xFF, 0x00, 0x10}, Int32(-1)})},
        {"edge of 4112 pixels", 4112, 1, {},
         Join({Int32(0), Int32(0), {0xAF, 0xFF, 0x20, 0x40, 0xEF, 0xFF, 0x60, 0x00, 0x10}, Int32(-1)})},
        {"edge of 8222 pixels: two longest runs, no empty rest", 8222, 1, {},
         Join({Int32(0), Int32(0), {0xAF, 0xFF, 0xAF, 0xFF, 0x40, 0xEF, 0xFF, 0xEF, 0xFF, 0x00, 0x10}, Int32(-1)})},
    };
    for (const Case& c : cases) {
        // The box is a search area and not part of the result, so a loose box must give the same
        // bytes as a tight one.
        for (bool wholeImageBox : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (wholeImageBox ? ", box of the whole image" : ", tight box"));
            Selection s;
            MakeImage(s, c.w, c.h);
            if (c.selected.empty())  // the whole image
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x) Select(s, x, y);
            for (Pair<int> p : c.selected) Select(s, p.x, p.y);
            // SelectionBox lists left, right, top, bottom, whereas Rect lists left, top, right,
            // bottom.
            if (wholeImageBox) s.box = SelectionBox{0, c.w - 1, 0, c.h - 1};
            const std::vector<uint32_t> before = Pixels(s.image);
            auto chain = TraceOutline(s.image, s.box);
            ASSERT_NE(chain, nullptr);
            EXPECT_EQ(ChainBytes(*chain), c.chain);
            EXPECT_EQ(Pixels(s.image), before) << "the trace leaves every pixel as it found it";
        }
    }
}

// The outer edge is four runs of 5 (0x24 and so on). The hole at (2, 2) follows with the same
// winding as a selected single pixel would have, so a reader cannot tell a hole from an island by
// direction and has to apply the even-odd rule.
TEST(SelectionTrace, HoleIsAPathOfItsOwnAndMarksAreCleared) {
    Selection s;
    MakeImage(s, 7, 7);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (x != 2 || y != 2) Select(s, x, y);
    const std::vector<uint32_t> before = Pixels(s.image);
    auto chain = TraceOutline(s.image, s.box);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(ChainBytes(*chain), Join({Int32(0), Int32(0), {0x24, 0x44, 0x64, 0x04, 0x10}, Int32(2), Int32(2),
                                        {0x20, 0x40, 0x60, 0x00, 0x10}, Int32(-1)}));
    EXPECT_EQ(Pixels(s.image), before);
}

// No selection is reported as a null pointer, not as a chain holding just the -1, so callers have
// to test the pointer.
TEST(SelectionTrace, NothingSelectedGivesNoChain) {
    struct Case {
        const char* what;
        SelectionBox box;
    } cases[] = {
        {"empty box", SelectionBox{}},
        {"box over unselected pixels", SelectionBox{0, 9, 0, 9}},
        {"box outside the image", SelectionBox{20, 30, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Selection s;
        MakeImage(s, 10, 10);
        EXPECT_EQ(TraceOutline(s.image, c.box), nullptr);
    }
}

// The box must be cut down to the 6 x 4 image before pixels are read. The selected pixel is the
// bottom right corner, so its right and lower neighbours lie outside and have to count as
// unselected.
TEST(SelectionTrace, BoxReachingPastTheImageReadsOnlyTheImage) {
    Selection s;
    MakeImage(s, 6, 4);
    Select(s, 5, 3);
    auto chain = TraceOutline(s.image, SelectionBox{-100, 1000, -100, 1000});
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(ChainBytes(*chain), Join({Int32(5), Int32(3), {0x20, 0x40, 0x60, 0x00, 0x10}, Int32(-1)}));
}

// Trace, rebuild the mask from the chain, compare; the trace leaves the pixels as they were.
void RoundTrip(std::mt19937& rng, int w, int h, double density, bool wholeBox) {
    Selection s;
    MakeImage(s, w, h);
    std::bernoulli_distribution pick(density);
    std::vector<uint8_t> expected(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pick(rng)) {
                Select(s, x, y);
                expected[size_t(y) * w + x] = 1;
            }
    if (wholeBox) s.box = SelectionBox{0, w - 1, 0, h - 1};
    const std::vector<uint32_t> before = Pixels(s.image);
    auto chain = TraceOutline(s.image, s.box);
    bool any = false;
    for (uint8_t v : expected) any = any || v;
    // A null chain is correct exactly when the random draw selected nothing, which small images at
    // density 0.05 often produce.
    ASSERT_EQ(chain != nullptr, any);
    if (!chain) return;
    EXPECT_EQ(MaskFromChain(*chain, w, h), expected);
    EXPECT_EQ(Pixels(s.image), before);
    // Paths start in scan order by rows; a run follows another of its direction
    // only when that one is as long as a run can be.
    int lastRow = -1;
    for (const Path& p : ParseStrict(*chain)) {
        EXPECT_GE(p.start.y, lastRow);
        lastRow = p.start.y;
        // A closed path of horizontal and vertical runs needs at least one run in each direction.
        EXPECT_GE(p.runs.size(), 4u);
        for (size_t i = 1; i < p.runs.size(); ++i) {
            // The masks used here are at most 300 pixels wide, so two equal directions in a row
            // would mean that a straight edge was split.
            if (p.runs[i].first == p.runs[i - 1].first) {
                EXPECT_EQ(p.runs[i - 1].second, 4111);
            }
        }
    }
}

// The round number picks both density and box: over ten rounds each of the five densities meets
// the tight box and the whole-image box. The fixed seed makes a failing round repeatable.
TEST(SelectionTrace, RandomMasksRoundTrip) {
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<int> size(1, 24);
    const double densities[] = {0.05, 0.3, 0.5, 0.7, 0.95};
    for (int round = 0; round < 600; ++round) {
        const int w = size(rng), h = size(rng);
        const double density = densities[round % 5];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(w) + " x " + std::to_string(h));
        RoundTrip(rng, w, h, density, round % 2 == 0);
        // An ASSERT inside RoundTrip leaves only that function, so the loop has to ask whether it
        // should stop.
        if (HasFatalFailure()) return;
    }
}

TEST(SelectionTrace, LargeMaskGrowsTheChainAndRoundTrips) {
    std::mt19937 rng(7);
    RoundTrip(rng, 300, 200, 0.5, false);
}

TEST(SelectionTrace, FullChainEndsEarlyButWellFormed) {
    // A checkerboard needs one 13-byte path per selected pixel: far beyond one block.
    Selection s;
    MakeImage(s, 100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = y % 2; x < 100; x += 2) Select(s, x, y);
    const std::vector<uint32_t> before = Pixels(s.image);
    auto whole = TraceOutline(s.image, s.box);
    ASSERT_NE(whole, nullptr);
    // Selected pixels touch only at corners, so each is its own path: 100 rows of 50 give 5000. A
    // path takes 8 start bytes, 4 runs and the 0x10, so the chain is 5000 * 13 + 4 = 65,004 bytes.
    EXPECT_EQ(ParseStrict(*whole).size(), 5000u);
    EXPECT_GT(whole->Capacity(), SelectionOutline::InitialBytes);

    auto limited = TraceOutline(s.image, s.box, SelectionOutline::InitialBytes);
    ASSERT_NE(limited, nullptr);
    EXPECT_LE(limited->Size(), SelectionOutline::InitialBytes);
    // The strict parse has to succeed on the cut chain as well, so room for the closing 0x10 and
    // -1 must still be there when the limit is met.
    const std::vector<Path> paths = ParseStrict(*limited);
    EXPECT_GT(paths.size(), 0u);
    EXPECT_LT(paths.size(), 5000u);
    EXPECT_EQ(Pixels(s.image), before) << "marks are cleared after an early end too";

    EXPECT_EQ(TraceOutline(s.image, s.box, SelectionOutline::InitialBytes - 1), nullptr) << "no first block";
}

TEST(SelectionOutlineChain, LongRunsNeverOverrunTheBlock) {
    // Fill a block to just below its growth point, then a run that takes 32 bytes.
    struct Case {
        // Counts the 8 start bytes plus one byte per run of length 1. The run of 16 * 4111 then
        // takes 16 codes of two bytes. From 8192 - 18 = 8174 it would end at 8206, past the block;
        // from 8152 it ends at 8184, leaving 8 bytes for the 0x10 and the -1.
        size_t fill;
        size_t maxBytes;
        bool fits;
    } cases[] = {
        {8192 - 18, SIZE_MAX, true},
        {8192 - 40, SIZE_MAX, true},
        {8192 - 18, 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("filled to " + std::to_string(c.fill));
        auto chain = SelectionOutline::Create(c.maxBytes);
        ASSERT_NE(chain, nullptr);
        ASSERT_TRUE(chain->BeginPath(0, 0));
        while (chain->Size() < c.fill) ASSERT_TRUE(chain->AppendRun(SelectionOutline::Right, 1));
        EXPECT_EQ(chain->AppendRun(SelectionOutline::Down, 16 * 4111), c.fits);
        // Finish also ends a path that is still open, so EndPath is not needed first.
        chain->Finish();
        EXPECT_LE(chain->Size(), chain->Capacity());
        const std::vector<Path> paths = ParseStrict(*chain);
        ASSERT_EQ(paths.size(), 1u);
        int64_t down = 0;
        for (auto [d, n] : paths[0].runs)
            if (d == SelectionOutline::Down) down += n;
        // A run is refused as a whole. With the 8192 limit some of its 16 codes would still fit,
        // yet none may be left in the chain.
        EXPECT_EQ(down, c.fits ? 16 * 4111 : 0);
    }
}

Bytes ScaledBytes(const Bytes& chainBytes, float zoom) {
    // Rebuild the source chain through the writer, then scale it.
    auto source = SelectionOutline::Create();
    OutlineReader reader(chainBytes.data(), chainBytes.size());
    Pair<int> start;
    while (reader.NextPath(start)) {
        source->BeginPath(start.x, start.y);
        SelectionOutline::Direction d;
        int32_t n;
        while (reader.NextRun(d, n)) source->AppendRun(d, n);
        source->EndPath();
    }
    source->Finish();
    // Guards the table as well as the writer: source bytes that reader and writer do not reproduce
    // fail here, before scaling can blur the cause.
    EXPECT_EQ(ChainBytes(*source), chainBytes);
    auto scaled = ScaleOutlineChain(*source, zoom);
    // A null result becomes empty bytes, which match no expected chain, since each of those holds
    // at least the -1.
    return scaled ? ChainBytes(*scaled) : Bytes{};
}

TEST(SelectionScale, ChainsAtZooms) {
    const Bytes block = Join({Int32(5), Int32(5), {0x21, 0x41, 0x61, 0x01, 0x10}, Int32(-1)});
    const Bytes ell = Join({Int32(0), Int32(0), {0x21, 0x40, 0x60, 0x40, 0x60, 0x01, 0x10}, Int32(-1)});
    // Starts are truncated, so 5 at zoom 1/2 becomes 2. For the single pixel the right run leaves
    // 0.5, the left run brings that back to 0, and no run reaches a whole pixel, so just the start
    // and 0x10 remain. At zoom 3 a run of 4111 becomes 12333 = 3 * 4111, three longest runs, and
    // the down run of 1 becomes 3, coded 0x42. At zoom 16 a run of 2 becomes 32, stored as 32 - 16
    // = 16.
    struct Case {
        const char* what;
        Bytes source;
        float zoom;
        Bytes expected;
    } cases[] = {
        {"zoom 1 keeps the chain", block, 1.0f, block},
        {"zoom 2 doubles corners and runs", block, 2.0f,
         Join({Int32(10), Int32(10), {0x23, 0x43, 0x63, 0x03, 0x10}, Int32(-1)})},
        {"zoom 16 makes runs of 32", block, 16.0f,
         Join({Int32(80), Int32(80), {0x80 | 0x20, 16, 0x80 | 0x40, 16, 0x80 | 0x60, 16, 0x80 | 0x00, 16, 0x10},
               Int32(-1)})},
        // Right 2 -> 1; down 1 -> 0.5 carried; left 1 -> 0.5 back to 0; down 1 -> 0.5 + 0.5 = 1;
        // left 1 -> 1; up 2 -> 1.
        {"zoom 1/2 drops short runs and carries their remainder", ell, 0.5f,
         Join({Int32(0), Int32(0), {0x20, 0x40, 0x60, 0x00, 0x10}, Int32(-1)})},
        {"zoom 1/2 of one pixel leaves an empty path", Join({Int32(5), Int32(5), {0x20, 0x40, 0x60, 0x00, 0x10},
                                                              Int32(-1)}),
         0.5f, Join({Int32(2), Int32(2), {0x10}, Int32(-1)})},
        {"zoom 3 of a 4111 run splits it", Join({Int32(1), Int32(0), {0xAF, 0xFF, 0x40, 0xEF, 0xFF, 0x00, 0x10},
                                                  Int32(-1)}),
         3.0f,
         Join({Int32(3), Int32(0),
               {0xAF, 0xFF, 0xAF, 0xFF, 0xAF, 0xFF, 0x42, 0xEF, 0xFF, 0xEF, 0xFF, 0xEF, 0xFF, 0x02, 0x10},
               Int32(-1)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScaledBytes(c.source, c.zoom), c.expected);
    }
}

TEST(SelectionScale, ScaledPathsCloseAndRunsFollowTheZoom) {
    std::mt19937 rng(99);
    struct Case {
        float zoom;
        bool exact;  // the zoom and every product are exact in single precision
    } cases[] = {{0.0625f, true}, {0.25f, true}, {1.0f / 3.0f, false}, {0.5f, true}, {1.5f, true},
                 {2.0f, true},    {3.0f, true},  {7.0f, true},          {16.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom));
        Selection s;
        MakeImage(s, 40, 30);
        std::bernoulli_distribution pick(0.4);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if (pick(rng)) Select(s, x, y);
        auto chain = TraceOutline(s.image, s.box);
        ASSERT_NE(chain, nullptr);
        auto scaled = ScaleOutlineChain(*chain, c.zoom);
        ASSERT_NE(scaled, nullptr);
        const std::vector<Path> source = ParseStrict(*chain), view = ParseStrict(*scaled);
        // A path whose runs all vanish still keeps its place, so source and scaled paths can be
        // paired by index.
        ASSERT_EQ(source.size(), view.size());
        for (size_t i = 0; i < source.size(); ++i) {
            // The product is formed in double so that it is not rounded before truncation. The
            // float nearest 1/3 is slightly larger than 1/3, so a start of 3 gives 1 and not 0.
            EXPECT_EQ(view[i].start.x, int(std::trunc(source[i].start.x * double(c.zoom))));
            EXPECT_EQ(view[i].start.y, int(std::trunc(source[i].start.y * double(c.zoom))));
            // Remainders carry, so a closed path stays closed; a view run is
            // never longer than its source run scaled, plus the carried pixel.
            int64_t dx = 0, dy = 0;
            int32_t longestSource = 0;
            for (auto [d, n] : source[i].runs) longestSource = std::max(longestSource, n);
            for (auto [d, n] : view[i].runs) {
                dx += Step(d).x * n;
                dy += Step(d).y * n;
                // With zoom 0.5 and a longest source run of 5 the limit is ceil(2.5) + 1 = 4.
                EXPECT_LE(n, int32_t(std::ceil(longestSource * double(c.zoom))) + 1);
            }
            if (c.exact) {
                EXPECT_EQ(dx, 0);
                EXPECT_EQ(dy, 0);
            } else {
                // With an inexact zoom the carried remainders need not cancel on the way back, so
                // the end may miss the start by one pixel on each axis.
                EXPECT_LE(std::abs(dx), 1);
                EXPECT_LE(std::abs(dy), 1);
            }
        }
    }
}

// A 12 x 12 view square from (0, 0).
std::unique_ptr<SelectionOutline> Square12() {
    auto chain = SelectionOutline::Create();
    chain->BeginPath(0, 0);
    chain->AppendRun(SelectionOutline::Right, 12);
    chain->AppendRun(SelectionOutline::Down, 12);
    chain->AppendRun(SelectionOutline::Left, 12);
    chain->AppendRun(SelectionOutline::Up, 12);
    chain->Finish();
    return chain;
}

// A point is expected at each corner of the path and wherever the colour changes between corners.
// The colour follows x + y + phase, 6 black and then 6 white. At phase 1, (5, 0) gives 6 and turns
// white, (11, 0) gives 12 and turns black, and the corner (12, 0) gives 13, still black. At phase
// 0 the corners are themselves colour changes and are still expected once.
TEST(MarchingAnts, CornersWhereTheDashChangesColour) {
    using Corner = std::tuple<int, int, uint32_t>;
    constexpr uint32_t B = 0, W = 0xFFFFFF;
    struct Case {
        const char* what;
        int phase;
        // Points outside are left out, and none is added where the outline crosses the edge of
        // this rectangle: the strip from x 3 to 8 keeps just the two points at x 6.
        Rect visible;
        std::set<Corner> expected;
    } cases[] = {
        {"phase 0, all visible", 0, Rect{0, 0, 100, 100},
         {{0, 0, B}, {6, 0, W}, {12, 0, B}, {12, 6, W}, {12, 12, B}, {6, 12, W}, {0, 12, B}, {0, 6, W}}},
        {"phase 1, all visible", 1, Rect{0, 0, 100, 100},
         {{0, 0, B}, {5, 0, W}, {11, 0, B}, {12, 0, B}, {12, 5, W}, {12, 11, B}, {12, 12, B}, {11, 12, B},
          {5, 12, W}, {0, 12, B}, {0, 11, B}, {0, 5, W}}},
        {"phase 0, a vertical strip of the view", 0, Rect{3, 0, 8, 20}, {{6, 0, W}, {6, 12, W}}},
        {"phase 0, scrolled below the top edge", 0, Rect{0, 4, 20, 20},
         {{12, 6, W}, {12, 12, B}, {6, 12, W}, {0, 12, B}, {0, 6, W}}},
    };
    auto square = Square12();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<Corner> drawn;
        ForEachAntsCorner(*square, c.phase, c.visible, [&](int x, int y, uint32_t colour) {
            EXPECT_TRUE(drawn.insert({x, y, colour}).second) << "drawn twice: " << x << ", " << y;
        });
        EXPECT_EQ(drawn, c.expected);
    }
}

// Both coordinates count alike, so (1, 5) has the colour of (0, 6). Sums 6 to 11 are white, and 12
// starts the next black dash.
TEST(MarchingAnts, DashColours) {
    EXPECT_EQ(AntsColour(0, 0, 0), 0u);
    EXPECT_EQ(AntsColour(0, 6, 0), 0xFFFFFFu);
    EXPECT_EQ(AntsColour(1, 5, 0), 0xFFFFFFu);
    EXPECT_EQ(AntsColour(0, 11, 0), 0xFFFFFFu);
    EXPECT_EQ(AntsColour(0, 12, 0), 0u);
}

// Pixels of a small buffer that differ from the fill colour.
std::set<std::pair<int, int>> Changed(const Buffer& b, uint32_t fill) {
    std::set<std::pair<int, int>> out;
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x)
            if (*b.At(x, y) != fill) out.insert({x, y});
    return out;
}

// The expected values follow a countdown: phase drops by 1 per pixel, and when it reaches 0 or
// less the pixel is toggled and spacing is added. Phase 2.5 with spacing 2 runs 1.5, 0.5, -0.5, so
// pixel 2 is toggled and the count goes back to 1.5. The result is the count left after the last
// pixel. Pixels outside the buffer are counted too, which is why a line from x -3 toggles 0 and 3.
TEST(GuideDrawing, DottedLines) {
    constexpr uint32_t fill = 0x00102030;
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        float spacing, phase;
        std::set<std::pair<int, int>> toggled;
        float result;
    } cases[] = {
        {"phase 1, spacing 3 over 7 pixels", 0, 0, 6, 0, 3.0f, 1.0f, {{0, 0}, {3, 0}, {6, 0}}, 3.0f},
        {"walked backwards", 6, 0, 0, 0, 3.0f, 1.0f, {{6, 0}, {3, 0}, {0, 0}}, 3.0f},
        {"spacing 1 draws every pixel", 1, 1, 1, 4, 1.0f, 1.0f, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}, 1.0f},
        {"phase 2.5, spacing 2", 0, 0, 6, 0, 2.0f, 2.5f, {{2, 0}, {4, 0}, {6, 0}}, 1.5f},
        {"diagonal", 0, 0, 4, 4, 2.0f, 1.0f, {{0, 0}, {2, 2}, {4, 4}}, 2.0f},
        {"pixels off the buffer count", -3, 0, 3, 0, 3.0f, 1.0f, {{0, 0}, {3, 0}}, 3.0f},
        {"phase not reached", 0, 0, 2, 0, 3.0f, 4.0f, {}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer b;
        ASSERT_TRUE(b.Alloc(Pair<int>{8, 8}));
        b.Bool(1, 0);
        // After these two calls every pixel holds fill, the colour that Changed compares with.
        b.Bool(2, fill);
        const float r = DottedLine(b, c.x1, c.y1, c.x2, c.y2, c.spacing, c.phase);
        EXPECT_FLOAT_EQ(r, c.result);
        EXPECT_EQ(Changed(b, fill), c.toggled);
        // Toggling is an XOR, so the second drawing with equal arguments restores the colour. That
        // works only if both drawings hit the same pixels.
        for (auto [x, y] : c.toggled) EXPECT_EQ(*b.At(x, y), fill ^ 0x8F8F8Fu);
        DottedLine(b, c.x1, c.y1, c.x2, c.y2, c.spacing, c.phase);
        EXPECT_TRUE(Changed(b, fill).empty()) << "a second drawing removes the guide";
    }
}

TEST(GuideDrawing, DottedCurveWithArrowHeads) {
    constexpr uint32_t fill = 0;
    // A straight "curve" along row 10 from (2, 10) to (34, 10): its 16 segments
    // are 2 pixels long and share their ends, so spacing 1 draws every pixel.
    Buffer b;
    ASSERT_TRUE(b.Alloc(Pair<int>{40, 24}));
    b.Bool(1, 0);
    std::vector<std::tuple<int, int, int, int>> invalidated;
    DottedCurve(b, 2, 10, 18, 10, 34, 10, 1.0f, 0, [&](int l, int t, int r, int bo) {
        invalidated.push_back({l, t, r, bo});
    });
    // A joint toggled by both of its segments would return to the fill colour and be missing here,
    // so a shared end must count once.
    std::set<std::pair<int, int>> row;
    for (int x = 2; x <= 34; ++x) row.insert({x, 10});
    EXPECT_EQ(Changed(b, fill), row);
    // The curve itself is not reported through the callback; the boxes below come from the arrow
    // heads.
    EXPECT_TRUE(invalidated.empty());

    // Arrow 1: heads of 6 pixels from the end back toward (32, 10), turned by
    // -30 and +30 degrees: (34 - trunc(5.196), 10 + 3) and (34 - 5, 10 - 3).
    b.Bool(1, 0);
    DottedCurve(b, 2, 10, 18, 10, 34, 10, 1.0f, 1, [&](int l, int t, int r, int bo) {
        invalidated.push_back({l, t, r, bo});
    });
    // Each box encloses one head, with right and bottom one past the last pixel: the head from
    // (34, 10) to (29, 13) gives 29, 10, 35, 14.
    const std::vector<std::tuple<int, int, int, int>> boxes = {{29, 10, 35, 14}, {29, 7, 35, 11}};
    EXPECT_EQ(invalidated, boxes);
    const std::set<std::pair<int, int>> changed = Changed(b, fill);
    for (auto p : {std::pair{29, 13}, std::pair{29, 7}}) EXPECT_TRUE(changed.count(p)) << p.first << ", " << p.second;
    // Three toggles are an odd number, so the pixel still differs from the fill.
    EXPECT_TRUE(changed.count({34, 10})) << "the end pixel is toggled by the curve and by both heads";
}

TEST(GuideDrawing, FillCircle) {
    using Rows = std::vector<std::pair<int, int>>;  // half width per row from -r to r
    struct Case {
        int radius;
        Rows rows;  // (dy, half width)
    } cases[] = {
        {0, {{0, 0}}},
        {1, {{-1, 0}, {0, 1}, {1, 0}}},
        {2, {{-2, 1}, {-1, 2}, {0, 2}, {1, 2}, {2, 1}}},
        {3, {{-3, 1}, {-2, 2}, {-1, 3}, {0, 3}, {1, 3}, {2, 2}, {3, 1}}},
    };
    // The discs are a little fuller than dx * dx + dy * dy <= r * r. At radius 3 the top row spans
    // dx -1 to 1 although 1 + 9 exceeds 9; around the centre (5, 5) that is x 4 to 6 at y 2.
    // Radius 0 still fills the centre pixel.
    for (const Case& c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius));
        Buffer b;
        ASSERT_TRUE(b.Alloc(Pair<int>{11, 11}));
        b.Bool(1, 0);
        FillCircle(b, 5, 5, c.radius, 0x00FF0000);
        std::set<std::pair<int, int>> expected;
        for (auto [dy, half] : c.rows)
            for (int dx = -half; dx <= half; ++dx) expected.insert({5 + dx, 5 + dy});
        EXPECT_EQ(Changed(b, 0), expected);
        for (auto [x, y] : expected) EXPECT_EQ(*b.At(x, y), 0x00FF0000u);
    }
}

}  // namespace
