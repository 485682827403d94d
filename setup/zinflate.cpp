/*
 * Inflates zlib streams through a pair of callbacks, or from a file or memory block into a bounded
 * buffer. InflateBlock wraps its source and destination in two lambdas that count down the
 * remaining bytes and hands them to InflateStream, whose loop pulls input, runs zlib and pushes
 * output. InflateSession owns the zlib state during that loop, and zlib failures leave as the
 * installer's own exceptions.
 */
#include "zinflate.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <zlib.h>

#include "setup_errors.h"
#include "setup_stream.h"

namespace setup {

namespace {

// zlib's allocation must report shortage as null, never raise.
voidpf ZAlloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }
void ZFree(voidpf, voidpf address) { std::free(address); }

// Any other code raises EZlibInternalError, including Z_BUF_ERROR, which is how a stream cut short
// ends once Z_FINISH is passed.
void CheckResult(int result) {
    if (result == Z_MEM_ERROR) throw EOutOfMemory();
    if (result == Z_DATA_ERROR) throw EZlibDataError();
    if (result != Z_OK && result != Z_STREAM_END) throw EZlibInternalError(result);
}

// Ends inflation exactly once, also when an exception leaves the loop.
class InflateSession {
public:
    InflateSession() {
        std::memset(&stream_, 0, sizeof stream_);
        stream_.zalloc = ZAlloc;
        stream_.zfree = ZFree;
        int result = inflateInit(&stream_);
        if (result == Z_MEM_ERROR) throw EOutOfMemory();
        if (result != Z_OK) throw EZlibInternalError(result);
        open_ = true;
    }
    ~InflateSession() {
        if (open_) inflateEnd(&stream_);
    }
    InflateSession(const InflateSession&) = delete;
    InflateSession& operator=(const InflateSession&) = delete;

    z_stream& Stream() { return stream_; }
    void End() {
        // Cleared before the call, so that the destructor does not end the stream a second time
        // when the throw below unwinds.
        open_ = false;
        int result = inflateEnd(&stream_);
        if (result != Z_OK) throw EZlibInternalError(result);
    }

private:
    z_stream stream_;
    bool open_ = false;
};

} // namespace

uint32_t Adler32(uint32_t running, const void* data, size_t length) {
    auto p = static_cast<const Bytef*>(data);
    while (length > 0) {
        // zlib takes a uInt length, which a 64-bit size_t can exceed, so long data goes in steps
        // of 1 GiB: 2.5 GiB takes three calls.
        uInt step = length > 0x40000000u ? 0x40000000u : uInt(length);
        running = uint32_t(adler32(running, p, step));
        p += step;
        length -= step;
    }
    return running;
}

InflateResult InflateStream(const InflateReader& read, const InflateWriter& write) {
    std::vector<uint8_t> input, output;
    try {
        input.resize(kInflateStep);
        output.resize(kInflateStep);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    InflateSession session;
    z_stream& z = session.Stream();
    // 1 is the Adler-32 of no data, the value a running sum starts from.
    uint32_t checksum = 1;
    uint64_t written = 0;
    bool endOfInput = false;
    for (;;) {
        if (z.avail_in == 0) {
            z.next_in = input.data();
            if (!endOfInput) {
                size_t got = read(input.data(), kInflateStep);
                // A reader that reports more than it was offered must not make zlib read past the
                // buffer.
                if (got > kInflateStep) got = kInflateStep;
                z.avail_in = uInt(got);
                endOfInput = got == 0;
            }
        }
        z.next_out = output.data();
        z.avail_out = uInt(kInflateStep);
        int result = inflate(&z, endOfInput ? Z_FINISH : Z_NO_FLUSH);
        CheckResult(result);
        size_t produced = kInflateStep - z.avail_out;
        if (produced > 0) {
            size_t taken = write(output.data(), produced);
            // A short take ends inflation early without an error; the result is marked incomplete
            // and counts the part that was taken.
            if (taken < produced) {
                session.End();
                return {false, checksum, written + taken};
            }
            written += produced;
        }
        // zlib keeps the running Adler-32 of the output of a zlib stream; summing again costs a second pass.
        checksum = uint32_t(z.adler);
        if (result == Z_STREAM_END) break;
    }
    session.End();
    return {true, checksum, written};
}

InflateResult InflateBlock(BlockSource source, int64_t sourceSize, uint8_t* destination, int64_t outputLimit) {
    int64_t inputLeft = sourceSize > 0 ? sourceSize : 0;
    int64_t outputLeft = outputLimit > 0 ? outputLimit : 0;
    auto read = [&](uint8_t* buffer, size_t size) -> size_t {
        // With sourceSize 100000 the reads ask for 65536, then 34464, then 0, and that 0 tells
        // InflateStream the input has ended.
        if (int64_t(size) > inputLeft) size = size_t(inputLeft);
        if (source.File) {
            size = source.File->Read(buffer, size);
        } else if (size) {
            std::memcpy(buffer, source.Memory, size);
            source.Memory += size;
        }
        inputLeft -= int64_t(size);
        return size;
    };
    auto write = [&](const uint8_t* buffer, size_t size) -> size_t {
        // Output that exactly fills the limit still completes; one byte more makes this return
        // less than it was given, which stops InflateStream.
        if (int64_t(size) > outputLeft) size = size_t(outputLeft);
        if (size) {
            std::memcpy(destination, buffer, size);
            destination += size;
        }
        outputLeft -= int64_t(size);
        return size;
    };
    return InflateStream(read, write);
}

} // namespace setup
