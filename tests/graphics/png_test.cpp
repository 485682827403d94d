/*
 * Builds PNG files in memory from known sample bits, loads them through the registered format and
 * compares the pixels with values worked out from those bits; damaged or impossible files must
 * throw EInvalidImage or be answered with -1. The saving tests go the other way: they fill a
 * Buffer, save it to a memory stream, then look at the chunks or load the file again. The progress
 * tests share g_steps, which their fixture empties first and whose callbacks it removes
 * afterwards. The registry tests name no format, and they rewind the stream between saving and
 * loading.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "png_support.h"

namespace {

// At 1 x 1 six of the seven Adam7 passes are empty. Widths 13 and 33 end in a partly used byte at
// depth 1: 13 bits take two bytes and leave three bits unused.
TEST(PngLoad, EveryColourTypeDepthAndInterlace) {
    struct Kind {
        int colourType;
        std::vector<int> depths;
    } kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {3, 2}, {13, 11}, {33, 17}};
    uint32_t seed = 1;
    for (const auto& kind : kinds)
        for (int depth : kind.depths)
            for (int interlace : {0, 1})
                for (const auto& size : sizes) {
                    ++seed;
                    RawImage raw = RandomRaw(size.w, size.h, Bpp(depth, kind.colourType), seed);
                    PngBuilder b;
                    b.Header(uint32_t(size.w), uint32_t(size.h), depth, kind.colourType, interlace);
                    Bytes palette;
                    if (kind.colourType == 3) {
                        // Fewer entries than the depth allows: the rest show black.
                        int entries = std::max(1, (1 << depth) - 1);
                        // Depth 1 gets one entry, depth 2 three and depth 8 255, so the highest
                        // index has none. Expected returns 0 for it, since index * 3 + 2 lies
                        // behind the palette's end.
                        palette = RandomBytes(size_t(entries) * 3, seed);
                        b.Chunk("PLTE", palette);
                    }
                    // Stored and deflated data take turns. With four sizes per round, 1 x 1 and 13
                    // x 11 are always stored (even seeds), 3 x 2 and 33 x 17 always deflated.
                    b.Chunk("IDAT", Zlib(raw.Scanlines(interlace), seed % 2 == 0)).End();
                    Buffer image;
                    GFXtra32 extra;
                    GFXFileDesc desc;
                    ASSERT_TRUE(LoadPngBytes(b.bytes, image, &extra, &desc));
                    ASSERT_EQ(image.Width(), size.w);
                    ASSERT_EQ(image.Height(), size.h);
                    EXPECT_EQ(desc.interlaced, interlace);
                    // Alpha 0 makes a hole in the key colour; other alpha is dropped.
                    const int wrong = WrongPixels(
                        image, raw, extra, desc,
                        [&](int x, int y) { return AlphaZero(raw.Pixel(x, y), depth, kind.colourType); },
                        [&](int x, int y) { return Expected(raw.Pixel(x, y), depth, kind.colourType, palette); });
                    EXPECT_EQ(wrong, 0) << "type " << kind.colourType << " depth " << depth << " interlace " << interlace
                                        << " size " << size.w << "x" << size.h;

                    // Test describes the file from its header. bpp counts all samples of a pixel,
                    // so 16-bit RGBA gives 64; a palette file has 8 bits per channel because its
                    // entries do, whatever the index depth.
                    GFXFileDesc tested;
                    EXPECT_EQ(TestPngBytes(b.bytes, &tested), 1);
                    EXPECT_EQ(tested.width, size.w);
                    EXPECT_EQ(tested.height, size.h);
                    EXPECT_EQ(tested.bpp, Bpp(depth, kind.colourType));
                    EXPECT_EQ(tested.bitsPerChannel, kind.colourType == 3 ? 8 : depth);
                    // Bit 1 of the colour type means colour (types 2, 3 and 6), bit 0 means
                    // palette (type 3 among these).
                    EXPECT_EQ(tested.colour, (kind.colourType >> 1) & 1);
                    EXPECT_EQ(tested.palette, kind.colourType & 1);
                    EXPECT_EQ(tested.images, 1);
                    // Stays 0 for Adam7 files too, unlike the description that Load fills in
                    // above.
                    EXPECT_EQ(tested.interlaced, 0);
                }
}

// The extra chunks go between IHDR and IDAT in the order given. The pixels come from a fixed seed,
// so callers look at the answer or the background, not at the picture.
Bytes GreyImage(int w, int h, int depth, const std::vector<std::pair<const char*, Bytes>>& before = {}) {
    RawImage raw = RandomRaw(w, h, depth, 77);
    PngBuilder b;
    b.Header(uint32_t(w), uint32_t(h), depth, 0);
    for (const auto& [type, data] : before) b.Chunk(type, data);
    b.Chunk("IDAT", Zlib(raw.Scanlines(false))).End();
    return b.bytes;
}

TEST(PngLoad, BackgroundAndTransparency) {
    RawImage raw = RandomRaw(4, 4, 8, 5);
    Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Four palette entries, 2-bit pixels. PNG wants tRNS and bKGD after PLTE and before IDAT, and
    // the list's order is kept, which the case with both chunks depends on.
    auto paletteFile = [&](const std::vector<std::pair<const char*, Bytes>>& chunks) {
        PngBuilder b;
        b.Header(4, 4, 2, 3);
        b.Chunk("PLTE", palette);
        for (const auto& [type, data] : chunks) b.Chunk(type, data);
        RawImage r = RandomRaw(4, 4, 2, 6);
        b.Chunk("IDAT", Zlib(r.Scanlines(false))).End();
        return b.bytes;
    };
    {
        // Alpha 255, 0, 0, 128: entry 1 is the transparent colour.
        GFXtra32 extra;
        GFXFileDesc desc;
        Buffer image;
        ASSERT_TRUE(LoadPngBytes(paletteFile({{"tRNS", {255, 0, 0, 128}}}), image, &extra, &desc));
        EXPECT_EQ(desc.transparent, 1);
        // Entries 1 and 2 both have alpha 0 and the first one gives the key: 40, 50, 60 is
        // 0x28323C.
        EXPECT_EQ(extra.background, 0x28323Cu);
    }
    {
        GFXtra32 extra;
        GFXFileDesc desc;
        Buffer image;
        // tRNS may be shorter than the palette; entries 2 and 3 have no byte and count as opaque.
        // Alpha 128 makes no key.
        ASSERT_TRUE(LoadPngBytes(paletteFile({{"tRNS", {255, 128}}}), image, &extra, &desc));
        EXPECT_EQ(desc.transparent, 0);  // no zero entry
        EXPECT_EQ(extra.background, 0u);
    }
    {
        GFXtra32 extra;
        Buffer image;
        // In a palette file bKGD is a single index. Entry 2 starts at byte 6: 70, 80, 90 is
        // 0x46505A.
        ASSERT_TRUE(LoadPngBytes(paletteFile({{"bKGD", {2}}}), image, &extra));
        EXPECT_EQ(extra.background, 0x46505Au);
    }
    {
        // bKGD after tRNS leaves the key colour.
        GFXtra32 extra;
        Buffer image;
        ASSERT_TRUE(LoadPngBytes(paletteFile({{"tRNS", {255, 0}}, {"bKGD", {3}}}), image, &extra));
        EXPECT_EQ(extra.background, 0x28323Cu);
    }
    {
        // 8-bit RGB: samples 0x00FF, 0x0080, 0x0000.
        PngBuilder b;
        b.Header(2, 2, 8, 2).Chunk("bKGD", {0, 0xFF, 0, 0x80, 0, 0});
        RawImage r = RandomRaw(2, 2, 24, 8);
        b.Chunk("IDAT", Zlib(r.Scanlines(false))).End();
        GFXtra32 extra;
        Buffer image;
        ASSERT_TRUE(LoadPngBytes(b.bytes, image, &extra));
        // bKGD has two bytes per sample at any depth. Up to 8 bits the value sits in the low byte,
        // so the high zeros are skipped here, while the 16-bit case below uses the high bytes.
        EXPECT_EQ(extra.background, 0xFF8000u);
    }
    {
        // 16-bit RGB key colour: high bytes; grey depth 2 widened.
        PngBuilder b;
        b.Header(2, 2, 16, 2).Chunk("tRNS", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
        RawImage r = RandomRaw(2, 2, 48, 9);
        b.Chunk("IDAT", Zlib(r.Scanlines(false))).End();
        GFXtra32 extra;
        GFXFileDesc desc;
        Buffer image;
        ASSERT_TRUE(LoadPngBytes(b.bytes, image, &extra, &desc));
        EXPECT_EQ(desc.transparent, 1);
        EXPECT_EQ(extra.background, 0x12569Au);
        GFXtra32 grey;
        Buffer g;
        // Grey value 2 is binary 10. Repeated to fill eight bits it becomes 10101010, which is
        // 0xAA.
        ASSERT_TRUE(LoadPngBytes(GreyImage(3, 3, 2, {{"bKGD", {0, 2}}}), g, &grey));
        EXPECT_EQ(grey.background, 0xAAAAAAu);
    }
}

// One row of pixels per file, stored bytes given; which pixels are holes and
// what colour the others load as. Holes share one key colour that no other
// pixel has and that is no colour of the standard palette, unless the file's
// own key already is such a colour.
TEST(PngLoad, FullyTransparentPixelsShareAKeyNoOtherPixelHas) {
    // plte, trns and row are plain chunk contents; row has no filter byte, and an empty plte or
    // trns leaves its chunk out. partly is true when some pixel's alpha lies between none and
    // full.
    struct Case {
        const char* what;
        int depth, colourType;
        Bytes plte, trns, row;
        std::vector<int> holes;            // columns
        std::vector<uint32_t> opaque;      // colours of the other columns, in order
        bool partly;
        // Wider than a colour, so that -1 cannot be mistaken for one. The first case must move its
        // key: entry 0 is black and transparent, but entry 1 is an opaque black.
        int64_t fileKey;                   // the key that stays, -1 when it must move
    } cases[] = {
        {"palette: two zero entries, an opaque black, a half red", 8, 3,
         {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0}, {0, 255, 0, 128}, {0, 1, 2, 3, 1, 0},
         {0, 2, 5}, {0x000000, 0xFF0000, 0x000000}, true, -1},
        {"palette: its own key is used by nothing else", 8, 3, {0x12, 0x34, 0x56, 0, 0, 0}, {0}, {0, 1, 0},
         {0, 2}, {0x000000}, false, 0x123456},
        {"16-bit RGB: the key's high bytes are also an opaque pixel's", 16, 2, {}, {0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0}, {0x000000, 0xFFFFFF},
         false, -1},
        {"8-bit RGB: an everyday key moves", 8, 2, {}, {0, 0xFF, 0, 0xFF, 0, 0xFF}, {0xFF, 0xFF, 0xFF, 1, 2, 3},
         {0}, {0x010203}, false, -1},
        {"grey 2 bits: value 1 is the key", 2, 0, {}, {0, 1}, {0x1B}, {1}, {0x000000, 0xAAAAAA, 0xFFFFFF}, false,
         0x555555},
        {"16-bit grey with alpha: 0, full and almost nothing", 16, 4, {}, {},
         {0x80, 0, 0, 0, 0x80, 0, 0xFF, 0xFF, 0x40, 0, 0, 1}, {0}, {0x808080, 0x404040}, true, -1},
        {"RGBA all opaque", 8, 6, {}, {}, {1, 2, 3, 255, 4, 5, 6, 255}, {}, {0x010203, 0x040506}, false, -1},
        {"RGBA half transparent only", 8, 6, {}, {}, {1, 2, 3, 255, 4, 5, 6, 7}, {}, {0x010203, 0x040506}, true,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A column is either a hole or listed in opaque, so the two counts add up to the row:
        // three and three give the six pixels of the first case. A column missing from both lists
        // would shift the width.
        const int width = int(c.holes.size() + c.opaque.size());
        PngBuilder b;
        b.Header(uint32_t(width), 1, c.depth, c.colourType);
        if (!c.plte.empty()) b.Chunk("PLTE", c.plte);
        if (!c.trns.empty()) b.Chunk("tRNS", c.trns);
        Bytes scanline = {0};
        scanline.insert(scanline.end(), c.row.begin(), c.row.end());
        b.Chunk("IDAT", Zlib(scanline)).End();
        Buffer image;
        GFXtra32 extra;
        extra.background = 0xABCDEF;
        GFXFileDesc desc;
        ASSERT_TRUE(LoadPngBytes(b.bytes, image, &extra, &desc));
        ASSERT_EQ(image.Width(), width);
        EXPECT_EQ(desc.partialAlpha, c.partly ? 1 : 0);
        // Half transparent pixels alone do not count: the last case has an alpha of 7, so
        // partialAlpha is 1 and transparent must be 0.
        const bool transparent = !c.holes.empty() || !c.trns.empty();
        ASSERT_EQ(desc.transparent, transparent ? 1 : 0);
        // Moves on just at columns that are no holes, because opaque leaves the holes out.
        size_t next = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t got = *image.At(x, 0);
            if (std::find(c.holes.begin(), c.holes.end(), x) != c.holes.end()) {
                EXPECT_EQ(got, extra.background) << "hole at " << x;
            } else {
                EXPECT_EQ(got, c.opaque[next++]) << "pixel at " << x;
                if (transparent) EXPECT_NE(got, extra.background) << "pixel at " << x;
            }
        }
        if (!transparent) continue;
        if (c.fileKey >= 0) {
            EXPECT_EQ(extra.background, uint32_t(c.fileKey));
        } else {
            // Looks for one channel that is no multiple of 16, nor 0xFF, nor 0xAA, and stops
            // there. 0x123456 passes at once with 0x56. 0xFF00FF has no such channel, so the loop
            // reaches shift 16 and the expectation fails.
            for (int shift : {0, 8, 16}) {
                const uint32_t channel = extra.background >> shift & 0xFF;
                if (channel % 16 != 0 && channel != 0xFF && channel != 0xAA) break;
                EXPECT_NE(shift, 16) << "the key " << std::hex << extra.background << " is an everyday colour";
            }
        }
    }
}

// The key of an RGBA file's holes is far from every opaque colour and from
// the grey ramp, where blurs between the picture's colours, greying and
// brightness changes land; a picture with colours everywhere still gets a
// key no other pixel has.
TEST(PngLoad, HolesKeyIsFarFromThePicturesColoursAndTheGreys) {
    // Distances are straight lines in RGB space, compared as squares. A far of 1 just asks for a
    // different colour.
    struct Case {
        const char* what;
        std::vector<uint32_t> opaque;  // colours drawn beside the holes
        int far;                       // least distance to each of them and to the greys
    } cases[] = {
        {"black strokes", {0x000000}, 150},
        {"black and white", {0x000000, 0xFFFFFF}, 150},
        {"a red ramp", {}, 90},
        {"colours everywhere", {}, 1},
    };
    // This and the next loop fill the table by position: 2 is the red ramp, 3 the colours
    // everywhere. New cases belong at the end, or these indices must change too.
    for (int r = 0; r < 256; ++r) cases[2].opaque.push_back(uint32_t(r) << 16);
    // A colour in every cell of 4 x 4 x 4 levels.
    for (uint32_t r = 1; r < 256; r += 4)
        for (uint32_t g = 2; g < 256; g += 4)
            for (uint32_t bl = 3; bl < 256; bl += 4) cases[3].opaque.push_back(r << 16 | g << 8 | bl);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One row: a hole, then every colour.
        const uint32_t width = uint32_t(c.opaque.size() + 1);
        // The first zero is the filter byte, the other four are an RGBA pixel with alpha 0, the
        // hole in column 0. In the last case 64 * 64 * 64 = 262144 opaque pixels follow.
        Bytes scanline = {0, 0, 0, 0, 0};
        for (uint32_t colour : c.opaque)
            scanline.insert(scanline.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255});
        PngBuilder b;
        b.Header(width, 1, 8, 6).Chunk("IDAT", Zlib(scanline)).End();
        Buffer image;
        GFXtra32 extra;
        GFXFileDesc desc;
        ASSERT_TRUE(LoadPngBytes(b.bytes, image, &extra, &desc));
        ASSERT_EQ(desc.transparent, 1);
        const uint32_t key = extra.background;
        EXPECT_EQ(*image.At(0, 0), key);
        int nearest = INT32_MAX;
        for (uint32_t x = 1; x < width; ++x) {
            ASSERT_NE(*image.At(int(x), 0), key) << x;
            // Sum of the squared channel differences, at most 3 * 255 * 255 = 195075, so an int
            // holds it.
            int d = 0;
            for (int shift : {0, 8, 16}) {
                const int e = int(key >> shift & 0xFF) - int(*image.At(int(x), 0) >> shift & 0xFF);
                d += e * e;
            }
            nearest = std::min(nearest, d);
        }
        const int r = int(key >> 16), g = int(key >> 8 & 0xFF), bl = int(key & 0xFF);
        // The nearest grey to a colour has the mean of its channels, so this is the squared
        // distance to the grey line. For 0xFF00FF the mean is 170 and the sum 85² + 170² + 85² =
        // 43350, a distance of about 208.
        const double mean = (r + g + bl) / 3.0;
        const double grey = (r - mean) * (r - mean) + (g - mean) * (g - mean) + (bl - mean) * (bl - mean);
        EXPECT_GE(nearest, c.far * c.far) << std::hex << key;
        if (c.far > 1) EXPECT_GE(grey, double(c.far) * c.far) << std::hex << key;
    }
}

TEST(PngLoad, PaletteIsCopiedToTheDescription) {
    Bytes palette = {1, 2, 3, 4, 5, 6};
    PngBuilder b;
    // After the filter byte 0x40 holds the two 1-bit pixels 0 and 1, so both palette entries show
    // up in the picture.
    b.Header(2, 1, 1, 3).Chunk("PLTE", palette).Chunk("IDAT", Zlib({0, 0x40})).End();
    // The description points to memory of the caller, with room for 256 entries of 3 bytes.
    // Filling it with 0xEE shows that the load also clears the 762 bytes behind the two entries.
    uint8_t copy[768];
    std::memset(copy, 0xEE, sizeof copy);
    GFXFileDesc desc;
    desc.paletteData = copy;
    Buffer image;
    ASSERT_TRUE(LoadPngBytes(b.bytes, image, nullptr, &desc));
    EXPECT_EQ(Bytes(copy, copy + 6), palette);
    EXPECT_EQ(Bytes(copy + 6, copy + 768), Bytes(762, 0));
    EXPECT_EQ(*image.At(0, 0), 0x010203u);
    EXPECT_EQ(*image.At(1, 0), 0x040506u);
}

TEST(PngLoad, SplitAndEmptyImageDataChunks) {
    RawImage raw = RandomRaw(20, 10, 24, 12);
    Bytes z = Zlib(raw.Scanlines(false));
    PngBuilder one;
    one.Header(20, 10, 8, 2).Chunk("IDAT", z).End();
    PngBuilder split;
    split.Header(20, 10, 8, 2);
    // The zlib stream runs on across IDAT chunks, so a cut may fall anywhere, even inside a block
    // or the checksum. An empty chunk follows the third piece and must not count as the end of the
    // data.
    for (size_t at = 0; at < z.size(); at += 7) {
        split.Chunk("IDAT", Bytes(z.begin() + long(at), z.begin() + long(std::min(at + 7, z.size()))));
        if (at == 14) split.Chunk("IDAT", {});
    }
    split.End();
    Buffer a, b;
    ASSERT_TRUE(LoadPngBytes(one.bytes, a));
    ASSERT_TRUE(LoadPngBytes(split.bytes, b));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(*a.At(x, y), *b.At(x, y));
}

TEST(PngLoad, IntoASmallerBufferStoresOnlyItsPart) {
    RawImage raw = RandomRaw(16, 12, 24, 13);
    for (int interlace : {0, 1}) {
        PngBuilder b;
        b.Header(16, 12, 8, 2, interlace).Chunk("IDAT", Zlib(raw.Scanlines(interlace))).End();
        Buffer image;
        // A buffer that already has a size keeps it: the load stores the top left 5 x 4 pixels and
        // still has to decode the rest of the rows to get through the data.
        ASSERT_TRUE(image.Alloc({5, 4}));
        // The fill has bits above the 24 of a loaded pixel, so a pixel the load left out cannot
        // match by chance.
        image.Box(Rect{0, 0, 4, 3}, 0x7777777);
        ASSERT_TRUE(LoadPngBytes(b.bytes, image));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(*image.At(x, y), uint32_t(raw.Pixel(x, y))) << x << "," << y;
    }
}

// Read as one big-endian number, the two bytes must divide by 31: 0x789C is 31 * 996, while 0x789D
// and 0x799C leave a rest. 0x8898 and 0x78BB divide too, but the first asks for a window above 32K
// and the second has the dictionary bit set.
TEST(PngLoad, ZlibHeaders) {
    RawImage raw = RandomRaw(3, 3, 8, 14);
    struct Case {
        uint8_t cmf, flg;
        bool ok;
    } cases[] = {{0x78, 0x9C, true}, {0x78, 0x01, true}, {0x78, 0x9D, false}, {0x79, 0x9C, false},
                 {0x88, 0x98, false}, {0x78, 0xBB, false} /* preset dictionary */};
    for (const auto& c : cases) {
        PngBuilder b;
        b.Header(3, 3, 8, 0).Chunk("IDAT", Zlib(raw.Scanlines(false), false, c.cmf, c.flg)).End();
        Buffer image;
        if (c.ok) EXPECT_TRUE(LoadPngBytes(b.bytes, image)) << int(c.cmf) << " " << int(c.flg);
        else EXPECT_THROW(LoadPngBytes(b.bytes, image), EInvalidImage) << int(c.cmf) << " " << int(c.flg);
    }
}

