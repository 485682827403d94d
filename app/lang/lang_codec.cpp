#include "lang/lang_codec.h"

#include <algorithm>
#include <array>
#include <queue>

namespace LangCodec {
namespace {

constexpr size_t kBlocks = 4;
constexpr uint64_t kMaxText = kMaxTextBytes;

struct Block {
    std::array<int8_t, 256> length{};
    std::array<uint8_t, 256> symbol{};
};

// Reads the code table; returns the offset of the bit stream.
class DecodeTable {
public:
    size_t Build(const uint8_t* in, size_t size) {
        size_t pos = 0;
        auto next = [&]() -> uint8_t {
            if (pos >= size) throw ELangFile("language file: code table runs past the data");
            return in[pos++];
        };
        blocks_ = {};
        const int l0 = next();
        if (l0 == 0) {
            blocks_[0].symbol.fill(next());
            single_ = true;
            return pos;
        }
        if (l0 > 8) throw ELangFile("language file: bad code table");
        single_ = false;
        int length = l0;
        unsigned width = 256u >> length;
        unsigned filled = 0;  // 8-bit counter of entries written in the current block
        unsigned writePos = 0;
        size_t block = 0;
        for (;;) {
            const unsigned count = next();
            for (unsigned i = 0; i < count; ++i) {
                const uint8_t sym = next();
                if (writePos + width > 256) throw ELangFile("language file: over-full code table");
                for (unsigned k = 0; k < width; ++k) {
                    blocks_[block].length[writePos + k] = int8_t(length);
                    blocks_[block].symbol[writePos + k] = sym;
                }
                writePos += width;
                filled = (filled + width) & 0xFF;
            }
            if (filled == 0) return pos;
            width >>= 1;
            ++length;
            if (width >= 1) continue;
            // Longer codes continue in the next block, indexed past the shared leading ones.
            int ones = 0;
            while (ones < 8 && (filled & (0x80u >> ones))) ++ones;
            for (unsigned k = filled; k < 256; ++k) blocks_[block].length[k] = int8_t(-ones);
            if (++block >= kBlocks) throw ELangFile("language file: code table needs too many blocks");
            writePos = (filled << ones) & 0xFF;
            filled = writePos;
            length = 9 - ones;
            width = 256u >> length;
        }
    }

    bool single() const { return single_; }
    const Block& operator[](size_t i) const { return blocks_[i]; }

private:
    std::array<Block, kBlocks> blocks_{};
    bool single_ = false;
};

class BitReader {
public:
    BitReader(const uint8_t* in, size_t size) : in_(in), size_(size) {}

