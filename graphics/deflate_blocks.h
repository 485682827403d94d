#pragma once
// The block layer of the deflate encoder: symbols in, blocks out, each one
// stored, with the fixed codes or with its own codes, whichever is smallest.
#include <cstddef>
#include <cstdint>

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
        if (count_ > kPiece - 4) {
            Spill();
            return;
        }
        const uint32_t word = uint32_t(accumulator_);
        output_[count_] = uint8_t(word);
        output_[count_ + 1] = uint8_t(word >> 8);
        output_[count_ + 2] = uint8_t(word >> 16);
        output_[count_ + 3] = uint8_t(word >> 24);
        count_ += 4;
        accumulator_ >>= 32;
        bits_ -= 32;
    }
    // Bits written since the last whole byte.
    int Pending() const { return bits_ & 7; }
    // Pads to a whole byte with zero bits.
    void Align() { Put(0, (8 - Pending()) & 7); }
    // Aligns and hands on everything written.
    void Flush();

private:
    void Spill();
    void Emit(uint8_t byte);

    static constexpr int kPiece = 2048;
    DeflateSink& sink_;
    uint64_t accumulator_ = 0;
    int bits_ = 0;
    int count_ = 0;
    uint8_t output_[kPiece];
};

// A symbol of the encoder: a literal byte, or a match as length << 16 | distance.
namespace deflate_symbol {
inline uint32_t Literal(uint8_t value) { return value; }
inline uint32_t Match(int length, int distance) { return uint32_t(length) << 16 | uint32_t(distance); }
inline bool IsMatch(uint32_t symbol) { return symbol > 0xFFFF; }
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
