/*
 * Checks the "Amiga IFF" format by its bytes as well as by its pictures. One group of tests saves
 * an image, splits the result with Chunks and compares header, palette or coded body; some of them
 * then load it back. The other group builds files by hand with Form, Bmhd and kCmap and feeds them
 * to the format test and the loader. Chunks and Form follow the file layout independently of the
 * library, so an error shared by its saver and loader still shows. Damage is expected to throw
 * EInvalidImage, while a stopped run returns false.
 */
#include <cstring>

#include "classic_fixtures.h"

namespace {

using namespace classic;

GFXFile* Lbm() { return FormatNamed("Amiga IFF"); }

// Big-endian, the byte order of IFF lengths. The caller must make sure that at + 3 lies inside b.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::string Id(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + 4)); }

// The chunks of a FORM as (identifier, offset of its data, length).
struct Chunk {
    std::string id;
    size_t data;
    uint32_t length;
};
// Walks a file from offset 12, behind FORM, its length and the form type, for as long as another
// 8-byte chunk header fits. Each length is noted as written and not compared with the file's size;
// the tests hand in files the library has just saved.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t length = Be32(file, at + 4);
        chunks.push_back({Id(file, at), at + 8, length});
        // Chunks start at even offsets, and the fill byte after odd data is not counted in the
        // length: a length of 3 moves on by 8 + 3 + 1 = 12.
        at += 8 + length + (length & 1);
    }
    return chunks;
}

// Entry n is the grey (n, n, n), so index i must come back as the pixel i * 0x010101.
std::vector<uint8_t> GreyPalette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 768; ++i) p[size_t(i)] = uint8_t(i / 3);
    return p;
}

// The result keeps a bare pointer to the palette's bytes, so the vector must outlive it and must
// not be resized meanwhile. The colour count is 2 at 1 bit and 256 at 8.
GFXSaveParams IndexedParams(int bpp, std::vector<uint8_t>& palette) {
    GFXSaveParams p;
    p.bpp = int8_t(bpp);
    p.quality = 100;
    p.colours = int16_t(1 << bpp);
    p.palette = palette.data();
    return p;
}

TEST(LbmFormat, EveryPaletteDepthRoundTrips) {
    std::vector<uint8_t> palette = GreyPalette();
    for (int bpp = 1; bpp <= 8; ++bpp) {
        for (const char* name : {"picture.iff", "picture.lbm"}) {
            SCOPED_TRACE(testing::Message() << bpp << " bits as " << name);
            // An odd width makes both layouts pad their lines: 21 bits take 3 bytes and are filled
            // up to 4, and 21 chunky bytes become 22.
            const int w = 21, h = 4;
            IndexImage index(w, h);
            Picture expected{w, h, {}};
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The index is 6x + 11y up to x = 12 and 5x + 11y after that. At 1 bit this
                    // makes row 0 a stretch of 13 zeros followed by 1, 0, 1, 0, so one line has
                    // both a run and changing pixels. At 8 bits the largest value is 20 * 5 + 3 *
                    // 11 = 133, and nothing wraps.
                    const int i = (x * 5 + y * 11 + (x > 12 ? 0 : x)) % (1 << bpp);
                    index.Row(y)[x] = uint8_t(i);
                    expected.pixels.push_back(uint32_t(i) * 0x010101u);
                }
            // The colour's top byte, 1, is expected in header byte 12 and comes back as the colour
            // of palette entry 1, 0x010101, not as the value passed in. The -5 shows that
            // positions keep their sign.
            GFXtra32 extra{-5, 9, 0x01000000, 0x00000000};
            const std::vector<uint8_t> file = SaveBytes(Lbm(), index.image, IndexedParams(bpp, palette), &extra, name);
            // The chunky form needs both 8 bits and the .lbm name. The same name with 7 bits still
            // gives ILBM planes, as does picture.iff with 8.
            const bool pbm = bpp == 8 && std::string(name) == "picture.lbm";
            ASSERT_GE(file.size(), 12u);
            EXPECT_EQ(Id(file, 0), "FORM");
            // A FORM's length leaves out its own identifier and length field, 8 bytes.
            EXPECT_EQ(Be32(file, 4), file.size() - 8);
            EXPECT_EQ(Id(file, 8), pbm ? "PBM " : "ILBM");
            const std::vector<Chunk> chunks = Chunks(file);
            ASSERT_EQ(chunks.size(), 3u);
            EXPECT_EQ(chunks[0].id, "BMHD");
            EXPECT_EQ(file[chunks[0].data + 8], bpp);
            EXPECT_EQ(file[chunks[0].data + 12], 1);  // the colours' palette indices
            EXPECT_EQ(file[chunks[0].data + 13], 0);
            EXPECT_EQ(chunks[1].id, "CMAP");
            // Three bytes for each colour, 6 at 1 bit and 768 at 8. This is even at every depth,
            // so no fill byte follows the chunk.
            EXPECT_EQ(chunks[1].length, 3u << bpp);
            EXPECT_EQ(chunks[2].id, "BODY");
            // The body's length must be even and reach the end of the file, so a fill byte at the
            // end is counted in the length and not left outside it.
            EXPECT_EQ(chunks[2].length % 2, 0u);
            EXPECT_EQ(chunks[2].data + chunks[2].length, file.size());

            Buffer back;
            GFXtra32 loaded{};
            ASSERT_TRUE(LoadBytes(back, file, Lbm(), &loaded));
            EXPECT_EQ(PictureOf(back), expected);
            EXPECT_EQ(loaded.x, -5);
            EXPECT_EQ(loaded.y, 9);
            EXPECT_EQ(loaded.colour, 0x010101u);
            EXPECT_EQ(loaded.background, 0u);
        }
    }
}

