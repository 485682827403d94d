#include "deflate.h"
#include "deflate_tables.h"
#include "deflate_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "checksum.h"

namespace {
using namespace deflate_tables;

constexpr int kWindow = 32768;
constexpr int32_t kWindowMask = kWindow - 1;
// Input is copied at most kAhead bytes ahead of the position being encoded;
// behind it the ring keeps the match window, and the bytes of symbols not
// yet written, so that a block of them can be stored (blocks that merit it
// stand for about as many bytes as symbols: below kRing - kAhead).
constexpr int kAhead = kWindow;
constexpr int kRing = 4 * kWindow;
constexpr int32_t kRingMask = kRing - 1;
// Stored positions are moved down long before they could overflow 32 bits;
// often enough that the move (a pass over the heads) is exercised by a test.
constexpr int64_t kRebaseAt = int64_t(1) << 24;
// With 15 bits, half the 4-byte chain heads on noisy photos were other bytes
// of the same hash: each a compare that fails.
constexpr int kHashBits = 16;
constexpr int kHashSize = 1 << kHashBits;
constexpr int kMaxMatch = 258;
// Bytes past the ring's end that mirror its start, so that reads of a whole
// match (compared 8 bytes at a time) never wrap.
constexpr int kMirror = kMaxMatch + 8;
// Symbols held before blocks are written, in chunks: blocks end only where a
// chunk ends. 64 K of them: with half as many, rows of mostly literals came
// in blocks shorter than zlib's, each a table more for the reader.
constexpr int kChunkShift = 11;
constexpr int kChunks = kMaxChunks;
constexpr int kSymbolCapacity = kChunks << kChunkShift;
// The walk for a longer match stops after this many steps, or once a match
// reaches kGoodEnough bytes (which is then also taken without trying the next
// position). Both chosen by measuring the photo, screenshot and text inputs of
// bench/deflate.cpp against the size and time of zlib's level 6. Following the
// rarest group of the match (RarestShift) reaches far enough back in fewer
// steps: 44 of them give 0.965 of zlib's size on text where 128 gave 1.000;
// on screen-like data below 40 lose to zlib.
constexpr int kWalkSteps = 44;
constexpr int kGoodEnough = 128;
// Positions behind a run of equal bytes mostly continue alike (flat areas,
// rows of a screen), so their walk gives up sooner than the 128 steps it
// once shared with the others: half the time on the screenshot for 3-4% of
// zlib's size.
constexpr int kRunWalkSteps = 64;
// Matches from this length on follow the rarest group (RarestShift).
constexpr int kGoodLength = 8;
// A match this long is taken at once; a shorter one only if the next
// position has none longer. Lower than zlib's 16: on the bench's photos a
// match of 6 bytes or more is seldom beaten by the next position's, and
// trying costs a fifth of the time (size 0.5 % smaller on the raw photo, as
// good or better on the others; at 5 the filtered photo grows 0.3 %).
constexpr int kLazyEnough = 6;
// Where looking one byte further finds a longer match for fewer than one in
// ten matches (a running share, 1/32 of each new try's outcome, in units of
// kLazyOne), short matches are taken at once, all but every eighth, which
// still tries and so keeps the share up to date: a tenth faster on raw rows
// of noisy photos, at 0.3 % of their size; other rows are as they were.
constexpr int kLazyShift = 5;
constexpr int kLazyOne = 1 << 16;
constexpr int kLazyRare = kLazyOne / 10;
constexpr int kLazyProbe = 7;
// The 4-byte chain link of a position that starts a run, which is on no
// 4-byte chain: far enough to end any walk that meets it.
constexpr uint16_t kOffChain = 0xFFFF;
// How many of the last 4-byte groups of a match are weighed for the chain to
// follow on.
constexpr int kShiftsTried = 16;


// 16·log2(n) for the counts of a chunk, doubled.
class Log2Table {
public:
    Log2Table() {
        table_[0] = 0;
        for (int i = 1; i < kSize; ++i) table_[i] = int16_t(std::lround(16 * std::log2(double(i))));
    }
    int operator()(uint32_t n) const { return table_[std::min<uint32_t>(n, kSize - 1)]; }

private:
    static constexpr int kSize = (4 << kChunkShift) + 2;
    int16_t table_[kSize];
};

}  // namespace