// In a grey file even a PLTE with a wrong CRC is passed over. In a palette file it is needed, and
// DamagedFiles expects the same fault to stop the load.
TEST(PngLoad, UnknownChunksWithBadCrcsDoNotStopALoad) {
    RawImage raw = RandomRaw(3, 3, 8, 15);
    PngBuilder b;
    b.Header(3, 3, 8, 0).Chunk("teXt", {1, 2, 3}, true).Chunk("PLTE", {1, 2, 3}, true);
    b.Chunk("IDAT", Zlib(raw.Scanlines(false))).Chunk("zzZZ", {}, true).End();
    Buffer image;
    EXPECT_TRUE(LoadPngBytes(b.bytes, image));
}

// Three answers: 1 is a PNG that was described, 0 is no PNG, and -1 is a PNG by its signature
// whose header was not read or not accepted.
TEST(PngTest, Answers) {
    GFXFileDesc desc;
    Bytes ok = GreyImage(3, 3, 8);
    EXPECT_EQ(TestPngBytes(ok, nullptr), -1);  // without a description only the signature is read
    EXPECT_EQ(TestPngBytes(ok, &desc), 1);
    PngBuilder interlace2;
    interlace2.Header(3, 3, 8, 0, 2).End();
    EXPECT_EQ(TestPngBytes(interlace2.bytes, &desc), -1);
    EXPECT_EQ(desc.images, 0);
    // A size of zero, a width of 2^31, which is one above PNG's limit, depths PNG does not have,
    // colour types 1 and 7, and depths that exist but not for that type, such as a 16-bit palette.
    struct Case {
        uint32_t w, h;
        int depth, type;
    } refused[] = {{0, 3, 8, 0}, {3, 0, 8, 0}, {0x80000000u, 3, 8, 0}, {3, 3, 3, 0}, {3, 3, 8, 1}, {3, 3, 8, 7},
                   {3, 3, 16, 3}, {3, 3, 1, 2}, {3, 3, 0, 0}};
    for (const auto& c : refused) {
        PngBuilder b;
        b.Header(c.w, c.h, c.depth, c.type).End();
        EXPECT_EQ(TestPngBytes(b.bytes, &desc), -1) << c.w << " " << c.h << " " << c.depth << " " << c.type;
        Buffer image;
        EXPECT_THROW(LoadPngBytes(b.bytes, image), EInvalidImage);
    }
    Bytes notPng = ok;
    notPng[1] = 'Q';
    EXPECT_EQ(TestPngBytes(notPng, &desc), 0);
    // Shorter than the 8-byte signature, so it cannot be recognised and the answer is 0, not -1.
    EXPECT_EQ(TestPngBytes(Bytes(ok.begin(), ok.begin() + 5), &desc), 0);
    // Signature, then the file ends: recognised, not loadable.
    EXPECT_EQ(TestPngBytes(Bytes(ok.begin(), ok.begin() + 12), &desc), -1);
    // The stream is put back where it was.
    TMemoryStream stream(ok.data(), ok.size());
    stream.SetPosition(0);
    PngFormat()->Test(&stream, &desc);
    // A load from the same stream has to find the signature again, so Test may not leave the
    // stream further on.
    EXPECT_EQ(stream.Position(), 0);
}