    // Past the end the stream reads as zero bits: the window looks ahead of the last code.
    void Shift(int k) {
        while (k-- > 0) {
            if (bitsLeft_ == 0) {
                current_ = next_ < size_ ? in_[next_] : 0;
                ++next_;
                bitsLeft_ = 8;
            }
            window_ = uint8_t((window_ << 1) | (current_ >> 7));
            current_ = uint8_t(current_ << 1);
            --bitsLeft_;
            ++shifted_;
        }
    }
    uint8_t window() const { return window_; }
    uint64_t shifted() const { return shifted_; }
    uint64_t available() const { return uint64_t(size_) * 8; }

private:
    const uint8_t* in_;
    size_t size_;
    size_t next_ = 0;
    uint8_t current_ = 0;
    int bitsLeft_ = 0;
    uint8_t window_ = 0;
    uint64_t shifted_ = 0;
};

}  // namespace

std::string Unpack(const uint8_t* data, size_t size) {
    if (size < 4) throw ELangFile("language file: too short");
    const uint64_t n = uint64_t(data[0]) | uint64_t(data[1]) << 8 | uint64_t(data[2]) << 16 | uint64_t(data[3]) << 24;
    if (n == 0) return {};
    if (n > kMaxText) throw ELangFile("language file: text length out of range");
    // The table and the stream together are never longer than the text.
    const size_t inSize = size_t(std::min<uint64_t>(n, size - 4));
    const uint8_t* in = data + 4;
    // Every code takes at least one bit of what the reader takes in; a
    // one-symbol table takes none and is held to the same measure, so a few
    // bytes never unpack to megabytes.
    if (n > uint64_t(inSize) * 8) throw ELangFile("language file: text longer than its data can hold");

    DecodeTable table;
    const size_t streamStart = table.Build(in, inSize);
    if (table.single()) return std::string(size_t(n), char(table[0].symbol[0]));

    BitReader bits(in + streamStart, inSize - streamStart);
    // Every code is at least one bit long.
    if (n > bits.available()) throw ELangFile("language file: text length does not match the data");
    std::string out;
    out.resize(size_t(n));
    int consumed = 8;
    for (uint64_t i = 0; i < n; ++i) {
        bits.Shift(consumed);
        size_t block = 0;
        for (;;) {
            const int len = table[block].length[bits.window()];
            if (len >= 0) {
                out[size_t(i)] = char(table[block].symbol[bits.window()]);
                consumed = len;
                break;
            }
            bits.Shift(-len);
            if (++block >= kBlocks) throw ELangFile("language file: bad code in the stream");
        }
        if (consumed == 0) throw ELangFile("language file: bad code in the stream");
        // Bits the codes really used: all shifted in, less the look-ahead still in the window.
        if (bits.shifted() - uint64_t(8 - consumed) > bits.available())
            throw ELangFile("language file: codes run past the data");
    }
    return out;
}

namespace {

struct Code {
    uint32_t bits = 0;
    int length = 0;
};

// Code lengths of a Huffman code over the given frequencies (two or more used symbols).
std::array<uint8_t, 256> HuffmanLengths(const std::array<uint64_t, 256>& freq) {
    struct Node {
        uint64_t weight;
        int index;
    };
    std::vector<int> parent(512, -1);
    auto cmp = [](const Node& a, const Node& b) { return a.weight > b.weight || (a.weight == b.weight && a.index > b.index); };
    std::priority_queue<Node, std::vector<Node>, decltype(cmp)> heap(cmp);
    for (int s = 0; s < 256; ++s)
        if (freq[s]) heap.push({freq[s], s});
    int nextIndex = 256;
    while (heap.size() > 1) {
        Node a = heap.top();
        heap.pop();
        Node b = heap.top();
        heap.pop();
        parent[a.index] = parent[b.index] = nextIndex;
        heap.push({a.weight + b.weight, nextIndex++});
    }
    std::array<uint8_t, 256> lengths{};
    for (int s = 0; s < 256; ++s) {
        if (!freq[s]) continue;
        int depth = 0;
        for (int p = parent[s]; p != -1; p = parent[p]) ++depth;
        lengths[s] = uint8_t(std::min(depth, 255));
    }
    return lengths;
}

// A complete code whose lengths differ by at most one; always fits block 0.
std::array<uint8_t, 256> FlatLengths(const std::array<uint64_t, 256>& freq) {
    std::vector<int> used;
    for (int s = 0; s < 256; ++s)
        if (freq[s]) used.push_back(s);
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return freq[a] > freq[b]; });
    const int n = int(used.size());
    int k = 0;
    while ((1 << k) < n) ++k;
    const int shortCount = (1 << k) - n;  // these take length k-1
    std::array<uint8_t, 256> lengths{};
    for (int i = 0; i < n; ++i) lengths[used[i]] = uint8_t(i < shortCount ? k - 1 : k);
    if (n == 256) {
        // A group holds at most 255 codes: one code of 7 bits, 253 of 8, two of 9.
        lengths[used[0]] = 7;
        lengths[used[254]] = lengths[used[255]] = 9;
    }
    return lengths;
}

