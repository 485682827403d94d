#pragma once
#include <cstdint>
#include <memory>

#include "buffer.h"
#include "jpeg_huffman.h"
#include "jpeg_io.h"

namespace jpeg {

// What a quick look at a file's headers finds.
struct FileInfo {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t colour = 0;  // three components
    uint8_t bpp = 0;     // 24 or 8
};

// Recognises a JPEG file from its markers: 0 not JPEG, 1 readable, -1 a JPEG file this
// codec does not read. With info null any file starting with SOI gives -1 without
// further reading. Reads from in's current position and does not restore it.
int TestFile(Input& in, FileInfo* info);

// What the application markers say about the colours: a JFIF marker (APP0)
// means YCbCr; Adobe's (APP14) gives its transform: 0 none (RGB), 1 YCbCr,
// 2 YCCK; -1 without one.
struct ColourMarkers {
    bool jfif = false;
    int adobeTransform = -1;
};

// How three components are coded, decided as libjpeg decides it: by the JFIF
// marker, else by the Adobe marker, else by the component identifiers
// ('R', 'G', 'B' is RGB; anything else YCbCr). Refused: a transform this
// decoder does not undo (YCCK and unknown ones).
enum class ColourCoding : uint8_t { YCbCr, RGB, Refused };

// The frame header as far as the decoder uses it.
struct Frame {
    uint8_t marker = 0;
    uint8_t precision = 0;
    uint16_t height = 0;
    uint16_t width = 0;
    uint8_t count = 0;
    struct Component {
        uint8_t id, sampling, quant;
        int H() const { return sampling >> 4; }
        int V() const { return sampling & 15; }
    } comp[3] = {};
    // Whether the decoder reads it (the segment had length declaredLength).
    bool Readable(uint16_t declaredLength) const;
    ColourCoding Coding(const ColourMarkers& markers) const;
};

// Reads an APP0 or APP14 segment of length bytes (its length field included)
// from its data on, noting what it says about the colours.
void ReadColourMarker(Input& in, uint8_t marker, uint16_t length, ColourMarkers& markers);

// Decodes one file into a Buffer: baseline, extended-sequential and progressive
// Huffman-coded, one grey or three YCbCr or RGB components, each component
// sampled by any whole fraction of the largest factors (1 to 4 each way).
// The usual samplings of YCbCr (luma 1x1, 2x1 or 2x2 over chroma 1x1) have
// their own fast ways; every other file is kept as coefficients and put
// together at the end.
class Decoder {
public:
    // Called after each row of MCUs; false stops decoding.
    using Progress = bool (*)(void* context);

    Decoder(Input& in, Buffer& target, Progress progress = nullptr, void* context = nullptr);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Reads the whole file; false when the progress callback stopped it.
    // *interlaced (when given) is set as soon as a progressive frame header is read.
    bool Decode(uint8_t* interlaced = nullptr);

private:
    struct ScanBlock;
    enum class Stop : uint8_t { None, Marker, End };

    Input& in_;
    Buffer& target_;
    Progress progress_;
    void* context_;

    uint16_t quant_[4][64] = {};  // zig-zag order; entry 0 of 0 = undefined
    HuffDecoder dc_[4], ac_[4];
    Frame frame_;
    bool haveFrame_ = false;
    bool progressive_ = false;
    int hmax_ = 1, vmax_ = 1;
    uint16_t restartInterval_ = 0;

    // Area of the image that lands in the target, and how far it has been stored:
    // every row above rowTop_, and the current MCU row left of storedX_.
    int clipLeft_ = 0, clipTop_ = 0, clipRight_ = -1, clipBottom_ = -1;
    int rowTop_ = 0, storedX_ = 0;
    bool freshTarget_ = false;  // allocated here as zeros: nothing to clear

    // Mode, chosen at the first scan.
    bool started_ = false;
    bool buffered_ = false;
    int mcusX_ = 0, mcusY_ = 0, lumaBlocks_ = 1;
    struct FreeDeleter {
        void operator()(int16_t* p) const;
    };
    std::unique_ptr<int16_t, FreeDeleter> coefficients_;  // blocks of 64 in zig-zag order
    size_t compBase_[3] = {};  // first block of each component in coefficients_

