#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "qgfx_api.h"

// Receives the compressed output in pieces of 2048 bytes (the last one shorter).
class QGFX_API DeflateSink {
public:
    virtual ~DeflateSink() = default;
    virtual void Write(const uint8_t* data, size_t count) = 0;
};

// Encoder of raw deflate data (the zlib wrapper belongs to the caller).
// Each block is stored or coded with the fixed or its own codes, whichever is
// smallest; matches are found through
// run heads (positions that start a run of one byte), the last position of
// each 3-byte hash and hash chains of 4 bytes, with one position of lazy
// matching that a long enough match skips, as do short ones where it seldom
// finds a longer match. Short matches are taken only where
// they cost fewer bits than their bytes as literals, priced by the symbols
// of the last chunk. All state lives in one block allocated by the constructor.
class QGFX_API Deflater {
public:
    explicit Deflater(DeflateSink& sink);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Back to the start of a new stream: counts 0, Adler-32 = 1, empty tables.
    void Start();
    void PutByte(uint8_t value) { Put(&value, 1); }
    void Put(const uint8_t* data, size_t count);
    // Encodes what is left, writes the final block and flushes the output.
    void Finish();
    // Adler-32 of every byte given so far.
    uint32_t Adler() const;

    struct State;

private:
    void Process(int64_t until);
    template <bool kWhole>
    void Encode(int64_t until);
    void Rebase(int32_t delta);
    void Literal(uint8_t value);
    void Match(int length, int distance);
    void ChunkEnded();
    void WriteBlock(bool final);

    std::unique_ptr<State> s_;
};
