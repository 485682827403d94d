/*
 * Checks the Targa format from both sides: what its writer puts into a file byte by byte, and what
 * its reader makes of files built by hand. Saved files are compared at fixed offsets and then
 * loaded again, so an error shared by writer and reader still shows in the bytes. The hand-built
 * files come from TgaFile, which writes a header without judging it and so can also make variants
 * and damage that a writer would not produce. Further tests cover the answers of the format's
 * recognition step, an empty picture and operations stopped half-way.
 */
#include <cstring>

#include "classic_fixtures.h"

namespace {

using namespace classic;

GFXFile* Tga() { return FormatNamed("TrueVision Targa"); }

// Sizes of the parts in file order; the coded pixels lie between the map and the footer. An 8-bit
// file has its pixels from 18 + 8 + 768 = 794 on, a 24-bit file has no map and starts them at 26.
constexpr size_t kHeader = 18, kId = 8, kMap = 768, kFooter = 26;
// The array has 18 bytes: 17 characters and the closing zero, which belongs to the signature in
// the file and is compared too.
const char kSignature[] = "TRUEVISION-XFILE.";

// Low byte first, whatever the byte order of the machine.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

std::vector<uint8_t> RampPalette() {
    std::vector<uint8_t> p(768);
    // Entry i starts at 21 * i, modulo 256, and its channels are 7 apart: entry 1 is 21, 28, 35.
    // No two entries are alike, and swapped red and blue would show.
    for (int i = 0; i < 768; ++i) p[size_t(i)] = uint8_t(i * 7);
    return p;
}

// The parameters keep a bare pointer into the palette, so the caller's vector must outlive the
// save and must not be resized before it. Taking a non-const reference keeps a temporary from
// being passed.
GFXSaveParams Indexed(std::vector<uint8_t>& palette) {
    GFXSaveParams p;
    p.bpp = 8;
    p.quality = 100;
    p.colours = 256;
    p.palette = palette.data();
    return p;
}

// A header byte with the top bit set repeats the next pixel, one with it clear is followed by raw
// pixels; the low seven bits hold the count less one. So 0x82 repeats three times and 0x02 brings
// three raw pixels. Runs of three or more are repeated, while a pair stays raw: AAB becomes 0x02 A
// A B. A row of 200 equal pixels splits into 0xFF for 128 and 0xC7 for the other 72.
TEST(TgaFormat, RowCodingAtEightBits) {
    std::vector<uint8_t> palette = RampPalette();
    constexpr uint8_t A = 1, B = 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> row;
        std::vector<uint8_t> coded;
    } cases[] = {
        {"AAAB", {A, A, A, B}, {0x82, A, 0x00, B}},
        {"AAB", {A, A, B}, {0x02, A, A, B}},
        {"one pixel", {A}, {0x00, A}},
        {"ends in 200 equal", std::vector<uint8_t>(200, A), {0xFF, A, 0xC7, A}},
        {"130 equal then B", [&] {
             // 128 of the 130 fill one repeat packet. The two left over are only a pair, so they
             // join the B in a raw packet of three.
             std::vector<uint8_t> r(130, A);
             r.push_back(B);
             return r;
         }(),
         {0xFF, A, 0x02, A, A, B}},
        {"129 equal", std::vector<uint8_t>(129, A), {0xFF, A, 0x80, A}},
        {"ends in a pair after a run", {B, B, B, A, A}, {0x82, B, 0x01, A, A}},
        {"129 raw", [] {
             std::vector<uint8_t> r;
             for (int i = 0; i < 129; ++i) r.push_back(uint8_t(i));
             return r;
         }(),
         [] {
             // 0x7F is the largest raw header, 128 pixels, so the values 0 to 127 go into the
             // first packet and the last pixel, 128, needs a packet of its own.
             std::vector<uint8_t> c = {0x7F};
             for (int i = 0; i < 128; ++i) c.push_back(uint8_t(i));
             c.push_back(0x00);
             c.push_back(128);
             return c;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexImage index(int(c.row.size()), 1);
        std::memcpy(index.Row(0), c.row.data(), c.row.size());
        const std::vector<uint8_t> file = SaveBytes(Tga(), index.image, Indexed(palette));
        // The exact size is checked first, since the slice below relies on both the start and the
        // footer lying inside the file. AAAB gives 794 + 4 + 26 = 824 bytes.
        const size_t start = kHeader + kId + kMap;
        ASSERT_EQ(file.size(), start + c.coded.size() + kFooter);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + start, file.end() - kFooter), c.coded);

        Buffer back;
        ASSERT_TRUE(LoadBytes(back, file, Tga()));
        Picture expected{int(c.row.size()), 1, {}};
        for (uint8_t i : c.row)
            expected.pixels.push_back(uint32_t(palette[i * 3u]) << 16 | uint32_t(palette[i * 3u + 1]) << 8 |
                                      palette[i * 3u + 2]);
        EXPECT_EQ(PictureOf(back), expected);
    }
}

