/*
 * Tests the PCX reader and writer by comparing raw file bytes at known offsets and by loading
 * files back into pictures. Indexed images are saved with a ramp palette whose colours can be
 * computed from the index, so the expected pixels need no second decoder. Files for the reader's
 * tests are built by hand around a 128-byte header and then damaged one field at a time. The
 * format's test function is held to three answers, for readable, recognised but unsupported, and
 * foreign data.
 */
#include <cstring>

#include "classic_fixtures.h"

namespace {

using namespace classic;

// Looks the format up by its registered name, so these tests depend on that exact text.
GFXFile* Pcx() { return FormatNamed("PC PaintBrush PCX"); }

// The coded rows start right after this fixed-size header.
constexpr size_t kHeader = 128;

// Reads a 16-bit header field with the low byte first: bytes 0x6D, 0x00 give 109.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A palette whose entry i is (i, 255 - i, i * 3).
std::vector<uint8_t> RampPalette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        p[size_t(i) * 3] = uint8_t(i);
        p[size_t(i) * 3 + 1] = uint8_t(255 - i);
        // Wraps at 256, so entry 86 has blue 2. The entries still differ from each other because
        // red is the index itself.
        p[size_t(i) * 3 + 2] = uint8_t(i * 3);
    }
    return p;
}
// Must agree with RampPalette. The cast wraps blue as the byte there does and keeps it from
// spilling into green.
uint32_t RampColour(int i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint8_t(i * 3); }

GFXSaveParams IndexedParams(int bpp, std::vector<uint8_t>& palette) {
    GFXSaveParams p;
    p.bpp = int8_t(bpp);
    p.quality = 100;
    p.colours = int16_t(1 << bpp);
    // Only the address is stored, so the caller's palette has to outlive the parameters and keep
    // its size.
    p.palette = palette.data();
    return p;
}

// Four bits are stored as four planes of one bit, not as packed pixels, so bits and planes are
// checked separately.
TEST(PcxFormat, IndexedDepthsRoundTrip) {
    std::vector<uint8_t> palette = RampPalette();
    struct Case {
        int bpp, bits, planes;
    } cases[] = {{1, 1, 1}, {4, 1, 4}, {8, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        // A width of 13 is no multiple of 8, so the one-bit planes need a partly filled last byte:
        // (13 + 7) / 8 = 2 bytes per line, against 13 at 8 bits.
        const int w = 13, h = 3;
        IndexImage index(w, h);
        Picture expected{w, h, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The remainder keeps the index within the depth. At x = 2, y = 1 the sum is 17,
                // which gives 1 at both 1 and 4 bits and 17 at 8 bits.
                const int i = (x * 7 + y * 3) % (1 << c.bpp);
                index.Row(y)[x] = uint8_t(i);
                expected.pixels.push_back(RampColour(i));
            }
        const std::vector<uint8_t> file = SaveBytes(Pcx(), index.image, IndexedParams(c.bpp, palette));
        ASSERT_GT(file.size(), kHeader);
        EXPECT_EQ(file[3], c.bits);
        EXPECT_EQ(file[65], c.planes);
        EXPECT_EQ(Word(file, 66), c.bits == 8 ? w : (w + 7) / 8);
        // The header carries the first entries of the palette (all 16 at 8 bits).
        const size_t headerEntries = c.bpp == 8 ? 16 : size_t(1) << c.bpp;
        EXPECT_EQ(0, std::memcmp(file.data() + 16, palette.data(), headerEntries * 3));
        if (c.bpp == 8) {
            ASSERT_GT(file.size(), kHeader + 769);
            // The full palette is the last 769 bytes of the file: the mark 12, then 256 triples.
            EXPECT_EQ(file[file.size() - 769], 12);
            EXPECT_EQ(0, std::memcmp(file.data() + file.size() - 768, palette.data(), 768));
        }
        Buffer back;
        GFXFileDesc desc;
        // Room for 256 entries at any depth, filled with a value that shows whether the loader
        // wrote the palette.
        std::vector<uint8_t> loadedPalette(768, 0xEE);
        desc.paletteData = loadedPalette.data();
        ASSERT_TRUE(LoadBytes(back, file, Pcx(), nullptr, &desc));
        EXPECT_EQ(PictureOf(back), expected);
        EXPECT_EQ(0, std::memcmp(loadedPalette.data(), palette.data(), c.bpp == 8 ? 768 : headerEntries * 3));
    }
}

TEST(PcxFormat, TrueColourIsThreePlanesRedGreenBlue) {
    Buffer image;
    ASSERT_TRUE(image.Alloc({1, 1}));
    *image.pixels = 0x07112233;
    TMemoryStream stream;
    stream.name = "one.pcx";
    ASSERT_TRUE(GFXFile::SaveStream(image, &stream, nullptr, nullptr));  // bpp 0 becomes 24
    const std::vector<uint8_t>& file = stream.bytes;
    // One pixel gives one byte per plane. All three are below 0xC0 and stand for themselves, and
    // no palette follows. The tag byte 0x07 is not stored.
    ASSERT_EQ(file.size(), kHeader + 3);
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[65], 3);
    EXPECT_EQ(file[kHeader], 0x11);
    EXPECT_EQ(file[kHeader + 1], 0x22);
    EXPECT_EQ(file[kHeader + 2], 0x33);

    Buffer pattern;
    FillPattern(pattern, 70, 9, 0x04000000);
    const std::vector<uint8_t> big = SaveBytes(Pcx(), pattern, GFXSaveParams{[] {
                                                   GFXSaveParams p;
                                                   p.bpp = 24;
                                                   return p;
                                               }()});
    Buffer back;
    ASSERT_TRUE(LoadBytes(back, big, Pcx()));
    // A 24-bit file has no place for the tag byte, so the original is compared through a mask of
    // the colour bits.
    EXPECT_EQ(PictureOf(back), PictureOf(pattern, 0xFFFFFF));
}