TEST(LbmFormat, TrueColourIs24PlanesWithoutColourMap) {
    Buffer image;
    FillPattern(image, 37, 5, 0x01000000);
    TMemoryStream stream;
    // Lbm() is not handed over for this save; the stream's name is what points to the format.
    stream.name = "deep.iff";
    GFXSaveParams params;  // bpp 0 becomes 24
    ASSERT_TRUE(GFXFile::SaveStream(image, &stream, nullptr, &params));
    const std::vector<Chunk> chunks = Chunks(stream.bytes);
    // Two chunks mean that no CMAP was written: with 24 planes the pixels hold the colours
    // themselves.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].id, "BMHD");
    EXPECT_EQ(stream.bytes[chunks[0].data + 8], 24);
    EXPECT_EQ(chunks[1].id, "BODY");
    Buffer back;
    ASSERT_TRUE(LoadBytes(back, stream.bytes, Lbm()));
    EXPECT_EQ(PictureOf(back), PictureOf(image, 0xFFFFFF));
}

TEST(LbmFormat, ByteRun1Coding) {
    std::vector<uint8_t> palette = GreyPalette();
    // A code below 128 announces code + 1 literal bytes, one above 128 announces 257 - code copies
    // of the next byte. 300 fives thus become 128 + 128 + 44, coded 0x81, 0x81 and 0xD5. In the
    // second row the pair 1, 1 joins the 2 as three literals (code 2), and 0xFE gives the three
    // 3s. The five 4s are first padded to six, which 0xFB repeats, since 257 - 251 = 6.
    struct Case {
        const char* what;
        std::vector<uint8_t> row;
        std::vector<uint8_t> coded;
    } cases[] = {
        {"300 equal bytes", std::vector<uint8_t>(300, 5), {0x81, 5, 0x81, 5, 0xD5, 5}},
        {"pairs stay literal", {1, 1, 2, 3, 3, 3}, {2, 1, 1, 2, 0xFE, 3}},
        {"odd row padded with its last byte", {4, 4, 4, 4, 4}, {0xFB, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int w = int(c.row.size());
        IndexImage index(w, 1);
        std::memcpy(index.Row(0), c.row.data(), c.row.size());
        // The capital .LBM must select the chunky form as well, or the row would be split into
        // planes and its codes would differ.
        const std::vector<uint8_t> file = SaveBytes(Lbm(), index.image, IndexedParams(8, palette), nullptr, "x.LBM");
        const Chunk body = Chunks(file).back();
        std::vector<uint8_t> coded = c.coded;
        if (coded.size() % 2) coded.push_back(0);  // the body's fill byte
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + ptrdiff_t(body.data), file.end()), coded);
    }
}

