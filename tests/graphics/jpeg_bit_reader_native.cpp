// The decoder's bit reader takes up to eight bytes at once where none is 0xFF
// and one byte at a time otherwise. A window of one byte (each refill brings
// one more) forces the byte-wise way everywhere, so decoding through it is the
// reference: stuffed zeros, restart markers and cut-off data at every byte
// position must give the same pixels and the same error either way.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/jpeg_fixtures.h"
#include "jpeg_decoder.h"
#include "jpeg_encoder.h"

using namespace jpegtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Shows the data one byte per refill.
class TrickleInput : public jpeg::Input {
public:
    explicit TrickleInput(const Bytes& data) : data_(data) { pos = end = data_.data(); }
    bool Refill() override {
        if (end == data_.data() + data_.size()) return false;
        pos = end;
        ++end;
        return true;
    }
    int64_t Remaining() const override { return int64_t(data_.data() + data_.size() - pos); }

private:
    const Bytes& data_;
};

// What a decode ended with, and the pixels it stored.
struct Outcome {
    std::string end;
    std::vector<uint32_t> pixels;
};

Outcome Decode(jpeg::Input& in) {
    Outcome o;
    Buffer target;
    try {
        jpeg::Decoder decoder(in, target);
        o.end = decoder.Decode() ? "complete" : "stopped";
    } catch (EReadError&) {
        o.end = "read error";
    } catch (EInvalidImage&) {
        o.end = "invalid";
    }
    if (!target.Empty())
        for (int y = 0; y < target.bounds.Height(); ++y)
            for (int x = 0; x < target.bounds.Width(); ++x) o.pixels.push_back(*target.At(x, y));
    return o;
}

struct Collect : jpeg::Output {
    Bytes bytes;
    void Write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
};

// Noise at quality 100: long codes, large values and many 0xFF bytes.
Bytes NoiseFile(int width, int height, bool progressive, uint32_t seed) {
    std::mt19937 rng(seed);
    Buffer image;
    EXPECT_TRUE(image.Alloc({width, height}));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *image.At(x, y) = uint32_t(rng()) & 0xFFFFFF;
    Collect out;
    jpeg::Encoder encoder(out);
    jpeg::Encoder::Options options;
    options.quality = 100;
    options.progressive = progressive;
    EXPECT_TRUE(encoder.Encode(image, options));
    return out.bytes;
}

void ExpectSameBothWays(const Bytes& data, const std::string& what) {
    jpeg::MemoryInput whole(data.data(), data.size());
    TrickleInput trickle(data);
    const Outcome fast = Decode(whole), bytewise = Decode(trickle);
    ASSERT_EQ(fast.end, bytewise.end) << what;
    ASSERT_TRUE(fast.pixels == bytewise.pixels) << what;
}

size_t CountStuffed(const Bytes& data) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < data.size(); ++i) n += data[i] == 0xFF && data[i + 1] == 0;
    return n;
}

TEST(JpegBitReader, WholeFilesReadTheSameByteWise) {
    struct Case {
        std::string name;
        Bytes data;
    };
    std::vector<Case> cases;
    for (const Readable& r : kReadable) cases.push_back({r.file, ReadFixture(r.file)});
    cases.push_back({"noise baseline", NoiseFile(61, 37, false, 3)});
    cases.push_back({"noise progressive", NoiseFile(61, 37, true, 4)});
    // The noise files stuff a zero after many 0xFF bytes, at every alignment
    // to an eight-byte load.
    EXPECT_GT(CountStuffed(cases[cases.size() - 2].data), 40u);
    for (const Case& c : cases) ExpectSameBothWays(c.data, c.name);
}

// Data cut off at every length (the read error), a 0xFF turned into a marker
// and a byte spoilt within the entropy-coded data at every position (invalid
// images, or other pixels, the same either way).
TEST(JpegBitReader, DamageReadsTheSameByteWise) {
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"noise baseline", NoiseFile(21, 13, false, 5)},
        {"restarts", ReadFixture("restart-420.jpg")},
        {"progressive restarts", ReadFixture("restart-prog-444.jpg")},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        const size_t step = c.data.size() / 400 + 1;
        for (size_t cut = 0; cut < c.data.size(); cut += step)
            ExpectSameBothWays(Bytes(c.data.begin(), c.data.begin() + ptrdiff_t(cut)),
                               std::string(c.name) + " cut at " + std::to_string(cut));
        std::vector<size_t> stuffed;
        for (size_t i = 0; i + 1 < c.data.size(); ++i)
            if (c.data[i] == 0xFF && c.data[i + 1] == 0) stuffed.push_back(i);
        for (size_t n = 0; n < stuffed.size(); n += stuffed.size() / 40 + 1) {
            Bytes marker = c.data;
            marker[stuffed[n] + 1] = uint8_t(0xD0 + rng() % 8);  // a restart where none belongs
            ExpectSameBothWays(marker, std::string(c.name) + " marker at " + std::to_string(stuffed[n]));
        }
        for (size_t i = c.data.size() / 2; i < c.data.size(); i += step) {
            Bytes spoilt = c.data;
            spoilt[i] = uint8_t(rng());
            ExpectSameBothWays(spoilt, std::string(c.name) + " byte " + std::to_string(i));
        }
    }
}

}  // namespace
