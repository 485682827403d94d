/*
 * Checks a buffered reader over a stream against bytes whose values follow from their position.
 * The streams are in memory, and block sizes from one byte to more than the data move the refills
 * to different places. Single bytes, reads and skips must carry on from one shared position;
 * running out gives EReadError, a negative count or a bad block size EStreamError. The last test
 * leaves the reader out and checks the bounds of the memory stream itself.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "streambuf.h"

namespace {

std::vector<uint8_t> Sequence(size_t n) {
    std::vector<uint8_t> v(n);
    // Values step by 7 and wrap at 256: 3, 10, 17 and so on. As 7 is odd, two bytes are equal only
    // when their indices differ by a multiple of 256, so any smaller slip in position shows.
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
    return v;
}

// Delivers at most `chunk` bytes per call, like a pipe or a slow device.
class DribbleStream : public TMemoryStream {
public:
    DribbleStream(const std::vector<uint8_t>& data, int64_t chunk) : TMemoryStream(data.data(), data.size()), chunk_(chunk) {}
    int64_t Read(void* buffer, int64_t count) override {
        return TMemoryStream::Read(buffer, count < chunk_ ? count : chunk_);
    }

private:
    int64_t chunk_;
};

TEST(StreamBuf, BytesInOrderAcrossRefills) {
    const auto data = Sequence(1000);
    for (int size : {1, 3, 7, 64, 999, 1000, 4096}) {
        TMemoryStream stream(data.data(), data.size());
        StreamBuf in(&stream, size);
        for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(in.Byte(), data[i]) << "block " << size << " at " << i;
        EXPECT_THROW(in.Byte(), EReadError) << size;
    }
}

TEST(StreamBuf, ReadAndSkipSpanningRefills) {
    const auto data = Sequence(500);
    // For example {16, 17, 300} skips a whole block and one byte, then reads bytes 17 to 316
    // across many refills; {7, 493, 7} stops exactly at byte 500, which must not count as running
    // out.
    struct Case {
        int block;
        int skip;  // bytes skipped first
        int read;  // then bytes read
    } cases[] = {{16, 0, 100}, {16, 5, 100}, {16, 16, 16}, {16, 17, 300}, {1, 10, 20}, {500, 0, 500}, {7, 493, 7}};
    for (const auto& c : cases) {
        TMemoryStream stream(data.data(), data.size());
        StreamBuf in(&stream, c.block);
        in.Skip(c.skip);
        std::vector<uint8_t> got(size_t(c.read), 0xEE);
        in.Read(got.data(), c.read);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + c.skip))
            << c.block << " " << c.skip << " " << c.read;
    }
}

TEST(StreamBuf, ZeroCountsChangeNothing) {
    const auto data = Sequence(10);
    TMemoryStream stream(data.data(), data.size());
    StreamBuf in(&stream, 4);
    EXPECT_EQ(in.Byte(), data[0]);
    // Noted with one byte of the block already used, so that a refill or a move caused by a zero
    // count would show.
    const int position = in.position, count = in.count;
    in.Skip(0);
    uint8_t sentinel = 0x5A;
    in.Read(&sentinel, 0);
    EXPECT_EQ(sentinel, 0x5A);
    EXPECT_EQ(in.position, position);
    EXPECT_EQ(in.count, count);
    EXPECT_EQ(in.Byte(), data[1]);
}

TEST(StreamBuf, NegativeCountsAndSizesRefused) {
    const auto data = Sequence(10);
    TMemoryStream stream(data.data(), data.size());
    EXPECT_THROW(StreamBuf(&stream, 0), EStreamError);
    EXPECT_THROW(StreamBuf(&stream, -5), EStreamError);
    StreamBuf in(&stream, 4);
    uint8_t dest[4];
    EXPECT_THROW(in.Skip(-1), EStreamError);
    EXPECT_THROW(in.Read(dest, -1), EStreamError);
    // INT32_MIN has no positive counterpart in an int, so a check that negated the count first
    // would not catch it.
    EXPECT_THROW(in.Read(dest, INT32_MIN), EStreamError);
    // Nothing was consumed by the refused calls.
    EXPECT_EQ(in.Byte(), data[0]);
}

TEST(StreamBuf, PastTheEndIsAReadError) {
    const auto data = Sequence(10);
    struct Case {
        const char* what;
        int skip, read;
    } cases[] = {{"read one too many", 0, 11}, {"skip past", 11, 0}, {"skip to end then read", 10, 1}};
    // In the second case the read asks for nothing, so the skip itself has to throw.
    for (const auto& c : cases) {
        TMemoryStream stream(data.data(), data.size());
        StreamBuf in(&stream, 4);
        std::vector<uint8_t> dest(16, 0);
        EXPECT_THROW({
            in.Skip(c.skip);
            in.Read(dest.data(), c.read);
        }, EReadError) << c.what;
        // The error is not a damaged-file error: callers tell the two apart.
        EXPECT_LE(in.position, in.count) << c.what;
    }
    TMemoryStream empty;
    StreamBuf in(&empty, 8);
    EXPECT_THROW(in.Byte(), EReadError);
}

TEST(StreamBuf, ShortDeliveriesAreNotTheEnd) {
    const auto data = Sequence(300);
    // The 300 bytes come in at least 60 deliveries of up to 5, with a block of 64: a delivery
    // shorter than asked for must lead to another call, and only an empty one is the end.
    DribbleStream stream(data, 5);
    StreamBuf in(&stream, 64);
    std::vector<uint8_t> got(300);
    in.Read(got.data(), 300);
    EXPECT_EQ(got, data);
    EXPECT_THROW(in.Byte(), EReadError);
}

TEST(Stream, MemoryStreamBounds) {
    const auto data = Sequence(20);
    TMemoryStream s(data.data(), data.size());
    EXPECT_EQ(s.Size(), 20);
    EXPECT_THROW(s.Seek(-1, TStream::soBeginning), EStreamError);
    EXPECT_THROW(s.Seek(-21, TStream::soEnd), EStreamError);
    EXPECT_EQ(s.Seek(-20, TStream::soEnd), 0);
    EXPECT_EQ(s.Seek(30, TStream::soBeginning), 30);  // past the end: reads give nothing
    uint8_t b;
    EXPECT_EQ(s.Read(&b, 1), 0);
    EXPECT_THROW(s.ReadBuffer(&b, 1), EReadError);
    EXPECT_THROW(s.Read(&b, -1), EStreamError);
    // The position is still 30, as the reads moved nothing, so the sum would pass INT64_MAX.
    EXPECT_THROW(s.Seek(INT64_MAX, TStream::soCurrent), EStreamError);
    s.SetPosition(18);
    uint8_t two[3] = {0, 0, 0xCC};
    EXPECT_THROW(s.ReadBuffer(two, 3), EReadError);
    s.SetPosition(22);
    s.WriteBuffer("xy", 2);  // writing past the end fills the gap with zeros
    EXPECT_EQ(s.Size(), 24);
    EXPECT_EQ(s.bytes[20], 0);
    EXPECT_EQ(s.bytes[23], 'y');
}

}  // namespace
