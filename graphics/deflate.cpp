#include "deflate.h"
#include "deflate_tables.h"

#include <algorithm>
#include <cstring>

#include "checksum.h"

namespace {
using namespace deflate_tables;

constexpr int kWindow = 32768;
constexpr int32_t kWindowMask = kWindow - 1;
constexpr int kRing = 2 * kWindow;
constexpr int32_t kRingMask = kRing - 1;
// Stored positions are moved down long before they could overflow 32 bits;
// often enough that the move (a pass over the heads) is exercised by a test.
constexpr int64_t kRebaseAt = int64_t(1) << 24;
constexpr int kHashBits = 15;
constexpr int kHashSize = 1 << kHashBits;
constexpr int kMaxMatch = 258;
// Bytes past the ring's end that mirror its start, so that reads of a whole
// match (compared 8 bytes at a time) never wrap.
constexpr int kMirror = kMaxMatch + 8;
constexpr int kSymbolCapacity = 16384;
constexpr int kOutputSize = 2048;
// Chain walks are bounded: on data where thousands of earlier positions share
// a prefix (noise of a few values, dithering) an unbounded walk costs seconds
// per megapixel while finding hardly better matches.
constexpr int kMaxChainSteps = 1024;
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
constexpr int kGoodLength = 8;
constexpr int kLazyEnough = 16;
// The walk for the nearest earlier position sharing 3 bytes, past others of
// the same hash.
constexpr int kLinkSteps = kMaxChainSteps;
// A 3-byte match further back than this costs more bits than three literals.
constexpr int kFarThree = 4096;
// The 4-byte chain link of a position that starts a run, which is on no
// 4-byte chain: far enough to end any walk that meets it.
constexpr uint16_t kOffChain = 0xFFFF;
// How many of the last 4-byte groups of a match are weighed for the chain to
// follow on.
constexpr int kShiftsTried = 16;
constexpr int kLiteralSymbols = 286;
constexpr int kDistanceSymbols = 30;


// Symbol indexes by length, and by distance (distances up to 256 directly,
// longer ones by their value >> 7, which never splits a symbol's range).
struct IndexTables {
    uint8_t length[kMaxMatch + 1] = {};
    uint8_t nearDistance[257] = {};
    uint8_t farDistance[256] = {};
    constexpr IndexTables() {
        for (int i = 0; i < 29; ++i)
            for (int n = kLengthBase[i]; n <= kMaxMatch && (i == 28 || n < kLengthBase[i + 1]); ++n) length[n] = uint8_t(i);
        length[kMaxMatch] = 28;  // 258 has a symbol of its own
        for (int i = 0; i < 30; ++i) {
            const int end = i == 29 ? kWindow + 1 : kDistanceBase[i + 1];
            for (int d = kDistanceBase[i]; d < end; ++d) {
                if (d <= 256) nearDistance[d] = uint8_t(i);
                else farDistance[(d - 1) >> 7] = uint8_t(i);
            }
        }
    }
};
constexpr IndexTables kIndex;

int LengthIndex(int length) { return kIndex.length[length]; }

int DistanceIndex(int distance) {
    return distance <= 256 ? kIndex.nearDistance[distance] : kIndex.farDistance[(distance - 1) >> 7];
}

// Huffman code lengths limited to `limit` bits, then canonical codes stored as
// (bit-reversed code << 16) | length; 0 for symbols that do not occur.
void MakeCodes(const uint32_t* counts, int n, int limit, uint32_t* codes) {
    uint64_t weight[kLiteralSymbols + 2];
    int length[kLiteralSymbols + 2];
    int next[kLiteralSymbols + 2];
    int tail[kLiteralSymbols + 2];
    int used = 0;
    for (int i = 0; i < n; ++i) {
        weight[i] = counts[i];
        length[i] = 0;
        next[i] = -1;
        tail[i] = i;
        used += counts[i] != 0;
    }
    // Smallest non-zero weight, the highest index among equals.
    auto smallest = [&](int except) {
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (weight[i] != 0 && i != except && (best < 0 || weight[i] <= weight[best])) best = i;
        return best;
    };
    for (;;) {
        int a = smallest(-1);
        if (a < 0) break;
        int c = smallest(a);
        if (c < 0) {
            if (used == 1) length[a] = 1;
            break;
        }
        weight[a] += weight[c];
        weight[c] = 0;
        for (int s = a; s >= 0; s = next[s]) ++length[s];
        for (int s = c; s >= 0; s = next[s]) ++length[s];
        next[tail[a]] = c;
        tail[a] = tail[c];
    }

    // Push codes longer than the limit up the tree.
    int perLength[kLiteralSymbols + 2] = {};
    int longest = 0;
    for (int i = 0; i < n; ++i) {
        ++perLength[length[i]];
        longest = std::max(longest, length[i]);
    }
    auto firstWith = [&](int len) {
        for (int i = 0; i < n; ++i)
            if (length[i] == len) return i;
        return -1;
    };
    for (int j = longest; j > limit; --j) {
        while (perLength[j] > 0) {
            int k = j - 2;
            while (k > 0 && perLength[k] == 0) --k;
            if (k == 0) break;  // cannot happen for a complete tree of n symbols
            perLength[j] -= 2;
            perLength[j - 1] += 1;
            perLength[k + 1] += 2;
            perLength[k] -= 1;
            length[firstWith(j)] = k + 1;
            length[firstWith(j)] = j - 1;
            length[firstWith(k)] = k + 1;
        }
    }

    int start[17] = {};
    int code = 0;
    for (int len = 1; len <= limit; ++len) {
        code = (code + (len > 1 ? perLength[len - 1] : 0)) << 1;
        start[len] = code;
    }
    for (int i = 0; i < n; ++i) {
        int len = length[i];
        if (len == 0) {
            codes[i] = 0;
            continue;
        }
        int c = start[len]++;
        uint32_t reversed = 0;
        for (int b = 0; b < len; ++b) reversed |= uint32_t((c >> b) & 1) << (len - 1 - b);
        codes[i] = reversed << 16 | uint32_t(len);
    }
}

}  // namespace