// As a signed 32-bit number 0xFFFFFFF0 is -16, and a skip by it would go backwards and could loop.
// 0x7FFFFFFF is the longest chunk PNG allows, and 1000 is simply more than this 20-byte file has.
TEST(PngTest, HugeChunkLengthsEnd) {
    // A chunk before IHDR whose length is huge, and one past the end of the file.
    for (uint32_t length : {0xFFFFFFF0u, 0x7FFFFFFFu, 1000u}) {
        Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        PutBE32(file, length);
        file.insert(file.end(), {'a', 'b', 'c', 'd', 0, 0, 0, 0});
        GFXFileDesc desc;
        EXPECT_EQ(TestPngBytes(file, &desc), -1);
        Buffer image;
        TMemoryStream stream(file.data(), file.size());
        EXPECT_THROW(GFXFile::LoadStream(image, &stream, PngFormat(), nullptr, 0, nullptr), EInvalidImage);
    }
}

TEST(PngLoad, DamagedFiles) {
    RawImage raw = RandomRaw(30, 20, 24, 16);
    Bytes z = Zlib(raw.Scanlines(false));
    // Puts the edit's chunks between a good header and IEND, so a case differs from a loadable
    // file just in what its edit does.
    auto file = [&](auto&& edit) {
        PngBuilder b;
        b.Header(30, 20, 8, 2);
        edit(b);
        return b.End().bytes;
    };
    std::vector<std::pair<const char*, Bytes>> cases;
    {
        PngBuilder b;
        // Written out by hand because Header has no way to ask for a wrong CRC: 30 x 20, depth 8,
        // colour type 2.
        b.Chunk("IHDR", {0, 0, 0, 30, 0, 0, 0, 20, 8, 2, 0, 0, 0}, true);
        b.Chunk("IDAT", z).End();
        cases.push_back({"IHDR CRC", b.bytes});
    }
    cases.push_back({"IDAT CRC", file([&](PngBuilder& b) { b.Chunk("IDAT", z, true); })});
    {
        // The last byte belongs to the Adler-32. The pixels still decode as they should, so just
        // the comparison of the checksum can catch this.
        Bytes bad = z;
        bad.back() ^= 1;
        cases.push_back({"Adler", file([&](PngBuilder& b) { b.Chunk("IDAT", bad); })});
    }
    {
        Bytes bad = z;
        bad[bad.size() / 2] ^= 0x55;
        cases.push_back({"deflate data", file([&](PngBuilder& b) { b.Chunk("IDAT", bad); })});
    }
    cases.push_back({"image data ends early", file([&](PngBuilder& b) {
                         b.Chunk("IDAT", Bytes(z.begin(), z.begin() + long(z.size() / 2)));
                     })});
    // All bytes of the stream are there, but PNG wants the IDAT chunks in a row with nothing in
    // between.
    cases.push_back({"other chunk inside image data", file([&](PngBuilder& b) {
                         b.Chunk("IDAT", Bytes(z.begin(), z.begin() + 10));
                         b.Chunk("tEXt", {1});
                         b.Chunk("IDAT", Bytes(z.begin() + 10, z.end()));
                     })});
    {
        Bytes rows = raw.Scanlines(false);
        // Byte 0 of the scanlines is the filter type of the first row; PNG defines types 0 to 4.
        // The stream is packed again afterwards, so its checksum is right.
        rows[0] = 5;  // filter type 5
        cases.push_back({"filter type", file([&](PngBuilder& b) { b.Chunk("IDAT", Zlib(rows)); })});
    }
    {
        Bytes rows = raw.Scanlines(false);
        rows.push_back(0);  // more data than the image needs
        cases.push_back({"extra image data", file([&](PngBuilder& b) { b.Chunk("IDAT", Zlib(rows)); })});
    }
    // For RGB both chunks hold three 2-byte samples, 6 bytes. The CRC case below has that length,
    // so there the checksum alone is at fault.
    cases.push_back({"bKGD too long", file([&](PngBuilder& b) { b.Chunk("bKGD", Bytes(8)).Chunk("IDAT", z); })});
    cases.push_back({"tRNS too long", file([&](PngBuilder& b) { b.Chunk("tRNS", Bytes(7)).Chunk("IDAT", z); })});
    cases.push_back({"bKGD CRC", file([&](PngBuilder& b) { b.Chunk("bKGD", Bytes(6), true).Chunk("IDAT", z); })});
    cases.push_back({"no image data", file([](PngBuilder&) {})});
    {
        // Six zeros are the right data for 2 x 2 indices: two rows of a filter byte and two
        // pixels. That leaves the palette as the fault: 7 is no multiple of 3, and 771 bytes are
        // 257 entries, one too many.
        PngBuilder b;
        b.Header(2, 2, 8, 3).Chunk("PLTE", Bytes(7)).Chunk("IDAT", Zlib(Bytes(6))).End();
        cases.push_back({"PLTE length", b.bytes});
        PngBuilder c;
        c.Header(2, 2, 8, 3).Chunk("PLTE", Bytes(771)).Chunk("IDAT", Zlib(Bytes(6))).End();
        cases.push_back({"PLTE too long", c.bytes});
        PngBuilder d;
        d.Header(2, 2, 8, 3).Chunk("PLTE", Bytes(6), true).Chunk("IDAT", Zlib(Bytes(6))).End();
        cases.push_back({"PLTE CRC", d.bytes});
        PngBuilder e;
        e.Header(2, 2, 8, 3).Chunk("IDAT", Zlib(Bytes(6))).End();
        cases.push_back({"no PLTE", e.bytes});
        PngBuilder f;
        f.Header(2, 2, 8, 3).Chunk("PLTE", Bytes(6)).Chunk("tRNS", Bytes(257)).Chunk("IDAT", Zlib(Bytes(6))).End();
        cases.push_back({"palette tRNS too long", f.bytes});
    }
    for (const auto& [name, bytes] : cases) {
        Buffer image;
        GFXtra32 extra;
        TMemoryStream stream(bytes.data(), bytes.size());
        EXPECT_THROW(GFXFile::LoadStream(image, &stream, PngFormat(), &extra, 0, nullptr), EInvalidImage) << name;
    }
    // Every truncation of a good file.
    Bytes good = file([&](PngBuilder& b) { b.Chunk("IDAT", z); });
    // IEND takes 12 bytes, so the longest cut still lacks at least the last byte of the IDAT
    // chunk. Lengths go up in threes from 0, which includes cuts inside the signature and the
    // header.
    for (size_t n = 0; n + 12 < good.size(); n += 3) {
        Buffer image;
        TMemoryStream stream(good.data(), n);
        EXPECT_THROW(GFXFile::LoadStream(image, &stream, PngFormat(), nullptr, 0, nullptr), EInvalidImage) << n;
    }
}

