#include "deflate_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "deflate.h"
#include "deflate_tables.h"
#include "huffman_codes.h"

using namespace deflate_tables;

void BitPacker::HandOn() {
    sink_.Write(output_, size_t(kPiece));
    count_ -= kPiece;
    std::memmove(output_, output_ + kPiece, size_t(count_));
}

void BitPacker::Flush() {
    Align();
    while (bits_ > 0) {
        output_[count_++] = uint8_t(accumulator_);
        accumulator_ >>= 8;
        bits_ -= 8;
        if (count_ >= kPiece) HandOn();
    }
    if (count_ > 0) sink_.Write(output_, size_t(count_));
    count_ = 0;
}

void SymbolCounts::Clear() {
    std::fill(std::begin(literal), std::end(literal), 0u);
    std::fill(std::begin(distance), std::end(distance), 0u);
}

void SymbolCounts::Add(const SymbolCounts& other) {
    for (int i = 0; i < kLiteralSymbols; ++i) literal[i] += other.literal[i];
    for (int i = 0; i < kDistanceSymbols; ++i) distance[i] += other.distance[i];
}

namespace {

constexpr int kMaxStored = 65535;

// The code lengths of both alphabets, run-length coded as a dynamic block's
// header carries them, and the code that codes them.
class DynamicHeader {
public:
    DynamicHeader(const uint8_t* literalLengths, const uint8_t* distanceLengths) {
        hlit_ = kLiteralSymbols;
        while (hlit_ > 257 && literalLengths[hlit_ - 1] == 0) --hlit_;
        hdist_ = kDistanceSymbols;
        while (hdist_ > 1 && distanceLengths[hdist_ - 1] == 0) --hdist_;
        uint8_t lengths[kLiteralSymbols + kDistanceSymbols];
        const int total = hlit_ + hdist_;
        std::memcpy(lengths, literalLengths, size_t(hlit_));
        std::memcpy(lengths + hlit_, distanceLengths, size_t(hdist_));
        for (int i = 0; i < total;) {
            const uint8_t v = lengths[i];
            int n = 1;
            while (i + n < total && lengths[i + n] == v) ++n;
            i += n;
            if (v != 0) {
                Add(v, 0);
                int rest = n - 1;
                while (rest >= 6) {
                    Add(16, 3);
                    rest -= 6;
                }
                if (rest >= 3) Add(16, uint8_t(rest - 3));
                else
                    while (rest-- > 0) Add(v, 0);
            } else {
                while (n >= 138) {
                    Add(18, 127);
                    n -= 138;
                }
                if (n >= 11) Add(18, uint8_t(n - 11));
                else if (n >= 3) Add(17, uint8_t(n - 3));
                else
                    while (n-- > 0) Add(0, 0);
            }
        }
        uint32_t counts[19] = {};
        for (int i = 0; i < coded_; ++i) ++counts[sequence_[i].symbol];
        uint8_t codeLengths[19];
        HuffmanLengths(counts, 19, 7, codeLengths);
        CanonicalCodes(codeLengths, 19, codes_);
        hclen_ = 19;
        while (hclen_ > 4 && codeLengths[kCodeLengthOrder[hclen_ - 1]] == 0) --hclen_;
        bits_ = 5 + 5 + 4 + 3 * uint64_t(hclen_);
        for (int i = 0; i < coded_; ++i) bits_ += codeLengths[sequence_[i].symbol] + kExtraBits[sequence_[i].symbol];
    }
    uint64_t Bits() const { return bits_; }
    void Write(BitPacker& out) const {
        out.Put(uint32_t(hlit_ - 257), 5);
        out.Put(uint32_t(hdist_ - 1), 5);
        out.Put(uint32_t(hclen_ - 4), 4);
        for (int i = 0; i < hclen_; ++i) out.Put(codes_[kCodeLengthOrder[i]] & 0xFFFF, 3);
        for (int i = 0; i < coded_; ++i) {
            const Coded c = sequence_[i];
            out.Put(codes_[c.symbol] >> 16, int(codes_[c.symbol] & 0xFFFF));
            if (kExtraBits[c.symbol]) out.Put(c.extra, kExtraBits[c.symbol]);
        }
    }

private:
    static constexpr uint8_t kExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    struct Coded {
        uint8_t symbol;
        uint8_t extra;
    };
    void Add(uint8_t symbol, uint8_t extra) { sequence_[coded_++] = {symbol, extra}; }
    Coded sequence_[kLiteralSymbols + kDistanceSymbols];
    int coded_ = 0;
    int hlit_ = 0, hdist_ = 0, hclen_ = 0;
    uint32_t codes_[19];
    uint64_t bits_ = 0;
};

// The fixed code covers 288 literal and 32 distance symbols, the last two of
// each never used; the codes of the others depend on them being there.
struct FixedLengths {
    uint8_t literal[288];
    uint8_t distance[32];
    constexpr FixedLengths() : literal(), distance() {
        for (int i = 0; i < 288; ++i) literal[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        for (int i = 0; i < 32; ++i) distance[i] = 5;
    }
};
constexpr FixedLengths kFixed;

// Bits of the symbols and the end of block with these lengths, extra bits included.
uint64_t CodedBits(const SymbolCounts& counts, const uint8_t* literalLengths, const uint8_t* distanceLengths) {
    uint64_t bits = literalLengths[256];
    for (int i = 0; i < 256; ++i) bits += uint64_t(counts.literal[i]) * literalLengths[i];
    for (int i = 0; i < 29; ++i) bits += uint64_t(counts.literal[257 + i]) * (literalLengths[257 + i] + kLengthExtra[i]);
    for (int i = 0; i < kDistanceSymbols; ++i) bits += uint64_t(counts.distance[i]) * (distanceLengths[i] + kDistanceExtra[i]);
    return bits;
}

// Bits of stored blocks for `size` bytes, starting `pending` bits into a byte.
uint64_t StoredBits(size_t size, int pending) {
    uint64_t bits = 0;
    do {
        const size_t n = std::min<size_t>(size, kMaxStored);
        bits += 3;
        bits += (8 - (pending + 3) % 8) % 8;
        bits += 32 + 8 * uint64_t(n);
        pending = 0;
        size -= n;
    } while (size > 0);
    return bits;
}

void WriteStored(BitPacker& out, const RawBytes& raw, bool final) {
    size_t left = raw.firstSize + raw.secondSize, at = 0;
    do {
        const size_t n = std::min<size_t>(left, kMaxStored);
        left -= n;
        out.Put(final && left == 0 ? 1 : 0, 1);
        out.Put(0, 2);
        out.Align();
        out.Put(uint32_t(n), 16);
        out.Put(uint32_t(~n) & 0xFFFF, 16);
        for (size_t i = 0; i < n; ++i, ++at)
            out.Put(at < raw.firstSize ? raw.first[at] : raw.second[at - raw.firstSize], 8);
    } while (left > 0);
}

void WriteSymbols(BitPacker& out, const uint32_t* symbols, size_t count, const uint32_t* literalCodes,
                  const uint32_t* distanceCodes) {
    // Each length's and distance's code with its extra bits, as one value
    // to put: (bits << 8) | count.
    uint32_t lengthCodes[259];
    for (int length = 3; length <= 258; ++length) {
        const int li = LengthIndex(length);
        const uint32_t code = literalCodes[257 + li], size = code & 0xFFFF;
        lengthCodes[length] = ((code >> 16) | uint32_t(length - kLengthBase[li]) << size) << 8 |
                              (size + kLengthExtra[li]);
    }
    BitPacker::Cursor c = out.Open();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t symbol = symbols[i];
        if (!deflate_symbol::IsMatch(symbol)) {
            const uint32_t code = literalCodes[symbol];
            c.Add(code >> 16, int(code & 0xFFFF));
        } else {
            // At most 20 bits for the length and 28 for the distance.
            const uint32_t length = lengthCodes[deflate_symbol::Length(symbol)];
            c.Add(length >> 8, int(length & 0xFF));
            const int distance = deflate_symbol::Distance(symbol), di = deflate_symbol::DistanceCode(symbol);
            const uint32_t code = distanceCodes[di], size = code & 0xFFFF;
            c.Add((code >> 16) | uint32_t(distance - kDistanceBase[di]) << size, int(size + kDistanceExtra[di]));
        }
        out.Drain(c);
    }
    out.Close(c);
    out.Put(literalCodes[256] >> 16, int(literalCodes[256] & 0xFFFF));
}

// n·log2(n), from a table for the counts most chunks have.
class NLogN {
public:
    NLogN() {
        table_[0] = 0;
        for (int i = 1; i < kTable; ++i) table_[i] = float(i) * std::log2(float(i));
    }
    float operator()(uint32_t n) const { return n < kTable ? table_[n] : float(n) * std::log2(float(n)); }

private:
    static constexpr int kTable = 4096;
    float table_[kTable];
};

// What a block costs beyond its bits: its reader builds a code table for
// it, which takes as long as decoding a few thousand symbols. Neighbours are
// kept apart only when that saves more than this many bits besides the
// header: on photos blocks then hold about as many symbols as zlib's (16 K)
// or more, where a split into 1 K blocks made reading a fifth slower.
constexpr float kBlockCost = 1200;

// Estimated bits of a dynamic block for the counts of `a` (plus those of
// `b`): what an ideal code for each alphabet costs, and a header of
// about 4 bits for each code length given and 7 for each gap of unused
// symbols. The extra bits of lengths and distances are the same however the
// symbols are split, and left out.
template <bool kSum>
float AlphabetBits(const uint32_t* c, const uint32_t* more, int n) {
    static const NLogN nlogn;
    uint32_t total = 0;
    float sum = 0;
    int used = 0, gaps = 0;
    bool previousUsed = true;
    for (int i = 0; i < n; ++i) {
        const uint32_t count = kSum ? c[i] + more[i] : c[i];
        const bool isUsed = count != 0;
        total += count;
        sum += nlogn(count);
        used += isUsed;
        gaps += !isUsed && previousUsed;
        previousUsed = isUsed;
    }
    return nlogn(total) - sum + 4.0f * float(used) + 7.0f * float(gaps);
}

float EstimatedBits(const SymbolCounts& a) {
    return 5 + 5 + 4 + 3 * 16 + kBlockCost + AlphabetBits<false>(a.literal, nullptr, kLiteralSymbols) +
           AlphabetBits<false>(a.distance, nullptr, kDistanceSymbols);
}

float EstimatedBits(const SymbolCounts& a, const SymbolCounts& b) {
    return 5 + 5 + 4 + 3 * 16 + kBlockCost + AlphabetBits<true>(a.literal, b.literal, kLiteralSymbols) +
           AlphabetBits<true>(a.distance, b.distance, kDistanceSymbols);
}

}  // namespace

