#include "gif_lzw.h"

#include <algorithm>
#include <cstring>

#include "gfxfile.h"

GifLzwReader::GifLzwReader(TStream* stream, int minCodeSize)
    : stream_(stream), rootBits_(minCodeSize), clear_(1 << minCodeSize) {
    for (int i = 0; i < clear_; ++i) {
        prefix_[i] = -1;
        suffix_[i] = uint8_t(i);
        first_[i] = uint8_t(i);
    }
    ResetTable();
}

void GifLzwReader::ResetTable() {
    nextFree_ = clear_ + 2;
    width_ = rootBits_ + 1;
    limit_ = 1 << width_;
    previous_ = -1;
}

int GifLzwReader::NextCode() {
    while (bitCount_ < width_) {
        if (blockPos_ == blockSize_) {
            uint8_t length = 0;
            if (ended_) throw EInvalidImage();
            stream_->ReadBuffer(&length, 1);
            if (length == 0) {
                ended_ = true;  // the data ended before the image did
                throw EInvalidImage();
            }
            stream_->ReadBuffer(block_, length);
            blockSize_ = length;
            blockPos_ = 0;
        }
        bits_ |= uint32_t(block_[blockPos_++]) << bitCount_;
        bitCount_ += 8;
    }
    const int code = int(bits_ & ((1u << width_) - 1));
    bits_ >>= width_;
    bitCount_ -= width_;
    return code;
}

void GifLzwReader::AddEntry(int prefix, uint8_t byte) {
    if (nextFree_ >= 4096) return;  // a full table stays as it is, at 12 bits
    prefix_[nextFree_] = int16_t(prefix);
    suffix_[nextFree_] = byte;
    first_[nextFree_] = first_[prefix];
    ++nextFree_;
    if (nextFree_ == limit_ && width_ < 12) {
        limit_ <<= 1;
        ++width_;
    }
}

uint8_t GifLzwReader::DecodeCode() {
    int code = NextCode();
    if (code == clear_) {
        ResetTable();
        do code = NextCode();
        while (code == clear_);
        if (code > clear_) throw EInvalidImage();
        previous_ = code;
        return uint8_t(code);
    }
    if (code == clear_ + 1 || code > nextFree_) throw EInvalidImage();
    if (previous_ < 0) {
        // A stream that does not start with a clear code: its first code is a
        // root and adds no entry.
        if (code >= clear_) throw EInvalidImage();
        previous_ = code;
        return uint8_t(code);
    }
    // Bytes go on the stack last first; the root byte is returned at once.
    int c = code;
    if (code == nextFree_) {
        // The string that repeats its own first byte: previous string + its first byte.
        stack_[stackSize_++] = first_[previous_];
        c = previous_;
    }
    while (c >= clear_) {
        stack_[stackSize_++] = suffix_[c];
        c = prefix_[c];
    }
    const uint8_t pixel = uint8_t(c);
    AddEntry(previous_, pixel);
    previous_ = code;
    return pixel;
}

int GifLzwReader::NextNonClearCode() {
    int code;
    do {
        code = NextCode();
        if (code == clear_) ResetTable();
    } while (code == clear_);
    return code;
}

void GifLzwReader::SkipToEnd() {
    while (!ended_) {
        uint8_t length = 0;
        stream_->ReadBuffer(&length, 1);
        if (length == 0) break;
        stream_->Seek(length, TStream::soCurrent);
    }
    ended_ = true;
}

GifLzwWriter::GifLzwWriter(TStream* stream, int minCodeSize)
    : stream_(stream),
      rootBits_(minCodeSize),
      clear_(1 << minCodeSize),
      slots_(new uint32_t[size_t(1) << kSlotBits]),
      packed_(new uint8_t[kChunk + 16]),
      framed_(new uint8_t[kChunk + kBlocksPerChunk]) {
    // An empty table has nothing to clear: later clears empty only the
    // slots their codes took.
    std::memset(slots_.get(), 0, sizeof(uint32_t) << kSlotBits);
    nextFree_ = clear_ + 2;
    width_ = rootBits_ + 1;
    EmitNow(clear_);
    ClearTable();
}

