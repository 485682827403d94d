#pragma once
// The variable-width LZW coder of GIF image data, with its sub-block framing.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "qgfx_api.h"
#include "stream.h"

// Reads the pixels of one image's code stream.
class QGFX_API GifLzwReader {
public:
    // minCodeSize: 2..11. Reads sub-blocks from the stream as codes are needed.
    GifLzwReader(TStream* stream, int minCodeSize);

    uint8_t NextPixel() { return stackSize_ ? stack_[--stackSize_] : DecodeCode(); }
    void Skip(int64_t count) {
        while (count-- > 0) NextPixel();
    }
    // Reads codes while they are the clear code; returns the first other one.
    int NextNonClearCode();
    // Skips the sub-blocks that remain, through the terminating empty one.
    void SkipToEnd();

private:
    int NextCode();
    uint8_t DecodeCode();
    void AddEntry(int prefix, uint8_t byte);
    void ResetTable();

    TStream* stream_;
    uint8_t block_[255];
    int blockSize_ = 0;
    int blockPos_ = 0;
    bool ended_ = false;  // the empty sub-block was read
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    const int rootBits_;
    const int clear_;
    int width_ = 0;
    int limit_ = 0;
    int nextFree_ = 0;
    int previous_ = -1;  // -1: no string yet since the start or a clear code
    int16_t prefix_[4096];
    uint8_t suffix_[4096];
    uint8_t first_[4096];  // first byte of each code's string
    uint8_t stack_[4097];
    int stackSize_ = 0;
};

// Writes one image's code stream in sub-blocks.
class QGFX_API GifLzwWriter {
public:
    GifLzwWriter(TStream* stream, int minCodeSize);
    void Feed(const uint8_t* bytes, size_t count);
    void Feed(uint8_t byte) { Feed(&byte, 1); }
    // Emits what is pending, the end code, the last bits and the empty sub-block.
    void Finish();

private:
    // The strings known so far: each slot holds (prefix << 8 | byte) << 12 |
    // code, 0 when empty (no code is 0), found by open addressing.
    static constexpr int kSlotBits = 14;
    static constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
    // Code bytes are packed here and framed into sub-blocks a chunk at a time.
    static constexpr size_t kBlocksPerChunk = 64;
    static constexpr size_t kChunk = 255 * kBlocksPerChunk;

    // The prefix code in the low bits, the byte over its top bits: cheaper
    // than a multiplying hash and as few collisions on pictures.
    static uint32_t SlotOf(uint32_t key) { return ((key >> 8) ^ (key << (kSlotBits - 8))) & kSlotMask; }
    void ClearTable();
    void WriteChunk(size_t bytes);
    void Reserve();
    void EmitNow(int code);

    TStream* stream_;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    const int rootBits_;
    const int clear_;
    int width_ = 0;
    int limit_ = 0;
    int nextFree_ = 0;
    int prefix_ = -1;
    std::unique_ptr<uint32_t[]> slots_;
    uint16_t slotOfCode_[4096];  // where each code's string is, to empty the table fast
    std::unique_ptr<uint8_t[]> packed_;  // kChunk bytes and room for one more word
    size_t packedSize_ = 0;
    std::unique_ptr<uint8_t[]> framed_;  // a chunk with its length bytes
};