// Every chunk starts as a block of its own; the neighbours whose merging
// saves the most bits are merged, as long as merging saves any.
int ChooseBlockEnds(const SymbolCounts* chunks, int n, int* ends) {
    if (n <= 0) return 0;
    struct Block {
        SymbolCounts counts;
        float bits;
        int end;   // chunk after the block's last one
        int next;  // following block, -1 for none
        float gain;  // bits saved by merging with the next block
    };
    Block blocks[kMaxChunks];
    for (int i = 0; i < n; ++i) {
        blocks[i].counts = chunks[i];
        blocks[i].bits = EstimatedBits(chunks[i]);
        blocks[i].end = i + 1;
        blocks[i].next = i + 1 < n ? i + 1 : -1;
    }
    auto weigh = [&](int i) {
        const Block& a = blocks[i];
        if (a.next < 0) {
            blocks[i].gain = 0;
            return;
        }
        blocks[i].gain = a.bits + blocks[a.next].bits - EstimatedBits(a.counts, blocks[a.next].counts);
    };
    for (int i = 0; i < n; ++i) weigh(i);
    for (;;) {
        int best = -1, previous = -1, bestPrevious = -1;
        for (int i = 0; i >= 0; previous = i, i = blocks[i].next)
            if (blocks[i].next >= 0 && blocks[i].gain > 0 && (best < 0 || blocks[i].gain > blocks[best].gain)) {
                best = i;
                bestPrevious = previous;
            }
        if (best < 0) break;
        Block& a = blocks[best];
        const Block& b = blocks[a.next];
        a.counts.Add(b.counts);
        a.bits = a.bits + b.bits - a.gain;
        a.end = b.end;
        a.next = b.next;
        weigh(best);
        if (bestPrevious >= 0) weigh(bestPrevious);
    }
    int count = 0;
    for (int i = 0; i >= 0; i = blocks[i].next) ends[count++] = blocks[i].end;
    return count;
}

