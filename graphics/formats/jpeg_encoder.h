#pragma once
#include <cstdint>
#include <vector>

#include "buffer.h"
#include "jpeg_encode_block.h"
#include "jpeg_huffman.h"
#include "jpeg_io.h"

namespace jpeg {

// Writes JFIF files: one grey or three YCbCr components, all sampled 1 x 1,
// baseline with the Annex K Huffman tables or progressive with a fixed ten-scan
// script and tables optimised per scan.
class Encoder {
public:
    struct Options {
        bool grey = false;
        int quality = 75;  // 1..100
        bool progressive = false;
    };
    // Reports progress in percent; false stops the save.
    using Progress = bool (*)(void* context, int percent);

    Encoder(Output& out, Progress progress = nullptr, void* context = nullptr);
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // The scale of the Annex K tables for a quality, in percent.
    static int QualityScale(int quality);

    // Writes the whole file; false when the progress callback stopped it (no EOI then).
    // Images wider or taller than 65535 pixels raise EInvalidImage before anything is written.
    bool Encode(const Buffer& image, const Options& options);

private:
    struct ScanEntry;

    Output& out_;
    Progress progress_;
    void* context_;

    int components_ = 3;
    uint8_t quant_[2][64] = {};  // zig-zag order
    Divisors divisors_[2];
    HuffEncoder dcTable_[2], acTable_[2];
    // The sequential scan's AC codes with their lengths in the low byte: one load a symbol.
    uint32_t acCodes_[2][256] = {};

    // Bytes not yet written out: the first used_ of bytes_, which is the room.
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
    // Bit writer: bits_ low bits of acc_ are pending.
    uint64_t acc_ = 0;
    int bits_ = 0;
    uint32_t* counts_ = nullptr;  // statistics mode when set
    // Progressive state.
    int32_t eobrun_ = 0;
    int correctionCount_ = 0;
    uint8_t correction_[1024] = {};
    const HuffEncoder* acCurrent_ = nullptr;

    void Header(int width, int height, bool progressive);
    void WriteHuffman(int tableClass, int number, const uint8_t bits[16], const uint8_t* values);
    void Flush();
    void WriteBytes();

    void Room(size_t n) {
        if (bytes_.size() - used_ < n) Grow(n);
    }
    void Grow(size_t n);
    void Byte(uint8_t b) {
        Room(1);
        bytes_[used_++] = b;
    }
    void Append(const uint8_t* data, size_t n);
    void Word(int v);

    // value's low n bits (n up to 32 minus the bits pending, at most 27 in use).
    void PutBits(uint32_t value, int n) {
        acc_ = acc_ << n | (value & ((1u << n) - 1));
        bits_ += n;
        if (bits_ >= 32) FlushWord();
    }
    void FlushWord();
    void Symbol(const HuffEncoder& table, int symbol) {
        if (counts_)
            ++counts_[symbol];
        else
            PutBits(table.code[symbol], table.size[symbol]);
    }
    void Bits(uint32_t value, int n) {
        if (!counts_ && n) PutBits(value, n);
    }

    // Colour conversion, transform and quantisation of the two 8 x 8 blocks
    // from (x, y) to the right (see PreparePair): the second may lie beyond the
    // image's right edge, and is then made of the edge's pixels.
    void PreparePairAt(const Buffer& image, int x, int y, int16_t (*zigzag)[64], uint64_t* masks);

    bool EncodeSequential(const Buffer& image);
    bool EncodeProgressive(const Buffer& image);

    void SequentialBlock(const int16_t* zz, uint64_t mask, int16_t& lastDC, const HuffEncoder& dc,
                         const uint32_t* ac);
    void EmitEobrun();
    void EmitCorrection(const uint8_t* bits, int n);
    void ACFirstBlock(const int16_t* zz, int ss, int se, int al);
    void ACRefineBlock(const int16_t* zz, int ss, int se, int al);
};

}  // namespace jpeg
