/*
 * Drives the encoder and decoder entirely in memory. DeflateBytes pushes an input through Deflater
 * into a VectorSink, and InflateBytes pulls a known number of bytes through Inflater from a
 * MemorySource. ReferenceDecoder reads a stream by itself without using Inflater, so a mistake
 * shared by encoder and decoder still shows, and tests can look at the blocks and matches chosen.
 * The generators at the end depend only on their arguments, so a failing case can be repeated.
 */
#pragma once
// Helpers for the deflate tests: memory sources and sinks, a bit writer for
// hand-made streams and a reference decoder that lists blocks and tokens.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "deflate.h"
#include "inflate.h"

using Bytes = std::vector<uint8_t>;

// Hands out the data in pieces of a fixed size, to cross piece boundaries.
class MemorySource : public InflateSource {
public:
    MemorySource(const Bytes& data, size_t piece = 4096) : data_(data), piece_(piece) {}
    // Ten bytes in pieces of 4 come out as 4, 4, 2 and then 0, which marks the end. A piece size
    // of 0 would look like an empty stream.
    size_t Next(const uint8_t*& data) override {
        size_t n = std::min(piece_, data_.size() - position_);
        data = data_.data() + position_;
        position_ += n;
        return n;
    }
    // Counts bytes handed out, not bytes decoded: subtract the inflater's Unused to find where the
    // stream ended.
    size_t Position() const { return position_; }

private:
    // Only a reference, so the caller's vector must outlive the source and stay unchanged.
    const Bytes& data_;
    size_t piece_;
    size_t position_ = 0;
};

class VectorSink : public DeflateSink {
public:
    void Write(const uint8_t* data, size_t count) override {
        // Keeps the size of each write, which the joined bytes no longer show.
        pieces.push_back(count);
        bytes.insert(bytes.end(), data, data + count);
    }
    Bytes bytes;
    std::vector<size_t> pieces;
};

inline Bytes DeflateBytes(const Bytes& data, uint32_t* adler = nullptr, VectorSink* keep = nullptr) {
    VectorSink sink;
    Deflater deflater(sink);
    deflater.Put(data.data(), data.size());
    deflater.Finish();
    if (adler) *adler = deflater.Adler();
    if (keep) *keep = sink;
    return sink.bytes;
}

// A raw stream does not state its uncompressed size, so the caller must know it. Reading stops
// after count bytes, whether or not the stream ends there.
inline Bytes InflateBytes(const Bytes& stream, size_t count, size_t piece = 4096, uint32_t* adler = nullptr) {
    MemorySource source(stream, piece);
    Inflater inflater(source);
    Bytes out(count);
    inflater.Read(out.data(), count);
    if (adler) *adler = inflater.Adler();
    return out;
}

// Least significant bit first, as deflate packs them.
class BitWriter {
public:
    // A new byte is opened when bit_ is 0. Put(1, 1) and then Put(2, 2) set bits 0 and 2, giving
    // 0x05.
    void Put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (bit_ == 0) bytes.push_back(0);
            bytes.back() |= uint8_t(((value >> i) & 1) << bit_);
            bit_ = (bit_ + 1) & 7;
        }
    }
    // A Huffman code goes out most significant bit first.
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Put((code >> i) & 1, 1);
    }
    // The rest of the current byte stays zero; on a byte boundary this adds nothing.
    void Align() { bit_ = 0; }
    Bytes bytes;

private:
    int bit_ = 0;
};

// Reference decoder (slow and plain) that records what a stream is made of.
struct Token {
    int length;  // 0 for a literal
    int distance;
    uint8_t literal;
};
struct BlockInfo {
    int type;
    // Both counts include their offsets of 257 and 1. For a stored block they stay 0 and the
    // length vectors stay empty.
    int hlit;
    int hdist;
    std::vector<int> literalLengths;
    std::vector<int> distanceLengths;
    size_t firstToken;  // index in Parsed::tokens
    size_t firstByte;   // index in Parsed::data
};
struct Parsed {
    std::vector<BlockInfo> blocks;
    std::vector<Token> tokens;
    Bytes data;
};