// Positions are kept as 32-bit offsets from `base`; -1 is "none". Before the
// offsets could pass 2^31 they are moved down together (see Rebase).
struct Deflater::State {
    explicit State(DeflateSink& sink) : out(sink) {}
    BitPacker out;
    uint32_t adler = 1;
    int64_t base = 0;
    int64_t inputCount = 0;
    int64_t processed = 0;
    int pendingLength = 0;
    int pendingDistance = 0;
    int carriedRun = 0;  // the last position's run less one: the next one's, short of its last byte
    int skip = 0;
    int lazyWins = 0;   // see kLazyRare
    int lazyProbe = 0;  // short matches found while trying is rare
    int quiet = 0;  // positions still to go as literals without a search
    SymbolCounts chunkCounts[kChunks];
    uint32_t chunkBytes[kChunks];
    // See kRing.
    uint8_t window[kRing + kMirror] = {};
    int32_t runHead[65536];
    int32_t head3[kHashSize];
    int32_t head4[kHashSize];
    // Chains hold the distance back to the previous position of the same key
    // (0: none), which keeps them small enough to stay in the cache.
    uint16_t chain[kWindow];
    uint16_t chain4[kWindow];
    // Symbols not yet written, and where the bytes they stand for begin.
    int symbolCount = 0;
    int64_t symbolsFrom = 0;
    uint32_t symbols[kSymbolCapacity];

    // "None" (-1) gives a distance that leads before position 0, where every
    // walk ends, or one past the window: 0.
    static uint16_t Link(int32_t position, int32_t previous) {
        const uint32_t d = uint32_t(position - previous);
        return d < uint32_t(kWindow) ? uint16_t(d) : 0;
    }
    static int32_t Next(const uint16_t* chain, int32_t position) {
        const uint16_t d = chain[position & kWindowMask];
        return d ? position - d : -1;
    }
    // Of the 4-byte groups inside the match of `length` at c (that the
    // position p being encoded has too), the one whose previous occurrence
    // lies furthest back: following its chain skips the most candidates that
    // cannot be longer. Groups inside runs are on no 4-byte chain.
    int RarestShift(int32_t c, int length, int32_t p) const {
        const int last = std::min(length - 4, p - 1 - c);
        int shift = 0, far = 0;
        for (int k = std::max(0, last - kShiftsTried + 1); k <= last; ++k) {
            const uint16_t d = chain4[(c + k) & kWindowMask];
            if (d == kOffChain) continue;
            if (d == 0) return k;
            if (d > far) {
                far = d;
                shift = k;
            }
        }
        return shift;
    }
    uint8_t At(int32_t position) const { return window[position & kRingMask]; }

    // What a symbol is likely to cost, in sixteenths of a bit, as the last
    // full chunk of symbols coded it; distances with their extra bits.
    uint16_t cost[kLiteralSymbols];
    uint16_t distanceCost[kDistanceSymbols];
    void Reprice(const SymbolCounts& c) {
        static const Log2Table log2;
        uint32_t matches = 0;
        for (uint32_t n : c.distance) matches += n;
        const int all = log2(2 << kChunkShift), some = log2(2 * std::max(matches, 1u));
        for (int i = 0; i < kLiteralSymbols; ++i) cost[i] = uint16_t(all - log2(2 * c.literal[i] + 1));
        // Lengths and distances the chunk did not use are not priced out for
        // good: their costs are capped near what a code would give them.
        for (int i = 257; i < kLiteralSymbols; ++i) cost[i] = std::min<uint16_t>(cost[i], 9 * 16);
        for (int i = 0; i < kDistanceSymbols; ++i)
            distanceCost[i] = uint16_t(std::clamp(some - log2(2 * c.distance[i] + 1), 0, 6 * 16) + 16 * kDistanceExtra[i]);
    }
    void PriceEvenly() {
        std::fill(std::begin(cost), std::end(cost), uint16_t(8 * 16));
        std::fill(std::begin(distanceCost), std::end(distanceCost), uint16_t(0));
    }
    // Whether the match of `length` (at most 10: no extra length bits) at p
    // costs fewer bits than its bytes as literals.
    bool Pays(int32_t p, int length, int distance) const {
        int literals = 0;
        for (int k = 0; k < length; ++k) literals += cost[At(p + k)];
        return cost[257 + length - 3] + distanceCost[DistanceIndex(distance)] < literals;
    }

