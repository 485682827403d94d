/*
 * Checks a read-only stream laid over a caller's ten-byte block. Every test builds the block from
 * Block, whose values run from 1 to 10, wraps it in a TFixedMemoryStream and compares counts,
 * positions and bytes. Short reads come back as counts, while negative requests and the Buffer
 * calls that fall short throw.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>

#include "edit/fixed_memory_stream.h"

namespace {

std::array<uint8_t, 10> Block() {
    std::array<uint8_t, 10> b{};
    std::iota(b.begin(), b.end(), uint8_t(1));
    return b;
}

TEST(FixedMemoryStream, ReadsTheBlockAndThenNothing) {
    auto block = Block();
    TFixedMemoryStream s(block.data(), int64_t(block.size()));
    EXPECT_EQ(s.Size(), 10);
    uint8_t got[16] = {};
    EXPECT_EQ(s.Read(got, 16), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], block[size_t(i)]) << i;
    EXPECT_EQ(s.Read(got, 16), 0);
    EXPECT_EQ(s.Position(), 10);
}

TEST(FixedMemoryStream, SeeksAndReadsFromThere) {
    auto block = Block();
    TFixedMemoryStream s(block.data(), int64_t(block.size()));
    struct Case {
        int64_t offset;
        TStream::Origin origin;
        int64_t position;
        int64_t readable;
    } cases[] = {
        {4, TStream::soBeginning, 4, 6}, {-3, TStream::soEnd, 7, 3}, {0, TStream::soEnd, 10, 0},
        {25, TStream::soBeginning, 25, 0},  // past the end: nothing to read, nothing broken
    };
    for (const Case& c : cases) {
        s.SetPosition(0);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.position);
        uint8_t got[16] = {};
        EXPECT_EQ(s.Read(got, 16), c.readable) << c.offset;
        // The check keeps the case at position 25 from indexing block beyond its ten elements.
        if (c.readable > 0) EXPECT_EQ(got[0], block[size_t(c.position)]);
    }
    s.SetPosition(2);
    EXPECT_EQ(s.Seek(3, TStream::soCurrent), 5);
    EXPECT_THROW(s.Seek(-1, TStream::soBeginning), EStreamError);
    uint8_t got[4];
    EXPECT_THROW(s.Read(got, -1), EStreamError);
}

TEST(FixedMemoryStream, WritingLeavesTheBlockAlone) {
    auto block = Block();
    const auto before = block;
    TFixedMemoryStream s(block.data(), int64_t(block.size()));
    const uint8_t junk[10] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    s.SetPosition(3);
    // Seven bytes lie between position 3 and the end, yet the count must be 0, so room in the
    // block makes no difference.
    EXPECT_EQ(s.Write(junk, 10), 0);
    EXPECT_THROW(s.WriteBuffer(junk, 4), EWriteError);
    EXPECT_EQ(block, before);
    EXPECT_EQ(s.Size(), 10);
}

TEST(FixedMemoryStream, ReadBufferPastTheEndIsAReadError) {
    auto block = Block();
    // The stream's length comes from this argument, not from the array, so asking for 8 must fail
    // although block holds 10.
    TFixedMemoryStream s(block.data(), 6);  // the first six bytes only
    uint8_t got[8];
    EXPECT_THROW(s.ReadBuffer(got, 8), EReadError);
}

}  // namespace