    // Scan state.
    int16_t pred_[3] = {};
    int32_t eobrun_ = 0;
    int restartsLeft_ = 0;
    int nextRestart_ = 0;

    // Bit reader: valid bits are at the top of acc_; bits_ counts only real data.
    uint64_t acc_ = 0;
    int bits_ = 0;
    Stop stop_ = Stop::None;
    bool markerFF_ = false;  // the reader stopped on a marker whose 0xFF it took

    // Colours and sampling, behind the state the decode loops use.
    ColourMarkers markers_;
    bool rgb_ = false;      // three components stored without a colour transform
    bool general_ = false;  // a sampling or coding without a fast way
    int hs_[3] = {1, 1, 1}, vs_[3] = {1, 1, 1};  // sampling factors; a grey frame's are 1
    int blocksPerMcu_[3] = {1, 1, 1};

    bool DecodeFile(uint8_t* interlaced);
    void ClearUnstored();
    void ReadFrame(uint16_t length, uint8_t marker, uint8_t* interlaced);
    void ReadHuffmanTables(int length);
    void ReadQuantTables(int length);
    bool ReadScan(int length);
    void FirstScanSetup(int scanCount);
    uint8_t NextMarkerAfterScan();
    bool OutputPass();
    bool GeneralOutputPass();
    void StoreGeneralMCU(const uint8_t* const* planes, int x, int y);

    // Bit reader.
    void ResetBits();
    void Fill();
    [[noreturn]] void PastEnd();
    void Drop(int n) {
        if (n > bits_) PastEnd();
        acc_ <<= n;
        bits_ -= n;
    }
    int Bits(int n) {
        if (n == 0) return 0;
        if (bits_ < n) Fill();
        const int v = int(acc_ >> (64 - n));
        Drop(n);
        return v;
    }
    int Receive(int s) {
        const int v = Bits(s);
        return s && v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
    }
    int Decode(const HuffDecoder& t) {
        if (bits_ < 16) Fill();
        const uint16_t e = t.lookup[acc_ >> (64 - HuffDecoder::kLookBits)];
        if (e) {
            Drop(e >> 8);
            return e & 255;
        }
        return DecodeLong(t);
    }
    int DecodeLong(const HuffDecoder& t);
    void Restart();

    // Block decoders.
    // True when an AC coefficient was set. Dequantised blocks (direct mode) are
    // stored transposed for the inverse transform, kept ones in zig-zag order.
    template <bool dequantise>
    bool DecodeSequential(int16_t* block, int comp, const HuffDecoder& dc, const HuffDecoder& ac,
                          const uint16_t* quant);
    // Tops up the bit buffer held in registers by a decode loop: whole bytes
    // at once where none of them is 0xFF, through Fill otherwise.
    void FillFrom(uint64_t& acc, int& bits);
    bool FillWhole(uint64_t& acc, int& bits);
    // A scan of all components in direct mode (sequential, decoded MCU by MCU).
    bool DirectScan(const int* td, const int* ta);
    void DecodeDCFirst(int16_t* block, int comp, const HuffDecoder& dc, int al);
    void DecodeDCRefine(int16_t* block, int al);
    void DecodeACFirst(int16_t* block, const HuffDecoder& ac, int ss, int se, int al);
    void DecodeACRefine(int16_t* block, const HuffDecoder& ac, int ss, int se, int al);

    // Transformed blocks of one MCU (luma blocks in raster order, then Cb, Cr) to pixels.
    void StoreMCU(int16_t* const* blocks, int x, int y);
    bool McuInTarget(int x, int y) const;
    // Calls perMcu(mx, my, x, y) for every MCU, row by row down to the target's
    // last row, keeping rowTop_ and storedX_ and asking progress_ after each
    // row: false when progress_ stops the decode.
    template <class PerMcu>
    bool ForEachMcu(PerMcu&& perMcu);
};

}  // namespace jpeg