    struct Inserted {
        int run;            // equal bytes from the position on (1 if none follow)
        int32_t candidate;  // the head the position replaced: of its run, or of its 3-byte hash
    };
    // Puts position p (with `lookahead` bytes from it on) at the head of its
    // chains: of its run if 3 or more equal bytes start there, otherwise of
    // the hash of its 4 bytes, and it becomes the head of its 3 bytes' hash
    // (one position a hash: only near 3-byte matches are taken, and the
    // nearest mostly is the last). Other bytes may share a hash, so every
    // candidate is checked.
    // `carried` is what is known of p's run from p - 1's (see carriedRun).
    [[gnu::always_inline]] Inserted Insert(int32_t p, int lookahead, int carried) {
        const int L = lookahead;
        const uint8_t b = At(p);
        const int slot = int(p & kWindowMask);
        int run;
        if (carried > 0) {
            run = carried;
            if (run + 1 == L && At(p + run) == b) ++run;
        } else {
            run = 1;
            while (run < L && At(p + run) == b) ++run;
        }
        int32_t candidate = -1;
        if (run >= 3) {
            const int key = b * 256 + run - 3;
            candidate = runHead[key];
            chain[slot] = Link(p, candidate);
            chain4[slot] = kOffChain;
            runHead[key] = p;
        } else if (L > 2) {
            const uint32_t group = Group(p);
            const int key3 = int(((group & 0xFFFFFF) * 2654435761u) >> (32 - kHashBits));
            candidate = head3[key3];
            head3[key3] = p;
            if (L > 3) {
                const int key4 = int((group * 2654435761u) >> (32 - kHashBits));
                chain4[slot] = Link(p, head4[key4]);
                head4[key4] = p;
            }
        }
        return {run, candidate};
    }
    uint32_t Group(int32_t position) const {
        uint32_t v;
        std::memcpy(&v, window + (position & kRingMask), 4);
        return v;
    }
    // How many bytes from `from` on agree at p and c, up to `limit`.
    int Agree(int32_t p, int32_t c, int from, int limit) const {
        const uint8_t* a = window + (p & kRingMask);
        const uint8_t* b = window + (c & kRingMask);
        int n = from;
        while (n < limit) {
            uint64_t x, y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y) return std::min(limit, n + (__builtin_ctzll(x ^ y) >> 3));
            n += 8;
        }
        return limit;
    }
};

Deflater::Deflater(DeflateSink& sink) : s_(new State(sink)) { Start(); }

Deflater::~Deflater() = default;

void Deflater::Start() {
    State& s = *s_;
    s.out.Reset();
    s.adler = 1;
    s.base = 0;
    s.inputCount = 0;
    s.processed = 0;
    s.pendingLength = 0;
    s.pendingDistance = 0;
    s.carriedRun = 0;
    s.skip = 0;
    s.quiet = 0;
    s.lazyWins = kLazyOne;
    s.lazyProbe = 0;
    s.PriceEvenly();
    for (SymbolCounts& c : s.chunkCounts) c.Clear();
    std::fill(std::begin(s.chunkBytes), std::end(s.chunkBytes), 0u);
    std::fill(std::begin(s.runHead), std::end(s.runHead), -1);
    std::fill(std::begin(s.head3), std::end(s.head3), -1);
    std::fill(std::begin(s.head4), std::end(s.head4), -1);
    s.symbolCount = 0;
    s.symbolsFrom = 0;
}