void WriteDeflateBlock(BitPacker& out, const uint32_t* symbols, size_t count, const SymbolCounts& counts,
                       const RawBytes& raw, bool final) {
    SymbolCounts withEnd = counts;
    withEnd.literal[256] = 1;
    uint8_t literalLengths[kLiteralSymbols], distanceLengths[kDistanceSymbols];
    HuffmanLengths(withEnd.literal, kLiteralSymbols, 15, literalLengths);
    HuffmanLengths(withEnd.distance, kDistanceSymbols, 15, distanceLengths);
    const DynamicHeader header(literalLengths, distanceLengths);
    const uint64_t dynamicBits = header.Bits() + CodedBits(counts, literalLengths, distanceLengths);
    const uint64_t fixedBits = CodedBits(counts, kFixed.literal, kFixed.distance);
    const uint64_t storedBits =
        raw.first ? StoredBits(raw.firstSize + raw.secondSize, out.Pending()) : UINT64_MAX;

    if (storedBits < std::min(dynamicBits, fixedBits)) {
        WriteStored(out, raw, final);
        return;
    }
    out.Put(final ? 1 : 0, 1);
    uint32_t literalCodes[288], distanceCodes[32];
    if (fixedBits <= dynamicBits) {
        out.Put(1, 2);
        CanonicalCodes(kFixed.literal, 288, literalCodes);
        CanonicalCodes(kFixed.distance, 32, distanceCodes);
    } else {
        out.Put(2, 2);
        header.Write(out);
        CanonicalCodes(literalLengths, kLiteralSymbols, literalCodes);
        CanonicalCodes(distanceLengths, kDistanceSymbols, distanceCodes);
    }
    WriteSymbols(out, symbols, count, literalCodes, distanceCodes);
}
