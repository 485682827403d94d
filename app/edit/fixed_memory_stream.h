#pragma once
#include <cstdint>

#include "stream.h"

// A read-only stream over a memory block that someone else owns (a locked
// clipboard or scanner block). The library's TMemoryStream keeps a copy in a
// vector of its own; this one only looks at the caller's bytes, so the block
// must outlive the stream. Writes store nothing and report 0 bytes taken.
class TFixedMemoryStream : public TStream {
public:
    TFixedMemoryStream(const void* memory, int64_t size);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, Origin origin) override;

private:
    const uint8_t* memory_;
    int64_t size_;
    int64_t position_ = 0;
};
