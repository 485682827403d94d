// The custom filter's file.
#include "acf_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds the filter that the tests encode, save and compare. The ramp runs from -400 in cell 0 to
// 451 in cell 23, so neighbouring cells differ and a misplaced one shows. Cells 3, 7 and 24 are
// then overwritten, which puts -1, a large positive number and the lowest int16_t at known places.
AcfValues Sample() {
    AcfValues v;
    for (int i = 0; i < 25; ++i) v.cells[size_t(i)] = int16_t(i * 37 - 400);
    v.cells[3] = -1;
    v.cells[7] = 5000;
    v.cells[24] = -32768;
    v.divisor = 9999;
    v.bias = -9999;
    return v;
}

// Binary mode matters where text mode would translate line ends. A file that can't be opened gives
// an empty vector, which the caller's size check catches.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AcfFolder : public ::testing::Test {
protected:
    // The folder carries the running test's name, so tests of this fixture don't share files.
    // Removing it first clears what an aborted run left behind.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / (std::string("qx_acf_") + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string PathOf(const char* name) const { return (folder_ / name).string(); }
    fs::path folder_;
};

TEST(AcfCodec, BytesAreBigEndianInOrder) {
    const auto bytes = EncodeAcf(Sample());
    // Cell i starts at byte 2 * i, so cell 7 is at 14; the divisor follows the 25 cells at 50 and
    // the bias at 52. The high byte comes first: -400 is 65536 - 400 = 65136, or 0xFE70.
    const struct {
        size_t offset;
        uint8_t high, low;
    } cases[] = {
        {0, 0xFE, 0x70},   // -400
        {6, 0xFF, 0xFF},   // -1
        {14, 0x13, 0x88},  // 5000
        {48, 0x80, 0x00},  // -32768
        {50, 0x27, 0x0F},  // divisor 9999
        {52, 0xD8, 0xF1},  // bias -9999
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(bytes[c.offset], c.high);
        EXPECT_EQ(bytes[c.offset + 1], c.low);
    }
    EXPECT_EQ(DecodeAcf(bytes.data(), bytes.size()), Sample());
}

TEST(AcfCodec, LengthsFromTable) {
    // Ten bytes longer than the 54 of an encoded filter, so the table's longest size still lies
    // within the buffer.
    std::vector<uint8_t> bytes(64, 0);
    const auto encoded = EncodeAcf(Sample());
    std::copy(encoded.begin(), encoded.end(), bytes.begin());
    bytes[54] = 0x7F;  // past the filter: ignored
    const struct {
        size_t size;
        bool ok;
    } cases[] = {{0, false}, {1, false}, {50, false}, {53, false}, {54, true}, {55, true}, {64, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        if (c.ok)
            EXPECT_EQ(DecodeAcf(bytes.data(), c.size), Sample());
        else
            EXPECT_THROW(DecodeAcf(bytes.data(), c.size), EAcfRead);
    }
    // The length alone would pass here, so the null pointer must be refused separately.
    EXPECT_THROW(DecodeAcf(nullptr, 54), EAcfRead);
}

TEST_F(AcfFolder, SaveThenLoadGivesTheSameFilter) {
    const std::string path = PathOf("round.acf");
    WriteAcfFile(path, Sample());
    const auto bytes = ReadBytes(path);
    // Stops the test on a wrong size, since the next lines index into the bytes.
    ASSERT_EQ(bytes.size(), kAcfFileSize);
    EXPECT_EQ(bytes[6], 0xFF);
    EXPECT_EQ(bytes[7], 0xFF);
    EXPECT_EQ(ReadAcfFile(path), Sample());
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(AcfFolder, SavingReplacesAnOlderFile) {
    const std::string path = PathOf("old.acf");
    { std::ofstream(path, std::ios::binary) << std::string(200, 'x'); }
    // The older file has 200 bytes, more than a filter needs, so the size check below fails if any
    // of its tail survives.
    WriteAcfFile(path, Sample());
    EXPECT_EQ(fs::file_size(path), kAcfFileSize);
    EXPECT_EQ(ReadAcfFile(path), Sample());
}

TEST_F(AcfFolder, FailuresThrowAndLeaveNoFile) {
    const std::string missingFolder = PathOf("no such folder/x.acf");
    EXPECT_THROW(WriteAcfFile(missingFolder, Sample()), EAcfWrite);
    EXPECT_THROW(ReadAcfFile(PathOf("missing.acf")), EAcfRead);
    // 53 bytes is one short of a complete filter.
    const std::string shortFile = PathOf("short.acf");
    { std::ofstream(shortFile, std::ios::binary) << std::string(53, '\1'); }
    EXPECT_THROW(ReadAcfFile(shortFile), EAcfRead);
    // A folder in the way of the target: the write fails, the temporary goes.
    fs::create_directories(folder_ / "taken.acf" / "inside");
    EXPECT_THROW(WriteAcfFile(PathOf("taken.acf"), Sample()), EAcfWrite);
    // The name is the target's with .tmp appended; this check has to follow the temporary's name
    // if that changes.
    EXPECT_FALSE(fs::exists(folder_ / "taken.acf.tmp"));
    EXPECT_TRUE(fs::is_directory(folder_ / "taken.acf"));
}

}  // namespace