// A byte of 0xC0 or more is a count in its low six bits, followed by the value. A run therefore
// holds 63 at most: 200 is three runs of 63 and one of 11, coded 0xCB. A lone 0xC5 needs a run of
// one, or it would be read as a count.
TEST(PcxFormat, RunLengthCoding) {
    std::vector<uint8_t> palette = RampPalette();
    struct Case {
        const char* what;
        std::vector<uint8_t> row;
        std::vector<uint8_t> coded;
    } cases[] = {
        {"literal of 0xC0 or more", {0xC5}, {0xC1, 0xC5}},
        {"200 equal bytes", std::vector<uint8_t>(200, 7), {0xFF, 7, 0xFF, 7, 0xFF, 7, 0xCB, 7}},
        {"64 equal bytes", std::vector<uint8_t>(64, 9), {0xFF, 9, 9}},
        {"pairs stay literal", {1, 1, 2, 3, 3, 3}, {1, 1, 2, 0xC3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int w = int(c.row.size());
        IndexImage index(w, 1);
        std::memcpy(index.Row(0), c.row.data(), c.row.size());
        const std::vector<uint8_t> file = SaveBytes(Pcx(), index.image, IndexedParams(8, palette));
        // Header, coded row, and mark with palette must account for the whole file, so padding
        // would fail here.
        ASSERT_EQ(file.size(), kHeader + c.coded.size() + 769);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + kHeader, file.end() - 769), c.coded);
    }
}

TEST(PcxFormat, OriginTravelsInTheExtraData) {
    Buffer image;
    FillPattern(image, 100, 50);
    GFXtra32 extra{10, 20, 0, 0};
    GFXSaveParams params;
    params.bpp = 24;
    const std::vector<uint8_t> file = SaveBytes(Pcx(), image, params, &extra);
    // The header stores inclusive corners: 10 + 100 - 1 = 109 and 20 + 50 - 1 = 69. The loader has
    // to subtract the origin again to get back 100 x 50.
    EXPECT_EQ(Word(file, 4), 10);
    EXPECT_EQ(Word(file, 6), 20);
    EXPECT_EQ(Word(file, 8), 109);
    EXPECT_EQ(Word(file, 10), 69);
    EXPECT_EQ(Word(file, 12), 100);
    EXPECT_EQ(Word(file, 68), 1);
    GFXtra32 loaded{};
    Buffer back;
    ASSERT_TRUE(LoadBytes(back, file, Pcx(), &loaded));
    EXPECT_EQ(back.Width(), 100);
    EXPECT_EQ(back.Height(), 50);
    EXPECT_EQ(loaded.x, 10);
    EXPECT_EQ(loaded.y, 20);
}

// Answer 1 means readable, -1 a PCX of an unsupported depth, and 0 not a PCX. For -1 the
// description is still filled in: bpp is bits times planes, a palette is reported up to 8 bits,
// and a palette info of 2 clears the colour flag.
TEST(PcxFormat, TestAnswersForVariants) {
    std::vector<uint8_t> header(kHeader, 0);
    header[0] = 10;
    header[2] = 1;
    header[8] = 3;  // xmax: width 4
    header[10] = 1;  // ymax: height 2
    header[66] = 4;
    struct Case {
        uint8_t bits, planes;
        uint16_t paletteInfo;
        int answer;
        uint8_t bpp, palette, colour;
    } cases[] = {
        {8, 3, 1, 1, 24, 0, 1}, {8, 1, 1, 1, 8, 1, 1}, {8, 1, 2, 1, 8, 1, 0}, {1, 4, 1, 1, 4, 1, 1},
        {1, 1, 2, 1, 1, 1, 0},  {2, 1, 1, -1, 2, 1, 1}, {4, 1, 1, -1, 4, 1, 1}, {8, 2, 1, -1, 16, 0, 1},
        {1, 5, 1, -1, 5, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bits) << " bits, " << int(c.planes) << " planes");
        std::vector<uint8_t> file = header;
        file[3] = c.bits;
        file[65] = c.planes;
        file[68] = uint8_t(c.paletteInfo);
        GFXFileDesc desc;
        EXPECT_EQ(TestBytes(Pcx(), file, &desc), c.answer);
        EXPECT_EQ(desc.width, 4);
        EXPECT_EQ(desc.height, 2);
        EXPECT_EQ(desc.bpp, c.bpp);
        EXPECT_EQ(desc.palette, c.palette);
        EXPECT_EQ(desc.colour, c.colour);
        // Only a file that can be read counts as holding an image.
        EXPECT_EQ(desc.images, c.answer == 1 ? 1 : 0);
    }
    header[0] = 11;
    EXPECT_EQ(TestBytes(Pcx(), header), 0);
    EXPECT_EQ(TestBytes(Pcx(), std::vector<uint8_t>(header.begin(), header.begin() + 100)), 0);
}

