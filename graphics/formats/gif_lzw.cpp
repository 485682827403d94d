#include "gif_lzw.h"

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
    : stream_(stream), rootBits_(minCodeSize), clear_(1 << minCodeSize) {
    width_ = rootBits_ + 1;
    Reset();
}

void GifLzwWriter::FlushBlock() {
    if (blockSize_ == 0) return;
    const uint8_t length = uint8_t(blockSize_);
    stream_->WriteBuffer(&length, 1);
    stream_->WriteBuffer(block_, blockSize_);
    blockSize_ = 0;
}

void GifLzwWriter::Emit(int code) {
    bits_ |= uint32_t(code) << bitCount_;
    bitCount_ += width_;
    while (bitCount_ >= 8) {
        block_[blockSize_++] = uint8_t(bits_);
        bits_ >>= 8;
        bitCount_ -= 8;
        if (blockSize_ == 255) FlushBlock();
    }
}

void GifLzwWriter::Reset() {
    Emit(clear_);
    nextFree_ = clear_ + 2;
    width_ = rootBits_ + 1;
    limit_ = 1 << width_;
    for (int i = 0; i < 4096; ++i) child_[i] = 0;
}

void GifLzwWriter::Feed(uint8_t c) {
    if (prefix_ < 0) {
        prefix_ = c;
        return;
    }
    for (int k = child_[prefix_]; k != 0; k = sibling_[k])
        if (byte_[k] == c) {
            prefix_ = k;
            return;
        }
    Emit(prefix_);
    if (nextFree_ == limit_) {
        if (width_ < 12) {
            ++width_;
            limit_ <<= 1;
        } else {
            Reset();
            prefix_ = c;
            return;
        }
    }
    byte_[nextFree_] = c;
    sibling_[nextFree_] = child_[prefix_];
    child_[nextFree_] = 0;
    child_[prefix_] = uint16_t(nextFree_);
    ++nextFree_;
    prefix_ = c;
}

void GifLzwWriter::Finish() {
    if (prefix_ >= 0) {
        Emit(prefix_);
        // The reader adds an entry for this code too; its width grows with it.
        if (nextFree_ == limit_ && width_ < 12) ++width_;
    }
    Emit(clear_ + 1);
    if (bitCount_ > 0) {
        block_[blockSize_++] = uint8_t(bits_);
        bits_ = 0;
        bitCount_ = 0;
        if (blockSize_ == 255) FlushBlock();
    }
    FlushBlock();
    const uint8_t zero = 0;
    stream_->WriteBuffer(&zero, 1);
}