// A header that claims more pixels than its data can inflate to is refused
// before the picture is allocated; data that does fill it loads.
TEST(PngLoad, HugeClaimsAreRefusedBeforeAllocating) {
    // A few bytes of data that inflate to 64, far below what any of the claimed sizes needs. 20000
    // x 20000 RGBA alone would take 1.6 GB.
    const Bytes tiny = Zlib(Bytes(64, 0));
    struct Case {
        const char* what;
        uint32_t w, h;
        int depth, colourType;
    } cases[] = {
        {"RGBA 20000 x 20000", 20000, 20000, 8, 6},
        {"1-bit grey 30000 x 30000", 30000, 30000, 1, 0},
        {"palette 32000 x 32000", 32000, 32000, 8, 3},
        {"widest and highest", 0x7FFFFFFF, 0x7FFFFFFF, 16, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PngBuilder b;
        b.Header(c.w, c.h, c.depth, c.colourType);
        if (c.colourType == 3) b.Chunk("PLTE", {0, 0, 0, 255, 255, 255});
        b.Chunk("IDAT", tiny).End();
        Buffer image;
        EXPECT_THROW(LoadPngBytes(b.bytes, image), EInvalidImage);
        // A buffer still empty after the throw shows that the refusal came before the allocation.
        EXPECT_TRUE(image.Empty());
    }
    // 2000 x 2000 of 1-bit zeros: about 1000 times smaller packed, and whole.
    Bytes rows(size_t(2000) * (1 + 250), 0);
    // The other side of the limit: deflate can shrink zeros to roughly a thousandth, so a stricter
    // bound on the claimed size would turn this good file away. A row is 1 filter byte and 2000 /
    // 8 = 250 bytes.
    PngBuilder b;
    b.Header(2000, 2000, 1, 0);
    b.Chunk("IDAT", Zlib(rows)).End();
    Buffer image;
    ASSERT_TRUE(LoadPngBytes(b.bytes, image));
    EXPECT_EQ(image.Width(), 2000);
    EXPECT_EQ(*image.At(1999, 1999), 0u);
}

TEST(PngLoad, SixteenBitSamplesUseTheHighByte) {
    PngBuilder b;
    // A filter byte, then two big-endian samples, 0x1234 and 0xABCD.
    b.Header(2, 1, 16, 0).Chunk("IDAT", Zlib({0, 0x12, 0x34, 0xAB, 0xCD})).End();
    Buffer image;
    ASSERT_TRUE(LoadPngBytes(b.bytes, image));
    EXPECT_EQ(*image.At(0, 0), 0x121212u);
    EXPECT_EQ(*image.At(1, 0), 0xABABABu);
}

// Saving.

Buffer RgbImage(int w, int h, uint32_t seed) {
    Buffer image;
    EXPECT_TRUE(image.Alloc({w, h}));
    Bytes noise = RandomBytes(size_t(w) * h * 3, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &noise[(size_t(y) * w + x) * 3];
            // Smooth areas and noise, so every filter gets chosen somewhere.
            uint32_t v = (x + y) % 3 == 0 ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                                          : uint32_t(x * 5) << 16 | uint32_t(y * 3) << 8 | uint32_t(x + y);
            *image.At(x, y) = v & 0xFFFFFF;
        }
    return image;
}

// An index image as the registry hands it over: one byte per pixel, rows stride * 4 bytes apart.
Buffer IndexImage(int w, int h, int depth, uint32_t seed) {
    Buffer image;
    // Width is counted in 4-byte cells here, rounded up: 21 pixels take 6 cells, 24 bytes, and the
    // last three bytes of a row stay unused.
    EXPECT_TRUE(image.Alloc({(w + 3) / 4, h}));
    Bytes v = RandomBytes(size_t(w) * h, seed, 1 << depth);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(image.At(0, y));
        std::memcpy(row, &v[size_t(y) * w], size_t(w));
    }
    // The bounds say how many pixels there are.
    image.bounds.right = w - 1;
    return image;
}