void GifLzwWriter::ClearTable() {
    for (int code = clear_ + 2; code < nextFree_; ++code) slots_[slotOfCode_[code]] = 0;
    nextFree_ = clear_ + 2;
    width_ = rootBits_ + 1;
    limit_ = 1 << width_;
}

// Writes the first `bytes` packed bytes (whole sub-blocks but for the last)
// and keeps the rest.
void GifLzwWriter::WriteChunk(size_t bytes) {
    uint8_t* to = framed_.get();
    for (size_t at = 0; at < bytes; at += 255) {
        const size_t length = std::min<size_t>(255, bytes - at);
        *to++ = uint8_t(length);
        std::memcpy(to, packed_.get() + at, length);
        to += length;
    }
    stream_->WriteBuffer(framed_.get(), to - framed_.get());
    std::memmove(packed_.get(), packed_.get() + bytes, packedSize_ - bytes);
    packedSize_ -= bytes;
}

void GifLzwWriter::Reserve() {
    if (packedSize_ >= kChunk) WriteChunk(kChunk);
}

void GifLzwWriter::EmitNow(int code) {
    bits_ |= uint64_t(code) << bitCount_;
    bitCount_ += width_;
    std::memcpy(packed_.get() + packedSize_, &bits_, 8);
    packedSize_ += size_t(bitCount_ >> 3);
    bits_ >>= bitCount_ & ~7;
    bitCount_ &= 7;
    Reserve();
}

void GifLzwWriter::Feed(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    const uint8_t* const end = bytes + count;
    if (prefix_ < 0) prefix_ = *bytes++;
    // The loop keeps the whole state in locals: the byte pointers could
    // otherwise alias every member.
    uint32_t* const slots = slots_.get();
    uint8_t* const packed = packed_.get();
    uint32_t prefix = uint32_t(prefix_);
    uint64_t bits = bits_;
    int bitCount = bitCount_, width = width_, nextFree = nextFree_, limit = limit_;
    size_t packedSize = packedSize_;
    auto store = [&] {
        bits_ = bits;
        bitCount_ = bitCount;
        width_ = width;
        nextFree_ = nextFree;
        limit_ = limit;
        packedSize_ = packedSize;
    };
    auto load = [&] {
        bits = bits_;
        bitCount = bitCount_;
        width = width_;
        nextFree = nextFree_;
        limit = limit_;
        packedSize = packedSize_;
    };
    while (bytes != end) {
        const uint32_t c = *bytes++;
        const uint32_t key = prefix << 8 | c;
        uint32_t slot = SlotOf(key);
        uint32_t entry;
        while ((entry = slots[slot]) != 0 && entry >> 12 != key) slot = (slot + 1) & kSlotMask;
        if (entry != 0) {
            prefix = entry & 0xFFF;
            continue;
        }
        // A new string: the code of its known part goes out.
        bits |= uint64_t(prefix) << bitCount;
        bitCount += width;
        std::memcpy(packed + packedSize, &bits, 8);
        packedSize += size_t(bitCount >> 3);
        bits >>= bitCount & ~7;
        bitCount &= 7;
        if (packedSize >= kChunk || nextFree == limit) {
            store();
            Reserve();
            if (nextFree_ == limit_) {
                if (width_ < 12) {
                    ++width_;
                    limit_ <<= 1;
                } else {
                    // The table is full: start again with the root codes.
                    EmitNow(clear_);
                    ClearTable();
                    load();
                    prefix = c;
                    continue;
                }
            }
            load();
        }
        slots[slot] = key << 12 | uint32_t(nextFree);
        slotOfCode_[nextFree] = uint16_t(slot);
        ++nextFree;
        prefix = c;
    }
    store();
    prefix_ = int(prefix);
}

void GifLzwWriter::Finish() {
    if (prefix_ >= 0) {
        EmitNow(prefix_);
        // The reader adds an entry for this code too; its width grows with it.
        if (nextFree_ == limit_ && width_ < 12) ++width_;
    }
    EmitNow(clear_ + 1);
    if (bitCount_ > 0) {
        packed_[packedSize_++] = uint8_t(bits_);
        bits_ = 0;
        bitCount_ = 0;
    }
    WriteChunk(packedSize_);
    const uint8_t zero = 0;
    stream_->WriteBuffer(&zero, 1);
}
