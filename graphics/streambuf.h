#pragma once
#include <cstdint>

#include "qgfx_api.h"
#include "stream.h"

// Reads a stream through a block of memory so decoders can take one byte at a
// time cheaply. It reads ahead: while it is in use the stream's own position is
// not the decoder's. Running out of data raises EReadError; a negative count
// raises EStreamError. No byte outside the block is ever handed out.
class QGFX_API StreamBuf {
public:
    TStream* stream;   // not owned
    int32_t capacity;  // size of the block
    int32_t count;     // valid bytes in the block
    int32_t position;  // next byte to hand out; count = used up
    uint8_t* data;     // the block

    StreamBuf(TStream* stream, int size);
    ~StreamBuf();
    StreamBuf(const StreamBuf&) = delete;
    StreamBuf& operator=(const StreamBuf&) = delete;

    // The next byte: the per-byte path of every decoder.
    uint8_t Byte() { return position < count ? data[position++] : PreLoad(); }

    // Refills the block and returns its first byte.
    uint8_t PreLoad();
    void Skip(int n);
    void Read(void* destination, int n);
};