// An IFF picture made of the given chunks.
std::vector<uint8_t> Form(const char* type, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    // The four zeros hold the place of the FORM length, which is known only after the last chunk.
    // Each identifier, and the type, must supply four characters.
    std::vector<uint8_t> f = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    f.insert(f.end(), type, type + 4);
    for (const auto& [id, data] : chunks) {
        f.insert(f.end(), id.begin(), id.end());
        const uint32_t n = uint32_t(data.size());
        f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        f.insert(f.end(), data.begin(), data.end());
        // The chunk's own length stays odd; only the FORM length counts this byte.
        if (n & 1) f.push_back(0);
    }
    const uint32_t n = uint32_t(f.size() - 8);
    f[4] = uint8_t(n >> 24);
    f[5] = uint8_t(n >> 16);
    f[6] = uint8_t(n >> 8);
    f[7] = uint8_t(n);
    return f;
}
// Builds the 20 bytes of a header: big-endian sizes at 0 and 2, planes at 8, masking at 9,
// compression at 10. Width and height can go up to 0xFFFF, which the huge pictures use.
std::vector<uint8_t> Bmhd(int w, int h, int planes, int masking, int compression) {
    return {uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h), 0, 0, 0, 0, uint8_t(planes), uint8_t(masking),
            uint8_t(compression), 0, 0, 0, 1, 1, 0, 0, 0, 0};
}
// Black, red, green and blue as indices 0 to 3. Pictures with more planes use it too, so the ones
// meant to load keep their pixels within these four.
const std::vector<uint8_t> kCmap = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

TEST(LbmFormat, ChunkyPictureWithSkippedCodesAndOtherChunks) {
    // 3 x 2 PBM: a -128 code does nothing, a chunk of odd length is passed over.
    const std::vector<uint8_t> file =
        Form("PBM ", {{"BMHD", Bmhd(3, 2, 8, 0, 1)},
                      {"ANNO", {'h', 'i', '!'}},
                      {"CMAP", kCmap},
                      {"BODY", {0x80, 0x03, 1, 2, 3, 0, 0xFD, 3}}});
    GFXFileDesc desc;
    ASSERT_EQ(TestBytes(Lbm(), file, &desc), 1);
    EXPECT_EQ(desc.bpp, 8);
    EXPECT_EQ(desc.palette, 1);
    Buffer image;
    ASSERT_TRUE(LoadBytes(image, file, Lbm()));
    // After the skipped 0x80, code 3 takes the four literals 1, 2, 3, 0, and 0xFD repeats 3 four
    // times. A row has 4 bytes for 3 pixels, so the 0 and the last 3 are padding.
    EXPECT_EQ(PictureOf(image), (Picture{3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}}));
}

TEST(LbmFormat, MaskPlaneIsReadAndIgnored) {
    // 2-plane ILBM, 2 x 1, uncompressed: plane 0 = 10, plane 1 = 01, mask = 11.
    const std::vector<uint8_t> file = Form(
        "ILBM", {{"BMHD", Bmhd(2, 1, 2, 1, 0)}, {"CMAP", kCmap}, {"BODY", {0x80, 0, 0x40, 0, 0xC0, 0}}});
    Buffer image;
    ASSERT_TRUE(LoadBytes(image, file, Lbm()));
    // Plane 0 is the lowest bit, so the left pixel has index 1 and the right one index 2. Were the
    // mask taken as a third plane, the indices would be 5 and 6, beyond the colours of kCmap.
    EXPECT_EQ(PictureOf(image), (Picture{2, 1, {0xFF0000, 0x00FF00}}));
}

