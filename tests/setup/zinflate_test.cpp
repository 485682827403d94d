// The stream inflater: its edge cases and its errors.
#include <gtest/gtest.h>

#include <cstring>

#include "setup_errors.h"
#include "setup_samples.h"
#include "setup_writer.h"
#include "zinflate.h"

using namespace setup;

namespace {

// What one run gives: the inflater's own result, the size of each piece offered to the writer and
// the bytes the writer kept.
struct Outcome {
    InflateResult result;
    std::vector<size_t> pieces;
    Bytes output;
};

// Inflates from memory. The writer keeps at most accept bytes over the whole run, so a small value
// plays a full disk.
Outcome Inflate(const Bytes& stream, size_t accept = SIZE_MAX) {
    Outcome o{};
    size_t pos = 0;
    o.result = InflateStream(
        [&](uint8_t* b, size_t n) {
            // pos never passes the end, so the subtraction can't wrap; at the end the reader
            // returns 0, which is how a truncated stream shows.
            n = std::min(n, stream.size() - pos);
            std::memcpy(b, stream.data() + pos, n);
            pos += n;
            return n;
        },
        [&](const uint8_t* b, size_t n) {
            // Logged before trimming, so the pieces can add up to more than the output.
            o.pieces.push_back(n);
            // With accept 10 and 1000 bytes offered, 10 are taken; a return below n tells the
            // inflater to stop.
            size_t take = std::min(n, accept - o.output.size());
            o.output.insert(o.output.end(), b, b + take);
            return take;
        });
    return o;
}

} // namespace

TEST(Inflate, EmptyStreamGivesChecksumOne) {
    Outcome o = Inflate(DeflateData(nullptr, 0));
    EXPECT_TRUE(o.result.Complete);
    // Adler-32 starts at 1, and no bytes leave it there.
    EXPECT_EQ(o.result.Checksum, 1u);
    EXPECT_TRUE(o.output.empty());
}

TEST(Inflate, OutputOf64KiBGoesToTheWriterInOnePiece) {
    Bytes data = setup_test::Content(65536, 9);
    Outcome o = Inflate(DeflateData(data.data(), data.size()));
    EXPECT_TRUE(o.result.Complete);
    EXPECT_EQ(o.pieces, std::vector<size_t>{65536});
    EXPECT_EQ(o.output, data);
    EXPECT_EQ(o.result.Checksum, Adler32(1, data.data(), data.size()));
}

TEST(Inflate, LargeOutputArrivesInSteps) {
    Bytes data = setup_test::Content(300000, 3);
    Outcome o = Inflate(DeflateData(data.data(), data.size()));
    EXPECT_TRUE(o.result.Complete);
    EXPECT_EQ(o.output, data);
    for (size_t piece : o.pieces) EXPECT_LE(piece, kInflateStep);
    EXPECT_EQ(o.result.Written, data.size());
}

TEST(Inflate, WriterTakingLessStopsWithFalse) {
    Bytes data = setup_test::Content(1000, 4);
    Outcome o = Inflate(DeflateData(data.data(), data.size()), 10);
    EXPECT_FALSE(o.result.Complete);
    EXPECT_EQ(o.output.size(), 10u);
}

TEST(Inflate, BlockWithOutputLimitTenAndElevenBytesGivesFalse) {
    Bytes data(11, 'x');
    Bytes stream = DeflateData(data.data(), data.size());
    uint8_t out[11] = {};
    // The buffer has one byte more than the limit, still 0, so an overrun would leave an 'x'
    // there.
    InflateResult r = InflateBlock({nullptr, stream.data()}, int64_t(stream.size()), out, 10);
    EXPECT_FALSE(r.Complete);
    EXPECT_EQ(out[10], 0);  // nothing written past the limit
    r = InflateBlock({nullptr, stream.data()}, int64_t(stream.size()), out, 11);
    EXPECT_TRUE(r.Complete);
    EXPECT_EQ(Bytes(out, out + 11), data);
}

TEST(Inflate, DamagedAndTruncatedStreamsRaise) {
    Bytes data = setup_test::Content(5000, 5);
    Bytes stream = DeflateData(data.data(), data.size());
    Bytes badHeader = stream;
    // The low four bits of the first byte name the method: 8, deflate, becomes 7.
    badHeader[0] ^= 0xFF;
    EXPECT_THROW(Inflate(badHeader), EZlibDataError);
    Bytes badTrailer = stream;
    // The data still inflates in full; just the final comparison fails.
    badTrailer.back() ^= 1;  // the stream's own Adler-32
    EXPECT_THROW(Inflate(badTrailer), EZlibDataError);
    // Drops the 4-byte checksum and 16 bytes before it, so input runs out mid-stream: zlib's
    // Z_BUF_ERROR, -5.
    Bytes truncated(stream.begin(), stream.end() - 20);
    try {
        Inflate(truncated);
        FAIL() << "no exception";
    } catch (const EZlibInternalError& e) {
        EXPECT_EQ(e.Code, -5);
        EXPECT_STREQ(e.what(), "zlib: Internal error. Code -5");
    }
    EXPECT_STREQ(EZlibDataError().what(), "zlib: Compressed data is corrupted");
}