TEST(PngSave, RoundTripsRgbAndPalettes) {
    for (int interlace : {0, 1})
        for (auto size : {std::pair{1, 1}, std::pair{7, 5}, std::pair{37, 29}}) {
            Buffer image = RgbImage(size.first, size.second, 3);
            GFXSaveParams params;
            params.bpp = 24;
            params.interlaced = interlace;
            Bytes file = SavePngBytes(image, &params);
            Buffer back;
            GFXFileDesc desc;
            ASSERT_TRUE(LoadPngBytes(file, back, nullptr, &desc));
            EXPECT_EQ(desc.interlaced, interlace);
            for (int y = 0; y < size.second; ++y)
                for (int x = 0; x < size.first; ++x) ASSERT_EQ(*back.At(x, y), *image.At(x, y));
        }
    for (int depth : {1, 2, 4, 8})
        for (int interlace : {0, 1}) {
            const int w = 21, h = 9;
            Buffer image = IndexImage(w, h, depth, uint32_t(depth));
            Bytes palette = RandomBytes(size_t(3) << depth, 40);
            GFXSaveParams params;
            params.bpp = int8_t(depth);
            params.interlaced = interlace;
            params.palette = palette.data();
            Bytes file = SavePngBytes(image, &params);
            // With params.colours left alone the whole palette is written, 3 << depth bytes.
            EXPECT_EQ(ChunkData(file, "PLTE"), palette);
            Buffer back;
            ASSERT_TRUE(LoadPngBytes(file, back));
            ASSERT_EQ(back.Width(), w);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The file holds indices but loads as colours, so the byte is taken from the
                    // saved buffer and looked up in the palette.
                    uint8_t index = reinterpret_cast<uint8_t*>(image.At(0, y))[x];
                    uint32_t want = uint32_t(palette[index * 3u]) << 16 | uint32_t(palette[index * 3u + 1]) << 8 |
                                    palette[index * 3u + 2];
                    ASSERT_EQ(*back.At(x, y), want) << depth << " " << x << "," << y;
                }
        }
}

