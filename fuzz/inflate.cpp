// Raw deflate data from the fuzzer into the inflater, in small and large pieces.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "gfxfile.h"
#include "inflate.h"

namespace {

class PieceSource : public InflateSource {
public:
    PieceSource(const uint8_t* data, size_t size, size_t piece) : data_(data), size_(size), piece_(piece) {}
    size_t Next(const uint8_t*& data) override {
        size_t n = size_ - position_ < piece_ ? size_ - position_ : piece_;
        data = data_ + position_;
        position_ += n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t piece_;
    size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size, so piece boundaries get fuzzed too.
    size_t piece = size_t(data[0] % 16) + 1;
    if (data[0] & 0x80) piece = 1 << 16;
    PieceSource source(data + 1, size - 1, piece);
    Inflater inflater(source);
    std::vector<uint8_t> out(4096);
    try {
        // Bounded output: no stream may make the decoder loop for ever.
        for (int i = 0; i < 256; ++i) inflater.Read(out.data(), out.size());
    } catch (const EInvalidImage&) {
    }
    inflater.Adler();
    return 0;
}