class ReferenceDecoder {
public:
    explicit ReferenceDecoder(const Bytes& s) : s_(s) {}
    // Decodes up to the block marked final and ignores what follows. The result owns its data, so
    // it may outlive the stream, but the stream must live until this returns.
    Parsed Run() {
        Parsed out;
        bool final = false;
        while (!final) {
            final = Bits(1);
            BlockInfo info{};
            info.type = int(Bits(2));
            info.firstToken = out.tokens.size();
            info.firstByte = out.data.size();
            if (info.type == 0) {
                // Rounds up to a whole byte: bit 3 moves to 8, and 8 stays.
                bit_ = (bit_ + 7) & ~size_t(7);
                uint32_t len = Bits(16);
                // The complement of the length is read only to step over it.
                Bits(16);
                for (uint32_t i = 0; i < len; ++i) out.data.push_back(uint8_t(Bits(8)));
                out.blocks.push_back(info);
                continue;
            }
            std::vector<int> lit(288), dist(32);
            if (info.type == 1) {
                // Symbols 286 and 287 stand for no length but must be counted: without them the
                // 9-bit codes would start lower.
                for (int i = 0; i < 288; ++i) lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                std::fill(dist.begin(), dist.end(), 5);
                info.hlit = 288;
                info.hdist = 32;
            } else {
                info.hlit = int(Bits(5)) + 257;
                info.hdist = int(Bits(5)) + 1;
                int hclen = int(Bits(4)) + 4;
                static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
                std::vector<int> cl(19);
                for (int i = 0; i < hclen; ++i) cl[order[i]] = int(Bits(3));
                std::vector<int> all;
                // Literal and distance lengths form one sequence, so a repeat may run from the
                // first group into the second. They are split only once all are read.
                while (int(all.size()) < info.hlit + info.hdist) {
                    int sym = Decode(cl);
                    if (sym < 16) all.push_back(sym);
                    else if (sym == 16) all.insert(all.end(), 3 + Bits(2), all.back());
                    else if (sym == 17) all.insert(all.end(), 3 + Bits(3), 0);
                    else all.insert(all.end(), 11 + Bits(7), 0);
                }
                std::fill(lit.begin(), lit.end(), 0);
                std::fill(dist.begin(), dist.end(), 0);
                std::copy(all.begin(), all.begin() + info.hlit, lit.begin());
                std::copy(all.begin() + info.hlit, all.end(), dist.begin());
            }
            info.literalLengths = lit;
            info.distanceLengths = dist;
            out.blocks.push_back(info);
            static const int lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
            static const int lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
            for (;;) {
                int sym = Decode(lit);
                if (sym < 256) {
                    out.tokens.push_back({0, 0, uint8_t(sym)});
                    out.data.push_back(uint8_t(sym));
                    continue;
                }
                if (sym == 256) break;
                // Symbol 265 has base 11 and one extra bit, so it means 11 or 12.
                int length = lbase[sym - 257] + int(Bits(lextra[sym - 257]));
                int ds = Decode(dist);
                int dbase = 1, dextra = 0;
                // The base is 1 plus the sizes of all the ranges before it. Symbol 4 follows four
                // ranges of one distance each, so its base is 5, and its one extra bit makes it 5
                // or 6.
                for (int i = 0; i < ds; ++i) {
                    int e = i < 4 ? 0 : (i - 2) / 2;
                    dbase += 1 << e;
                }
                dextra = ds < 4 ? 0 : (ds - 2) / 2;
                int distance = dbase + int(Bits(dextra));
                out.tokens.push_back({length, distance, 0});
                // Goes byte by byte because a match may overlap its own output: distance 1 and
                // length 5 repeat the last byte five times.
                for (int i = 0; i < length; ++i) out.data.push_back(out.data[out.data.size() - distance]);
            }
        }
        return out;
    }

private:
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit_) {
            if (bit_ / 8 >= s_.size()) throw std::runtime_error("reference decoder: out of data");
            v |= uint32_t((s_[bit_ / 8] >> (bit_ % 8)) & 1) << i;
        }
        return v;
    }
    // Adds one bit at a time and compares with the first canonical code of that length, worked out
    // from the counts of shorter ones. With lengths 2, 1, 3, 0, 3 the first codes are 0, 2 and 6;
    // bits 111 make 7, the second code of length 3, which is symbol 4.
    int Decode(const std::vector<int>& lengths) {
        int code = 0;
        for (int len = 1; len <= 15; ++len) {
            code = code << 1 | int(Bits(1));
            int first = 0, index = 0;
            // canonical: walk lengths to find the first code of this length
            int c = 0;
            for (int l = 1; l <= len; ++l) {
                int count = 0;
                for (int v : lengths) count += v == l;
                if (l == len) {
                    first = c;
                    if (code - first < count) {
                        int k = code - first;
                        for (size_t s = 0; s < lengths.size(); ++s)
                            if (lengths[s] == len && k-- == 0) return int(s);
                    }
                }
                c = (c + count) << 1;
                (void)index;
            }
        }
        throw std::runtime_error("reference decoder: bad code");
    }
    const Bytes& s_;
    size_t bit_ = 0;
};

// Test data of several kinds.
inline Bytes RandomBytes(size_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes b(n);
    // Plain modulo rather than a standard distribution, whose results may differ between
    // libraries. The alphabet must be 1 to 256.
    for (auto& v : b) v = uint8_t(rng() % unsigned(alphabet));
    return b;
}

inline Bytes TextLike(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog ",
                                  "pixel ", "raster ", "image\n", "colour ", "palette ", "brush, "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        // The 14 must match the number of words in the table.
        const char* w = words[rng() % 14];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

// Rows of a smooth picture with noise, as RGB bytes.
inline Bytes PhotoLike(int width, int height, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(size_t(width) * height * 3);
    // Each channel has its own slope across x and y plus noise of 0 to 6; sums above 255 wrap.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                b.push_back(uint8_t((x * (c + 1) + y * (3 - c)) / 3 + int(rng() % 7)));
    return b;
}

// Flat areas, runs and repeated glyph-like patterns.
inline Bytes ScreenLike(int width, int height, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t v;
            // Each band of 40 rows is 20 flat rows, then 20 with speckles on 64-pixel-wide steps.
            // The second channel flips bit 4 in every other 16 columns and the third adds the row
            // modulo 4: 0xF0 at x = 16, y = 3 gives F0 E0 F3.
            if (y % 40 < 20) v = 0xF0;
            else if ((x / 6 + y) % 7 == 0) v = uint8_t(rng() % 3 ? 0x20 : 0x80);
            else v = uint8_t((x / 64) * 30);
            b.push_back(v);
            b.push_back(uint8_t(v ^ (x & 0x10)));
            b.push_back(uint8_t(v + (y & 3)));
        }
    return b;
}