TEST(TgaFormat, EightBitFileLayout) {
    std::vector<uint8_t> palette = RampPalette();
    IndexImage index(3, 2);
    // The negative x has to survive an unsigned 16-bit field: -7 is stored as 0xFFF9 and read back
    // through int16_t.
    GFXtra32 extra{-7, 300, 0, 0};
    const std::vector<uint8_t> file = SaveBytes(Tga(), index.image, Indexed(palette), &extra);
    ASSERT_GT(file.size(), kHeader + kId + kMap + kFooter);
    EXPECT_EQ(file[0], 8);
    EXPECT_EQ(file[1], 1);
    // Type 9 is a colour-mapped picture with coded rows; the 0x20 in byte 17 says that the top row
    // comes first.
    EXPECT_EQ(file[2], 9);
    EXPECT_EQ(Word(file, 3), 0);
    EXPECT_EQ(Word(file, 5), 256);
    EXPECT_EQ(file[7], 24);
    EXPECT_EQ(int16_t(Word(file, 8)), -7);
    EXPECT_EQ(Word(file, 10), 300);
    EXPECT_EQ(Word(file, 12), 3);
    EXPECT_EQ(Word(file, 14), 2);
    EXPECT_EQ(file[16], 8);
    EXPECT_EQ(file[17], 0x20);
    // Eight bytes are compared, the closing zero included, which agrees with the id length of 8 in
    // byte 0.
    EXPECT_EQ(0, std::memcmp(file.data() + kHeader, "BRENMOR", 8));
    for (size_t i = 0; i < 256; ++i) {
        // The file keeps each entry blue first, the palette in memory red first. Green stays in
        // the middle and is covered by comparing the whole loaded palette below.
        EXPECT_EQ(file[kHeader + kId + i * 3], palette[i * 3 + 2]);
        EXPECT_EQ(file[kHeader + kId + i * 3 + 2], palette[i * 3]);
    }
    GFXtra32 loaded{};
    GFXFileDesc desc;
    std::vector<uint8_t> loadedPalette(768);
    // The loader writes the palette through this pointer, so the 768 bytes must be there before
    // the load.
    desc.paletteData = loadedPalette.data();
    Buffer back;
    ASSERT_TRUE(LoadBytes(back, file, Tga(), &loaded, &desc));
    EXPECT_EQ(loaded.x, -7);
    EXPECT_EQ(loaded.y, 300);
    EXPECT_EQ(loadedPalette, palette);
}

