#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "qgfx_api.h"

// Where the inflater takes its compressed bytes from. Errors of the source
// (read errors, checksum errors of the container) pass through the inflater.
class QGFX_API InflateSource {
public:
    virtual ~InflateSource() = default;
    // Hands out the next piece of compressed bytes and returns its size;
    // 0 means the data has ended.
    virtual size_t Next(const uint8_t*& data) = 0;
};

// Decoder of raw deflate data (the zlib wrapper belongs to the caller).
// It decodes ahead into its own window buffer and hands the bytes out in order;
// a fault is raised only when the caller asks for a byte past the point where
// the data went wrong, so everything before it is still delivered.
class QGFX_API Inflater {
public:
    explicit Inflater(InflateSource& source);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Back to the start of a new stream: at a block header, Adler-32 = 1.
    void Start();

    uint8_t NextByte() {
        if (read_ == decoded_) Decode();
        return *read_++;
    }
    // Exactly count bytes, or EInvalidImage.
    void Read(uint8_t* destination, size_t count);

    // Adler-32 of every byte handed out so far.
    uint32_t Adler();
    // With every byte so far handed out: decodes on to the end of the final
    // block and tells whether the stream ended there without further output.
    // Faults in the rest of the data are raised.
    bool Drain();
    // True once the final block's end has been decoded.
    bool Ended() const { return state_ == State::Done; }
    // After the end: how many bytes of the last piece taken from the source
    // lie beyond the deflate data (the zlib trailer starts there).
    size_t Unused() const;

private:
    enum class State { Header, Stored, Huffman, Done, Failed };
    struct Table;

    void Decode();
    void DecodeBlocks();
    void Slide();
    void ReadHeader();
    void ReadDynamicTables();
    void CopyStored();
    void DecodeHuffman();
    void BuildTable(Table& table, const uint8_t* lengths, int count, int fastBits);
    int DecodeSymbol(const Table& table);
    int DecodeSlow(const Table& table);
    void FetchPiece();
    uint8_t TakeByte();
    void PullByte();
    void Need(int bits);
    uint32_t Bits(int count);

    InflateSource& source_;
    const uint8_t* in_ = nullptr;
    const uint8_t* inEnd_ = nullptr;
    uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;

    State state_ = State::Header;
    bool final_ = false;
    uint32_t storedLeft_ = 0;
    std::exception_ptr fault_;

    uint32_t adler_ = 1;
    std::unique_ptr<uint8_t[]> window_;
    uint8_t* decoded_ = nullptr;  // end of decoded bytes
    uint8_t* read_ = nullptr;     // next byte to hand out
    uint8_t* adlerDone_ = nullptr;  // bytes before this are in adler_
    std::unique_ptr<Table> literals_;
    std::unique_ptr<Table> distances_;
};
