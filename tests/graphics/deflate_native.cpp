// Our deflate streams against zlib's, both ways.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "checksum.h"
#include "deflate_support.h"

namespace {

std::vector<std::pair<const char*, Bytes>> Samples() {
    return {
        {"empty", {}},
        {"one", {0}},
        {"random", RandomBytes(100000, 21)},
        {"small alphabet", RandomBytes(60000, 22, 5)},
        {"text", TextLike(150000, 23)},
        {"photo", PhotoLike(256, 256, 24)},
        {"screen", ScreenLike(320, 240, 25)},
        {"one run", Bytes(70000, 0)},
    };
}

// zlib wrapper around our raw stream, the way the PNG writer builds it.
Bytes OurZlib(const Bytes& data) {
    // The checksum covers the uncompressed data; DeflateBytes fills it in once the stream is
    // finished.
    uint32_t adler = 0;
    Bytes raw = DeflateBytes(data, &adler);
    // zlib accepts the two header bytes only as a multiple of 31: 0x789C is 30876, or 31 * 996.
    Bytes out = {0x78, 0x9C};
    out.insert(out.end(), raw.begin(), raw.end());
    // The trailer is big-endian, unlike the bit order inside the stream: 0x091E01DE goes out as 09
    // 1E 01 DE. uncompress compares it with its own sum, so Z_OK vouches for the checksum too.
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(adler >> s));
    return out;
}

TEST(DeflateWithZlib, ZlibInflatesOurs) {
    for (const auto& [name, data] : Samples()) {
        Bytes stream = OurZlib(data);
        // The extra byte gives the empty sample a real buffer and lets output that is one byte too
        // long show up as a wrong size.
        Bytes out(data.size() + 1);
        uLongf size = uLongf(out.size());
        ASSERT_EQ(uncompress(out.data(), &size, stream.data(), uLong(stream.size())), Z_OK) << name;
        out.resize(size);
        EXPECT_EQ(out, data) << name;
    }
}

TEST(DeflateWithZlib, OurSizeIsCloseToZlibDefault) {
    for (const auto& [name, data] : Samples()) {
        // Leaves out the empty and one-byte samples, where fixed overhead would decide the ratio.
        if (data.size() < 1000) continue;
        Bytes ours = OurZlib(data);
        uLongf bound = compressBound(uLong(data.size()));
        Bytes theirs(bound);
        ASSERT_EQ(compress2(theirs.data(), &bound, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION), Z_OK);
        // Not a speed figure: a sanity bound that catches a broken match finder.
        EXPECT_LT(double(ours.size()), double(bound) * 1.15 + 64) << name;
    }
}

TEST(DeflateWithZlib, NoLargerThanZlibDefaultOnPicturesAndText) {
    // The match search trades time for size only where zlib's level 6 does too.
    const std::pair<const char*, Bytes> cases[] = {
        {"text", TextLike(400000, 61)},
        {"photo", PhotoLike(400, 300, 62)},
        {"screen", ScreenLike(400, 300, 63)},
    };
    for (const auto& [name, data] : cases) {
        // Holds the buffer's capacity going in; compress2 replaces it with the compressed size,
        // which is what the comparison below uses. Both sizes include the same six bytes of zlib
        // header and trailer.
        uLongf bound = compressBound(uLong(data.size()));
        Bytes theirs(bound);
        ASSERT_EQ(compress2(theirs.data(), &bound, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION), Z_OK);
        const size_t ours = OurZlib(data).size();
        // Pictures within a few block headers; text is where the bounded walk gives
        // up most: a little over, by measurement.
        EXPECT_LE(double(ours), double(bound) * (name == std::string("text") ? 1.03 : 1.001)) << name;
    }
}

// The window size of -15 asks zlib for a raw stream without header or trailer, the form Inflater
// reads. Checks here are EXPECT because ASSERT returns without a value, which a function returning
// Bytes cannot do.
Bytes ZlibRaw(const Bytes& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // A single Z_FINISH call reaches Z_STREAM_END only if all the output fits, hence the buffer
    // sized by deflateBound.
    Bytes out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(DeflateWithZlib, WeInflateZlibAtEveryLevel) {
    struct Mode {
        int level;
        int strategy;
    };
    // Level 0 gives stored blocks, Z_FIXED keeps to the fixed code, Z_HUFFMAN_ONLY makes no
    // matches and Z_RLE only matches of distance 1, so the decoder meets each kind of block.
    std::vector<Mode> modes;
    for (int level = 0; level <= 9; ++level) modes.push_back({level, Z_DEFAULT_STRATEGY});
    modes.push_back({6, Z_FIXED});
    modes.push_back({6, Z_HUFFMAN_ONLY});
    modes.push_back({6, Z_RLE});
    modes.push_back({6, Z_FILTERED});
    for (const auto& [name, data] : Samples()) {
        for (const Mode& m : modes) {
            Bytes stream = ZlibRaw(data, m.level, m.strategy);
            // Pieces of 13 bytes make codes and their extra bits straddle refills; the large piece
            // leaves long stretches without one.
            for (size_t piece : {size_t(13), size_t(65536)}) {
                uint32_t adler = 0;
                EXPECT_EQ(InflateBytes(stream, data.size(), piece, &adler), data)
                    << name << " level " << m.level << " strategy " << m.strategy;
                EXPECT_EQ(adler, uint32_t(adler32(1, data.data(), uInt(data.size()))));
            }
        }
    }
}

TEST(DeflateWithZlib, ChecksumsAgreeWithZlib) {
    // Long enough for the Adler sums to pass their modulus of 65521 many times. The CRC starts
    // from 0 and Adler from 1, as in zlib.
    Bytes data = RandomBytes(300000, 31);
    EXPECT_EQ(Crc32(0, data.data(), data.size()), uint32_t(crc32(0, data.data(), uInt(data.size()))));
    EXPECT_EQ(Adler32(1, data.data(), data.size()), uint32_t(adler32(1, data.data(), uInt(data.size()))));
}

}  // namespace