TEST(TgaFormat, TrueColourFileLayoutAndRoundTrip) {
    Buffer image;
    FillPattern(image, 150, 7, 0x04000000);
    // Columns 20 to 149 make 130 equal pixels, more than the 128 that one packet can repeat.
    for (int x = 20; x < 160 && x < 150; ++x) *image.At(x, 3) = 0x00123456;  // a long run
    TMemoryStream stream;
    stream.name = "deep.tga";
    ASSERT_TRUE(GFXFile::SaveStream(image, &stream, nullptr, nullptr));  // bpp 0 becomes 24
    const std::vector<uint8_t>& file = stream.bytes;
    ASSERT_GT(file.size(), kHeader + kId + kFooter);
    EXPECT_EQ(file[1], 0);
    EXPECT_EQ(file[2], 10);
    EXPECT_EQ(Word(file, 5), 0);
    EXPECT_EQ(file[16], 24);
    EXPECT_EQ(file[17], 0x20);
    EXPECT_EQ(0, std::memcmp(file.data() + kHeader, "BRENMOR", 8));
    EXPECT_EQ(0, std::memcmp(file.data() + file.size() - 18, kSignature, 18));
    // The footer is 26 bytes: two four-byte offsets, both zero here, and the 18 bytes of the
    // signature.
    EXPECT_EQ(std::vector<uint8_t>(file.end() - 26, file.end() - 18), std::vector<uint8_t>(8, 0));
    Buffer back;
    ASSERT_TRUE(LoadBytes(back, file, Tga()));
    // Three bytes per pixel leave no place for the top byte of a pixel in memory, so the original
    // is compared under the mask 0xFFFFFF.
    EXPECT_EQ(PictureOf(back), PictureOf(image, 0xFFFFFF));
}

TEST(TgaFormat, ThirtyTwoBitFileSavesAgainAtTwentyFourBits) {
    const std::vector<uint8_t> bytes = Fixture("im32.tga");
    Buffer image;
    GFXFileDesc desc;
    // No format is passed, so the loader has to recognise the file by itself; the next check
    // confirms which format it chose.
    ASSERT_TRUE(LoadBytes(image, bytes, nullptr, nullptr, &desc));
    ASSERT_EQ(desc.format, Tga());
    GFXSaveParams params;
    params = desc;
    EXPECT_EQ(params.bpp, 24);
    TMemoryStream stream;
    stream.name = "again.tga";
    ASSERT_TRUE(GFXFile::SaveStream(image, &stream, nullptr, &params));
    EXPECT_EQ(stream.bytes[16], 24);
    Buffer back;
    ASSERT_TRUE(LoadBytes(back, stream.bytes, Tga()));
    EXPECT_EQ(PictureOf(back), PictureOf(image));
}

