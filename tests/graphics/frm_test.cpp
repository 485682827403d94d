/*
 * Checks the frame format from both sides: byte arrays put together by FrmHeader and Append pin
 * down the decoding, and images saved and loaded again show what survives. A file is an 8-byte
 * header, the pixels, then an optional block with a position and two colours. The later tests
 * cover buffers of another size than the image, cut or damaged files, sizes at the limits and
 * stopped operations.
 */
#include <cstring>

#include "classic_fixtures.h"

namespace {

using namespace classic;

GFXFile* Frm() { return FormatNamed("Brenmor Frame"); }

// Sizes are 16-bit little-endian, so 65535 is the largest side; a width of 300 becomes 0x2C, 0x01.
std::vector<uint8_t> FrmHeader(int version, int w, int h) {
    return {'F', 'R', 'M', uint8_t(version), uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
}
void Append(std::vector<uint8_t>& to, std::initializer_list<int> bytes) {
    for (int b : bytes) to.push_back(uint8_t(b));
}

TEST(FrmFormat, SavesVersion3At24BitsAndVersion4Otherwise) {
    Buffer image;
    FillPattern(image, 9, 4, 0x05000000);
    GFXtra32 extra{-3, 7, 0x12345678, 0x0A0B0C0D};
    // The extra block is two 16-bit positions and two colours as wide as a pixel: 4 + 2 * 3 = 10
    // bytes for version 3, 4 + 2 * 4 = 12 for version 4. A bpp of 0 must give version 4 as well.
    struct Case {
        int8_t bpp;
        int version;
        uint32_t tagMask;  // what survives of each pixel
        size_t extraBytes;
    } cases[] = {{24, 3, 0x00FFFFFF, 10}, {32, 4, 0xFFFFFFFF, 12}, {0, 4, 0xFFFFFFFF, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bpp));
        TMemoryStream stream;
        stream.name = "pic.frm";
        GFXSaveParams params;
        params.bpp = c.bpp;
        // SaveStream takes a non-const pointer, so each case passes a fresh copy and the checks
        // below compare with the untouched original.
        GFXtra32 saved = extra;
        ASSERT_TRUE(GFXFile::SaveStream(image, &stream, &saved, &params));
        const std::vector<uint8_t>& bytes = stream.bytes;
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes[3], c.version);
        // For 9 x 4 pixels this is 8 + 108 + 10 = 126 bytes in version 3 and 8 + 144 + 12 = 164 in
        // version 4.
        EXPECT_EQ(bytes.size(), 8 + 9 * 4 * size_t(c.version == 3 ? 3 : 4) + c.extraBytes);

        Buffer back;
        GFXtra32 loaded{};
        ASSERT_TRUE(LoadBytes(back, bytes, Frm(), &loaded));
        EXPECT_EQ(PictureOf(back), PictureOf(image, c.tagMask));
        EXPECT_EQ(loaded.x, -3);
        EXPECT_EQ(loaded.y, 7);
        // The 24-bit file drops the top byte here too: 0x12345678 comes back as 0x00345678.
        EXPECT_EQ(loaded.colour, extra.colour & c.tagMask);
        EXPECT_EQ(loaded.background, extra.background & c.tagMask);
    }
}

