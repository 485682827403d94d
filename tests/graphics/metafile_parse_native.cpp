// The checks on icon directories and metafile headers, on bytes made here.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "metafile_parse.h"

using namespace metafile_parse;

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the parser that picks an image from an icon directory and reads the kind and size of a
// metafile, working on bytes alone without drawing anything. The builders pack headers field by
// field and do not check that the fields agree, so a case can state sizes or offsets that its data
// does not bear out. Tests then pass the bytes to ChooseIconImage, ReadMetafile, Sized or
// WindowExtent and compare the answer.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

struct IconEntry {
    int width, height, bits;
    uint32_t bytes, offset;  // offset 0: placed after the previous image
};

// An icon whose images are zero bytes of the sizes given.
Bytes Icon(const std::vector<IconEntry>& entries, int extraTail = 0) {
    Bytes b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, uint32_t(entries.size()));
    // at is where the next image goes by default, and end is the furthest byte an image reaches,
    // which sets the length of the file.
    uint32_t at = uint32_t(6 + 16 * entries.size()), end = at;
    for (const IconEntry& e : entries) {
        b.push_back(uint8_t(e.width));
        b.push_back(uint8_t(e.height));
        b.push_back(0);
        b.push_back(0);
        Put16(b, 1);
        Put16(b, uint32_t(e.bits));
        Put32(b, e.bytes);
        // An offset given outright is written as it stands, even if it points into the directory
        // or outside the file.
        const uint32_t offset = e.offset ? e.offset : at;
        Put32(b, offset);
        at += e.bytes;
        // The sum may wrap, which keeps the overflow case small: 0xFFFFFF80 + 0x100 gives 0x80, a
        // file of 128 bytes. A check that added in 32 bits would find the image inside it.
        end = std::max(end, offset + e.bytes);
    }
    b.resize(size_t(end) + size_t(extraTail), 0);
    return b;
}

// A Windows metafile header and the records given (each: function, words of parameters).
Bytes Records(const std::vector<std::pair<uint16_t, std::vector<int16_t>>>& records, uint16_t type = 1) {
    Bytes b;
    Put16(b, type);
    Put16(b, 9);
    Put16(b, 0x300);
    Put32(b, 0);
    Put16(b, 0);
    Put32(b, 5);
    Put16(b, 0);
    for (const auto& [function, params] : records) {
        // A record's length is in words and includes its own head, two words of length and one of
        // function: a window extent with two parameters says 5.
        Put32(b, uint32_t(3 + params.size()));
        Put16(b, function);
        for (int16_t p : params) Put16(b, uint16_t(p));
    }
    return b;
}

// Metafile records store parameters last first, so {30, 40} after kSetWindowExt means 40 wide and
// 30 high.
constexpr uint16_t kSetWindowExt = 0x020C, kSetWindowOrg = 0x020B, kEnd = 0;

// A 22-byte header before the records, with the corners as given, so a box may be reversed. The
// checksum stays 0, and the cases expect the size to be read nevertheless.
Bytes Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t inch, const Bytes& records) {
    Bytes b;
    Put32(b, 0x9AC6CDD7u);
    Put16(b, 0);
    for (int16_t v : {left, top, right, bottom}) Put16(b, uint16_t(v));
    Put16(b, inch);
    Put32(b, 0);
    Put16(b, 0);
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

// Stated header size, stated total size and real length are separate, so they can contradict each
// other. The fields written here take 52 bytes; actualBytes has to be at least that or the resize
// cuts them off.
Bytes Enhanced(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t headerBytes, uint32_t totalBytes,
               size_t actualBytes) {
    Bytes b;
    Put32(b, 1);
    Put32(b, headerBytes);
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    for (int32_t v : {left, top, right, bottom}) Put32(b, uint32_t(v));
    Put32(b, 0x464D4520u);
    Put32(b, 0x10000);
    Put32(b, totalBytes);
    b.resize(actualBytes, 0);
    return b;
}

// For data wholly in memory, the bytes at hand and the file size are the same number.
bool Choose(const Bytes& b, IconImage& chosen) { return ChooseIconImage(b.data(), b.size(), b.size(), chosen); }

}  // namespace