// A Targa file: header fields, then the given map and pixel bytes.
std::vector<uint8_t> TgaFile(int mapType, int type, int first, int length, int entryBits, int w, int h, int depth,
                             int descriptor, std::vector<uint8_t> map, std::vector<uint8_t> data) {
    // The id length and both origins are zero, and no footer follows. Two-byte fields go in low
    // byte first, and the casts keep just the low bits: a width of 0xFFFF becomes FF FF. Values
    // are not checked, so a caller can ask for an illegal header.
    std::vector<uint8_t> f = {0,
                              uint8_t(mapType),
                              uint8_t(type),
                              uint8_t(first),
                              uint8_t(first >> 8),
                              uint8_t(length),
                              uint8_t(length >> 8),
                              uint8_t(entryBits),
                              0,
                              0,
                              0,
                              0,
                              uint8_t(w),
                              uint8_t(w >> 8),
                              uint8_t(h),
                              uint8_t(h >> 8),
                              uint8_t(depth),
                              uint8_t(descriptor)};
    f.insert(f.end(), map.begin(), map.end());
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// Five-bit channels are widened by repeating their top bits: 0xC210 has 16 in each channel once
// its top bit is ignored, and 16 becomes 128 + 4 = 0x84. In the first case the map starts at entry
// 16, so indices 16 and 17 take its two entries, red and blue, and index 3, below the start, gives
// black. The fourth byte of a 32-bit map entry does not reach the pixel.
TEST(TgaFormat, DecodesVariantsTheWritersMissed) {
    // In the bottom-up case the packet 0x82 10 covers the two pixels of the bottom row and the
    // first of the top row, so rows may not be decoded as if each began a new packet. With
    // descriptor 0x30 the pixels run from right to left: 1, 2, 2 in the file is 2, 2, 1 on screen.
    // A map in a true colour file is not used, but its 6 bytes must be stepped over to reach the
    // pixel.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        Picture expected;
    } cases[] = {
        {"colour map from entry 16, 16-bit entries",
         TgaFile(1, 1, 16, 2, 16, 3, 1, 8, 0x20, {0x00, 0x7C, 0x1F, 0x00}, {16, 17, 3}),
         {3, 1, {0xFF0000, 0x0000FF, 0}}},
        {"32-bit colour map entries", TgaFile(1, 1, 0, 1, 32, 1, 1, 8, 0x20, {1, 2, 3, 4}, {0}), {1, 1, {0x030201}}},
        {"15-bit true colour", TgaFile(0, 2, 0, 0, 0, 2, 1, 15, 0x20, {}, {0xFF, 0x7F, 0x10, 0xC2}),
         {2, 1, {0xFFFFFF, 0x848484}}},
        {"1-bit grey", TgaFile(0, 3, 0, 0, 0, 2, 1, 1, 0x20, {}, {0, 1}), {2, 1, {0, 0xFFFFFF}}},
        {"repeat packet across rows, bottom-up",
         TgaFile(0, 11, 0, 0, 0, 2, 2, 8, 0x00, {}, {0x82, 10, 0x00, 20}), {2, 2, {10 * 0x010101u, 20 * 0x010101u,
                                                                                   10 * 0x010101u, 10 * 0x010101u}}},
        {"coded right to left", TgaFile(0, 11, 0, 0, 0, 3, 1, 8, 0x30, {}, {0x00, 1, 0x81, 2}),
         {3, 1, {0x020202, 0x020202, 0x010101}}},
        {"colour map skipped for true colour", TgaFile(1, 2, 0, 2, 24, 1, 1, 24, 0x20, {9, 9, 9, 9, 9, 9}, {1, 2, 3}),
         {1, 1, {0x030201}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer image;
        ASSERT_TRUE(LoadBytes(image, c.file, Tga()));
        EXPECT_EQ(PictureOf(image), c.expected);
    }
}

TEST(TgaFormat, GreyTables) {
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; ++i) data[size_t(i)] = uint8_t(i);
    Buffer image;
    ASSERT_TRUE(LoadBytes(image, TgaFile(0, 3, 0, 0, 0, 256, 1, 8, 0x20, {}, data), Tga()));
    // Each grey goes into all three channels: 18 becomes 0x121212.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(image.pixels[i], uint32_t(i) * 0x010101u);
}

TEST(TgaFormat, BottomUpFileIntoASmallerBufferShowsTheTopRows) {
    // 2 x 3 raw grey, bottom row first: rows 3, 2, 1 from the top are 30, 20, 10.
    const std::vector<uint8_t> file = TgaFile(0, 3, 0, 0, 0, 2, 3, 8, 0x00, {}, {30, 31, 20, 21, 10, 11});
    Buffer image;
    // Allocated before the load, so the picture has to fit into these two rows. The file begins
    // with the bottom row, 30 and 31, which is the one that has no place.
    ASSERT_TRUE(image.Alloc({2, 2}));
    ASSERT_TRUE(LoadBytes(image, file, Tga()));
    EXPECT_EQ(PictureOf(image), (Picture{2, 2, {10 * 0x010101u, 11 * 0x010101u, 20 * 0x010101u, 21 * 0x010101u}}));
    // The same coded: the skipped rows' packets are moved past.
    const std::vector<uint8_t> coded = TgaFile(0, 11, 0, 0, 0, 2, 3, 8, 0x00, {}, {0x81, 30, 0x03, 20, 21, 10, 11});
    // The packet 0x81 30 fills the bottom row and is dropped, yet its bytes must be read to find
    // the next one. The raw packet 0x03 then holds both rows that are kept.
    Buffer small;
    ASSERT_TRUE(small.Alloc({2, 2}));
    ASSERT_TRUE(LoadBytes(small, coded, Tga()));
    EXPECT_EQ(PictureOf(small), (Picture{2, 2, {10 * 0x010101u, 11 * 0x010101u, 20 * 0x010101u, 21 * 0x010101u}}));
}

// The expected answers are 1 for a file that can be loaded, -1 for one taken as Targa but not
// loadable, and 0 for no match. An unaccepted image type is still taken as Targa when the footer
// is there, but not in the 44-byte file; the longer one has 18 + 10 + 26 = 54 bytes. A map from
// entry 200 with 57 entries ends at 257 and is refused.
TEST(TgaFormat, TestAnswers) {
    std::vector<uint8_t> footer(26, 0);
    std::memcpy(footer.data() + 8, kSignature, 18);
    std::vector<uint8_t> unacceptedWithFooter = TgaFile(0, 4, 0, 0, 0, 5, 6, 24, 0x20, {}, std::vector<uint8_t>(10));
    unacceptedWithFooter.insert(unacceptedWithFooter.end(), footer.begin(), footer.end());
    std::vector<uint8_t> shortWithFooter = TgaFile(0, 4, 0, 0, 0, 5, 6, 24, 0x20, {}, {});
    shortWithFooter.insert(shortWithFooter.end(), footer.begin(), footer.end());  // 44 bytes
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int answer;
        // Bits of one channel, not of a pixel: 5 for 15 and 16 bits, 4 for four-bit grey, and 0
        // when the file is no match.
        uint8_t bitsPerChannel;
    } cases[] = {
        {"true colour", TgaFile(0, 2, 0, 0, 0, 5, 6, 24, 0x20, {}, {}), 1, 8},
        {"16-bit", TgaFile(0, 10, 0, 0, 0, 5, 6, 16, 0, {}, {}), 1, 5},
        {"mapped, 15-bit entries", TgaFile(1, 9, 0, 2, 15, 5, 6, 8, 0, {}, {}), 1, 5},
        {"grey", TgaFile(0, 3, 0, 0, 0, 5, 6, 4, 0, {}, {}), 1, 4},
        {"interleaved", TgaFile(0, 2, 0, 0, 0, 5, 6, 24, 0x40, {}, {}), -1, 8},
        {"unaccepted, with footer", unacceptedWithFooter, -1, 8},
        {"unaccepted, footer in a 44-byte file", shortWithFooter, 0, 0},
        {"map past 256 entries", TgaFile(1, 1, 200, 57, 24, 5, 6, 8, 0, {}, {}), 0, 0},
        {"12-bit true colour", TgaFile(0, 2, 0, 0, 0, 5, 6, 12, 0, {}, {}), 0, 0},
        {"type 4", TgaFile(0, 4, 0, 0, 0, 5, 6, 8, 0, {}, {}), 0, 0},
        {"short header", {0, 0, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFXFileDesc desc;
        EXPECT_EQ(TestBytes(Tga(), c.file, &desc), c.answer);
        EXPECT_EQ(desc.bitsPerChannel, c.bitsPerChannel);
        EXPECT_EQ(desc.images, c.answer == 1 ? 1 : 0);
        // The size is reported for -1 as well, so a caller can describe a picture that it cannot
        // load.
        if (c.answer != 0) {
            EXPECT_EQ(desc.width, 5);
            EXPECT_EQ(desc.height, 6);
        }
    }
}

// Running out of bytes must surface as EInvalidImage here, not as the read error of the stream
// below. The hand-built files have no footer, whose bytes could otherwise stand in for the pixels
// cut off. The huge raw picture would need 65535 * 65535 * 4 bytes, about 17 GB, from a file with
// 64 bytes of data, and has to be refused as damaged, not reported as lack of memory.
TEST(TgaFormat, DamagedFilesAreInvalid) {
    const std::vector<uint8_t> raw = TgaFile(0, 2, 0, 0, 0, 2, 2, 24, 0x20, {}, std::vector<uint8_t>(12, 7));
    // 0x83 repeats one pixel four times and so fills the whole 2 x 2 picture; without its last
    // byte even that one pixel is incomplete.
    const std::vector<uint8_t> coded = TgaFile(0, 10, 0, 0, 0, 2, 2, 24, 0x20, {}, {0x83, 1, 2, 3});
    std::vector<uint8_t> idPastEnd = raw;
    // The file has 18 + 12 = 30 bytes, so an id of 255 bytes reaches far beyond its end.
    idPastEnd[0] = 255;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short header", std::vector<uint8_t>(raw.begin(), raw.begin() + 17)},
        {"image type 4", TgaFile(0, 4, 0, 0, 0, 2, 2, 24, 0x20, {}, std::vector<uint8_t>(12))},
        {"colour map type 2", TgaFile(2, 2, 0, 0, 0, 2, 2, 24, 0x20, {}, std::vector<uint8_t>(12))},
        {"map past 256 entries", TgaFile(1, 1, 255, 2, 24, 1, 1, 8, 0x20, std::vector<uint8_t>(6), {0})},
        {"mapped with 9-bit indices", TgaFile(1, 1, 0, 2, 24, 1, 1, 9, 0x20, std::vector<uint8_t>(6), {0, 0})},
        {"map entries of 8 bits", TgaFile(1, 1, 0, 2, 8, 1, 1, 8, 0x20, {0, 0}, {0})},
        {"interleaved rows", TgaFile(0, 2, 0, 0, 0, 2, 2, 24, 0xA0, {}, std::vector<uint8_t>(12))},
        {"raw pixels cut short", std::vector<uint8_t>(raw.begin(), raw.end() - 1)},
        {"coded pixels cut short", std::vector<uint8_t>(coded.begin(), coded.end() - 1)},
        {"colour map cut short", TgaFile(1, 1, 0, 256, 24, 1, 1, 8, 0x20, std::vector<uint8_t>(100), {})},
        {"image id past the end", idPastEnd},
        {"huge raw picture", TgaFile(0, 2, 0, 0, 0, 0xFFFF, 0xFFFF, 32, 0x20, {}, std::vector<uint8_t>(64))},
        {"huge coded picture", TgaFile(0, 10, 0, 0, 0, 0xFFFF, 0xFFFF, 32, 0x00, {}, {0xFF, 1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer image;
        EXPECT_THROW(LoadBytes(image, c.bytes, Tga()), EInvalidImage);
    }
}

TEST(TgaFormat, EmptyImageHasTypeZeroAndAFooter) {
    Buffer empty;
    GFXSaveParams params;
    params.bpp = 24;
    const std::vector<uint8_t> file = SaveBytes(Tga(), empty, params);
    // 18 + 8 + 26 = 52 bytes: header, id and footer with nothing between them.
    ASSERT_EQ(file.size(), kHeader + kId + kFooter);
    EXPECT_EQ(file[2], 0);
    EXPECT_EQ(Word(file, 12), 0);
}

TEST(TgaFormat, StoppedLoadAndSaveReturnFalseAndAStoppedSaveHasNoFooter) {
    Buffer image;
    FillPattern(image, 5, 4);
    GFXSaveParams params;
    params.bpp = 24;
    // Saved before stop is created, because the load below needs a complete file.
    const std::vector<uint8_t> file = SaveBytes(Tga(), image, params);
    StopAtFirstStep stop;
    Buffer back;
    GFXtra32 extra{};
    EXPECT_FALSE(LoadBytes(back, file, Tga(), &extra));
    TMemoryStream out;
    EXPECT_FALSE(Tga()->Save(image, &out, &params, nullptr));
    // A footer would make the half-written file look finished. The subtraction relies on at least
    // 18 bytes having been written before the stop, which the header alone provides.
    EXPECT_NE(0, std::memcmp(out.bytes.data() + out.bytes.size() - 18, kSignature, 18));
}

}  // namespace