// A 4 x 4 picture with a colour map and an uncompressed body of every
// line it needs; extra chunks go in front of the header.
std::vector<uint8_t> WholeFile(const char* type, std::vector<uint8_t> bmhd,
                               std::vector<std::pair<std::string, std::vector<uint8_t>>> before = {}) {
    before.push_back({"BMHD", bmhd});
    before.push_back({"CMAP", kCmap});
    // 4 rows of up to 25 lines (24 planes and a mask) with 4 bytes each. The zeros also serve as
    // compressed data: 0, 0 is one literal zero, so 4 bytes yield a 2-byte line. One body thus
    // suits compression 0 and 1.
    before.push_back({"BODY", std::vector<uint8_t>(4 * 25 * 4, 0)});
    return Form(type, before);
}

TEST(LbmFormat, TestAnswers) {
    const std::vector<uint8_t> ham = {0, 0, 8, 0};
    // Four rows of four uncompressed 2-byte lines take 32 bytes.
    const std::vector<uint8_t> shortBody =
        Form("ILBM", {{"BMHD", Bmhd(4, 4, 4, 0, 0)}, {"CMAP", kCmap}, {"BODY", std::vector<uint8_t>(30, 0)}});
    std::vector<uint8_t> lyingChunk = WholeFile("ILBM", Bmhd(4, 4, 4, 0, 1), {{"ANNO", {1, 2}}});
    lyingChunk[16] = 0xFF;  // the ANNO in front claims 4 GiB
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        // 1 means the file can be loaded, -1 that it is a FORM this format refuses, and 0 that it
        // does not begin with FORM.
        int answer;
    } cases[] = {
        {"ILBM", WholeFile("ILBM", Bmhd(4, 4, 4, 0, 1)), 1},
        {"24 planes", WholeFile("ILBM", Bmhd(4, 4, 24, 0, 0)), 1},
        {"PBM", WholeFile("PBM ", Bmhd(4, 4, 8, 0, 1)), 1},
        {"other display mode", WholeFile("ILBM", Bmhd(4, 4, 4, 0, 1), {{"CAMG", {0, 0, 0x80, 4}}}), 1},
        {"9 planes", WholeFile("ILBM", Bmhd(4, 4, 9, 0, 1)), -1},
        {"compression 2", WholeFile("ILBM", Bmhd(4, 4, 4, 0, 2)), -1},
        {"PBM of 4 planes", WholeFile("PBM ", Bmhd(4, 4, 4, 0, 1)), -1},
        {"PBM with a mask", WholeFile("PBM ", Bmhd(4, 4, 8, 1, 1)), -1},
        {"other form type", WholeFile("8SVX", Bmhd(4, 4, 4, 0, 1)), -1},
        {"short BMHD", Form("ILBM", {{"BMHD", {0, 4, 0, 4}}}), -1},
        {"header alone", Form("ILBM", {{"BMHD", Bmhd(4, 4, 4, 0, 1)}}), -1},
        {"no colour map", Form("ILBM", {{"BMHD", Bmhd(4, 4, 4, 0, 1)}, {"BODY", {0, 0, 0, 0}}}), -1},
        {"colour map of 771 bytes",
         Form("ILBM", {{"BMHD", Bmhd(4, 4, 4, 0, 1)}, {"CMAP", std::vector<uint8_t>(771, 1)}, {"BODY", {0}}}), -1},
        {"body shorter than its rows", shortBody, -1},
        {"hold-and-modify before the header", WholeFile("ILBM", Bmhd(4, 4, 4, 0, 1), {{"CAMG", ham}}), -1},
        {"hold-and-modify after the colour map",
         Form("ILBM", {{"BMHD", Bmhd(4, 4, 4, 0, 1)}, {"CMAP", kCmap}, {"CAMG", ham}, {"BODY", {0, 0, 0, 0}}}), -1},
        {"hold-and-modify in a 24-plane picture", WholeFile("ILBM", Bmhd(4, 4, 24, 0, 1), {{"CAMG", ham}}), -1},
        {"chunk length past the end", lyingChunk, -1},
        {"not FORM", {'F', 'O', 'R', 'N', 0, 0, 0, 4, 'I', 'L', 'B', 'M'}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFXFileDesc desc;
        EXPECT_EQ(TestBytes(Lbm(), c.file, &desc), c.answer);
        EXPECT_EQ(desc.images, c.answer == 1 ? 1 : 0);
        // What the test offers, the loader reads, and the other way round.
        Buffer image;
        // A refusal may come as false or as EInvalidImage, and both count as not loading. Another
        // exception would leave the test and fail it.
        bool loads = false;
        try {
            loads = LoadBytes(image, c.file, Lbm());
        } catch (const EInvalidImage&) {
        }
        EXPECT_EQ(loads, c.answer == 1);
    }
}

