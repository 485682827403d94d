#include "deflate.h"
#include "deflate_tables.h"

#include <algorithm>
#include <cstring>

#include "checksum.h"

namespace {
using namespace deflate_tables;

constexpr int kWindow = 32768;
constexpr int64_t kWindowMask = kWindow - 1;
constexpr int kMaxMatch = 258;
constexpr int kSymbolCapacity = 16384;
constexpr int kOutputSize = 2048;
// Chain walks are bounded: on data where thousands of earlier positions share
// a prefix (noise of a few values, dithering) an unbounded walk costs seconds
// per megapixel while finding hardly better matches.
constexpr int kMaxChainSteps = 1024;
constexpr int kLiteralSymbols = 286;
constexpr int kDistanceSymbols = 30;


int LengthIndex(int length) {
    if (length == 258) return 28;  // 258 has a symbol of its own
    return int(std::upper_bound(kLengthBase, kLengthBase + 28, length) - kLengthBase) - 1;
}

int DistanceIndex(int distance) {
    return int(std::upper_bound(kDistanceBase, kDistanceBase + 30, distance) - kDistanceBase) - 1;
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

struct Deflater::State {
    uint64_t accumulator = 0;
    int bitCount = 0;
    int outputCount = 0;
    uint32_t adler = 1;
    int64_t inputCount = 0;
    int64_t processed = 0;
    int pendingLength = 0;
    int pendingDistance = 0;
    int carriedRun = 0;
    int skip = 0;
    uint32_t literalCounts[288] = {};
    uint32_t distanceCounts[32] = {};
    uint8_t output[kOutputSize] = {};
    uint8_t window[kWindow + 3] = {};
    int64_t runHead[65536];
    int64_t pairHead[65536];
    int64_t chain[kWindow];
    int64_t link3[kWindow];
    int64_t link4[kWindow];
    int symbolCount = 0;
    uint16_t symbols[kSymbolCapacity];

    uint8_t At(int64_t position) const { return window[position & kWindowMask]; }
    uint32_t Group(int64_t position) const {
        uint32_t v;
        std::memcpy(&v, window + (position & kWindowMask), 4);
        return v;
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
    s.inputCount = 0;
    s.processed = 0;
    s.pendingLength = 0;
    s.pendingDistance = 0;
    s.carriedRun = 0;
    s.skip = 0;
    std::fill(std::begin(s.literalCounts), std::end(s.literalCounts), 0u);
    std::fill(std::begin(s.distanceCounts), std::end(s.distanceCounts), 0u);
    std::fill(std::begin(s.runHead), std::end(s.runHead), -1);
    std::fill(std::begin(s.pairHead), std::end(s.pairHead), -1);
    s.symbolCount = 0;
}

uint32_t Deflater::Adler() const { return s_->adler; }

void Deflater::Put(const uint8_t* data, size_t count) {
    State& s = *s_;
    s.adler = Adler32(s.adler, data, count);
    for (size_t i = 0; i < count; ++i) {
        int index = int(s.inputCount & kWindowMask);
        s.window[index] = data[i];
        if (index < 3) s.window[kWindow + index] = data[i];
        ++s.inputCount;
        // Keep 258 bytes of lookahead plus the 3 that 4-byte reads may touch.
        if (s.inputCount - s.processed > 260) Process(kMaxMatch);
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

void Deflater::Process(int lookahead) {
    State& s = *s_;
    const int64_t p = s.processed;
    const int L = lookahead;
    const int64_t oldest = std::max<int64_t>(s.inputCount - kWindow, 0);
    const uint8_t b = s.At(p);
    const int slot = int(p & kWindowMask);

    int run;
    if (s.carriedRun > 0) {
        run = s.carriedRun;
        if (run + 1 == L && s.At(p + run) == b) ++run;
    } else {
        run = 1;
        while (run < L && s.At(p + run) == b) ++run;
    }

    int length = 0;
    int64_t from = -1;
    if (run >= 3) {
        int key = b * 256 + run - 3;
        int64_t candidate = s.runHead[key];
        s.chain[slot] = candidate;
        s.runHead[key] = p;
        if (s.skip <= 0) {
            int k = run;
            while (candidate < oldest && k > 3) {
                --k;
                candidate = s.runHead[b * 256 + k - 3];
            }
            if (candidate >= oldest) {
                length = k;
                from = candidate;
                if (k == run && run < L) {
                    // Longer matches share the run and must go on past it.
                    int steps = kMaxChainSteps;
                    for (int64_t c = candidate; c >= oldest && length < L && steps-- > 0;
                         c = s.chain[c & kWindowMask]) {
                        bool passes = true;
                        for (int last = length; last >= run; last -= 4)
                            if (s.Group(p + last - 3) != s.Group(c + last - 3)) {
                                passes = false;
                                break;
                            }
                        if (!passes) continue;
                        int n = length + 1;
                        while (n < L && s.At(p + n) == s.At(c + n)) ++n;
                        length = n;
                        from = c;
                    }
                }
            }
            if (s.carriedRun > 0 && run >= length) {
                length = run;
                from = p - 1;
            }
        }
    } else if (L > 2) {
        int key = b | s.At(p + 1) << 8;
        int64_t candidate = s.pairHead[key];
        s.chain[slot] = candidate;
        s.link3[slot] = -1;
        s.link4[slot] = -1;
        s.pairHead[key] = p;
        const uint8_t third = s.At(p + 2);
        int steps = kMaxChainSteps;
        while (candidate >= oldest && s.At(candidate + 2) != third && --steps > 0)
            candidate = s.chain[candidate & kWindowMask];
        if (steps <= 0) candidate = -1;
        if (candidate >= oldest) {
            s.link3[slot] = candidate;
            length = 3;
            from = candidate;
            if (L > 3) {
                const uint8_t fourth = s.At(p + 3);
                int64_t c = candidate;
                steps = kMaxChainSteps;
                while (c >= oldest && s.At(c + 3) != fourth && --steps > 0) c = s.link3[c & kWindowMask];
                if (steps <= 0) c = -1;
                if (c >= oldest) {
                    s.link4[slot] = c;
                    length = 4;
                    from = c;
                    if (s.skip <= 0) {
                        steps = kMaxChainSteps;
                        for (; c >= oldest && length < L && steps-- > 0; c = s.link4[c & kWindowMask]) {
                            bool passes = true;
                            for (int first = length - 3; first >= 1; first -= 4)
                                if (s.Group(p + first) != s.Group(c + first)) {
                                    passes = false;
                                    break;
                                }
                            if (!passes) continue;
                            int n = length + 1;
                            while (n < L && s.At(p + n) == s.At(c + n)) ++n;
                            length = n;
                            from = c;
                        }
                    }
                }
            }
        }
    }
    int distance = length ? int(p - from) : 0;

    if (s.skip > 0) {
        --s.skip;
    } else {
        if (length == 3 && distance > 4096) length = 0;
        if (s.pendingLength > 0 && length <= s.pendingLength) {
            Match(s.pendingLength, s.pendingDistance);
            s.skip = s.pendingLength - 2;
            s.pendingLength = 0;
        } else if (length > 0) {
            if (s.pendingLength > 0) Literal(s.At(p - 1));
            s.pendingLength = length;
            s.pendingDistance = distance;
            if (length == L) {
                Match(length, distance);
                s.skip = length - 1;
                s.pendingLength = 0;
            }
        } else {
            Literal(b);
        }
    }
    ++s.processed;
    s.carriedRun = run - 1;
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