TEST(IconDirectory, TheLargestThenDeepestThenFirstImageIsChosen) {
    // Size is compared by area: 64 by 4 has 256 pixels and loses to the 400 of 20 by 20, although
    // it is wider. Depth counts only between equal areas.
    struct Case {
        const char* what;
        std::vector<IconEntry> entries;
        int width, height, bits;
    } cases[] = {
        {"one image", {{16, 16, 4, 40}}, 16, 16, 4},
        {"more pixels win over depth", {{16, 16, 32, 40}, {32, 32, 4, 40}}, 32, 32, 4},
        {"deeper wins among equal sizes", {{32, 32, 4, 40}, {32, 32, 8, 40}, {32, 32, 1, 40}}, 32, 32, 8},
        {"the first wins among equals", {{24, 24, 8, 40}, {24, 24, 8, 50}}, 24, 24, 8},
        {"a size byte of 0 is 256", {{48, 48, 8, 40}, {0, 0, 8, 40}}, 256, 256, 8},
        {"width and height count together", {{64, 4, 8, 40}, {20, 20, 8, 40}}, 20, 20, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IconImage chosen;
        ASSERT_TRUE(Choose(Icon(c.entries), chosen));
        EXPECT_EQ(chosen.width, c.width);
        EXPECT_EQ(chosen.height, c.height);
        EXPECT_EQ(chosen.bits, c.bits);
    }
}

TEST(IconDirectory, DirectoriesThatLieAreNoIcon) {
    Bytes wrongType = Icon({{16, 16, 4, 40}});
    wrongType[2] = 2;  // a cursor
    Bytes noImages = Icon({});
    Bytes cutEntries = Icon({{16, 16, 4, 40}, {16, 16, 4, 40}});
    // Leaves the head, one whole entry and half of the second, 30 bytes, while the count still
    // says two.
    cutEntries.resize(6 + 16 + 8);
    Bytes cutImage = Icon({{16, 16, 4, 40}, {16, 16, 4, 40}});
    // One byte is missing from the second image. The first is still complete, but the directory as
    // a whole is refused.
    cutImage.pop_back();
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"head only part there", {0, 0, 1}},
        {"another resource type", wrongType},
        {"no images", noImages},
        {"entries cut off", cutEntries},
        {"image past the end", cutImage},
        {"image inside the head", Icon({{16, 16, 4, 40, 2}})},
        {"image too small to be one", Icon({{16, 16, 4, 7}})},
        {"offset and size overflowing 32 bits", Icon({{16, 16, 4, 0x100, 0xFFFFFF80u}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IconImage chosen;
        EXPECT_FALSE(Choose(c.data, chosen));
    }
}

TEST(IconDirectory, OnlyTheDirectoryNeedsToBeInMemory) {
    const Bytes icon = Icon({{16, 16, 4, 40}, {32, 32, 8, 60}});
    IconImage chosen;
    ASSERT_EQ(IconDirectoryBytes(icon.data()), size_t(6 + 32));
    // The directory is 38 bytes and the file 138; the real length is passed separately so that
    // offsets can be checked without the images at hand.
    ASSERT_TRUE(ChooseIconImage(icon.data(), 6 + 32, icon.size(), chosen));
    EXPECT_EQ(chosen.width, 32);
    EXPECT_EQ(chosen.offset, 6u + 32 + 40);
    // The same directory in a file too short for its images.
    EXPECT_FALSE(ChooseIconImage(icon.data(), 6 + 32, icon.size() - 1, chosen));
    // A directory given shorter than it says.
    EXPECT_FALSE(ChooseIconImage(icon.data(), 6 + 31, icon.size(), chosen));
}

TEST(MetafileHeader, SizesOfEachKind) {
    const Bytes extent = Records({{kSetWindowOrg, {0, 0}}, {kSetWindowExt, {30, 40}}, {kEnd, {}}});
    // Sizes come out at 96 pixels per inch. The reversed box gives 1440 * 96 / 1440 = 96 by 720 *
    // 96 / 1440 = 48, and a frame of 2540 hundredths of a millimetre is one inch. The widest frame
    // spans 4294967295, too much for 32 signed bits; times 96 / 2540 that is 162329472.6, rounded
    // up. Zero units per inch must give no size rather than a division by zero.
    struct Case {
        const char* what;
        Bytes data;
        MetafileKind kind;
        int width, height;
        size_t records;
    } cases[] = {
        {"plain: the first window extent", extent, MetafileKind::Plain, 40, 30, 0},
        {"plain: negative extents count by size", Records({{kSetWindowExt, {-30, -40}}}), MetafileKind::Plain, 40, 30,
         0},
        {"plain of type 2", Records({{kSetWindowExt, {5, 6}}}, 2), MetafileKind::Plain, 6, 5, 0},
        {"plain: the end record stops the walk", Records({{kEnd, {}}, {kSetWindowExt, {30, 40}}}),
         MetafileKind::Plain, 0, 0, 0},
        {"plain without extent", Records({{kSetWindowOrg, {1, 2}}}), MetafileKind::Plain, 0, 0, 0},
        {"placeable at 96 units per inch", Placeable(0, 0, 40, 30, 96, extent), MetafileKind::Placeable, 40, 30,
         22},
        {"placeable box at 1440 per inch, reversed", Placeable(1440, 720, 0, 0, 1440, extent),
         MetafileKind::Placeable, 96, 48, 22},
        {"placeable with 0 units per inch", Placeable(0, 0, 40, 30, 0, extent), MetafileKind::Placeable, 0, 0, 22},
        {"enhanced: frame in 0.01 mm", Enhanced(0, 0, 2540, 1270, 88, 100, 100), MetafileKind::Enhanced, 96, 48, 0},
        {"enhanced: the widest frame", Enhanced(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 88, 88, 88),
         MetafileKind::Enhanced, 162329473, 162329473, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MetafileInfo m = ReadMetafile(c.data.data(), c.data.size());
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        // Where the records begin: after the 22-byte header for a placeable metafile, at 0 for the
        // other kinds.
        EXPECT_EQ(m.records, c.records);
        // Whatever the header claims, the part handed on has to lie within the data.
        EXPECT_LE(m.records + m.recordBytes, c.data.size());
    }
}

TEST(MetafileHeader, DamagedOrForeignDataIsNoMetafile) {
    Bytes cutRecord = Records({{kSetWindowOrg, {0, 0}}, {kSetWindowExt, {30, 40}}});
    // Takes away the last parameter, so the extent record says 5 words and has 4.
    cutRecord.resize(cutRecord.size() - 2);
    Bytes shortRecord = Records({});
    for (uint16_t v : {2, 0, 0x020C, 30, 40}) Put16(shortRecord, v);  // says 2 words, less than a record
    Bytes wrongHeaderSize = Records({});
    // The low byte of the header length, 9 words in a sound metafile.
    wrongHeaderSize[2] = 8;
    Bytes hugeRecord = Records({});
    // The length reads 0xFFFFFFFF words. Doubled to bytes and added to the offset 18 in 32 bits,
    // it would wrap to 16 and lead the walk backwards.
    for (uint16_t v : {0xFFFF, 0xFFFF, 0x020C, 30, 40}) Put16(hugeRecord, v);
    struct Case {
        const char* what;
        Bytes data;
        bool isMetafile;
    } cases[] = {
        {"empty", {}, false},
        {"a header of the wrong size", wrongHeaderSize, false},
        {"placeable box with nothing after it", Placeable(0, 0, 40, 30, 96, {}), false},
        {"enhanced: total size past the data", Enhanced(0, 0, 10, 10, 88, 200, 100), false},
        {"enhanced: total size below the header", Enhanced(0, 0, 10, 10, 88, 80, 100), false},
        {"enhanced: header size past the total", Enhanced(0, 0, 10, 10, 120, 100, 100), false},
        {"enhanced: header cut off", Enhanced(0, 0, 10, 10, 88, 60, 60), false},
        // Damaged records leave a plain metafile without a size of its own.
        {"record running past the end", cutRecord, true},
        {"record shorter than its own head", shortRecord, true},
        {"record length overflowing", hugeRecord, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MetafileInfo m = ReadMetafile(c.data.data(), c.data.size());
        EXPECT_EQ(m.kind != MetafileKind::None, c.isMetafile);
        // Holds for the recognised ones too: a damaged record costs the metafile its size, not its
        // kind.
        EXPECT_FALSE(Sized(m));
        int w = 0, h = 0;
        EXPECT_FALSE(WindowExtent(c.data.data(), c.data.size(), w, h));
    }
}

TEST(MetafileHeader, OnlySizesWithinTheLimitLoad) {
    // Each side is held to 1 to 16384, both included. 16385 by 10 has few pixels and is still
    // refused, so the area does not make up for a long side.
    struct Case {
        int width, height;
        bool sized;
    } cases[] = {{1, 1, true}, {0, 5, false}, {5, 0, false}, {16384, 16384, true}, {16385, 10, false},
                 {10, 16385, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(Sized({MetafileKind::Plain, c.width, c.height}), c.sized);
    }
}