void PutLength(std::vector<uint8_t>& out, uint32_t n) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> PackWithLengths(std::string_view text, const uint8_t (&lengths)[256]) {
    std::vector<uint8_t> out;
    if (text.size() > kMaxText) throw ELangFile("language text too long");
    PutLength(out, uint32_t(text.size()));
    if (text.empty()) return out;

    int used = 0, minLen = 255, maxLen = 0;
    for (int s = 0; s < 256; ++s)
        if (lengths[s]) {
            ++used;
            minLen = std::min<int>(minLen, lengths[s]);
            maxLen = std::max<int>(maxLen, lengths[s]);
        }
    if (used == 1) {
        out.push_back(0);
        out.push_back(uint8_t(text[0]));
        // The reader wants a bit of data for each byte of text; these bytes are never decoded.
        while ((out.size() - 4) * 8 < text.size()) out.push_back(0);
    } else {
        if (minLen > 8) throw ELangFile("code too long for the table format");
        // Canonical codes: by length, then by byte value.
        out.push_back(uint8_t(minLen));
        for (int len = minLen; len <= maxLen; ++len) {
            std::vector<uint8_t> group;
            for (int s = 0; s < 256; ++s)
                if (lengths[s] == len) group.push_back(uint8_t(s));
            if (group.size() > 255) throw ELangFile("too many codes of one length");
            out.push_back(uint8_t(group.size()));
            out.insert(out.end(), group.begin(), group.end());
        }
    }
    std::array<Code, 256> codes{};
    uint32_t code = 0;
    int prevLen = 0;
    for (int len = 1; len <= maxLen && used > 1; ++len)
        for (int s = 0; s < 256; ++s)
            if (lengths[s] == len) {
                code <<= (len - prevLen);
                prevLen = len;
                codes[s] = {code, len};
                ++code;
            }
    if (used > 1) {
        uint32_t acc = 0;
        int accBits = 0;
        for (unsigned char c : text) {
            const Code& cd = codes[c];
            if (cd.length == 0) throw ELangFile("text uses a byte without a code");
            for (int b = cd.length - 1; b >= 0; --b) {
                acc = (acc << 1) | ((cd.bits >> b) & 1);
                if (++accBits == 8) {
                    out.push_back(uint8_t(acc));
                    acc = 0;
                    accBits = 0;
                }
            }
        }
        if (accBits) out.push_back(uint8_t(acc << (8 - accBits)));
    }
    if (out.size() - 4 > text.size()) throw ELangFile("text too short for its code table");
    // Some complete codes cannot be written: an empty group where a new block
    // starts ends the table early. Only what reads back exactly will do.
    if (Unpack(out.data(), out.size()) != text) throw ELangFile("code not expressible in the table format");
    return out;
}

std::vector<uint8_t> Pack(std::string_view text) {
    std::array<uint64_t, 256> freq{};
    for (unsigned char c : text) ++freq[c];
    int used = 0;
    for (uint64_t f : freq) used += f != 0;

    auto attempt = [&](const std::array<uint8_t, 256>& lens) -> std::vector<uint8_t> {
        uint8_t l[256];
        std::copy(lens.begin(), lens.end(), l);
        return PackWithLengths(text, l);
    };
    if (used <= 1) {
        std::array<uint8_t, 256> lens{};
        if (used == 1) lens[uint8_t(text[0])] = 1;
        return attempt(lens);
    }
    // Flatten the frequencies until the code fits the table's blocks.
    std::array<uint64_t, 256> f = freq;
    for (int round = 0; round < 24; ++round) {
        std::array<uint8_t, 256> lens = HuffmanLengths(f);
        if (*std::max_element(lens.begin(), lens.end()) <= 11) {
            try {
                return attempt(lens);
            } catch (const ELangFile&) {
                // not expressible: flatten and try again
            }
        }
        uint64_t total = 0;
        for (uint64_t v : f) total += v;
        for (auto& v : f)
            if (v) v += total >> 8;
    }
    return attempt(FlatLengths(freq));
}

}  // namespace LangCodec