TEST(FrmFormat, DecodesEveryVersion) {
    // The byte order differs by version. Bytes 1, 2, 3, 4 give 0x04010203 in version 2, where the
    // tag comes last, but 0x04030201 in version 4, a plain little-endian word. Version 1 widens 5
    // bits to 8 by repeating the top bits: 0x4210 holds 16 three times, and 16 * 8 + 16 / 4 = 132
    // = 0x84. The extra colours use the same coding as the pixels, after x and y as 16-bit
    // little-endian numbers.
    struct Case {
        int version;
        std::vector<uint8_t> pixels;  // two pixels
        std::vector<uint8_t> extra;
        uint32_t first, second;
        uint32_t colour, background;
        uint8_t bpp, bitsPerChannel;
    } cases[] = {
        // 12-bit colours, then references marked by their tag
        {0, {0x0F, 0x00, 0x81, 0x40}, {1, 0, 2, 0, 0x0F, 0x00, 0x00, 0x0F}, 0xFF0000, 0x20000100, 0xFF0000,
         0x0000FF, 16, 4},
        {1, {0xFF, 0x7F, 0x10, 0x42}, {1, 0, 2, 0, 0x00, 0x7C, 0x1F, 0x00}, 0xFFFFFF, 0x848484, 0xFF0000, 0x0000FF,
         16, 5},
        {2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0x04010203, 0x08050607, 0x04010203,
         0x08050607, 32, 8},
        {3, {1, 2, 3, 4, 5, 6}, {1, 0, 2, 0, 1, 2, 3, 4, 5, 6}, 0x010203, 0x040506, 0x010203, 0x040506, 24, 8},
        {4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0x04030201, 0x08070605, 0x04030201,
         0x08070605, 32, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<uint8_t> file = FrmHeader(c.version, 2, 1);
        file.insert(file.end(), c.pixels.begin(), c.pixels.end());
        file.insert(file.end(), c.extra.begin(), c.extra.end());
        GFXFileDesc desc;
        ASSERT_EQ(TestBytes(Frm(), file, &desc), 1);
        EXPECT_EQ(desc.width, 2);
        EXPECT_EQ(desc.height, 1);
        EXPECT_EQ(desc.bpp, c.bpp);
        EXPECT_EQ(desc.bitsPerChannel, c.bitsPerChannel);
        EXPECT_EQ(desc.images, 1);
        Buffer image;
        GFXtra32 extra{};
        ASSERT_TRUE(LoadBytes(image, file, Frm(), &extra));
        EXPECT_EQ(PictureOf(image), (Picture{2, 1, {c.first, c.second}}));
        EXPECT_EQ(extra.x, 1);
        EXPECT_EQ(extra.y, 2);
        EXPECT_EQ(extra.colour, c.colour);
        EXPECT_EQ(extra.background, c.background);
    }
}

TEST(FrmFormat, HigherVersionIsRecognisedButNotLoaded) {
    std::vector<uint8_t> file = FrmHeader(5, 1, 1);
    // Four bytes would fill one pixel of version 4, so it is the version and not a lack of data
    // that makes the load throw.
    Append(file, {0, 0, 0, 0});
    GFXFileDesc desc;
    EXPECT_EQ(TestBytes(Frm(), file, &desc), -1);
    // Zero images marks the file as not loadable, although its width is still reported.
    EXPECT_EQ(desc.images, 0);
    EXPECT_EQ(desc.width, 1);
    Buffer image;
    EXPECT_THROW(LoadBytes(image, file, Frm()), EInvalidImage);
}

TEST(FrmFormat, SmallerBufferGetsTheTopLeftAndStillTheExtraData) {
    Buffer big;
    FillPattern(big, 100, 100);
    // Both colours fit in 24 bits, so version 3 returns them whole.
    GFXtra32 extra{11, 22, 0x123, 0x456};
    GFXSaveParams params;
    params.bpp = 24;
    const std::vector<uint8_t> file = SaveBytes(Frm(), big, params, &extra);

    Buffer small;
    ASSERT_TRUE(small.Alloc({50, 50}));
    // A value with its top byte set, so a pixel the loader skips cannot pass for a 24-bit one.
    for (int i = 0; i < 50 * 50; ++i) small.pixels[i] = 0xFFFFFFFF;
    GFXtra32 loaded{};
    ASSERT_TRUE(LoadBytes(small, file, Frm(), &loaded));
    Buffer quarter(big, Rect{0, 0, 49, 49}, false);
    EXPECT_EQ(PictureOf(small), PictureOf(quarter));
    // The extra block starts at 8 + 100 * 100 * 3 = 30008, so the loader has to pass the right
    // half of the rows and the lower 50 rows to find it.
    EXPECT_EQ(loaded.x, 11);
    EXPECT_EQ(loaded.y, 22);
    EXPECT_EQ(loaded.colour, 0x123u);
    EXPECT_EQ(loaded.background, 0x456u);
}

TEST(FrmFormat, LargerBufferIsClearedOverTheImageOnly) {
    std::vector<uint8_t> file = FrmHeader(3, 2, 2);
    Append(file, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    Buffer image;
    ASSERT_TRUE(image.Alloc({3, 3}));
    // The third column and third row must keep this value, as the 2 x 2 image does not reach them.
    for (int i = 0; i < 9; ++i) image.pixels[i] = 0xAAAAAA;
    ASSERT_TRUE(LoadBytes(image, file, Frm()));
    EXPECT_EQ(PictureOf(image),
              (Picture{3, 3, {0x010101, 0x020202, 0xAAAAAA, 0x030303, 0x040404, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA}}));
}

TEST(FrmFormat, MissingExtraDataLeavesTheCallersUntouched) {
    std::vector<uint8_t> file = FrmHeader(4, 1, 1);
    // Version 4 needs 12 bytes of extra data and only two follow. That is no error, and the two
    // bytes must not end up in x.
    Append(file, {1, 2, 3, 4, 9, 9});  // the pixel, then a cut-off block
    Buffer image;
    GFXtra32 extra{5, 6, 7, 8};
    ASSERT_TRUE(LoadBytes(image, file, Frm(), &extra));
    EXPECT_EQ(*image.pixels, 0x04030201u);
    EXPECT_EQ(extra.x, 5);
    EXPECT_EQ(extra.y, 6);
    EXPECT_EQ(extra.colour, 7u);
    EXPECT_EQ(extra.background, 8u);
}

TEST(FrmFormat, EmptyImageSavesZeroSizes) {
    Buffer empty;
    GFXSaveParams params;
    params.bpp = 32;
    const std::vector<uint8_t> file = SaveBytes(Frm(), empty, params);
    // With no pixels and no extra data the file is the header alone, and loading it succeeds
    // without giving the buffer any size.
    EXPECT_EQ(file, FrmHeader(4, 0, 0));
    Buffer back;
    EXPECT_TRUE(LoadBytes(back, file, Frm()));
    EXPECT_TRUE(back.Empty());
}

TEST(FrmFormat, DamagedFilesAreInvalid) {
    // A complete file of 8 + 12 = 20 bytes. The cuts below leave 19, one byte short of the last
    // pixel, and 10, two bytes into the first.
    std::vector<uint8_t> good = FrmHeader(3, 2, 2);
    Append(good, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"signature only", {'F', 'R', 'M'}},
        {"no sizes", {'F', 'R', 'M', 3, 2}},
        {"wrong signature", {'F', 'R', 'N', 3, 1, 0, 1, 0, 0, 0, 0}},
        {"version 200", {'F', 'R', 'M', 200, 1, 0, 1, 0, 0, 0, 0}},
        {"last row cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"rows missing", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"huge sizes", FrmHeader(4, 0xFFFF, 0xFFFF)},
        {"huge width, one row", FrmHeader(2, 0xFFFF, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer image;
        // The huge sizes come with no pixel data at all, and 65535 x 65535 at 4 bytes is about 17
        // GB. They too must end in EInvalidImage; a std::bad_alloc would fail the test.
        EXPECT_THROW(LoadBytes(image, c.bytes, Frm()), EInvalidImage);
    }
}

TEST(FrmFormat, TooLargeForItsSizeFieldsIsRefusedBeforeWriting) {
    Buffer wide;
    // One more than the field holds: the low 16 bits of 65536 are 0.
    ASSERT_TRUE(wide.Alloc({65536, 1}));
    TMemoryStream stream;
    stream.name = "wide.frm";
    GFXSaveParams params;
    EXPECT_THROW(GFXFile::SaveStream(wide, &stream, nullptr, &params), EImageTooLarge);
    // The size check has to come before the header, or a refused save would leave a partial file.
    EXPECT_TRUE(stream.bytes.empty());
}

TEST(FrmFormat, StoppedLoadAndSaveReturnFalse) {
    Buffer image;
    FillPattern(image, 4, 3);
    GFXSaveParams params;
    params.bpp = 32;
    const std::vector<uint8_t> file = SaveBytes(Frm(), image, params);
    // In force until the end of the test, so the file to load has to be saved before this line.
    StopAtFirstStep stop;
    Buffer back;
    EXPECT_FALSE(LoadBytes(back, file, Frm()));
    TMemoryStream out;
    // Called on the format itself, so the result seen is the one its own Save returns.
    EXPECT_FALSE(Frm()->Save(image, &out, &params, nullptr));
}

}  // namespace
