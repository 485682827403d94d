#pragma once
// The variable-width LZW coder of GIF image data, with its sub-block framing.
#include <cstdint>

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
    void Feed(uint8_t byte);
    // Emits what is pending, the end code, the last bits and the empty sub-block.
    void Finish();

private:
    void Emit(int code);
    void Reset();
    void FlushBlock();

    TStream* stream_;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    const int rootBits_;
    const int clear_;
    int width_ = 0;
    int limit_ = 0;
    int nextFree_ = 0;
    int prefix_ = -1;
    uint8_t block_[255];
    int blockSize_ = 0;
    uint16_t child_[4096];
    uint16_t sibling_[4096];
    uint8_t byte_[4096];
};