uint32_t Deflater::Adler() const { return s_->adler; }

void Deflater::Put(const uint8_t* data, size_t count) {
    State& s = *s_;
    s.adler = Adler32(s.adler, data, count);
    while (count > 0) {
        // Room ahead of the encoder: the ring keeps the window behind it.
        const int64_t room = kAhead - (s.inputCount - s.processed);
        const size_t n = size_t(std::min<int64_t>(room, int64_t(count)));
        const int at = int(s.inputCount & kRingMask);
        const size_t first = std::min<size_t>(n, size_t(kRing - at));
        std::memcpy(s.window + at, data, first);
        std::memcpy(s.window, data + first, n - first);
        if (at < kMirror || n > first) std::memcpy(s.window + kRing, s.window, kMirror);
        s.inputCount += int64_t(n);
        data += n;
        count -= n;
        // Keep 258 bytes of lookahead plus the 3 that 4-byte reads may touch.
        if (s.inputCount - s.processed > 260) Process(s.inputCount - 260);
    }
}

void Deflater::Finish() {
    State& s = *s_;
    Process(s.inputCount);
    if (s.pendingLength > 0) {  // cannot remain, since the last positions find no match
        Match(s.pendingLength, s.pendingDistance);
        s.pendingLength = 0;
    }
    WriteBlock(true);
    s.out.Flush();
}

// Moves every stored position down by `delta` (a whole number of rings, so
// that positions keep their places in the ring); those that fall below 0 are
// out of the window anyway and become "none".
void Deflater::Rebase(int32_t delta) {
    State& s = *s_;
    auto shift = [delta](int32_t* table, size_t n) {
        for (size_t i = 0; i < n; ++i) table[i] = table[i] >= delta ? table[i] - delta : -1;
    };
    shift(s.runHead, 65536);
    shift(s.head3, kHashSize);
    shift(s.head4, kHashSize);
    s.base += delta;
}

void Deflater::Process(int64_t until) {
    State& s = *s_;
    while (s.processed < until) {
        if (s.processed - s.base >= kRebaseAt) Rebase(int32_t((s.processed - s.base - kRing) & ~int64_t(kRingMask)));
        const int64_t end = std::min(until, s.base + kRebaseAt);
        const int64_t whole = std::min(end, s.inputCount - kMaxMatch);
        if (s.processed < whole) Encode<true>(whole);
        if (s.processed < end) Encode<false>(end);
    }
}