TEST(LbmFormat, DamagedFilesAreInvalid) {
    auto ilbm = [](std::vector<uint8_t> bmhd, std::vector<uint8_t> cmap, std::vector<uint8_t> bodyData) {
        return Form("ILBM", {{"BMHD", bmhd}, {"CMAP", cmap}, {"BODY", bodyData}});
    };
    // A good 1-plane 8 x 2 picture: one line of 2 bytes per row.
    const std::vector<uint8_t> goodBody = {1, 0xF0, 0x0F, 1, 0x0F, 0xF0};
    const std::vector<uint8_t> good = ilbm(Bmhd(8, 2, 1, 0, 1), kCmap, goodBody);
    {
        // The undamaged file has to load first; otherwise the cases below could throw for a reason
        // other than the damage they name.
        Buffer image;
        ASSERT_TRUE(LoadBytes(image, good, Lbm()));
    }
    std::vector<uint8_t> lyingChunk = good;
    lyingChunk[12 + 4] = 0x7F;  // BMHD length far past the end
    std::vector<uint8_t> lyingForm = Form("ILBM", {{"ANNO", {1, 2}}, {"BMHD", Bmhd(8, 2, 1, 0, 1)}});
    lyingForm[12 + 4] = 0xFF;  // ANNO claims 4 GiB
    // A line has 2 bytes, so code 2 (three literals) and code 0xFD (four copies) both overrun it.
    // 771 palette bytes are 257 colours, one more than an 8-bit index reaches. The huge
    // uncompressed picture would need 65535 rows of 9 lines with 8192 bytes, about 4.8 billion,
    // which does not fit in 32 bits.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"FORM alone", {'F', 'O', 'R', 'M'}},
        {"unknown form type", Form("ACBM", {{"BMHD", Bmhd(8, 2, 1, 0, 1)}})},
        {"9 planes", ilbm(Bmhd(8, 2, 9, 0, 1), kCmap, goodBody)},
        {"compression 2", ilbm(Bmhd(8, 2, 1, 0, 2), kCmap, goodBody)},
        {"short BMHD", ilbm({0, 8, 0, 2}, kCmap, goodBody)},
        {"colour map of 771 bytes", ilbm(Bmhd(8, 2, 1, 0, 1), std::vector<uint8_t>(771, 1), goodBody)},
        {"no colour map", Form("ILBM", {{"BMHD", Bmhd(8, 2, 1, 0, 1)}, {"BODY", goodBody}})},
        {"no body", Form("ILBM", {{"BMHD", Bmhd(8, 2, 1, 0, 1)}, {"CMAP", kCmap}})},
        {"chunk length past the end", lyingChunk},
        {"4 GiB chunk", lyingForm},
        {"literal code past the line", ilbm(Bmhd(8, 2, 1, 0, 1), kCmap, {2, 1, 2, 3, 1, 0, 0})},
        {"repeat code past the line", ilbm(Bmhd(8, 2, 1, 0, 1), kCmap, {0xFD, 1, 1, 0, 0})},
        {"body cut short", ilbm(Bmhd(8, 2, 1, 0, 1), kCmap, {1, 0xF0, 0x0F, 1})},
        {"uncompressed body cut short", ilbm(Bmhd(8, 2, 1, 0, 0), kCmap, {1, 2})},
        {"huge picture, tiny body", ilbm(Bmhd(0xFFFF, 0xFFFF, 24, 0, 1), kCmap, goodBody)},
        {"huge uncompressed picture", ilbm(Bmhd(0xFFFF, 0xFFFF, 8, 1, 0), kCmap, goodBody)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer image;
        // Only EInvalidImage passes; a false return, or a failed allocation for the huge sizes,
        // fails the case.
        EXPECT_THROW(LoadBytes(image, c.bytes, Lbm()), EInvalidImage);
    }
}