// PLTE has to stand before bKGD and tRNS, and all three before IDAT. colours limits the palette to
// 10 of its 16 entries, 30 bytes, and the top byte of background, 7, is the index that bKGD gets.
TEST(PngSave, ChunkOrderAndContents) {
    Buffer image = IndexImage(5, 5, 4, 2);
    Bytes palette = RandomBytes(3 * 16, 41);
    GFXSaveParams params;
    params.bpp = 4;
    params.palette = palette.data();
    params.colours = 10;
    params.transparent = true;
    GFXtra32 extra;
    extra.background = 0x07123456;
    Bytes file = SavePngBytes(image, &params, &extra);
    EXPECT_EQ(ChunkTypes(file), (std::vector<std::string>{"IHDR", "tEXt", "PLTE", "bKGD", "tRNS", "IDAT", "IEND"}));
    EXPECT_EQ(ChunkData(file, "PLTE").size(), 30u);
    EXPECT_EQ(ChunkData(file, "bKGD"), Bytes{7});
    EXPECT_EQ(ChunkData(file, "tRNS"), Bytes{0});
    Bytes text = ChunkData(file, "tEXt");
    // The length is given because the text has a zero byte between keyword and value, where a
    // plain C string would end.
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("Software\0Brenmor", 16));
    // Palette rows are never filtered.
    Bytes idat = ChunkData(file, "IDAT");
    // Takes off the 2 bytes of zlib header and the 4 of Adler-32 to reach the bare deflate data.
    // Five 4-bit pixels fill 3 bytes, so with its filter byte a row is 4 long and starts at y * 4.
    Bytes rows = InflateBytes(Bytes(idat.begin() + 2, idat.end() - 4), 5 * 4);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(rows[size_t(y) * 4], 0);

    Buffer rgb = RgbImage(4, 4, 5);
    GFXSaveParams p24;
    p24.bpp = 24;
    p24.transparent = true;
    GFXtra32 key;
    // The low channel 0x01 keeps this from being one of the everyday colours that the loader moves
    // a key away from, so the same value comes back below.
    key.background = 0xFF8001;
    Bytes f24 = SavePngBytes(rgb, &p24, &key);
    EXPECT_EQ(ChunkTypes(f24), (std::vector<std::string>{"IHDR", "tEXt", "bKGD", "tRNS", "IDAT", "IEND"}));
    // Two bytes per sample with the high one 0, because the image has 8 bits per channel. A 24-bit
    // file has no PLTE.
    EXPECT_EQ(ChunkData(f24, "bKGD"), (Bytes{0, 0xFF, 0, 0x80, 0, 0x01}));
    EXPECT_EQ(ChunkData(f24, "tRNS"), ChunkData(f24, "bKGD"));
    GFXtra32 loaded;
    GFXFileDesc desc;
    Buffer back;
    ASSERT_TRUE(LoadPngBytes(f24, back, &loaded, &desc));
    EXPECT_EQ(desc.transparent, 1);
    EXPECT_EQ(loaded.background, 0xFF8001u);
}