// The positions below `until` (short of the next rebase), each searched with
// the bytes ahead of it as lookahead, at most kMaxMatch (kWhole: all have
// that much). The state the loop changes is kept in locals, written back at
// the end.
template <bool kWhole>
void Deflater::Encode(int64_t until) {
    State& s = *s_;
    const int32_t stop = int32_t(until - s.base);
    const int32_t inputEnd = int32_t(s.inputCount - s.base);
    int32_t p = int32_t(s.processed - s.base);
    int pendingLength = s.pendingLength, pendingDistance = s.pendingDistance;
    int carriedRun = s.carriedRun, skip = s.skip, quiet = s.quiet;
    int lazyWins = s.lazyWins, lazyProbe = s.lazyProbe;
    while (p < stop) {
        const int L = kWhole ? kMaxMatch : std::min(inputEnd - p, kMaxMatch);
        const int32_t oldest = std::max<int32_t>(p + 1 - kWindow, 0);
        const uint8_t b = s.At(p);

        const bool runGoesOn = carriedRun > 0;  // the run of p - 1 reaches past p
        const State::Inserted in = s.Insert(p, L, carriedRun);
        const int run = in.run;
        carriedRun = run - 1;
        if (quiet > 0) {
            --quiet;
            Literal(b);
            ++p;
            continue;
        }
        if (skip > 0) {
            // Positions inside a match taken are only put on their chains: in one
            // loop while the lookahead stays whole.
            --skip;
            ++p;
            const int32_t more = std::min({skip, inputEnd - p - 260, stop - p});
            if (more > 0) {
                int carried = carriedRun;
                for (const int32_t last = p + more; p < last; ++p) carried = s.Insert(p, kMaxMatch, carried).run - 1;
                carriedRun = carried;
                skip -= more;
            }
            continue;
        }

        // Once a match is this long, searching on costs more than it can save.
        const int enough = std::min(L, kGoodEnough);
        int length = 0;
        int32_t from = -1;
        if (run >= 3) {
            int32_t candidate = in.candidate;
            int k = run;
            while (candidate < oldest && k > 3) {
                --k;
                candidate = s.runHead[b * 256 + k - 3];
            }
            if (candidate >= oldest) {
                length = k;
                from = candidate;
                if (k == run && run < enough) {
                    // Longer matches share the run and must go on past it.
                    int steps = kRunWalkSteps;
                    uint32_t end = s.Group(p + length - 3);
                    for (int32_t c = candidate; c >= oldest && length < enough && steps-- > 0;
                         c = State::Next(s.chain, c)) {
                        // The bytes that would make it longer first: they reject most.
                        if (s.Group(c + length - 3) != end) continue;
                        const int n = s.Agree(p, c, 0, L);
                        if (n <= length) continue;
                        length = n;
                        from = c;
                        end = s.Group(p + length - 3);
                    }
                }
            }
            if (runGoesOn && run >= length) {
                length = run;
                from = p - 1;
            }
        } else if (L > 2) {
            int32_t candidate = in.candidate;
            const uint32_t group = s.Group(p);
            if (L > 3) {
                // Behind a pending match only a longer one counts.
                int best = std::max(3, pendingLength);
                int steps = kWalkSteps;
                uint32_t end = s.Group(p + best - 3);
                // Candidates are followed along the chain of the 4 bytes at
                // `shift` into the match: any longer match shares them too.
                int shift = 0;
                for (int32_t c = State::Next(s.chain4, p); c >= oldest && best < enough && steps-- > 0;) {
                    if (s.Group(c + best - 3) == end) {
                        const int n = s.Agree(p, c, 0, L);
                        if (n > best) {
                            best = length = n;
                            from = c;
                            end = s.Group(p + best - 3);
                            // Short matches (noise in photos) rarely gain from it.
                            if (best >= kGoodLength) shift = s.RarestShift(c, best, p);
                        }
                    }
                    const uint16_t d = s.chain4[(c + shift) & kWindowMask];
                    if (d == 0) break;
                    c -= d;
                }
            }
            if (length == 0 && pendingLength == 0) {
                if (candidate >= oldest && ((s.Group(candidate) ^ group) & 0xFFFFFF) == 0) {
                    length = 3;
                    from = candidate;
                }
            }
        }
        const int distance = length ? int(p - from) : 0;

        // A short match far back can cost more than its bytes as literals,
        // the more so where literals are cheap (filtered rows of a noisy
        // photo). Priced so, 3-byte matches pay from anywhere in the window
        // on raw photos: 2-3 % smaller than with a fixed limit of 4096.
        if (length == 3 && !s.Pays(p, 3, distance)) length = 0;
        if (length > 3 && length <= kLazyEnough && !s.Pays(p, length, distance)) {
            // Its bytes go as literals, unsearched: matches from inside it
            // are mostly as dear, and searching them costs a third of the
            // time on such rows (which also come out smaller).
            if (pendingLength == 0) quiet = length - 1;
            length = 0;
        }
        if (pendingLength > 0) lazyWins += ((length > pendingLength ? kLazyOne : 0) - lazyWins) >> kLazyShift;
        if (pendingLength > 0 && length <= pendingLength) {
            Match(pendingLength, pendingDistance);
            skip = pendingLength - 2;
            pendingLength = 0;
        } else if (length > 0) {
            if (pendingLength > 0) Literal(s.At(p - 1));
            pendingLength = length;
            pendingDistance = distance;
            if (length >= std::min(L, kLazyEnough) || (lazyWins < kLazyRare && (++lazyProbe & kLazyProbe) != 0)) {
                // Long enough, or looking one byte further seldom pays here:
                // taken at once.
                Match(length, distance);
                skip = length - 1;
                pendingLength = 0;
            }
        } else {
            Literal(b);
        }
        ++p;
    }
    s.processed = s.base + p;
    s.pendingLength = pendingLength;
    s.pendingDistance = pendingDistance;
    s.carriedRun = carriedRun;
    s.skip = skip;
    s.quiet = quiet;
    s.lazyWins = lazyWins;
    s.lazyProbe = lazyProbe;
}

