// The block layer of the encoder on its own: code lengths, where blocks end,
// and stored blocks at their size limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <random>

#include "deflate_blocks.h"
#include "deflate_support.h"
#include "huffman_codes.h"

namespace {

// Depth and cost (bits) of a plain Huffman tree over the counts, no limit.
std::pair<int, uint64_t> UnlimitedHuffman(const std::vector<uint32_t>& counts) {
    using Node = std::pair<uint64_t, int>;  // weight, height
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    for (uint32_t c : counts)
        if (c) queue.push({c, 0});
    uint64_t cost = 0;
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        cost += a.first + b.first;  // every symbol below the new node gets a bit longer
        queue.push({a.first + b.first, std::max(a.second, b.second) + 1});
    }
    return {queue.empty() ? 0 : queue.top().second, cost};
}

std::vector<uint32_t> Fibonacci(int n, int zerosBetween) {
    std::vector<uint32_t> counts;
    for (uint32_t a = 1, b = 1; int(counts.size()) < n * (zerosBetween + 1); b += a, a = b - a) {
        counts.push_back(a);
        counts.insert(counts.end(), size_t(zerosBetween), 0);
    }
    return counts;
}

TEST(HuffmanLengths, OptimalCompleteAndWithinTheLimit) {
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        int limit;
    };
    std::vector<uint32_t> flat(286, 7), skewed(286, 1);
    for (size_t i = 0; i < 20; ++i) skewed[i * 13] = uint32_t(5000 + i);
    const Case cases[] = {
        {"two", {3, 0, 9}, 15},
        {"three", {1, 1, 2}, 15},
        {"flat 286", flat, 15},
        {"skewed 286", skewed, 15},
        {"Fibonacci 25 (depth 24)", Fibonacci(25, 0), 15},
        {"Fibonacci 30 with gaps", Fibonacci(30, 3), 15},
        {"code length code", Fibonacci(19, 0), 7},
        {"large counts", {4000000000u, 1, 1, 3000000000u, 2}, 15},
    };
    for (const Case& c : cases) {
        const int n = int(c.counts.size());
        std::vector<uint8_t> lengths(c.counts.size(), 99);
        HuffmanLengths(c.counts.data(), n, c.limit, lengths.data());
        const auto [depth, unlimitedCost] = UnlimitedHuffman(c.counts);
        uint64_t kraft = 0, cost = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(lengths[size_t(i)] == 0, c.counts[size_t(i)] == 0) << c.name << " " << i;
            EXPECT_LE(lengths[size_t(i)], c.limit) << c.name << " " << i;
            if (lengths[size_t(i)]) kraft += uint64_t(1) << (c.limit - lengths[size_t(i)]);
            cost += uint64_t(c.counts[size_t(i)]) * lengths[size_t(i)];
        }
        // Complete: no code space wasted, which a decoder may insist on.
        EXPECT_EQ(kraft, uint64_t(1) << c.limit) << c.name;
        if (depth <= c.limit) EXPECT_EQ(cost, unlimitedCost) << c.name;  // optimal
        // Limited: only the rarest codes grow, at a small cost.
        else EXPECT_LE(double(cost), double(unlimitedCost) * 1.02) << c.name;
    }
}

TEST(HuffmanLengths, NoneOrOneSymbol) {
    const uint32_t none[4] = {0, 0, 0, 0}, one[4] = {0, 0, 5, 0};
    uint8_t lengths[4] = {9, 9, 9, 9};
    HuffmanLengths(none, 4, 15, lengths);
    EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    HuffmanLengths(one, 4, 15, lengths);
    EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 4), (std::vector<uint8_t>{0, 0, 1, 0}));
}

TEST(CanonicalCodes, ShorterCodesFirstThenBySymbol) {
    // Lengths 2,1,3,3 give codes 10, 0, 110, 111 (stored with bits reversed).
    const uint8_t lengths[5] = {2, 1, 3, 0, 3};
    uint32_t codes[5];
    CanonicalCodes(lengths, 5, codes);
    EXPECT_EQ(codes[0], (0b01u << 16) | 2);
    EXPECT_EQ(codes[1], (0b0u << 16) | 1);
    EXPECT_EQ(codes[2], (0b011u << 16) | 3);
    EXPECT_EQ(codes[3], 0u);
    EXPECT_EQ(codes[4], (0b111u << 16) | 3);
}

SymbolCounts Chunk(uint8_t firstLiteral, int literals, uint32_t each) {
    SymbolCounts c;
    c.Clear();
    for (int i = 0; i < literals; ++i) c.literal[firstLiteral + i] = each;
    return c;
}