// Positions are kept as 32-bit offsets from `base`; -1 is "none". Before the
// offsets could pass 2^31 they are moved down together (see Rebase).
struct Deflater::State {
    uint64_t accumulator = 0;
    int bitCount = 0;
    int outputCount = 0;
    uint32_t adler = 1;
    int64_t base = 0;
    int64_t inputCount = 0;
    int64_t processed = 0;
    int pendingLength = 0;
    int pendingDistance = 0;
    int carriedRun = 0;  // the last position's run less one: the next one's, short of its last byte
    int skip = 0;
    uint32_t literalCounts[288] = {};
    uint32_t distanceCounts[32] = {};
    uint8_t output[kOutputSize] = {};
    // Twice the match window: input is copied in blocks ahead of the position
    // being encoded, and the whole window behind it must stay readable.
    uint8_t window[kRing + kMirror] = {};
    int32_t runHead[65536];
    int32_t head3[kHashSize];
    int32_t head4[kHashSize];
    // Chains hold the distance back to the previous position of the same key
    // (0: none), which keeps them small enough to stay in the cache.
    uint16_t chain[kWindow];
    uint16_t chain4[kWindow];
    int symbolCount = 0;
    uint16_t symbols[kSymbolCapacity];

    static uint16_t Link(int32_t position, int32_t previous) {
        return previous >= 0 && position - previous < kWindow ? uint16_t(position - previous) : 0;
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

    struct Inserted {
        int run;            // equal bytes from the position on (1 if none follow)
        int32_t candidate;  // the head the position replaced: of its run, or of its 3-byte hash
    };
    // Puts position p (with `lookahead` bytes from it on) at the head of its
    // chains: of its run if 3 or more equal bytes start there, otherwise of
    // the hashes of its 3 and 4 bytes; a chain may hold other bytes of the
    // same hash, so every candidate is checked.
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
            chain[slot] = Link(p, candidate);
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

Deflater::Deflater(DeflateSink& sink) : sink_(sink), s_(new State) { Start(); }

Deflater::~Deflater() = default;

void Deflater::Start() {
    State& s = *s_;
    s.accumulator = 0;
    s.bitCount = 0;
    s.outputCount = 0;
    s.adler = 1;
    s.base = 0;
    s.inputCount = 0;
    s.processed = 0;
    s.pendingLength = 0;
    s.pendingDistance = 0;
    s.carriedRun = 0;
    s.skip = 0;
    std::fill(std::begin(s.literalCounts), std::end(s.literalCounts), 0u);
    std::fill(std::begin(s.distanceCounts), std::end(s.distanceCounts), 0u);
    std::fill(std::begin(s.runHead), std::end(s.runHead), -1);
    std::fill(std::begin(s.head3), std::end(s.head3), -1);
    std::fill(std::begin(s.head4), std::end(s.head4), -1);
    s.symbolCount = 0;
}

uint32_t Deflater::Adler() const { return s_->adler; }

void Deflater::Put(const uint8_t* data, size_t count) {
    State& s = *s_;
    s.adler = Adler32(s.adler, data, count);
    while (count > 0) {
        // Room ahead of the encoder: the ring keeps the window behind it.
        const int64_t room = kRing - kWindow - (s.inputCount - s.processed);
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
        while (s.inputCount - s.processed > 260) Process(kMaxMatch);
    }
}

void Deflater::Finish() {
    State& s = *s_;
    while (s.processed < s.inputCount) Process(int(std::min<int64_t>(s.inputCount - s.processed, kMaxMatch)));
    if (s.pendingLength > 0) {  // cannot remain, since the last positions find no match
        Match(s.pendingLength, s.pendingDistance);
        s.pendingLength = 0;
    }
    WriteBlock(true);
    int bytes = (s.bitCount + 7) / 8;
    for (int i = 0; i < bytes; ++i) {
        if (s.outputCount == kOutputSize) FlushOutput();
        s.output[s.outputCount++] = uint8_t(s.accumulator >> (8 * i));
    }
    s.accumulator = 0;
    s.bitCount = 0;
    FlushOutput();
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

void Deflater::Process(int lookahead) {
    State& s = *s_;
    if (s.processed - s.base >= kRebaseAt) Rebase(int32_t((s.processed - s.base - kRing) & ~int64_t(kRingMask)));
    const int32_t p = int32_t(s.processed - s.base);
    const int L = lookahead;
    const int32_t oldest = std::max<int32_t>(p + 1 - kWindow, 0);
    const uint8_t b = s.At(p);

    const bool runGoesOn = s.carriedRun > 0;  // the run of p - 1 reaches past p
    const State::Inserted in = s.Insert(p, L, s.carriedRun);
    const int run = in.run;
    s.carriedRun = run - 1;
    if (s.skip > 0) {
        // Positions inside a match taken are only put on their chains: in one
        // loop while the lookahead (and so L) stays the same.
        --s.skip;
        ++s.processed;
        const int64_t more =
            std::min({int64_t(s.skip), s.inputCount - s.processed - 260, s.base + kRebaseAt - s.processed});
        if (more > 0) {
            int carried = s.carriedRun;
            const int32_t first = int32_t(s.processed - s.base);
            for (int32_t q = first; q < first + int32_t(more); ++q) carried = s.Insert(q, L, carried).run - 1;
            s.carriedRun = carried;
            s.skip -= int(more);
            s.processed += more;
        }
        return;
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
                int steps = s.pendingLength >= kGoodLength ? kWalkSteps / 4 : kRunWalkSteps;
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
            int best = 3;
            // Behind a pending match of some length, a shorter walk finds
            // what is worth replacing it with as often.
            int steps = s.pendingLength >= kGoodLength ? kWalkSteps / 4 : kWalkSteps;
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
        if (length == 0) {
            // Only a near 3-byte match is worth taking (see kFarThree).
            const int32_t nearest = std::max(oldest, p - kFarThree);
            int steps = kLinkSteps;
            while (candidate >= nearest && ((s.Group(candidate) ^ group) & 0xFFFFFF) != 0 && --steps > 0)
                candidate = State::Next(s.chain, candidate);
            if (steps > 0 && candidate >= nearest) {
                length = 3;
                from = candidate;
            }
        }
    }
    int distance = length ? int(p - from) : 0;

    if (length == 3 && distance > kFarThree) length = 0;
    if (s.pendingLength > 0 && length <= s.pendingLength) {
        Match(s.pendingLength, s.pendingDistance);
        s.skip = s.pendingLength - 2;
        s.pendingLength = 0;
    } else if (length > 0) {
        if (s.pendingLength > 0) Literal(s.At(p - 1));
        s.pendingLength = length;
        s.pendingDistance = distance;
        if (length >= std::min(L, kLazyEnough)) {
            // Long enough: taken at once, without looking one byte further.
            Match(length, distance);
            s.skip = length - 1;
            s.pendingLength = 0;
        }
    } else {
        Literal(b);
    }
    ++s.processed;
}

void Deflater::Literal(uint8_t value) {
    State& s = *s_;
    if (s.symbolCount == kSymbolCapacity) WriteBlock(false);
    ++s.literalCounts[value];
    s.symbols[s.symbolCount++] = value;
}

void Deflater::Match(int length, int distance) {
    State& s = *s_;
    if (s.symbolCount > kSymbolCapacity - 2) WriteBlock(false);
    ++s.literalCounts[257 + LengthIndex(length)];
    ++s.distanceCounts[DistanceIndex(distance)];
    s.symbols[s.symbolCount++] = uint16_t(256 + length);
    s.symbols[s.symbolCount++] = uint16_t(distance);
}

void Deflater::PutBits(uint32_t value, int count) {
    State& s = *s_;
    s.accumulator |= uint64_t(value) << s.bitCount;
    s.bitCount += count;
    if (s.bitCount >= 32) {
        if (s.outputCount == kOutputSize) FlushOutput();
        uint32_t word = uint32_t(s.accumulator);
        s.output[s.outputCount++] = uint8_t(word);
        s.output[s.outputCount++] = uint8_t(word >> 8);
        s.output[s.outputCount++] = uint8_t(word >> 16);
        s.output[s.outputCount++] = uint8_t(word >> 24);
        s.accumulator >>= 32;
        s.bitCount -= 32;
    }
}

void Deflater::FlushOutput() {
    State& s = *s_;
    if (s.outputCount == 0) return;
    sink_.Write(s.output, size_t(s.outputCount));
    s.outputCount = 0;
}

void Deflater::WriteBlock(bool final) {
    State& s = *s_;
    ++s.literalCounts[256];
    uint32_t literalCodes[kLiteralSymbols];
    uint32_t distanceCodes[kDistanceSymbols];
    MakeCodes(s.literalCounts, kLiteralSymbols, 15, literalCodes);
    MakeCodes(s.distanceCounts, kDistanceSymbols, 15, distanceCodes);
    int hlit = kLiteralSymbols;
    while (hlit > 257 && (literalCodes[hlit - 1] & 0xFFFF) == 0) --hlit;
    int hdist = kDistanceSymbols;
    while (hdist > 1 && (distanceCodes[hdist - 1] & 0xFFFF) == 0) --hdist;

    // The code lengths of both alphabets as one run-length coded sequence.
    uint8_t lengths[kLiteralSymbols + kDistanceSymbols];
    int total = hlit + hdist;
    for (int i = 0; i < hlit; ++i) lengths[i] = uint8_t(literalCodes[i] & 0xFFFF);
    for (int i = 0; i < hdist; ++i) lengths[hlit + i] = uint8_t(distanceCodes[i] & 0xFFFF);
    struct Coded {
        uint8_t symbol;
        uint8_t extra;
    };
    Coded sequence[kLiteralSymbols + kDistanceSymbols];
    int coded = 0;
    for (int i = 0; i < total;) {
        uint8_t v = lengths[i];
        int n = 1;
        while (i + n < total && lengths[i + n] == v) ++n;
        i += n;
        if (v != 0) {
            sequence[coded++] = {v, 0};
            int rest = n - 1;
            while (rest >= 6) {
                sequence[coded++] = {16, 3};
                rest -= 6;
            }
            if (rest >= 3) {
                sequence[coded++] = {16, uint8_t(rest - 3)};
            } else {
                while (rest-- > 0) sequence[coded++] = {v, 0};
            }
        } else {
            while (n >= 138) {
                sequence[coded++] = {18, 127};
                n -= 138;
            }
            if (n >= 11) {
                sequence[coded++] = {18, uint8_t(n - 11)};
            } else if (n >= 3) {
                sequence[coded++] = {17, uint8_t(n - 3)};
            } else {
                while (n-- > 0) sequence[coded++] = {0, 0};
            }
        }
    }
    uint32_t codeLengthCounts[19] = {};
    for (int i = 0; i < coded; ++i) ++codeLengthCounts[sequence[i].symbol];
    uint32_t codeLengthCodes[19];
    MakeCodes(codeLengthCounts, 19, 7, codeLengthCodes);
    int hclen = 19;
    while (hclen > 4 && (codeLengthCodes[kCodeLengthOrder[hclen - 1]] & 0xFFFF) == 0) --hclen;

    PutBits(final ? 1 : 0, 1);
    PutBits(2, 2);
    PutBits(uint32_t(hlit - 257), 5);
    PutBits(uint32_t(hdist - 1), 5);
    PutBits(uint32_t(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i) PutBits(codeLengthCodes[kCodeLengthOrder[i]] & 0xFFFF, 3);
    auto putCode = [&](uint32_t code) { PutBits(code >> 16, int(code & 0xFFFF)); };
    for (int i = 0; i < coded; ++i) {
        putCode(codeLengthCodes[sequence[i].symbol]);
        if (sequence[i].symbol == 16) PutBits(sequence[i].extra, 2);
        if (sequence[i].symbol == 17) PutBits(sequence[i].extra, 3);
        if (sequence[i].symbol == 18) PutBits(sequence[i].extra, 7);
    }
    for (int i = 0; i < s.symbolCount; ++i) {
        uint16_t entry = s.symbols[i];
        if (entry < 256) {
            putCode(literalCodes[entry]);
            continue;
        }
        int length = entry - 256;
        int distance = s.symbols[++i];
        int li = LengthIndex(length);
        putCode(literalCodes[257 + li]);
        if (kLengthExtra[li]) PutBits(uint32_t(length - kLengthBase[li]), kLengthExtra[li]);
        int di = DistanceIndex(distance);
        putCode(distanceCodes[di]);
        if (kDistanceExtra[di]) PutBits(uint32_t(distance - kDistanceBase[di]), kDistanceExtra[di]);
    }
    putCode(literalCodes[256]);

    std::fill(std::begin(s.literalCounts), std::end(s.literalCounts), 0u);
    std::fill(std::begin(s.distanceCounts), std::end(s.distanceCounts), 0u);
    s.symbolCount = 0;
}
