// Fixtures written by netpbm and ImageMagick decode to the pixels those tools
// decode them to (NAME.expect.ppm beside each fixture).
#include "classic_fixtures.h"

namespace {

using namespace classic;

// One fixture with what its format must report. The format string has to equal the registered name
// in full, because FormatNamed compares whole names.
struct FixtureCase {
    const char* file;
    const char* format;
    uint8_t bpp;     // as the format's Test reports it
    uint8_t palette;
};

// The depth is that of the stored pixels, so planar files report 3 or 5 as well. Grey Targa files
// have 8 bits but no palette, which sets them apart from the colour-mapped ones.
const FixtureCase kFixtures[] = {
    {"pcx24.pcx", "PC PaintBrush PCX", 24, 0},       {"pcx8.pcx", "PC PaintBrush PCX", 8, 1},
    {"pcx4p.pcx", "PC PaintBrush PCX", 4, 1},        {"pcx3p.pcx", "PC PaintBrush PCX", 3, 1},
    {"pcx2p.pcx", "PC PaintBrush PCX", 2, 1},        {"pcx1.pcx", "PC PaintBrush PCX", 1, 1},
    {"im24.pcx", "PC PaintBrush PCX", 24, 0},        {"im8.pcx", "PC PaintBrush PCX", 8, 1},
    {"ilbm1.iff", "Amiga IFF", 1, 1},                {"ilbm4.iff", "Amiga IFF", 4, 1},
    {"ilbm4_raw.iff", "Amiga IFF", 4, 1},            {"ilbm4_mask.iff", "Amiga IFF", 4, 1},
    {"ilbm5.iff", "Amiga IFF", 5, 1},                {"ilbm8.iff", "Amiga IFF", 8, 1},
    {"ilbm24.iff", "Amiga IFF", 24, 0},              {"tga_map_rle.tga", "TrueVision Targa", 8, 1},
    {"tga_map_raw.tga", "TrueVision Targa", 8, 1},   {"tga24_rle.tga", "TrueVision Targa", 24, 0},
    {"tga24_raw.tga", "TrueVision Targa", 24, 0},    {"tga_grey_rle.tga", "TrueVision Targa", 8, 0},
    {"tga_grey_raw.tga", "TrueVision Targa", 8, 0},  {"im16.tga", "TrueVision Targa", 16, 0},
    {"im24_rle.tga", "TrueVision Targa", 24, 0},     {"im24_raw.tga", "TrueVision Targa", 24, 0},
    {"im24_top.tga", "TrueVision Targa", 24, 0},     {"im24_rtl.tga", "TrueVision Targa", 24, 0},
    {"im32.tga", "TrueVision Targa", 32, 0},         {"im8_rle.tga", "TrueVision Targa", 8, 1},
    {"im_grey.tga", "TrueVision Targa", 8, 0},
};

TEST(ClassicFixtures, DecodeToThePeersPixels) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = Fixture(c.file);
        const Picture expected = ParsePlainPpm(Fixture(std::string(c.file) + ".expect.ppm"));
        GFXFile* format = FormatNamed(c.format);
        // Looks the format up by file name alone, before any byte is read.
        ASSERT_EQ(GFXFile::GetDefaultFormat(c.file), format);

        GFXFileDesc desc;
        // Has to succeed before the description is compared; TestBytes also checks that the stream
        // position is put back.
        ASSERT_EQ(TestBytes(format, bytes, &desc), 1);
        EXPECT_EQ(desc.width, expected.width);
        EXPECT_EQ(desc.height, expected.height);
        EXPECT_EQ(desc.bpp, c.bpp);
        EXPECT_EQ(desc.palette, c.palette);
        EXPECT_EQ(desc.images, 1);

        Buffer image;
        ASSERT_TRUE(LoadBytes(image, bytes, format));
        // No mask is passed, so all 32 bits are compared. The expected pixels have a zero top
        // byte, and the decoded ones must too, even for the 32-bit Targa.
        EXPECT_EQ(PictureOf(image), expected);

        // Formats with a signature are found by content alone as well (a Targa
        // file has none and is found by its extension).
        if (format->name != "TrueVision Targa") {
            // A fresh stream, so detection starts at the first byte whatever the load before it
            // consumed.
            TMemoryStream stream(bytes.data(), bytes.size());
            EXPECT_EQ(GFXFile::GetFormat(&stream, nullptr), format);
        }
    }
}

}  // namespace
