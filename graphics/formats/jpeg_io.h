#pragma once
#include <cstddef>
#include <cstdint>

#include "gfxfile.h"
#include "stream.h"

// Byte input and output of the JPEG codec, and the errors it raises. The format
// object adapts these to the library's streams; tests and tools use memory.
namespace jpeg {

using InvalidImage = EInvalidImage;
using ReadError = EReadError;

// A damaged or unsupported file.
[[noreturn]] void ThrowInvalid();
// The data ended where the file needs more.
[[noreturn]] void ThrowReadError();

// The bytes of one file being decoded: a window over the data that the subclass
// refills. Taking a byte is an inline compare and index.
class Input {
public:
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;

    virtual ~Input() = default;
    // Moves the window on; false at the end of the data.
    virtual bool Refill() = 0;
    // Bytes not yet taken, the window included.
    virtual int64_t Remaining() const = 0;

    uint8_t Byte() {
        if (pos == end && !Refill()) ThrowReadError();
        return *pos++;
    }
    // The next byte without taking it; -1 at the end of the data.
    int Peek() {
        if (pos == end && !Refill()) return -1;
        return *pos;
    }
    uint16_t Word() {
        const int hi = Byte();
        return uint16_t(hi << 8 | Byte());
    }
    void Skip(int64_t n) {
        while (n > 0) {
            if (pos == end && !Refill()) ThrowReadError();
            const int64_t k = end - pos < n ? end - pos : n;
            pos += k;
            n -= k;
        }
    }
};

// Input from bytes in memory.
class MemoryInput : public Input {
public:
    MemoryInput(const void* data, size_t size) {
        pos = static_cast<const uint8_t*>(data);
        end = pos + size;
    }
    bool Refill() override { return false; }
    int64_t Remaining() const override { return end - pos; }
};

// Where the encoder's bytes go.
class Output {
public:
    virtual ~Output() = default;
    virtual void Write(const uint8_t* data, size_t size) = 0;
};

}  // namespace jpeg
