/*
 * Builds small bitmap files byte by byte, or saves them through the library, and checks what the
 * loader and the saver make of them. Hand-made files come from MakeBmp, whose colour table follows
 * Entry, and Decode turns a file into a flat list of pixels, top row first, to compare with Expect
 * or with literal values. Damaged and oversized files must end in EInvalidImage instead. Saved
 * files are read back the same way or have their header fields picked out with Get32. The test
 * that stops a load swaps the shared progress hook GFXFile::PrStep and has to put it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bmp.h"
#include "gfxfile.h"
#include "index_image.h"
#include "palette.h"
#include "tempfolder.h"
#include "testdata.h"

namespace {

GFXFile* Bmp() { return GFXFile::GetDefaultFormat("x.bmp"); }

// Writes the low 16 bits of x, low byte first, over bytes that must already exist: the vector
// isn't grown.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
// The top byte is made unsigned before the shift, since a value of 128 or more moved up 24 places
// would reach the sign bit of an int.
uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | uint32_t(v[at + 3]) << 24;
}

// Colour-table entry i of the hand-made files: blue i, green 255 - i, red 7i.
uint32_t Entry(int i) { return uint32_t((i * 7) & 255) << 16 | uint32_t(255 - i) << 8 | uint32_t(i); }

// A file with an information header, `colours` table entries, extra bytes
// (masks) after the header, and the given pixel data.
std::vector<uint8_t> MakeBmp(int w, int h, int bpp, uint32_t compression, int colours,
                             const std::vector<uint8_t>& data, const std::vector<uint8_t>& masks = {}) {
    // The pixels start after the 14-byte file header, the 40-byte information header, the masks
    // and four bytes per table entry. Three masks without a table give 54 + 12 = 66, and 16
    // entries without masks give 118.
    const uint32_t offset = 54 + uint32_t(masks.size()) + 4 * uint32_t(colours);
    std::vector<uint8_t> f(offset, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, offset + uint32_t(data.size()));
    Put32(f, 10, offset);
    Put32(f, 14, 40);
    Put32(f, 18, uint32_t(w));
    // A negative height keeps its bit pattern, so -2 is stored as 0xFFFFFFFE, which marks a
    // picture with its top row first.
    Put32(f, 22, uint32_t(h));
    Put16(f, 26, 1);
    Put16(f, 28, uint32_t(bpp));
    Put32(f, 30, compression);
    Put32(f, 46, uint32_t(colours));
    std::copy(masks.begin(), masks.end(), f.begin() + 54);
    for (int i = 0; i < colours; ++i) Put32(f, 54 + masks.size() + 4 * size_t(i), Entry(i));
    // The data is added as it stands. The caller supplies the row padding and, for a positive
    // height, puts the bottom row first.
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// Loads without naming a format, so the signature has to be recognised too. The bounds are
// inclusive and needn't start at 0, which lets a view be read as well. A failed load is only
// recorded as a test failure and the pixels are still collected, while an exception passes on to
// the caller.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& file, Buffer& image) {
    TMemoryStream stream(file.data(), file.size());
    EXPECT_TRUE(GFXFile::LoadStream(image, &stream, nullptr, nullptr, 0, nullptr));
    std::vector<uint32_t> px;
    for (int y = image.bounds.top; y <= image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x <= image.bounds.right; ++x) px.push_back(*image.At(x, y));
    return px;
}

std::vector<uint32_t> Decode(const std::vector<uint8_t>& file) {
    Buffer image;
    return Decode(file, image);
}

// Rows of palette indices, top row first, mapped through the hand-made table.
std::vector<uint32_t> Expect(const std::vector<std::vector<int>>& rows) {
    std::vector<uint32_t> px;
    for (const auto& row : rows)
        for (int i : row) px.push_back(Entry(i));
    return px;
}

TEST(BMP, RegisteredAsWindowsBitmap) {
    GFXFile* f = Bmp();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, "Windows Bitmap");
    EXPECT_EQ(f->filter, "*.BMP;*.RLE");
    EXPECT_EQ(f->colourMask, 0x00800089u);
    EXPECT_EQ(GFXFile::GetDefaultFormat("picture.rle"), f);
}

TEST(BMP, FixturesDecodeToTheirPixels) {
    struct Case {
        const char* file;
        const char* expected;
        int bpp;
    } cases[] = {
        {"1bit.bmp", "mono.ppm", 1},
        {"os2-1bit.bmp", "mono.ppm", 1},
        {"4bit.bmp", "c12.ppm", 4},
        {"os2-4bit.bmp", "c12.ppm", 4},
        {"8bit.bmp", "c12.ppm", 8},
        {"os2-8bit.bmp", "c12.ppm", 8},
        {"rle8.bmp", "c12.ppm", 8},
        {"24bit.bmp", "c12.ppm", 24},
        {"os2-24bit.bmp", "c12.ppm", 24},
        {"os2-24bit-im.bmp", "c12.ppm", 24},
        {"topdown-24bit.bmp", "c12.ppm", 24},
        {"555.bmp", "c12-555.ppm", 16},
        {"555-bitfields.bmp", "555-bitfields-expected.ppm", 16},
        {"565.bmp", "565-expected.ppm", 16},
        {"32bit.bmp", "c12.ppm", 32},
        {"32bit-v5.bmp", "c12.ppm", 32},
        {"32bit-rgbx.bmp", "c12.ppm", 32},
        {"2bit.bmp", "c4.ppm", 2},
        {"alphabitfields-32bit.bmp", "c12.ppm", 32},
        {"alphabitfields-565.bmp", "c12-565.ppm", 16},
        {"os2v2-16-8bit.bmp", "c12.ppm", 8},
        {"os2v2-16-24bit.bmp", "c12.ppm", 24},
        {"64bit.bmp", "64bit-expected.ppm", 64},
    };
    for (const auto& c : cases) {
        const Pixels want = ReadPlainPPM(TestDataPath(std::string("bmp/") + c.expected));
        // With a width of 0 the pixel loop below would run no comparisons and the case would pass
        // unchecked.
        ASSERT_GT(want.width, 0) << c.expected;
        const std::string file = TestDataPath(std::string("bmp/") + c.file);
        // A new descriptor for each fixture keeps one file's answers from standing in for the next
        // one's.
        GFXFileDesc desc;
        ASSERT_TRUE(GFXFile::Test(file, &desc)) << c.file;
        EXPECT_EQ(desc.format, Bmp()) << c.file;
        EXPECT_EQ(desc.width, want.width) << c.file;
        EXPECT_EQ(desc.height, want.height) << c.file;
        EXPECT_EQ(desc.bpp, c.bpp) << c.file;
        EXPECT_EQ(desc.palette, c.bpp <= 8 ? 1 : 0) << c.file;
        EXPECT_EQ(desc.images, 1) << c.file;
        Buffer image;
        ASSERT_TRUE(GFXFile::Load(image, file, nullptr, 0, nullptr)) << c.file;
        ASSERT_EQ(image.Width(), want.width) << c.file;
        ASSERT_EQ(image.Height(), want.height) << c.file;
        for (int i = 0; i < want.width * want.height; ++i)
            ASSERT_EQ(image.pixels[i], want.values[size_t(i)]) << c.file << " pixel " << i;
    }
}

TEST(BMP, PaletteHandedToTheCaller) {
    uint8_t palette[768] = {};
    GFXFileDesc desc;
    // The descriptor only points at the caller's table, which needs room for 256 entries of three
    // bytes in the order red, green, blue.
    desc.paletteData = palette;
    Buffer image;
    ASSERT_TRUE(GFXFile::Load(image, TestDataPath("bmp/4bit.bmp"), nullptr, 0, &desc));
    const uint32_t first = image.pixels[0];
    bool found = false;
    for (int i = 0; i < 16; ++i)
        found |= (uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 | palette[3 * i + 2]) == first;
    EXPECT_TRUE(found);
}

TEST(BMP, IntoASmallerExistingBuffer) {
    // 640 x 480, 24 bits: pixel (x, y) = x + 1000 y.
    const int w = 640, h = 480;
    // Rows go in from the bottom up. Each takes 640 * 3 = 1920 bytes, a multiple of four, so no
    // padding is needed, and the largest value, 639 + 479000, fits in 24 bits.
    std::vector<uint8_t> data;
    for (int row = h - 1; row >= 0; --row)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t(x + 1000 * row);
            data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
        }
    const auto file = MakeBmp(w, h, 24, 0, 0, data);
    Buffer image;
    // The buffer already has a size, so the load must keep its memory and fill it with the top
    // left 100 x 50 pixels of the picture instead of allocating 640 x 480.
    ASSERT_TRUE(image.Alloc({100, 50}));
    const uint32_t* before = image.pixels;
    const auto px = Decode(file, image);
    EXPECT_EQ(image.pixels, before);
    ASSERT_EQ(px.size(), 5000u);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(px[size_t(y * 100 + x)], uint32_t(x + 1000 * y)) << x << "," << y;

    // A view that starts inside the picture gets only its own part.
    Buffer big;
    ASSERT_TRUE(big.Alloc({20, 20}));
    // The rectangle includes both corners, so the view covers 10 x 10 pixels. Reading the result
    // through big shows that the load wrote into the shared memory, at the picture's own
    // coordinates.
    Buffer view(big, Rect{5, 6, 14, 15}, true);
    Decode(file, view);
    EXPECT_EQ(*big.At(5, 6), uint32_t(5 + 6000));
    EXPECT_EQ(*big.At(14, 15), uint32_t(14 + 15000));
}

TEST(BMP, RunLengthCodes) {
    using Rows = std::vector<std::vector<int>>;
    // The codes build the picture from the bottom row up. In the move case, {2, 7} leaves x at 2,
    // {0, 2, 5, 1} goes five right and one up, and {1, 9} then lands at x = 7 of the middle row. A
    // move past the width carries on in the next row: in a row of four, x = 1 plus 5 is 6, which
    // becomes x = 2 one row up. Reaching the width by a run doesn't start a new row, so an
    // end-of-row code after a full row moves up once, not twice.
    struct Case {
        const char* what;
        int w, h, bpp;
        std::vector<uint8_t> data;
        Rows rows;  // top row first
    } cases[] = {
        {"row ends at the width, then end of row", 4, 2, 8, {4, 1, 0, 0, 4, 2, 0, 0, 0, 1}, {{2, 2, 2, 2}, {1, 1, 1, 1}}},
        {"move leaves entry 0", 8, 3, 8, {2, 7, 0, 2, 5, 1, 1, 9, 0, 1},
         {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 9}, {7, 7, 0, 0, 0, 0, 0, 0}}},
        {"run longer than the row is cut", 3, 3, 8, {5, 4, 0, 0, 1, 6, 0, 0, 0, 1}, {{0, 0, 0}, {6, 0, 0}, {4, 4, 4}}},
        {"literal with fill byte", 3, 2, 8, {0, 3, 1, 2, 3, 0, 0, 0, 0, 3, 7, 8, 9, 0, 0, 1},
         {{7, 8, 9}, {1, 2, 3}}},
        {"pixels past a full row are dropped up to its end", 3, 2, 8, {3, 1, 1, 4, 0, 0, 2, 2, 0, 0, 0, 1},
         {{2, 2, 0}, {1, 1, 1}}},
        {"end of bitmap early", 2, 3, 8, {2, 3, 0, 1}, {{0, 0}, {0, 0}, {3, 3}}},
        {"move past the row end", 4, 3, 8, {1, 5, 0, 2, 5, 0, 1, 6, 0, 1},
         {{0, 0, 0, 0}, {0, 0, 6, 0}, {5, 0, 0, 0}}},
        {"4-bit run alternates, cut at the row end", 3, 2, 4, {5, 0x12, 0, 1}, {{0, 0, 0}, {1, 2, 1}}},
        {"4-bit literals, odd and padded", 4, 2, 4, {0, 3, 0x12, 0x30, 0, 0, 0, 4, 0x45, 0x67, 0, 1},
         {{4, 5, 6, 7}, {1, 2, 3, 0}}},
        {"4-bit literal of 5 nibbles: 3 bytes and a fill byte", 5, 2, 4,
         {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 2, 0x99, 0, 1}, {{9, 9, 0, 0, 0}, {1, 2, 3, 4, 5}}},
    };
    for (const auto& c : cases) {
        // Compression 1 goes with 8 bits and 2 with 4 bits, as a mismatch is refused. Sixteen
        // table entries cover the indices the cases use.
        const auto file = MakeBmp(c.w, c.h, c.bpp, c.bpp == 8 ? 1 : 2, c.bpp == 8 ? 16 : 16, c.data);
        EXPECT_EQ(Decode(file), Expect(c.rows)) << c.what;
    }
}

TEST(BMP, BitFieldsAndDepths) {
    // Lays the masks out as they follow the header: red, green, blue, four bytes each.
    auto masks = [](uint32_t r, uint32_t g, uint32_t b) {
        std::vector<uint8_t> m(12);
        Put32(m, 0, r);
        Put32(m, 4, g);
        Put32(m, 8, b);
        return m;
    };
    // Fields narrower than eight bits are filled up by repeating their bits: a 5-bit 16 becomes
    // 128 + 4 = 0x84, and a 3-bit 3 becomes 01101101, or 0x6D. Wider fields keep their top eight
    // bits. A mask of two runs counts from its highest bit down with the gap included: for
    // 0x0F0000F0 that is bits 27 to 20, so the pixel 0x050022A0 gives red 0x50 and its low run
    // falls away.
    struct Case {
        const char* what;
        int bpp;
        uint32_t compression;
        std::vector<uint8_t> masks, pixel;  // one pixel, padded row
        // The expected pixel as 0xRRGGBB. The top byte stays 0 even when the file's fourth byte is
        // set.
        uint32_t want;
    } cases[] = {
        {"5:6:5 green from 6 bits", 16, 3, masks(0xF800, 0x07E0, 0x001F), {0x20, 0x00, 0, 0}, 0x000400},
        {"5:6:5 white", 16, 3, masks(0xF800, 0x07E0, 0x001F), {0xFF, 0xFF, 0, 0}, 0xFFFFFF},
        {"5:5:5 plain", 16, 0, {}, {0x10, 0x42, 0, 0}, 0x848484},
        {"32 bits red mask 0xFF: red, green, blue bytes", 32, 3, masks(0xFF, 0xFF00, 0xFF0000), {1, 2, 3, 4}, 0x010203},
        {"32 bits plain: tag cleared", 32, 0, {}, {1, 2, 3, 0xFF}, 0x030201},
        {"32 bits red mask 0xFF0000", 32, 3, masks(0xFF0000, 0xFF00, 0xFF), {1, 2, 3, 4}, 0x030201},
        // Every channel from its own mask, wherever its bits lie.
        {"32 bits masks in the top three bytes", 32, 3, masks(0xFF000000, 0xFF0000, 0xFF00), {4, 3, 2, 1}, 0x010203},
        {"32 bits 10-bit fields keep their top 8 bits", 32, 3, masks(0x3FF00000, 0x000FFC00, 0x000003FF),
         {0x01, 0x00, 0xF8, 0x3F}, 0xFF8000},
        {"32 bits 10-bit white", 32, 3, masks(0x3FF00000, 0x000FFC00, 0x000003FF), {0xFF, 0xFF, 0xFF, 0x3F}, 0xFFFFFF},
        {"32 bits red usual, green and blue swapped", 32, 3, masks(0xFF0000, 0xFF, 0xFF00), {1, 2, 3, 4}, 0x030102},
        {"32 bits 5:6:5 fields in the low word", 32, 3, masks(0xF800, 0x07E0, 0x001F), {0xFF, 0xFF, 0, 0}, 0xFFFFFF},
        {"32 bits empty blue mask", 32, 3, masks(0xFF0000, 0xFF00, 0), {1, 2, 3, 4}, 0x030200},
        {"32 bits overlapping masks", 32, 3, masks(0xFF0000, 0xFF0000, 0xFF), {1, 2, 3, 4}, 0x030301},
        {"32 bits mask of two runs", 32, 3, masks(0x0F0000F0, 0xFF00, 0), {0xA0, 0x22, 0, 0x05}, 0x502200},
        // Narrow 16-bit fields fill the byte, so their maximum is 255.
        {"16 bits 1-bit fields white", 16, 3, masks(0x4, 0x2, 0x1), {0x07, 0, 0, 0}, 0xFFFFFF},
        {"16 bits 2-bit fields white", 16, 3, masks(0x30, 0x0C, 0x03), {0x3F, 0, 0, 0}, 0xFFFFFF},
        {"16 bits 2-bit fields at 1", 16, 3, masks(0x30, 0x0C, 0x03), {0x15, 0, 0, 0}, 0x555555},
        {"16 bits 3-bit fields white", 16, 3, masks(0x1C0, 0x38, 0x7), {0xFF, 0x01, 0, 0}, 0xFFFFFF},
        {"16 bits 3-bit fields at 3", 16, 3, masks(0x1C0, 0x38, 0x7), {0xDB, 0x00, 0, 0}, 0x6D6D6D},
        {"16 bits 4:4:4 white", 16, 3, masks(0xF00, 0xF0, 0xF), {0xFF, 0x0F, 0, 0}, 0xFFFFFF},
        {"16 bits empty blue mask", 16, 3, masks(0x7C00, 0x03E0, 0), {0xFF, 0x7F, 0, 0}, 0xFFFF00},
    };
    for (const auto& c : cases) {
        const auto file = MakeBmp(1, 1, c.bpp, c.compression, 0, c.pixel, c.masks);
        EXPECT_EQ(Decode(file), std::vector<uint32_t>{c.want}) << c.what;
    }
}

TEST(BMP, DamagedFiles) {
    const std::vector<uint8_t> row24 = {1, 2, 3, 0};
    // A sound file of 58 bytes, 54 of headers and one padded row, from which most of the cases
    // differ in a single field. The offsets patched below are 10 for the pixel offset, 14 for the
    // header size, 18 and 22 for width and height, 26 for planes, 28 for bits per pixel and 30 for
    // compression.
    const auto good = MakeBmp(1, 1, 24, 0, 0, row24);
    // Patches one field in a copy of the good file. Planes and bits per pixel are neighbours of
    // two bytes each, so they need bytes = 2: a four-byte write at 26 would also clear the depth
    // at 28.
    auto with = [&](size_t at, uint32_t value, int bytes = 4) {
        auto f = good;
        if (bytes == 2)
            Put16(f, at, value);
        else
            Put32(f, at, value);
        return f;
    };
    // Keeps the first n bytes, and n must not exceed the size. Of the 58 bytes, 54 leave the
    // headers without pixels and 56 leave half of the only row.
    auto truncated = [&](const std::vector<uint8_t>& f, size_t n) { return std::vector<uint8_t>(f.begin(), f.begin() + ptrdiff_t(n)); };
    const auto rle = MakeBmp(4, 4, 8, 1, 4, {4, 1, 0, 0, 4, 2});  // no end codes: the data runs out
    // Compression 3 calls for 12 bytes of masks, but the pixel offset is 54, directly after the
    // header, and only four bytes follow.
    std::vector<uint8_t> masksMissing = MakeBmp(1, 1, 16, 3, 0, {0, 0, 0, 0});
    // The red mask reads as 0x00FF0000, wholly above the 16 bits a pixel has, while green and blue
    // are the usual 5:6:5 masks.
    std::vector<uint8_t> wideMask = MakeBmp(1, 1, 16, 3, 0, {0, 0, 0, 0},
                                            {0, 0, 0xFF, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
    auto small16 = good;
    Put32(small16, 14, 12);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"signature only", truncated(good, 2)},
        {"file header only", truncated(good, 14)},
        {"header cut short", truncated(good, 40)},
        {"pixel data missing", truncated(good, 54)},
        {"pixel data short", truncated(good, 56)},
        {"offset past the end", with(10, 5000)},
        {"offset inside the file header", with(10, 14)},
        {"offset huge", with(10, 0xFFFFFFFF)},
        {"header size 0", with(14, 0)},
        {"header size 39", with(14, 39)},
        {"header size past the offset", with(14, 41)},
        {"header size huge", with(14, 0x7FFFFFFF)},
        {"small header with 16 bits", small16},
        {"width 0", with(18, 0)},
        {"width negative", with(18, 0xFFFFFFFF)},
        {"height 0", with(22, 0)},
        {"height most negative", with(22, 0x80000000)},
        {"width huge", with(18, 0x7FFFFFFF)},
        {"height huge", with(22, 0x7FFFFFFF)},
        {"both large", with(22, 0x10000, 4)},
        {"planes 2", with(26, 2, 2)},
        {"3 bits per pixel", with(28, 3, 2)},
        {"0 bits per pixel", with(28, 0, 2)},
        {"run-length 8 with 24 bits", with(30, 1)},
        {"compression 4", with(30, 4)},
        {"bit fields with 24 bits", with(30, 3)},
        {"alpha bit fields with 24 bits", with(30, 6)},
        {"PNG inside", with(30, 5)},
        {"run-length data runs out", rle},
        {"run-length top-down", [&] { auto f = rle; Put32(f, 22, uint32_t(-4)); return f; }()},
        {"bit-field masks missing", masksMissing},
        {"16-bit mask beyond 16 bits", wideMask},
    };
    for (const auto& c : cases) {
        TMemoryStream stream(c.file.data(), c.file.size());
        Buffer image;
        // Damage has to surface as this exception. A plain false return would fail the case as
        // well.
        EXPECT_THROW(GFXFile::LoadStream(image, &stream, nullptr, nullptr, 0, nullptr), EInvalidImage) << c.what;
    }
    // The untouched file loads.
    EXPECT_EQ(Decode(good), std::vector<uint32_t>{0x030201});
}

// A small file whose header claims a huge picture is refused before the
// picture is allocated: the caller's buffer stays empty.
TEST(BMP, HugeClaimsAreRefusedBeforeAllocating) {
    const std::vector<uint8_t> someBytes(68, 0x11);
    // The sizes need far more data than the file has, except for the case one row short: 2049 rows
    // of 6144 bytes are claimed and 2048 are there. The run-length cases stop without an
    // end-of-bitmap code before the top row. In the last, 255 columns in rows of four count as 63
    // rows and 3 columns, and 200 rows more make 263 of 2097152.
    struct Case {
        const char* what;
        int w, h, bpp;
        uint32_t compression;
        std::vector<uint8_t> data;
    } cases[] = {
        {"8 bits, 122-byte file", 30000, 30000, 8, 0, someBytes},
        {"24 bits", 20000, 20000, 24, 0, someBytes},
        {"1 bit", 32000, 32000, 1, 0, someBytes},
        {"24 bits, one row short", 2048, 2049, 24, 0, std::vector<uint8_t>(6144 * 2048, 0)},
        {"run-length runs that run out", 30000, 30000, 8, 1, {255, 1, 0, 0, 255, 1, 0, 0}},
        {"run-length moves that end early", 30000, 30000, 8, 1, {0, 2, 255, 255, 0, 2, 255, 255}},
        {"run-length literal cut short", 30000, 30000, 8, 1, {0, 0, 0, 9, 1, 2, 3}},
        {"4-bit run-length rows that run out", 30000, 30000, 4, 2, {4, 0x12, 0, 0, 4, 0x34, 0, 0}},
        {"run-length move past the width counts rows", 4, 1 << 21, 8, 1, {0, 2, 255, 0, 0, 2, 0, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = MakeBmp(c.w, c.h, c.bpp, c.compression, c.bpp <= 8 ? 2 : 0, c.data);
        TMemoryStream stream(file.data(), file.size());
        Buffer image;
        EXPECT_THROW(GFXFile::LoadStream(image, &stream, Bmp(), nullptr, 0, nullptr), EInvalidImage);
        EXPECT_TRUE(image.Empty());
    }
}

// Data that does describe the whole picture still loads.
TEST(BMP, RunLengthThatFinishesThePictureLoads) {
    // Run-length data is complete when it has an end-of-bitmap code or reaches the top row. In the
    // second case the first pixel leaves x at 1, and the moves add 255 rows, then 2 columns and 44
    // rows, so the last pixel lands at x = 3, row 299 from the bottom, the top right corner. In
    // the third, 1 + 9 = 10 columns become x = 2 two rows up, and the end code leaves the rest at
    // entry 0.
    struct Case {
        const char* what;
        int w, h;
        std::vector<uint8_t> data;
        uint32_t bottomLeft, topRight;
    } cases[] = {
        {"end of bitmap at once", 2000, 1000, {0, 1}, Entry(0), Entry(0)},
        {"moves reach the last row, no end code", 4, 300, {1, 1, 0, 2, 0, 255, 0, 2, 2, 44, 1, 1, 0, 0}, Entry(1), Entry(1)},
        {"a move past the width wraps to the next rows", 4, 1 << 21, {1, 1, 0, 2, 9, 0, 0, 2, 0, 255, 0, 1}, Entry(1), Entry(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = MakeBmp(c.w, c.h, 8, 1, 4, c.data);
        TMemoryStream stream(file.data(), file.size());
        Buffer image;
        ASSERT_TRUE(GFXFile::LoadStream(image, &stream, Bmp(), nullptr, 0, nullptr));
        ASSERT_EQ(image.Width(), c.w);
        ASSERT_EQ(image.Height(), c.h);
        // The bottom row is the last one in the buffer although it comes first in the file.
        EXPECT_EQ(*image.At(0, c.h - 1), c.bottomLeft);
        EXPECT_EQ(*image.At(c.w - 1, 0), c.topRight);
    }
}

TEST(BMP, TestAnswers) {
    // The negative height must be reported as 2. Each row holds 9 bytes padded to 12, which makes
    // the 24 bytes of data.
    const auto good = MakeBmp(3, -2, 24, 0, 0, std::vector<uint8_t>(24, 0));
    TMemoryStream stream(good.data(), good.size());
    GFXFile* f = Bmp();
    // Test answers 1 when the header could be described, -1 when only the signature speaks for the
    // format, and 0 when the file is too short to tell. It puts the stream back at its start, so
    // another reader can begin there.
    EXPECT_EQ(f->Test(&stream, nullptr), -1) << "the signature alone, without a descriptor";
    GFXFileDesc desc;
    EXPECT_EQ(f->Test(&stream, &desc), 1);
    EXPECT_EQ(desc.width, 3);
    EXPECT_EQ(desc.height, 2);
    EXPECT_EQ(stream.Position(), 0);
    auto odd = good;
    // The signature still matches, but 20 is no accepted header size, so the answer drops to -1
    // and the descriptor reports no images.
    Put32(odd, 14, 20);
    TMemoryStream oddStream(odd.data(), odd.size());
    EXPECT_EQ(f->Test(&oddStream, &desc), -1);
    EXPECT_EQ(desc.images, 0);
    const uint8_t shortFile[] = {'B', 'M', 0};
    TMemoryStream shortStream(shortFile, sizeof shortFile);
    EXPECT_EQ(f->Test(&shortStream, &desc), 0);
    EXPECT_EQ(shortStream.Position(), 0);
}

// Saves palette indices directly through the format object and returns the file's bytes. The
// palette holds red, green, blue triples, and the callers pass room for 256 of them.
std::vector<uint8_t> SaveIndexed(const std::vector<uint8_t>& indices, int w, int h, int bpp, int colours,
                                 const std::string& name, uint8_t* palette) {
    IndexImage index(w, h, indices);
    GFXSaveParams p;
    p.bpp = int8_t(bpp);
    p.colours = int16_t(colours);
    p.palette = palette;
    p.quality = 100;
    TMemoryStream out;
    // The stream's name decides on run-length coding: its ending has to be .rle, in upper or lower
    // case.
    out.name = name;
    EXPECT_TRUE(Bmp()->Save(index.image, &out, &p, nullptr));
    return out.bytes;
}

TEST(BMP, IndexedSavesReadBack) {
    uint8_t palette[768];
    // The same colours as Entry, so the expected pixels can be worked out from the indices alone.
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = uint8_t(i * 7);
        palette[3 * i + 1] = uint8_t(255 - i);
        palette[3 * i + 2] = uint8_t(i);
    }
    std::mt19937 random(5);
    for (const char* name : {"x.bmp", "x.rle"})
        for (int bpp : {1, 4, 8})
            for (int w : {1, 2, 3, 4, 5, 7, 8, 9, 17, 33, 300})
                for (int runs : {0, 1}) {
                    const int h = 3;
                    std::vector<uint8_t> idx(size_t(w * h));
                    // With runs set, values last about six pixels and each seventh pixel is raised
                    // by one, which mixes runs with single pixels: at 8 bits the indices begin 1,
                    // 0 0 0 0 0, 1, 2, 1 1 1 1.
                    for (size_t i = 0; i < idx.size(); ++i)
                        idx[i] = uint8_t(runs ? (i / 6 + (i % 7 == 0)) % (1 << bpp) : random() % (1u << bpp));
                    const auto file = SaveIndexed(idx, w, h, bpp, 1 << bpp, name, palette);
                    std::vector<uint32_t> want;
                    for (uint8_t i : idx) want.push_back(Entry(i));
                    EXPECT_EQ(Decode(file), want) << name << " " << bpp << " bits, width " << w;
                }
}

TEST(BMP, SavedHeaders) {
    uint8_t palette[768] = {};
    struct Case {
        int bpp;
        const char* name;
        uint32_t compression;
    } cases[] = {{4, "x.rle", 2}, {8, "X.RlE", 1}, {1, "x.rle", 0}, {8, "x.bmp", 0}, {4, "rle", 0}};
    for (const auto& c : cases) {
        const auto f = SaveIndexed(std::vector<uint8_t>(6, 1), 3, 2, c.bpp, 2, c.name, palette);
        EXPECT_EQ(Get32(f, 30), c.compression) << c.name << " " << c.bpp;
        EXPECT_EQ(Get32(f, 2), f.size()) << c.name;
        // The image size at 34 must be filled in for plain files too, and together with the pixel
        // offset it accounts for the whole file, with nothing after the pixels.
        EXPECT_EQ(Get32(f, 34) + Get32(f, 10), f.size()) << c.name;
    }
    // 200 colours: colours used 200, pixels after 200 table entries.
    const auto f = SaveIndexed(std::vector<uint8_t>(4, 199), 2, 2, 8, 200, "x.bmp", palette);
    EXPECT_EQ(Get32(f, 46), 200u);
    EXPECT_EQ(Get32(f, 10), 54u + 800);
    // Two pixels of one byte each are padded to four bytes per row.
    EXPECT_EQ(f.size(), 54u + 800 + 2 * 4);
}

TEST(BMP, RunLengthRowOf300Different) {
    std::vector<uint8_t> idx(300);
    for (int i = 0; i < 300; ++i) idx[size_t(i)] = uint8_t(i < 256 ? i : i * 3);  // no two neighbours equal
    // Equal neighbours could be written as a run, and the byte positions checked below would no
    // longer hold. At the seam, index 255 is followed by 768 mod 256 = 0.
    for (int i = 1; i < 300; ++i) ASSERT_NE(idx[size_t(i)], idx[size_t(i - 1)]);
    uint8_t palette[768] = {};
    const auto f = SaveIndexed(idx, 300, 1, 8, 256, "x.rle", palette);
    const size_t at = Get32(f, 10);
    // Guards the indexing below. The 300 pixels split into literals of 255 and 45 bytes, each with
    // a two-byte code in front and a fill byte behind because its length is odd, followed by two
    // end codes.
    ASSERT_GE(f.size(), at + 2 + 255 + 1 + 2 + 45 + 1 + 2 + 2);
    EXPECT_EQ(f[at], 0);
    EXPECT_EQ(f[at + 1], 255);
    EXPECT_EQ(f[at + 2 + 255], 0) << "fill byte after 255";
    const size_t second = at + 2 + 256;
    EXPECT_EQ(f[second], 0);
    EXPECT_EQ(f[second + 1], 45);
    const size_t end = second + 2 + 46;  // 45 bytes and a fill byte
    // After the second literal come just the end of the row and the end of the bitmap.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + ptrdiff_t(end), f.end()), (std::vector<uint8_t>{0, 0, 0, 1}));
}

TEST(BMP, TrueColourSavesReadBackAndResaveAt24) {
    TempFolder folder;
    for (int w : {1, 2, 3, 4, 5, 13}) {
        Buffer image;
        ASSERT_TRUE(image.Alloc({w, 3}));
        // Neighbouring pixels differ in each channel, so a swapped byte order or a shifted row
        // would show.
        for (int i = 0; i < w * 3; ++i) image.pixels[i] = uint32_t(i * 0x10305) & 0xFFFFFF;
        const std::string file = folder.File("t" + std::to_string(w) + ".bmp");
        ASSERT_TRUE(GFXFile::Save(image, file, nullptr, nullptr));
        Buffer back;
        GFXFileDesc desc;
        ASSERT_TRUE(GFXFile::Load(back, file, nullptr, 0, &desc));
        ASSERT_EQ(back.Width(), w);
        for (int i = 0; i < w * 3; ++i) ASSERT_EQ(back.pixels[i], image.pixels[i]) << w;
    }
    // A 32-bit bitmap saved again with the parameters its load gave.
    const std::string file = TestDataPath("bmp/32bit.bmp");
    GFXFileDesc desc;
    ASSERT_TRUE(GFXFile::Test(file, &desc));
    Buffer image;
    ASSERT_TRUE(GFXFile::Load(image, file, nullptr, 0, &desc));
    // The parameters are tried with the format the file was recognised as and with none at all.
    // The cast gives both list elements the same type, without which the list's type couldn't be
    // deduced.
    for (GFXFile* format : {desc.format, static_cast<GFXFile*>(nullptr)}) {
        GFXFileDesc d = desc;
        d.format = format;
        GFXSaveParams p;
        p = d;
        const std::string again = folder.File("again.bmp");
        ASSERT_TRUE(GFXFile::Save(image, again, nullptr, &p));
        const auto bytes = TempFolder::Read(again);
        // Byte 28 is the low byte of the depth: the 32-bit source is written back at 24 bits.
        EXPECT_EQ(bytes[28], 24);
        Buffer back;
        ASSERT_TRUE(GFXFile::Load(back, again, nullptr, 0, nullptr));
        for (int i = 0; i < 35; ++i) ASSERT_EQ(back.pixels[i], image.pixels[i]);
    }
}

bool g_stopLoad = false;
// Counts the hook's calls while stopping is switched on, so it has to be reset before each load
// that uses it.
int g_rows = 0;
// Progress hook that asks the load to stop by returning false. With g_stopLoad set, the first call
// counts to 1 and goes on, and the second counts to 2 and stops. Without it the counter isn't
// touched.
bool StopAfterTwo(int) { return !g_stopLoad || ++g_rows < 2; }

TEST(BMP, LoadStoppedKeepsRowsSoFar) {
    // The hook is shared by all loads, so the old one is kept and put back directly after the
    // load, before the results are checked.
    const auto saved = GFXFile::PrStep;
    GFXFile::PrStep = &StopAfterTwo;
    g_stopLoad = true;
    g_rows = 0;
    Buffer image;
    const bool loaded = GFXFile::Load(image, TestDataPath("bmp/24bit.bmp"), nullptr, 0, nullptr);
    GFXFile::PrStep = saved;
    // A stopped load returns false but leaves the picture at full size with the rows decoded so
    // far.
    EXPECT_FALSE(loaded);
    EXPECT_EQ(image.Height(), 5);
    const Pixels want = ReadPlainPPM(TestDataPath("bmp/c12.ppm"));
    // Rows are seven pixels wide, so 4 * 7 is the first pixel of the fifth and last row, which the
    // file stores first.
    EXPECT_EQ(image.pixels[4 * 7], want.values[4 * 7]) << "bottom row decoded";
    EXPECT_EQ(image.pixels[0], 0u) << "top row not reached";
}

TEST(BMP, BitmapFromMemory) {
    // A device-independent bitmap as the clipboard holds it: header, table, pixels.
    const auto file = MakeBmp(2, 1, 8, 0, 3, {2, 1, 0, 0});
    // Drops the 14-byte file header and keeps the 40-byte information header and three table
    // entries, 52 bytes in all. The pixels come from a stream of their own.
    const std::vector<uint8_t> info(file.begin() + 14, file.begin() + 54 + 12);
    TMemoryStream pixels(file.data() + 54 + 12, 4);
    Buffer image;
    ASSERT_TRUE(BitmapFromStream(image, info.data(), info.size(), &pixels, nullptr));
    EXPECT_EQ(image.pixels[0], Entry(2));
    EXPECT_EQ(image.pixels[1], Entry(1));
    // A table that claims more entries than the block holds is not read past it.
    auto lying = info;
    // The count of colours used lies at 46 in a file and so at 32 in this block. It now claims 256
    // entries where only three follow.
    Put32(lying, 32, 256);
    TMemoryStream again(file.data() + 54 + 12, 4);
    Buffer second;
    ASSERT_TRUE(BitmapFromStream(second, lying.data(), lying.size(), &again, nullptr));
    EXPECT_EQ(second.pixels[0], Entry(2));
    // One byte less than the header's own 40 has to be refused.
    EXPECT_THROW(BitmapFromStream(second, info.data(), 39, &again, nullptr), EInvalidImage);
}

}  // namespace

namespace {

// Goes through the static SaveStream, unlike SaveIndexed, so a true-colour picture is first
// reduced to the palette the parameters ask for. The save may write back into extra and into the
// table p.palette points to.
std::vector<uint8_t> SaveThroughRegistry(Buffer& image, GFXSaveParams& p, GFXtra32* extra = nullptr) {
    TMemoryStream out;
    out.name = "x.bmp";
    EXPECT_TRUE(GFXFile::SaveStream(image, &out, extra, &p));
    return out.bytes;
}

// Repeats a fixed number of colours, starting with black. The factor is odd, so different steps
// stay different in 24 bits. The picture needs at least as many pixels as colours for all of them
// to appear: 23 * 11 = 253 is enough for 200.
Buffer ColourImage(int w, int h, int colours) {
    Buffer b;
    EXPECT_TRUE(b.Alloc({w, h}));
    for (int i = 0; i < w * h; ++i) b.pixels[i] = (uint32_t(i % colours) * 0x3A1F5B) & 0xFFFFFF;
    return b;
}

TEST(BMPIndexed, AdaptiveDepthHoldsTheColours) {
    struct Case {
        int colours;
        int bpp;
    } cases[] = {{2, 1}, {3, 4}, {16, 4}, {17, 8}, {200, 8}};
    for (const auto& c : cases) {
        Buffer image = ColourImage(23, 11, c.colours);
        GFXSaveParams p;
        // A depth of -1 leaves the choice to the save, which takes the smallest of 1, 4 and 8 bits
        // that holds the colours: three need 4 bits and seventeen need 8. The table must then hold
        // exactly the colours present, and no pixel may change.
        p.bpp = -1;
        const auto f = SaveThroughRegistry(image, p);
        EXPECT_EQ(f[28], c.bpp) << c.colours;
        EXPECT_EQ(Get32(f, 46), uint32_t(c.colours)) << c.colours;
        Buffer back;
        Decode(f, back);
        for (int i = 0; i < 23 * 11; ++i) ASSERT_EQ(back.pixels[i], image.pixels[i]) << c.colours << " colours";
    }
}

TEST(BMPIndexed, GivenPalettes) {
    Buffer image = ColourImage(4, 4, 4);
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i);
    // A negative count means that many entries of the caller's palette are to be used as they are.
    // It is limited to what the depth can address: -300 at 8 bits gives 256, and -4 at 1 bit gives
    // 2. The value -32768 is there because its positive counterpart doesn't fit in 16 bits.
    struct Case {
        int16_t colours;
        int8_t bpp;
        uint32_t used;
    } cases[] = {{-256, 8, 256}, {-300, 8, 256}, {-4, 1, 2}, {-3, 4, 3}, {-32768, 8, 256}};
    for (const auto& c : cases) {
        GFXSaveParams p;
        p.bpp = c.bpp;
        p.colours = c.colours;
        p.palette = palette;
        const auto f = SaveThroughRegistry(image, p);
        EXPECT_EQ(Get32(f, 46), c.used) << c.colours;
        // Every pixel maps to one of the given entries.
        Buffer back;
        Decode(f, back);
        for (int i = 0; i < 16; ++i) {
            const uint32_t v = back.pixels[i];
            bool given = false;
            for (uint32_t e = 0; e < c.used; ++e)
                given |= v == (uint32_t(palette[3 * e]) << 16 | uint32_t(palette[3 * e + 1]) << 8 | palette[3 * e + 2]);
            ASSERT_TRUE(given) << c.colours << " pixel " << i;
        }
    }
}

TEST(BMPIndexed, TransparentBackgroundIsEntryZero) {
    Buffer image = ColourImage(8, 8, 5);
    GFXtra32 extra;
    // The low 24 bits hold the colour and the top byte a palette index. The index starts at 5, so
    // the check for 0 below passes only if the save has replaced it.
    extra.background = image.pixels[3] | 0x05000000;
    extra.colour = 0x01FFFFFF;
    // Here the table is an output: no negative count marks it as given, and the save fills it with
    // the palette it makes.
    uint8_t made[768];
    GFXSaveParams p;
    p.bpp = 8;
    p.transparent = true;
    p.palette = made;
    const auto f = SaveThroughRegistry(image, p, &extra);
    const size_t table = 54;
    // The file stores an entry as blue, green, red, so the bytes are put together in reverse to
    // compare with the pixel.
    EXPECT_EQ(uint32_t(f[table + 2]) << 16 | uint32_t(f[table + 1]) << 8 | f[table], image.pixels[3] & 0xFFFFFF);
    EXPECT_EQ(extra.background >> 24, 0u);
    // White needn't be in the picture, so its index must be that of the nearest entry, searched
    // among just the entries the header counts.
    const int nearest = Quantize(0xFFFFFF, made, int(Get32(f, 46)));
    EXPECT_EQ(extra.colour >> 24, uint32_t(nearest));
    EXPECT_EQ(uint32_t(made[0]) << 16 | uint32_t(made[1]) << 8 | made[2], image.pixels[3] & 0xFFFFFF)
        << "the made palette is also written to the caller's table";
}

}  // namespace
