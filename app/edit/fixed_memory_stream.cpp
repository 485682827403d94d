/*
 * Serves reads from the caller's block through one position that Read and Seek share; a null block
 * or negative size gives an empty stream.
 */
#include "edit/fixed_memory_stream.h"

#include <algorithm>
#include <cstring>

TFixedMemoryStream::TFixedMemoryStream(const void* memory, int64_t size)
    : memory_(static_cast<const uint8_t*>(memory)), size_(memory ? std::max<int64_t>(size, 0) : 0) {}

int64_t TFixedMemoryStream::Read(void* buffer, int64_t count) {
    CheckCount(count);
    // A seek may have gone past the end; reading there gives nothing.
    const int64_t n = std::clamp<int64_t>(size_ - position_, 0, count);
    // With 10 bytes and the position at 8, a count of 5 copies 2; at position 12 the difference is
    // negative and clamps to 0.
    if (n > 0) std::memcpy(buffer, memory_ + position_, size_t(n));
    position_ += n;
    return n;
}

int64_t TFixedMemoryStream::Write(const void*, int64_t count) {
    CheckCount(count);
    return 0;
}

int64_t TFixedMemoryStream::Seek(int64_t offset, Origin origin) {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
    position_ = CheckedTarget(base, offset);
    return position_;
}