TEST(ChooseBlockEnds, ChunksStayTogetherUnlessTheirStatisticsDiffer) {
    const SymbolCounts a = Chunk(0, 16, 64), b = Chunk(100, 50, 20);
    SymbolCounts aLittleOff = a, aShifted = Chunk(1, 16, 64), aHalfShifted = Chunk(8, 16, 64);
    aLittleOff.literal[0] = 80;
    aLittleOff.literal[1] = 48;
    struct Case {
        const char* name;
        std::vector<SymbolCounts> chunks;
        std::vector<int> ends;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {a}, {1}},
        {"all alike", std::vector<SymbolCounts>(kMaxChunks, a), {kMaxChunks}},
        {"alike, not a power of two", std::vector<SymbolCounts>(5, a), {5}},
        {"two kinds", {a, a, a, b, b, b, b}, {3, 7}},
        {"an island", {a, a, a, a, b, b, a, a, a, a}, {4, 6, 10}},
        {"nearly alike", {a, a, aLittleOff, aLittleOff}, {4}},
        // Merged, 2 of 17 symbols cost a bit more: 256 bits, more than a
        // header but less than a block costs its reader.
        {"one symbol swapped", {a, a, aShifted, aShifted}, {4}},
        // Merged, every symbol costs half a bit more: 2048 bits.
        {"half the symbols swapped", {a, a, aHalfShifted, aHalfShifted}, {2, 4}},
    };
    for (const Case& c : cases) {
        int ends[kMaxChunks];
        const int n = ChooseBlockEnds(c.chunks.data(), int(c.chunks.size()), ends);
        EXPECT_EQ(std::vector<int>(ends, ends + n), c.ends) << c.name;
    }
}

// Literals for the bytes, written as one block by WriteDeflateBlock.
Bytes WriteLiterals(const Bytes& data, bool rawAtHand) {
    std::vector<uint32_t> symbols;
    SymbolCounts counts;
    counts.Clear();
    for (uint8_t v : data) {
        symbols.push_back(deflate_symbol::Literal(v));
        ++counts.literal[v];
    }
    VectorSink sink;
    BitPacker out(sink);
    RawBytes raw;
    if (rawAtHand) {
        // In two pieces, as a ring's end and start hand them over.
        raw.first = data.data();
        raw.firstSize = data.size() / 3;
        raw.second = data.data() + raw.firstSize;
        raw.secondSize = data.size() - raw.firstSize;
    }
    WriteDeflateBlock(out, symbols.data(), symbols.size(), counts, raw, true);
    out.Flush();
    return sink.bytes;
}

TEST(Inflate, CodesLongerThanTheLookupDecode) {
    // Byte i used fib(i) times gives codes of up to 13 bits: the longer
    // ones are decoded past the lookup, in the fast loop and, with pieces of
    // one byte, near the end of each piece.
    Bytes data;
    uint32_t a = 1, b = 1;
    for (int i = 0; i < 24; ++i) {
        data.insert(data.end(), a, uint8_t(i * 7));
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    std::mt19937 rng(5);
    std::shuffle(data.begin(), data.end(), rng);
    const Bytes stream = WriteLiterals(data, false);
    const Parsed parsed = ReferenceDecoder(stream).Run();
    ASSERT_EQ(parsed.data, data);
    const std::vector<int>& lengths = parsed.blocks[0].literalLengths;
    ASSERT_GT(*std::max_element(lengths.begin(), lengths.end()), 12);  // the lookup has 12 bits
    for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) EXPECT_EQ(InflateBytes(stream, data.size(), piece), data) << piece;
}

TEST(WriteDeflateBlock, StoredBlocksHoldAtMost65535Bytes) {
    for (size_t n : {size_t(65534), size_t(65535), size_t(65536), size_t(131070), size_t(131071), size_t(140000)}) {
        const Bytes data = RandomBytes(n, uint32_t(n));
        const Bytes stream = WriteLiterals(data, true);
        Parsed parsed = ReferenceDecoder(stream).Run();
        ASSERT_EQ(parsed.data, data) << n;
        const size_t expected = (n + 65534) / 65535;
        ASSERT_EQ(parsed.blocks.size(), expected) << n;
        for (const BlockInfo& block : parsed.blocks) EXPECT_EQ(block.type, 0) << n;
        EXPECT_EQ(stream.size(), n + 5 * expected) << n;
        EXPECT_EQ(InflateBytes(stream, n, 4096), data) << n;
    }
}

TEST(WriteDeflateBlock, WithoutTheBytesAtHandNothingIsStored) {
    const Bytes data = RandomBytes(5000, 3);
    Parsed parsed = ReferenceDecoder(WriteLiterals(data, false)).Run();
    ASSERT_EQ(parsed.data, data);
    ASSERT_EQ(parsed.blocks.size(), 1u);
    EXPECT_NE(parsed.blocks[0].type, 0);
}

}  // namespace
