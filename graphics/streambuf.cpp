/*
 * Byte, Skip and Read all draw on one block and call PreLoad for the next one when its bytes run
 * out. A short refill is normal: count holds what arrived, and the data has ended only when a
 * refill brings nothing.
 */
#include "streambuf.h"

#include <cstring>

StreamBuf::StreamBuf(TStream* source, int size)
    : stream(source), capacity(size), count(0), position(0), data(nullptr) {
    if (size < 1) throw EStreamError("Invalid stream count");
    data = new uint8_t[size_t(size)];
}

StreamBuf::~StreamBuf() { delete[] data; }

uint8_t StreamBuf::PreLoad() {
    position = 0;
    count = 0;
    const int64_t got = stream->Read(data, capacity);
    if (got > 0 && got <= capacity) {
        count = int32_t(got);
    } else {
        // End of data: the read-exactly call raises EReadError unless a byte
        // still comes (a stream that delivers short counts).
        stream->ReadBuffer(data, 1);
        count = 1;
    }
    return data[position++];
}

void StreamBuf::Skip(int n) {
    if (n < 0) throw EStreamError("Invalid stream count");
    while (n > count - position) {
        n -= count - position;
        PreLoad();
        // PreLoad has already taken the first byte, so going back to 0 gives it to the skip. With
        // 3 bytes left, Skip(10) drops them, refills and goes on with n = 7.
        position = 0;
    }
    position += n;
}

void StreamBuf::Read(void* destination, int n) {
    if (n < 0) throw EStreamError("Invalid stream count");
    auto* to = static_cast<uint8_t*>(destination);
    while (n > count - position) {
        const int left = count - position;
        if (left > 0) std::memcpy(to, data + position, size_t(left));
        to += left;
        n -= left;
        PreLoad();
        position = 0;
    }
    if (n > 0) std::memcpy(to, data + position, size_t(n));
    position += n;
}
