#pragma once
// The block layer of the deflate encoder: symbols in, blocks out, each one
// stored, with the fixed codes or with its own codes, whichever is smallest.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qgfx_api.h"

class DeflateSink;

// Packs bits least significant first and hands the bytes on in pieces of 2048.
class QGFX_API BitPacker {
public:
    explicit BitPacker(DeflateSink& sink) : sink_(sink) {}
    BitPacker(const BitPacker&) = delete;
    BitPacker& operator=(const BitPacker&) = delete;

    void Reset() {
        accumulator_ = 0;
        bits_ = 0;
        count_ = 0;
    }
    // count ≤ 32
    void Put(uint32_t value, int count) {
        accumulator_ |= uint64_t(value) << bits_;
        bits_ += count;
        if (bits_ < 32) return;
        const uint32_t word = uint32_t(accumulator_);
        std::memcpy(output_ + count_, &word, 4);  // little-endian hosts only (x86-64)
        count_ += 4;
        accumulator_ >>= 32;
        bits_ -= 32;
        if (count_ >= kPiece) HandOn();
    }
    // Bits written since the last whole byte.
    int Pending() const { return bits_ & 7; }
    // Pads to a whole byte with zero bits.
    void Align() { Put(0, (8 - Pending()) & 7); }
    // Aligns and hands on everything written.
    void Flush();

    // For long runs of codes: the accumulator and the write position in
    // locals, so that they stay in registers. Up to 56 bits may be added
    // between two calls of Drain, which writes the whole bytes.
    struct Cursor {
        uint64_t accumulator;
        int bits;
        uint8_t* at;
        uint8_t* full;
        void Add(uint64_t value, int count) {
            accumulator |= value << bits;
            bits += count;
        }
    };
    Cursor Open() {
        Cursor c{accumulator_, bits_, output_ + count_, output_ + kPiece};
        Drain(c);
        return c;
    }
    void Drain(Cursor& c) {
        std::memcpy(c.at, &c.accumulator, 8);
        c.at += c.bits >> 3;
        c.accumulator >>= c.bits & 56;
        c.bits &= 7;
        if (c.at >= c.full) {
            count_ = int(c.at - output_);
            HandOn();
            c.at = output_ + count_;
        }
    }
    void Close(const Cursor& c) {
        accumulator_ = c.accumulator;
        bits_ = c.bits;
        count_ = int(c.at - output_);
    }

private:
    // Hands on a full piece and moves what lies past it to the front.
    void HandOn();

    static constexpr int kPiece = 2048;
    DeflateSink& sink_;
    uint64_t accumulator_ = 0;
    int bits_ = 0;
    int count_ = 0;
    // Room past the piece for the 8 bytes a Drain stores at once.
    uint8_t output_[kPiece + 8];
};

// A symbol of the encoder: a literal byte, or a match as its distance's code
// << 25 | length << 16 | distance (the code is known when the match is counted).
namespace deflate_symbol {
inline uint32_t Literal(uint8_t value) { return value; }
inline uint32_t Match(int length, int distance, int distanceCode) {
    return uint32_t(distanceCode) << 25 | uint32_t(length) << 16 | uint32_t(distance);
}
inline bool IsMatch(uint32_t symbol) { return symbol > 0xFFFF; }
inline int Length(uint32_t symbol) { return int((symbol >> 16) & 511); }
inline int Distance(uint32_t symbol) { return int(symbol & 0xFFFF); }
inline int DistanceCode(uint32_t symbol) { return int(symbol >> 25); }
}  // namespace deflate_symbol

constexpr int kLiteralSymbols = 286;
constexpr int kDistanceSymbols = 30;

// How often each code of both alphabets is used (the end of block not counted).
struct QGFX_API SymbolCounts {
    uint32_t literal[kLiteralSymbols];
    uint32_t distance[kDistanceSymbols];
    void Clear();
    void Add(const SymbolCounts& other);
};

// The bytes a run of symbols stands for, in at most two pieces (a ring's end
// and start); `first` is null when they are no longer at hand.
struct RawBytes {
    const uint8_t* first = nullptr;
    size_t firstSize = 0;
    const uint8_t* second = nullptr;
    size_t secondSize = 0;
};

// Where blocks should end among `n` consecutive chunks of symbols (n ≤
// kMaxChunks), as chunk indexes after each block's last chunk, in order; the
// count of blocks is returned (0 for no chunks). Neighbours are merged
// unless codes of their own save more than a block header costs.
constexpr int kMaxChunks = 32;
QGFX_API int ChooseBlockEnds(const SymbolCounts* chunks, int n, int* ends);

// Writes the symbols as one block, or as several stored blocks when more
// than 65535 bytes are stored.
QGFX_API void WriteDeflateBlock(BitPacker& out, const uint32_t* symbols, size_t count, const SymbolCounts& counts,
                                const RawBytes& raw, bool final);