// Saving still reports success. A file without IDAT is one that the loader refuses, see
// DamagedFiles.
TEST(PngSave, EmptyBufferWritesNoImageData) {
    Buffer empty;
    GFXSaveParams params;
    params.bpp = 24;
    Bytes file = SavePngBytes(empty, &params);
    EXPECT_EQ(ChunkTypes(file), (std::vector<std::string>{"IHDR", "tEXt", "IEND"}));
}

// The progress callback is a plain function that gets nothing but the percentage, so the steps
// have to be kept in a global.
std::vector<int> g_steps;
bool RecordStep(int percent) {
    g_steps.push_back(percent);
    return true;
}
// Returning false stops the work. It counts the entries in g_steps, so the list must be empty
// before each run or the first call already stops it.
bool StopAtSecond(int percent) {
    g_steps.push_back(percent);
    return g_steps.size() < 2;
}

// The callbacks belong to GFXFile as a whole, so one left in place would go on being called by
// later tests.
class PngProgress : public ::testing::Test {
protected:
    void SetUp() override { g_steps.clear(); }
    void TearDown() override { GFXFile::SetProgFunc(nullptr, nullptr, nullptr); }
};

// An interlaced save reports its seven passes in steps of 100 / 7 = 14, rounded down before
// multiplying, hence 84 at the end and not 85. Pass 3 starts at row 4 and has no pixels in a
// picture 4 high, yet its 28 is reported. Without interlace there is a step per row, 25 for four
// rows.
TEST_F(PngProgress, SaveReportsRowsOrPasses) {
    GFXFile::SetProgFunc(nullptr, RecordStep, nullptr);
    Buffer image = RgbImage(9, 4, 1);
    GFXSaveParams params;
    params.bpp = 24;
    params.interlaced = true;
    SavePngBytes(image, &params);
    EXPECT_EQ(g_steps, (std::vector<int>{0, 14, 28, 42, 56, 70, 84}));
    g_steps.clear();
    params.interlaced = false;
    SavePngBytes(image, &params);
    EXPECT_EQ(g_steps, (std::vector<int>{0, 25, 50, 75}));
}

