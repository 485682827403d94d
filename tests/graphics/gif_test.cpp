/*
 * Exercises the GIF codec on three kinds of input: fixture files, streams put together with
 * GifBuilder, and the codec's own saved output. Loads go through LoadBytes, which wraps a byte
 * vector in a memory stream and passes the codec found by Gif() to GFXFile::LoadStream; saves
 * mostly call the codec directly with 8-bit indices held in an IndexImage. CodesOf unpacks a saved
 * code stream without the loader, so a mistake shared by writer and reader can still show up. The
 * tests share the registered codec object and the global progress function, so a test that sets
 * that function has to clear it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfxfile.h"
#include "gif.h"
#include "gif_builder.h"
#include "gif_lzw.h"
#include "test_data.h"

namespace {

// Walks the linked list of registered formats and picks the codec by its dynamic type, so the
// order of registration does not matter. The reference is to the registry's own object, not a
// copy. Throwing makes an unregistered codec fail with a clear message instead of a null
// dereference.
GIFFile& Gif() {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (auto* g = dynamic_cast<GIFFile*>(f)) return *g;
    throw std::runtime_error("GIF is not registered");
}

// Packs bytes in R, G, B order into 0x00RRGGBB, so 12 34 56 becomes 0x123456. The top byte is
// zero, and comparing with a whole buffer pixel therefore also requires that pixel to carry no tag
// bits.
uint32_t Rgb(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// The outcome has three forms that the tests tell apart: true for a picture, false when the
// progress function stops the load, and an EInvalidImage exception for damaged data or an index
// past the last image. Both desc and extra may be null, and the transparency tests depend on what
// changes when they are.
bool LoadBytes(Buffer& image, const std::vector<uint8_t>& bytes, int index = 0, GFXFileDesc* desc = nullptr,
               GFXtra32* extra = nullptr) {
    TMemoryStream s(bytes.data(), bytes.size());
    return GFXFile::LoadStream(image, &s, &Gif(), extra, index, desc);
}

TEST(Gif, FixturesDecodeToTheirPixels) {
    for (const char* name : {"plain16", "inter256", "mono2"}) {
        const std::vector<uint8_t> file = ReadTestFile(std::string("gif/") + name + ".gif");
        const std::vector<uint8_t> rgb = ReadTestFile(std::string("gif/") + name + ".rgb");
        ASSERT_FALSE(file.empty()) << name;
        Buffer image;
        GFXFileDesc desc;
        ASSERT_TRUE(LoadBytes(image, file, 0, &desc)) << name;
        // Comparing the sizes first keeps the index into rgb below within bounds, since the raw
        // file holds three bytes a pixel, row after row without padding.
        ASSERT_EQ(size_t(image.Width()) * image.Height() * 3, rgb.size()) << name;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                ASSERT_EQ(*image.At(x, y), Rgb(&rgb[3 * (size_t(y) * image.Width() + x)])) << name << " " << x << "," << y;
        EXPECT_EQ(desc.interlaced, std::string(name) == "inter256" ? 1 : 0);
    }
}

TEST(Gif, TransparencyOfTheFirstImage) {
    // Red, index 1 transparent at (2,2) and (5,3).
    const std::vector<uint8_t> file = ReadTestFile("gif/trans.gif");
    Buffer plain;
    {
        // With a null desc the caller has nowhere to learn of transparency, so the holes are
        // expected in the file's background colour and the key stays that colour. This load then
        // serves as the reference for the opaque pixels of the second one.
        GFXtra32 extra;
        ASSERT_TRUE(LoadBytes(plain, file, 0, nullptr, &extra));
        EXPECT_EQ(*plain.At(2, 2), 0xFF0000u);  // left as the background
        EXPECT_EQ(extra.background, 0xFF0000u);
    }
    Buffer image;
    GFXFileDesc desc;
    GFXtra32 extra;
    ASSERT_TRUE(LoadBytes(image, file, 0, &desc, &extra));
    EXPECT_EQ(desc.transparent, 1);
    // Holes in the key colour, which no other pixel has; no tag stays.
    EXPECT_EQ(*image.At(2, 2), extra.background);
    EXPECT_EQ(*image.At(5, 3), extra.background);
    // Outside the two holes both loads must agree, and no opaque pixel may equal the key, or it
    // would be taken for a hole later.
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if ((x != 2 || y != 2) && (x != 5 || y != 3)) {
                EXPECT_EQ(*image.At(x, y), *plain.At(x, y)) << x << "," << y;
                EXPECT_NE(*image.At(x, y), extra.background) << x << "," << y;
            }
}

// Adds up the squared differences of the three colour channels and ignores the top byte. The
// largest result, black against white, is 3 * 255 * 255 = 195075, well within an int.
int SquaredDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) {
        const int c = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        d += c * c;
    }
    return d;
}

// The pixels of the transparent index are holes in one key colour that no
// other pixel has, far from the picture's colours. The transparent entry's
// own colour stays the key only when it is such a colour already; without
// transparency the key stays the background.
TEST(Gif, KeyColourIsUniqueAndFarFromThePicturesColours) {
    std::vector<uint32_t> table(64);
    for (int i = 0; i < 64; ++i) table[size_t(i)] = uint32_t(0x010203 * (i + 1));
    table[9] = 0xC83C28;  // unique, far from the others and from the greys
    table[10] = 0x000000;
    struct Case {
        const char* what;
        int background;
        bool transparent;
        int index;
        // Signed and 64 bits wide so that -1 cannot collide with a 32-bit colour.
        int64_t key;  // -1: a colour of the loader's choice
    } cases[] = {
        {"the last entry, among the everyday colours", 0, true, 63, -1},
        {"no transparency: the background", 0, false, 63, table[0]},
        {"the background's entry, near other pixels' colours", 5, true, 5, -1},
        {"entry 0 behind a background at 63", 63, true, 0, -1},
        {"black, also an opaque pixel's colour", 0, true, 10, -1},
        {"a far colour of its own", 0, true, 9, 0xC83C28},
    };
    // Indices 0, 5, 10 and 63 twice each, 7 and 9 once.
    const std::vector<uint8_t> indices = {0, 63, 5, 7, 63, 0, 5, 10, 9, 10};
    const int w = int(indices.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GifBuilder g;
        g.Header(w, 1, 6, table, c.background);
        g.Control(0, c.transparent, c.index);
        g.Image(0, 0, w, 1, indices, 6);
        g.Trailer();
        Buffer image;
        GFXFileDesc desc;
        GFXtra32 extra;
        ASSERT_TRUE(LoadBytes(image, g.bytes, 0, &desc, &extra));
        EXPECT_EQ(desc.transparent, c.transparent ? 1 : 0);
        // Where the loader chooses the key itself, no exact colour is demanded; the per-pixel
        // checks below then pin down only what the key must satisfy.
        if (c.key >= 0) EXPECT_EQ(extra.background, uint32_t(c.key));
        for (int x = 0; x < w; ++x) {
            const uint8_t i = indices[size_t(x)];
            // For transparent index 63, pixels 1 and 4 must show the key and the other eight their
            // table colours.
            if (c.transparent && i == c.index) {
                EXPECT_EQ(*image.At(x, 0), extra.background) << x;
            } else {
                EXPECT_EQ(*image.At(x, 0), table[i]) << x;
                // 32 * 32 is the squared distance of two colours that differ by 32 in a single
                // channel. A distance above zero also proves that the key is not the colour of
                // this opaque pixel.
                if (c.transparent) EXPECT_GE(SquaredDistance(table[i], extra.background), 32 * 32) << x;
            }
        }
    }
}

// A picture whose transparent entry is black, with black strokes painted on
// it and saved: the strokes stay opaque, the holes stay holes.
TEST(Gif, BlackTransparentEntryAndBlackStrokesSaveApart) {
    GifBuilder g;
    g.Header(4, 2, 2, {0x000000, 0xFF0000});
    g.Control(0, true, 0);
    g.Image(0, 0, 4, 2, {0, 1, 1, 0, 0, 0, 1, 1});
    g.Trailer();
    Buffer image;
    GFXFileDesc desc;
    GFXtra32 extra;
    ASSERT_TRUE(LoadBytes(image, g.bytes, 0, &desc, &extra));
    // The rest of the test needs this: were the key black, the strokes painted below would equal
    // it and be saved as holes.
    ASSERT_NE(extra.background, 0x000000u) << "black is the strokes' colour";
    *image.At(0, 1) = 0x000000;  // strokes
    *image.At(1, 1) = 0x000000;
    GFXSaveParams params;
    // Carries what the load found out, including the transparent flag, over to the save.
    params = desc;
    TMemoryStream out;
    out.name = "x.gif";
    ASSERT_TRUE(GFXFile::SaveStream(image, &out, &extra, &params));

    Buffer back;
    GFXFileDesc backDesc;
    GFXtra32 backExtra;
    ASSERT_TRUE(LoadBytes(back, out.bytes, 0, &backDesc, &backExtra));
    ASSERT_EQ(backDesc.transparent, 1);
    // The bottom row began with two holes, which the black strokes have covered, so only pixels 0
    // and 3 of the top row remain holes. Their entries in the colour array are not compared.
    const bool hole[8] = {true, false, false, true, false, false, false, false};
    const uint32_t colour[8] = {0, 0xFF0000, 0xFF0000, 0, 0x000000, 0x000000, 0xFF0000, 0xFF0000};
    for (int i = 0; i < 8; ++i) {
        const uint32_t got = *back.At(i % 4, i / 4);
        EXPECT_EQ(got == backExtra.background, hole[i]) << i;
        if (!hole[i]) EXPECT_EQ(got, colour[i]) << i;
    }
}

TEST(Gif, TestAnswers) {
    GifBuilder noImage;
    noImage.Header(4, 4, 1, {0, 0xFFFFFF});
    noImage.Trailer();
    TMemoryStream s(noImage.bytes.data(), noImage.bytes.size());
    GFXFileDesc desc;
    // A file with a valid header but no image answers -1 when a description is asked for, and the
    // stream is back at its start afterwards. The next call relies on that position, and without a
    // description the same bytes answer 1.
    EXPECT_EQ(Gif().Test(&s, &desc), -1);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(Gif().Test(&s, nullptr), 1);
    const std::vector<uint8_t> file = ReadTestFile("gif/plain16.gif");
    TMemoryStream f(file.data(), file.size());
    EXPECT_EQ(Gif().Test(&f, &desc), 1);
    EXPECT_EQ(desc.width, 13);
    EXPECT_EQ(desc.height, 7);
    EXPECT_EQ(desc.images, 1);
    // The length is given explicitly: 8 signature bytes and 4 filler bytes. A foreign signature
    // answers 0, which is distinct from the -1 of a GIF that has no picture.
    TMemoryStream png("\x89PNG\r\n\x1a\n....", 12);
    EXPECT_EQ(Gif().Test(&png, &desc), 0);
}

// An index image as the registry hands it to a codec.
struct IndexImage {
    Buffer memory, image;
    // Buffers are allocated in 32-bit units, so a row of w index bytes takes w / 4 units rounded
    // up: 9 pixels need 3 units, or 12 bytes. The image has the real width in pixels but is laid
    // over that storage with the stride in units, so memory must live as long as image is used.
    IndexImage(int w, int h) {
        if (!memory.Alloc({(w + 3) / 4, h})) throw std::bad_alloc();
        image.Alloc({w, h}, memory.pixels, (w + 3) / 4);
    }
    // The stride counts 32-bit units, hence the factor 4. With a width of 9 the stride is 3, and
    // pixel (2, 1) is byte 1 * 3 * 4 + 2 = 14.
    uint8_t& At(int x, int y) { return reinterpret_cast<uint8_t*>(image.pixels)[size_t(y) * image.stride * 4 + x]; }
};

TEST(Gif, SaveAndLoadBack) {
    std::mt19937 rng(5);
    struct Case {
        int bpp, w, h;
        bool interlaced, transparent, runs;
    } cases[] = {
        {1, 9, 5, false, false, false}, {2, 17, 13, true, false, false}, {4, 33, 3, false, true, false},
        {8, 300, 200, false, false, false},  // random bytes fill the table many times over
        {8, 64, 64, true, true, true},       {3, 1, 1, false, false, false},
        {8, 1000, 40, false, false, true},
    };
    for (const Case& c : cases) {
        IndexImage idx(c.w, c.h);
        // The patterned cases hold runs of up to 37 equal pixels, which build long strings, while
        // the random ones build mostly short strings and fill the code table quickly.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) idx.At(x, y) = uint8_t(c.runs ? (x / 37 + y / 5) % (1 << c.bpp) : rng() % (1u << c.bpp));
        uint8_t palette[768];
        for (int i = 0; i < 768; ++i) palette[i] = uint8_t(rng());
        GFXSaveParams p;
        p.bpp = int8_t(c.bpp);
        p.interlaced = c.interlaced;
        p.transparent = c.transparent;
        p.palette = palette;
        TMemoryStream out;
        ASSERT_TRUE(Gif().Save(idx.image, &out, &p, nullptr));
        const std::vector<uint8_t>& b = out.bytes;
        EXPECT_EQ(std::string(b.begin(), b.begin() + 6), c.transparent ? "GIF89a" : "GIF87a");
        // The colour table follows 13 header bytes and has 3 bytes for each of its 1 << bpp
        // entries, so it ends at 19 for 1 bit and at 781 for 8 bits. The offsets checked below
        // build on this.
        const size_t tableEnd = 13 + (size_t(3) << c.bpp);
        EXPECT_EQ(b[10], 0xF0 | (c.bpp - 1));
        if (c.transparent) {
            // A transparent save puts this 8-byte control block before the image, with the
            // transparent flag set and index 0 as the transparent one.
            const uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0, 0, 0, 0};
            EXPECT_EQ(std::memcmp(&b[tableEnd], control, 8), 0);
        } else {
            EXPECT_EQ(b[tableEnd], 0x2C);
        }
        const size_t codeSizeAt = tableEnd + (c.transparent ? 8 : 0) + 10;
        // LZW in GIF needs a code size of at least 2, so a two-colour picture stores 2 although
        // its table has 1-bit indices.
        EXPECT_EQ(b[codeSizeAt], c.bpp == 1 ? 2 : c.bpp);
        EXPECT_EQ(b.back(), 0x3B);

        Buffer back;
        GFXFileDesc desc;
        ASSERT_TRUE(LoadBytes(back, b, 0, &desc)) << c.bpp << " " << c.w;
        EXPECT_EQ(desc.interlaced, c.interlaced ? 1 : 0);
        // The transparent cases are covered too: these loads pass no extra, and index 0 is then
        // expected in its palette colour like the others.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(*back.At(x, y), Rgb(&palette[3 * idx.At(x, y)])) << c.bpp << " " << x << "," << y;
    }
}

TEST(Gif, RunOfOneByteGivesGrowingCodes) {
    IndexImage idx(15, 1);
    for (int x = 0; x < 15; ++x) idx.At(x, 0) = 7;
    uint8_t palette[768] = {};
    GFXSaveParams p;
    p.bpp = 8;
    p.palette = palette;
    TMemoryStream out;
    ASSERT_TRUE(Gif().Save(idx.image, &out, &p, nullptr));
    // 15 = 1 + 2 + 3 + 4 + 5: codes clear, 7, 258, 259, 260, 261, end, all 9 bits wide.
    const size_t data = 13 + 768 + 10 + 1;
    ASSERT_GT(out.bytes.size(), data + 1);
    const uint8_t* d = &out.bytes[data + 1];
    // Codes are packed from the lowest bit up. Code 6 starts at bit 54, which is byte 6 with a
    // shift of 6. The seven codes fill 63 bits, so that read ends in byte 7, and the length check
    // keeps it from going past the block.
    auto code = [&](int i) {
        const int bit = i * 9;
        const uint32_t v = d[bit / 8] | d[bit / 8 + 1] << 8 | (bit / 8 + 2 < out.bytes[data] ? d[bit / 8 + 2] << 16 : 0);
        return int(v >> (bit % 8) & 0x1FF);
    };
    const int expected[] = {256, 7, 258, 259, 260, 261, 257};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(code(i), expected[i]) << i;
}

// Walks a code stream with the reader's width rules and returns the codes.
std::vector<int> CodesOf(const std::vector<uint8_t>& bytes, size_t codeSizeAt) {
    const int codeSize = bytes[codeSizeAt];
    std::vector<uint8_t> data;
    // The data comes in blocks, a length byte followed by that many bytes, and a zero length ends
    // the chain. Codes may straddle two blocks, so the payloads are joined before any bits are
    // read.
    for (size_t at = codeSizeAt + 1; at < bytes.size() && bytes[at] != 0; at += 1 + bytes[at])
        data.insert(data.end(), bytes.begin() + long(at + 1), bytes.begin() + long(at + 1 + bytes[at]));
    const int clear = 1 << codeSize;
    int width = codeSize + 1, nextFree = clear + 2;
    bool first = true;
    std::vector<int> codes;
    for (size_t bit = 0; bit + width <= data.size() * 8;) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        codes.push_back(code);
        // The end code is counted in codes before the loop stops, so a caller can check that it
        // came last. If the bits run out first, the list simply ends with some other code.
        if (code == clear + 1) {
            // The last code's bits end in the last byte: nothing written at a wrong width.
            EXPECT_EQ(data.size(), (bit + 7) / 8);
            break;
        }
        if (code == clear) {
            width = codeSize + 1;
            nextFree = clear + 2;
            first = true;
            continue;
        }
        // The first code after a clear adds no table entry, and later ones add one each. With code
        // size 2 the next free entry starts at 6; the second code makes it 7 and the third 8 = 1
        // << 3, so the fourth code is read with 4 bits. At 12 bits the width stops growing, and at
        // 4096 entries the count stops too.
        if (!first && nextFree < 4096 && ++nextFree == (1 << width) && width < 12) ++width;
        first = false;
    }
    return codes;
}

TEST(Gif, EveryStreamEndsWithTheEndCodeAtTheRightWidth) {
    std::mt19937 rng(3);
    // Many short streams: the width grows right at the end of some of them.
    for (int trial = 0; trial < 3000; ++trial) {
        // Lengths run from 1 to 97, each met about 31 times with other random pixels, so streams
        // end on both sides of a width change.
        const int n = 1 + trial % 97;
        IndexImage idx(n, 1);
        for (int x = 0; x < n; ++x) idx.At(x, 0) = uint8_t(rng() % 4);
        uint8_t palette[768] = {};
        GFXSaveParams p;
        p.bpp = 2;
        p.palette = palette;
        TMemoryStream out;
        ASSERT_TRUE(Gif().Save(idx.image, &out, &p, nullptr));
        // The code size byte lies behind 13 header bytes, 4 table entries of 3 bytes and the
        // 10-byte image descriptor. For code size 2 the end code is 4 + 1 = 5.
        const std::vector<int> codes = CodesOf(out.bytes, 13 + 12 + 10);
        ASSERT_FALSE(codes.empty());
        ASSERT_EQ(codes.back(), 5) << n;
    }
}

TEST(Gif, AnimationDisposalAndIndex) {
    const std::vector<uint32_t> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // The third image is wholly transparent and covers the bottom row, so loading it shows what
    // disposing of the second image left behind. Pixel (1, 1) lies in the green rectangle:
    // disposals 0 and 1 keep the green, 2 clears to the blue background and 3 brings back the red
    // of the first image.
    auto animation = [&](int disposal1) {
        GifBuilder g;
        g.Header(4, 2, 2, table, 3);  // background blue
        g.Image(0, 0, 4, 2, std::vector<uint8_t>(8, 1));  // red everywhere
        g.Control(disposal1, false, 0);
        g.Image(1, 0, 2, 2, std::vector<uint8_t>(4, 2));  // green in the middle
        g.Control(0, true, 0);
        g.Image(0, 1, 4, 1, {0, 0, 0, 0});  // all transparent
        g.Trailer();
        return g.bytes;
    };
    struct Case {
        int disposal;
        uint32_t middle;  // pixel (1, 1) after image 2
    } cases[] = {{0, 0x00FF00}, {1, 0x00FF00}, {2, 0x0000FF}, {3, 0xFF0000}};
    for (const Case& c : cases) {
        Buffer image;
        ASSERT_TRUE(LoadBytes(image, animation(c.disposal), 2));
        EXPECT_EQ(*image.At(1, 1), c.middle) << c.disposal;
        EXPECT_EQ(*image.At(0, 0), 0xFF0000u);
        Buffer none;
        // Three images have indices 0 to 2, so index 3 must be refused rather than answered with
        // the last picture.
        EXPECT_THROW(LoadBytes(none, animation(c.disposal), 3), EInvalidImage);
    }
}

TEST(Gif, AnOpaqueFileKeepsItsClearedRectanglesInTheBackgroundColour) {
    // No image is transparent: a disposal-2 rectangle is the background
    // colour, no hole, though some viewers show it transparent.
    const std::vector<uint32_t> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    GifBuilder g;
    g.Header(6, 4, 2, table, 2);
    g.Control(2, false, 3);
    g.Image(0, 0, 6, 4, std::vector<uint8_t>(24, 1));
    // Index 3 is named here with the transparent flag off, and the blue pixels use that very
    // index. They must still come out opaque.
    g.Control(1, false, 3);
    g.Image(4, 2, 2, 2, std::vector<uint8_t>(4, 3));
    g.Trailer();
    Buffer image;
    GFXFileDesc desc;
    GFXtra32 extra;
    ASSERT_TRUE(LoadBytes(image, g.bytes, 1, &desc, &extra));
    EXPECT_EQ(desc.transparent, 0);
    EXPECT_EQ(extra.background, 0x00FF00u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(*image.At(x, y), x >= 4 && y >= 2 ? 0x0000FFu : 0x00FF00u) << x << "," << y;
}

TEST(Gif, CodeStreamsByHand) {
    const std::vector<uint32_t> table = {0x000000, 0xFFFFFF, 0x808080, 0x404040};
    // For code size 2 the clear code is 4, the end code 5 and the first free entry 6. In the first
    // case code 2 makes entry 6 the string 1 2, so the later code 6 yields 1 2 again.
    struct Case {
        const char* what;
        std::vector<int> codes;
        bool clearFirst;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"no clear code first", {1, 2, 6, 3}, false, {1, 2, 1, 2, 3}},
        // 6 is the next free code: the previous string plus its own first byte.
        {"string repeating its first byte", {2, 6}, true, {2, 2, 2}},
        {"clear in the middle", {1, 1, 4, 3, 3}, true, {1, 1, 3, 3}},
    };
    for (const auto& c : cases) {
        GifBuilder g;
        g.Header(int(c.pixels.size()), 1, 2, table);
        g.Put({0x2C, 0, 0, 0, 0, int(c.pixels.size()), 0, 1, 0, 0});
        g.RawCodes(2, c.codes, c.clearFirst);
        g.Trailer();
        Buffer image;
        ASSERT_TRUE(LoadBytes(image, g.bytes)) << c.what;
        for (size_t x = 0; x < c.pixels.size(); ++x) EXPECT_EQ(*image.At(int(x), 0), table[c.pixels[x]]) << c.what << x;
    }
}

// The code size need not follow the colour table's size: a picture using
// only the first entries of a large table may code them with fewer bits.
TEST(Gif, AnyCodeSizeFromTwoToElevenReadsWhateverTheTable) {
    struct Case {
        int tableBits, codeSize;
    } cases[] = {{8, 4}, {8, 2}, {8, 7}, {8, 8}, {4, 3}, {2, 2}, {2, 11}, {1, 2}, {5, 9}};
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1};
    for (const auto& c : cases) {
        std::vector<uint32_t> table;
        for (int i = 0; i < (1 << c.tableBits); ++i) table.push_back(0x010203u * uint32_t(i + 1));
        std::vector<uint8_t> pixels = indices;
        // Keeps the indices inside small tables: with two colours, 3 becomes 1 and 2 becomes 0.
        for (auto& p : pixels) p = uint8_t(p % (1 << c.tableBits));
        GifBuilder g;
        g.Header(4, 3, c.tableBits, table);
        g.Image(0, 0, 4, 3, pixels, c.codeSize);
        g.Trailer();
        const std::string what = std::to_string(1 << c.tableBits) + " colours, code size " + std::to_string(c.codeSize);

        TMemoryStream s(g.bytes.data(), g.bytes.size());
        GFXFileDesc desc;
        EXPECT_EQ(Gif().Test(&s, &desc), 1) << what;
        Buffer image;
        ASSERT_TRUE(LoadBytes(image, g.bytes)) << what;
        for (int i = 0; i < 12; ++i) EXPECT_EQ(*image.At(i % 4, i / 4), table[pixels[size_t(i)]]) << what << " pixel " << i;
    }
}

TEST(Gif, FullTableKeepsTwelveBitCodes) {
    // From the first free entry 6 the table reaches 4096 after 4091 codes. The remaining 909 codes
    // must go on at 12 bits, with no clear code and no new entries.
    const int n = 5000;  // more codes than the table has entries
    std::vector<int> codes;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < n; ++i) {
        codes.push_back(i % 3);
        pixels.push_back(uint8_t(i % 3));
    }
    GifBuilder g;
    g.Header(n, 1, 2, {0x111111, 0x222222, 0x333333, 0x444444});
    // The width is stored low byte first: 5000 is 0x1388, written as 0x88, 0x13.
    g.Put({0x2C, 0, 0, 0, 0, n & 0xFF, n >> 8, 1, 0, 0});
    g.RawCodes(2, codes, true);
    g.Trailer();
    Buffer image;
    ASSERT_TRUE(LoadBytes(image, g.bytes));
    for (int x = 0; x < n; ++x) ASSERT_EQ(*image.At(x, 0), 0x111111u * (pixels[x] + 1)) << x;
}

TEST(Gif, DamagedFilesAreInvalid) {
    GifBuilder good;
    good.Header(4, 2, 2, {0, 0xFFFFFF, 0xFF0000, 0xFF});
    good.Image(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0});
    good.Trailer();
    const std::vector<uint8_t>& g = good.bytes;
    const size_t image = 13 + 12, codeSize = image + 10;
    // Returns a copy of the good file with one byte changed, so a case fails for that byte alone.
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = g;
        b[at] = v;
        return b;
    };
    const std::vector<std::vector<uint8_t>> cases = {
        std::vector<uint8_t>(g.begin(), g.begin() + 10),            // header cut
        std::vector<uint8_t>(g.begin(), g.begin() + long(codeSize) + 3),  // data cut
        with(0, 'X'),                                           // signature
        with(image, 0x99),                                      // unknown block
        with(codeSize, 1),                                      // code size below 2
        with(codeSize, 12),                                     // code size above 11
        with(codeSize + 1, 0),                                  // data ends at once
        with(6, 0),                                             // zero width
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<uint8_t> b = cases[i];
        // The width takes bytes 6 and 7, and both must be zero for this case. The number 7 is the
        // position in the list above, so a case inserted before it shifts this one.
        if (i == 7) b[7] = 0;
        Buffer out;
        EXPECT_THROW(LoadBytes(out, b), EInvalidImage) << "case " << i;
    }
    // Codes that are never valid.
    for (const std::vector<int>& codes : std::vector<std::vector<int>>{{5}, {1, 7}, {6}}) {
        GifBuilder b;
        b.Header(3, 1, 2, {});
        b.Put({0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0});
        b.RawCodes(2, codes, true);
        b.Trailer();
        Buffer out;
        EXPECT_THROW(LoadBytes(out, b.bytes), EInvalidImage) << codes[0];
    }
}

TEST(Gif, StopFromProgressEndsLoadAndSave) {
    const std::vector<uint8_t> file = ReadTestFile("gif/inter256.gif");
    // The function is global to GFXFile, so it has to be reset at the end, or loads and saves in
    // later tests would stop as well. A stop is reported as false, not as an exception.
    GFXFile::SetProgFunc(nullptr, [](int) { return false; }, nullptr);
    Buffer image;
    EXPECT_FALSE(LoadBytes(image, file));
    IndexImage idx(8, 8);
    uint8_t palette[768] = {};
    GFXSaveParams p;
    p.bpp = 8;
    p.palette = palette;
    TMemoryStream out;
    EXPECT_FALSE(Gif().Save(idx.image, &out, &p, nullptr));
    // A stopped save must not have written the closing trailer byte.
    EXPECT_NE(out.bytes.back(), 0x3B);
    GFXFile::SetProgFunc(nullptr, nullptr, nullptr);
}

}  // namespace