// Hold-and-modify pictures are refused wherever their CAMG chunk stands;
// other display modes load as palette pictures.
TEST(LbmFormat, HoldAndModifyIsRefused) {
    const std::vector<uint8_t> body = {1, 0xF0, 0x0F, 1, 0x0F, 0xF0};
    std::vector<uint8_t> body24;  // 24 lines of 2 bytes per row, two rows
    for (int i = 0; i < 48; ++i) body24.insert(body24.end(), {1, 0, 0});
    auto camg = [](uint32_t mode) {
        return std::vector<uint8_t>{uint8_t(mode >> 24), uint8_t(mode >> 16), uint8_t(mode >> 8), uint8_t(mode)};
    };
    // Bit 0x800 of the CAMG value decides: 0x8804 contains it and is refused, 0x8004 and 0x80 do
    // not and load. In the 7-byte chunk the first four bytes give 0x800 and the rest changes
    // nothing. Behind the BODY the bit has no effect.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool loads;
    } cases[] = {
        {"HAM after the colour map",
         Form("ILBM", {{"BMHD", Bmhd(8, 2, 1, 0, 1)}, {"CMAP", kCmap}, {"CAMG", camg(0x800)}, {"BODY", body}}), false},
        {"HAM before the header",
         Form("ILBM", {{"CAMG", camg(0x8804)}, {"BMHD", Bmhd(8, 2, 1, 0, 1)}, {"CMAP", kCmap}, {"BODY", body}}), false},
        {"HAM in a long CAMG of a 24-plane picture",
         Form("ILBM", {{"BMHD", Bmhd(8, 2, 24, 0, 1)}, {"CAMG", {0, 0, 8, 0, 9, 9, 9}}, {"BODY", body24}}), false},
        {"hires interlaced",
         Form("ILBM", {{"BMHD", Bmhd(8, 2, 1, 0, 1)}, {"CMAP", kCmap}, {"CAMG", camg(0x8004)}, {"BODY", body}}), true},
        {"extra half-brite",
         Form("ILBM", {{"BMHD", Bmhd(8, 2, 1, 0, 1)}, {"CAMG", camg(0x80)}, {"CMAP", kCmap}, {"BODY", body}}), true},
        {"HAM bit after the body",
         Form("ILBM", {{"BMHD", Bmhd(8, 2, 1, 0, 1)}, {"CMAP", kCmap}, {"BODY", body}, {"CAMG", camg(0x800)}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFXFileDesc desc;
        EXPECT_EQ(TestBytes(Lbm(), c.file, &desc), c.loads ? 1 : -1);
        Buffer image;
        if (c.loads) {
            ASSERT_TRUE(LoadBytes(image, c.file, Lbm()));
            // Row 0 is 0xF0: its four left pixels have index 1, red, and the others index 0,
            // black.
            EXPECT_EQ(*image.At(0, 0), 0xFF0000u);
            EXPECT_EQ(*image.At(7, 0), 0x000000u);
        } else {
            EXPECT_THROW(LoadBytes(image, c.file, Lbm()), EInvalidImage);
        }
    }
}

TEST(LbmFormat, StoppedLoadAndSaveReturnFalse) {
    Buffer image;
    FillPattern(image, 6, 3);
    GFXSaveParams params;
    params.bpp = 24;
    // Saved before the stop object exists, since that object acts without being passed to a call
    // and would end this save too.
    const std::vector<uint8_t> file = SaveBytes(Lbm(), image, params);
    StopAtFirstStep stop;
    Buffer back;
    EXPECT_FALSE(LoadBytes(back, file, Lbm()));
    TMemoryStream out;
    EXPECT_FALSE(Lbm()->Save(image, &out, &params, nullptr));
}

}  // namespace