// A valid 8-bit file of 4 x 2 pixels, with the rows coded as single runs.
std::vector<uint8_t> EightBitFile() {
    std::vector<uint8_t> file(kHeader, 0);
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    file[8] = 3;
    file[10] = 1;
    file[65] = 1;
    file[66] = 4;
    // 0xC4 is a run of four, so each pair codes one full row, of index 1 and then of index 2.
    const uint8_t rows[] = {0xC4, 1, 0xC4, 2};
    file.insert(file.end(), rows, rows + 4);
    file.push_back(12);
    const std::vector<uint8_t> palette = RampPalette();
    file.insert(file.end(), palette.begin(), palette.end());
    return file;
}

TEST(PcxFormat, EightBitFileDecodes) {
    Buffer image;
    ASSERT_TRUE(LoadBytes(image, EightBitFile(), Pcx()));
    const uint32_t a = RampColour(1), b = RampColour(2);
    EXPECT_EQ(PictureOf(image), (Picture{4, 2, {a, a, a, a, b, b, b, b}}));
}

TEST(PcxFormat, DamagedFilesAreInvalid) {
    const std::vector<uint8_t> good = EightBitFile();
    // Both helpers change a fresh copy, so each case has just its own damage on top of a valid
    // file.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> f = good;
        f[at] = value;
        return f;
    };
    auto without = [&](size_t from, size_t count) {
        std::vector<uint8_t> f = good;
        f.erase(f.begin() + ptrdiff_t(from), f.begin() + ptrdiff_t(from + count));
        return f;
    };
    // A count of 0xC5 asks for five bytes in a row of four. Offset kHeader + 4 is the palette
    // mark, as the two rows take four bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"half a header", std::vector<uint8_t>(good.begin(), good.begin() + 64)},
        {"not manufacturer 10", with(0, 9)},
        {"not run-length coded", with(2, 0)},
        {"2 bits per plane", with(3, 2)},
        {"two 8-bit planes", with(65, 2)},
        {"bytes per line below the width", with(66, 3)},
        {"no bytes per line", with(66, 0)},
        {"palette mark missing", with(kHeader + 4, 11)},
        {"palette cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"no palette at all", std::vector<uint8_t>(good.begin(), good.begin() + kHeader + 4)},
        {"run longer than the row", with(kHeader, 0xC5)},
        {"a row missing", without(kHeader + 2, 2)},
        {"huge height, no data", [&] {
             std::vector<uint8_t> f = with(10, 0xFE);
             // Together with the low byte this makes ymax 0xFFFE, so the height is 65535 while
             // only two rows of data follow.
             f[11] = 0xFF;
             return f;
         }()},
        {"huge width and height", [&] {
             std::vector<uint8_t> f = good;
             f[8] = f[9] = f[10] = f[11] = 0xFE;
             // The corners 0xFEFE give 65279 x 65279. The bytes per line go up to 65535 so that
             // they are not below the width, which is a case of its own above.
             f[66] = f[67] = 0xFF;
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer image;
        EXPECT_THROW(LoadBytes(image, c.bytes, Pcx()), EInvalidImage);
    }
}

TEST(PcxFormat, StoppedLoadAndSaveReturnFalse) {
    std::vector<uint8_t> palette = RampPalette();
    IndexImage index(5, 2);
    const std::vector<uint8_t> file = SaveBytes(Pcx(), index.image, IndexedParams(8, palette));
    // It is passed to no call and works by being alive, so it must come after SaveBytes has
    // written the complete file.
    StopAtFirstStep stop;
    Buffer back;
    GFXtra32 extra{};
    EXPECT_FALSE(LoadBytes(back, file, Pcx(), &extra));
    TMemoryStream out;
    GFXSaveParams params = IndexedParams(8, palette);
    EXPECT_FALSE(Pcx()->Save(index.image, &out, &params, nullptr));
}

}  // namespace