TEST_F(PngProgress, StoppedLoadAndSaveReturnFalse) {
    GFXFile::SetProgFunc(nullptr, StopAtSecond, nullptr);
    Buffer image = RgbImage(9, 6, 1);
    GFXSaveParams params;
    params.bpp = 24;
    TMemoryStream out;
    EXPECT_FALSE(PngFormat()->Save(image, &out, &params, nullptr));
    // The whole file is needed for the load below, so it is saved again with nothing to stop it.
    GFXFile::SetProgFunc(nullptr, nullptr, nullptr);
    Bytes file = SavePngBytes(image, &params);
    g_steps.clear();
    GFXFile::SetProgFunc(nullptr, StopAtSecond, nullptr);
    Buffer back;
    EXPECT_FALSE(LoadPngBytes(file, back));
    // No third call comes after the stop. Row 1 must already be stored when its call returns
    // false, which the next loop checks.
    EXPECT_EQ(g_steps.size(), 2u);
    // The first two rows are there.
    for (int x = 0; x < 9; ++x) EXPECT_EQ(*back.At(x, 1), *image.At(x, 1));
}

// No format is passed, neither for saving nor for loading, so the registry has to arrive at PNG
// itself; when saving, it has the stream's name to go by.
TEST(PngRegistry, SavesAndLoadsThroughTheRegistry) {
    Buffer image = RgbImage(12, 7, 9);
    TMemoryStream stream;
    stream.name = "picture.png";
    GFXSaveParams params;
    params.bpp = 24;
    ASSERT_TRUE(GFXFile::SaveStream(image, &stream, nullptr, &params));
    stream.SetPosition(0);
    Buffer back;
    GFXFileDesc desc;
    ASSERT_TRUE(GFXFile::LoadStream(back, &stream, nullptr, nullptr, 0, &desc));
    EXPECT_EQ(desc.format, PngFormat());
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(*back.At(x, y), *image.At(x, y));
}

}  // namespace

namespace {

// Few colours, so that a palette save keeps every pixel.
Buffer FewColours(int w, int h) {
    // Six colours do not fit into the four entries of a 2-bit palette, so 4 bits is the least that
    // holds them. They come in blocks 3 wide and 2 high: pixel (7, 5) is colour 2 + 2 = 4, white.
    static const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF, 0x123456};
    Buffer image;
    EXPECT_TRUE(image.Alloc({w, h}));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *image.At(x, y) = colours[(x / 3 + y / 2) % 6];
    return image;
}

// The image has colours, not indices, so the registry makes the palette before the format saves
// it, unlike PngSave above, where the test brings its own. A bpp of -1 leaves the depth to the
// registry.
TEST(PngRegistry, PaletteSavesThroughTheRegistry) {
    for (int bpp : {4, 8, -1})
        for (bool interlaced : {false, true}) {
            Buffer image = FewColours(19, 13);
            TMemoryStream stream;
            stream.name = "few.png";
            GFXSaveParams params;
            params.bpp = int8_t(bpp);
            params.interlaced = interlaced;
            ASSERT_TRUE(GFXFile::SaveStream(image, &stream, nullptr, &params));
            stream.SetPosition(0);
            Buffer back;
            GFXFileDesc desc;
            ASSERT_TRUE(GFXFile::LoadStream(back, &stream, nullptr, nullptr, 0, &desc));
            EXPECT_EQ(desc.palette, 1);
            EXPECT_EQ(desc.bpp, bpp > 0 ? bpp : 4) << bpp;  // six colours need four bits
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 19; ++x) ASSERT_EQ(*back.At(x, y), *image.At(x, y)) << bpp << " " << x << "," << y;
        }
}

// The key is the last colour of FewColours, so pixels of the picture really have it.
TEST(PngRegistry, TransparentPaletteSaveKeepsTheKeyColour) {
    Buffer image = FewColours(10, 10);
    TMemoryStream stream;
    stream.name = "key.png";
    GFXSaveParams params;
    params.bpp = 8;
    params.transparent = true;
    GFXtra32 extra;
    extra.background = 0x123456;
    ASSERT_TRUE(GFXFile::SaveStream(image, &stream, &extra, &params));
    // A single zero makes palette entry 0 the transparent one and leaves the rest opaque, so the
    // key colour has to be in that entry.
    EXPECT_EQ(ChunkData(stream.bytes, "tRNS"), Bytes{0});
    stream.SetPosition(0);
    Buffer back;
    GFXFileDesc desc;
    GFXtra32 loaded;
    ASSERT_TRUE(GFXFile::LoadStream(back, &stream, nullptr, &loaded, 0, &desc));
    EXPECT_EQ(desc.transparent, 1);
    // The top byte is no part of the colour and is left out of the comparison.
    EXPECT_EQ(loaded.background & 0xFFFFFF, 0x123456u);
}

}  // namespace