[[gnu::always_inline]] inline void Deflater::Literal(uint8_t value) {
    State& s = *s_;
    if ((s.symbolCount & ((1 << kChunkShift) - 1)) == 0) ChunkEnded();
    const int chunk = s.symbolCount >> kChunkShift;
    ++s.chunkCounts[chunk].literal[value];
    ++s.chunkBytes[chunk];
    s.symbols[s.symbolCount++] = deflate_symbol::Literal(value);
}

[[gnu::always_inline]] inline void Deflater::Match(int length, int distance) {
    State& s = *s_;
    if ((s.symbolCount & ((1 << kChunkShift) - 1)) == 0) ChunkEnded();
    const int chunk = s.symbolCount >> kChunkShift;
    const int code = DistanceIndex(distance);
    ++s.chunkCounts[chunk].literal[257 + LengthIndex(length)];
    ++s.chunkCounts[chunk].distance[code];
    s.chunkBytes[chunk] += uint32_t(length);
    s.symbols[s.symbolCount++] = deflate_symbol::Match(length, distance, code);
}

// At the start of each chunk but the first: the costs follow the chunk
// just filled, and a full store of symbols is written.
void Deflater::ChunkEnded() {
    State& s = *s_;
    if (s.symbolCount == 0) return;
    s.Reprice(s.chunkCounts[(s.symbolCount >> kChunkShift) - 1]);
    if (s.symbolCount == kSymbolCapacity) WriteBlock(false);
}

// Writes the symbols held as blocks that end where the statistics change.
void Deflater::WriteBlock(bool final) {
    State& s = *s_;
    const int chunks = (s.symbolCount + (1 << kChunkShift) - 1) >> kChunkShift;
    int ends[kMaxChunks];
    const int blocks = std::max(1, ChooseBlockEnds(s.chunkCounts, chunks, ends));
    if (chunks == 0) ends[0] = 0;
    for (int b = 0, chunk = 0; b < blocks; ++b) {
        const int first = chunk;
        SymbolCounts counts = s.chunkCounts[chunk];
        int64_t size = s.chunkBytes[chunk];
        for (++chunk; chunk < ends[b]; ++chunk) {
            counts.Add(s.chunkCounts[chunk]);
            size += s.chunkBytes[chunk];
        }
        // The bytes the symbols stand for, if the ring still holds them all.
        RawBytes raw;
        if (s.symbolsFrom >= s.inputCount - kRing) {
            const int at = int(s.symbolsFrom & kRingMask);
            raw.first = s.window + at;
            raw.firstSize = size_t(std::min<int64_t>(size, kRing - at));
            raw.second = s.window;
            raw.secondSize = size_t(size) - raw.firstSize;
        }
        const int from = first << kChunkShift, to = std::min(s.symbolCount, ends[b] << kChunkShift);
        WriteDeflateBlock(s.out, s.symbols + from, size_t(std::max(0, to - from)), counts, raw,
                          final && b == blocks - 1);
        s.symbolsFrom += size;
    }
    for (int c = 0; c < chunks; ++c) {
        s.chunkCounts[c].Clear();
        s.chunkBytes[c] = 0;
    }
    s.symbolCount = 0;
}
