#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfxfile.h"
#include "graphics/jpeg_fixtures.h"
#include "jpeg.h"
#include "stream.h"

using namespace jpegtest;

namespace {

GFXFile* Jpeg() {
    GFXFile* f = GFXFile::GetDefaultFormat("x.jpg");
    EXPECT_NE(f, nullptr);
    return f;
}

Picture Load(const std::vector<uint8_t>& bytes, GFXFileDesc* desc = nullptr) {
    TMemoryStream s(bytes.data(), bytes.size());
    Buffer b;
    EXPECT_TRUE(GFXFile::LoadStream(b, &s, nullptr, nullptr, 0, desc));
    return FromBuffer(b);
}

// Runs the codec's own Load, so that read errors are seen as they leave it.
void LoadDirect(const std::vector<uint8_t>& bytes) {
    TMemoryStream s(bytes.data(), bytes.size());
    Buffer b;
    Jpeg()->Load(b, &s, 0, nullptr, nullptr);
}

std::vector<uint8_t> Save(const Picture& p, uint8_t quality, bool progressive, bool grey = false) {
    Buffer b;
    ToBuffer(p, b);
    TMemoryStream s;
    GFXSaveParams params;
    params.format = Jpeg();
    params.quality = quality;
    params.interlaced = progressive;
    params.grey = grey;
    EXPECT_TRUE(GFXFile::SaveStream(b, &s, nullptr, &params));
    return s.bytes;
}

// Offset of the nth (from 0) marker m outside entropy-coded data, or npos.
size_t FindMarker(const std::vector<uint8_t>& d, uint8_t m, int nth = 0) {
    size_t i = 2;
    while (i + 4 <= d.size() && d[i] == 0xFF) {
        if (d[i + 1] == m && nth-- == 0) return i;
        if (d[i + 1] == 0xD9) break;
        const size_t length = size_t(d[i + 2]) << 8 | d[i + 3];
        i += 2 + length;
        if (d[i - 2 - length + 1] == 0xDA) {  // skip the scan's data up to the next marker
            while (i + 1 < d.size() && !(d[i] == 0xFF && d[i + 1] != 0 && (d[i + 1] < 0xD0 || d[i + 1] > 0xD7))) ++i;
        }
    }
    return std::string::npos;
}

std::vector<std::string> Markers(const std::vector<uint8_t>& d) {
    std::vector<std::string> names;
    size_t i = 2;
    while (i + 2 <= d.size() && d[i] == 0xFF) {
        const uint8_t m = d[i + 1];
        names.push_back(m == 0xC4 ? "DHT" : m == 0xDA ? "SOS" : m == 0xDB ? "DQT" : m == 0xD9 ? "EOI" : "other");
        if (m == 0xD9) break;
        i += 2 + (size_t(d[i + 2]) << 8 | d[i + 3]);
        if (m == 0xDA)
            while (i + 1 < d.size() && !(d[i] == 0xFF && d[i + 1] != 0)) ++i;
    }
    return names;
}

Picture Rose() { return ReadPPM("rose.ppm"); }

TEST(JpegFormat, RegisteredWithItsExtensionsAndDefaults) {
    for (const char* name : {"photo.jpeg", "photo.JpEg", "a.jfif", "b.JPG"})
        EXPECT_EQ(GFXFile::GetDefaultFormat(name), Jpeg()) << name;
    GFXFile* f = Jpeg();
    EXPECT_EQ(f->name, "JPEG");
    EXPECT_EQ(f->filter, "*.JPG;*.JPEG;*.JFIF");
    EXPECT_EQ(f->colourMask, 0x800000u);
    EXPECT_EQ(f->greyMask, 0x80);
    EXPECT_TRUE(f->multipass);
    EXPECT_EQ(f->lossy, 1);
    // Quality 0 is the lossy default of 75: the quantisation tables at half the Annex K values.
    Buffer b;
    ASSERT_TRUE(b.Alloc({8, 8}));
    for (int i = 0; i < 64; ++i) b.pixels[i] = 0x808080;
    TMemoryStream s;
    GFXSaveParams params;
    params.format = f;
    ASSERT_TRUE(GFXFile::SaveStream(b, &s, nullptr, &params));
    EXPECT_EQ(f->defaults.quality, 75);
    EXPECT_EQ(f->defaults.bpp, 24);
    ASSERT_GT(s.bytes.size(), 41u);
    EXPECT_EQ(s.bytes[36 + 5], 8);  // (16 x 50 + 50) / 100
    // The fifth format of the list when the four before it are registered; never before PNG.
    bool afterJpeg = false;
    for (GFXFile* g = GFXFile::Formats(); g; g = g->next) {
        if (g == f) afterJpeg = true;
        if (g->name == "Portable Network Graphics") {
            EXPECT_TRUE(afterJpeg);
        }
    }
}

TEST(JpegFormat, TestReadsTheFrameHeader) {
    struct Case {
        std::string file;
        int result;
        uint8_t colour, bpp;
    };
    std::vector<Case> cases;
    for (const Readable& r : kReadable) cases.push_back({r.file, 1, uint8_t(r.colour), uint8_t(r.colour ? 24 : 8)});
    // JPEG files of kinds the codec does not read: the size is still found.
    cases.push_back({"arithmetic.jpg", -1, 1, 24});
    cases.push_back({"adobe-ycck3.jpg", -1, 1, 24});
    cases.push_back({"sample-fraction.jpg", -1, 1, 24});
    cases.push_back({"cmyk.jpg", -1, 0, 8});
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = ReadFixture(c.file);
        TMemoryStream s(bytes.data(), bytes.size());
        s.SetPosition(0);
        GFXFileDesc desc;
        uint8_t palette[768];
        desc.paletteData = palette;
        desc.interlaced = 7;
        EXPECT_EQ(Jpeg()->Test(&s, &desc), c.result) << c.file;
        EXPECT_EQ(s.Position(), 0) << c.file;
        EXPECT_EQ(desc.width, 70) << c.file;
        EXPECT_EQ(desc.height, 46) << c.file;
        EXPECT_EQ(desc.colour, c.colour) << c.file;
        EXPECT_EQ(desc.bpp, c.bpp) << c.file;
        EXPECT_EQ(desc.bitsPerChannel, 8) << c.file;
        EXPECT_EQ(desc.palette, 0) << c.file;
        EXPECT_EQ(desc.images, c.result == 1 ? 1 : 0) << c.file;
        EXPECT_EQ(desc.interlaced, 0) << c.file;  // cleared; only Load sets it
        EXPECT_EQ(desc.paletteData, palette) << c.file;
    }
}

TEST(JpegFormat, TestOfOtherAndShortData) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool withDesc;
        int result;
    } cases[] = {
        {ReadFixture("rose.ppm"), true, 0},
        {{0xFF}, true, 0},                                  // too short even for SOI
        {{0xFF, 0xD8}, true, -1},                           // SOI and then nothing
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, true, -1},         // ends inside a segment
        {{0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x02}, true, -1},   // EOI before any frame
        {{0xFF, 0xD8, 0x12, 0x34}, true, -1},               // no marker where one belongs
        {ReadFixture("base-420.jpg"), false, -1},           // no description: stops after SOI
    };
    for (const Case& c : cases) {
        TMemoryStream s(c.bytes.data(), c.bytes.size());
        GFXFileDesc desc;
        EXPECT_EQ(Jpeg()->Test(&s, c.withDesc ? &desc : nullptr), c.result) << c.bytes.size();
        EXPECT_EQ(s.Position(), 0);
        if (c.withDesc && c.result != 0) {
            EXPECT_EQ(desc.images, 0);
        }
    }
}

TEST(JpegLoad, EveryFixtureLoadsCloseToTheOriginal) {
    const Picture rose = Rose();
    for (const Readable& r : kReadable) {
        GFXFileDesc desc;
        const Picture p = Load(ReadFixture(r.file), &desc);
        ASSERT_EQ(p.width, 70) << r.file;
        ASSERT_EQ(p.height, 46) << r.file;
        EXPECT_EQ(desc.interlaced, r.progressive ? 1 : 0) << r.file;
        EXPECT_EQ(desc.format, Jpeg()) << r.file;  // found by content
        bool grey = true;
        for (uint32_t v : p.pixels) grey = grey && (v >> 16 & 255) == (v & 255) && (v >> 8 & 255) == (v & 255);
        EXPECT_EQ(grey, !r.colour) << r.file;
        // Quality 50 to 92 on a 70 x 46 photograph, chroma subsampled in most.
        if (r.colour) {
            EXPECT_GT(PSNR(p, rose), 24.0) << r.file;
        }
    }
}

TEST(JpegLoad, SameCoefficientsGiveTheSamePixels) {
    // Progressive against baseline, three scans against one, default and 16-bit tables.
    const char* pairs[][2] = {
        {"prog-444.jpg", "base-444.jpg"},      {"prog-422.jpg", "base-422.jpg"},
        {"prog-420.jpg", "base-420.jpg"},      {"prog-grey.jpg", "base-grey.jpg"},
        {"scans-444.jpg", "base-444.jpg"},     {"notables-420.jpg", "annexk-420.jpg"},
        {"dqt16-420.jpg", "annexk-420.jpg"},
    };
    for (const auto& p : pairs) {
        const Picture a = Load(ReadFixture(p[0])), b = Load(ReadFixture(p[1]));
        EXPECT_TRUE(a.pixels == b.pixels) << p[0] << " against " << p[1];
    }
}

TEST(JpegLoad, ChromaIsReplicatedOverItsSamplingSquare) {
    // A 4:2:0 file of a flat colour per 16 x 16 square has one chroma value per 2 x 2 pixels;
    // pixels of the same square share Cb and Cr, so their differences come from luma only.
    for (const char* file : {"base-420.jpg", "base-422.jpg"}) {
        const Picture p = Load(ReadFixture(file));
        const bool v2 = std::string(file) == "base-420.jpg";
        int same = 0, total = 0;
        for (int y = 0; y + 1 < p.height; y += v2 ? 2 : 1)
            for (int x = 0; x + 1 < p.width; x += 2) {
                // R - G depends on chroma only up to clamping: equal within a pair.
                const auto rg = [&](int xx, int yy) {
                    const uint32_t v = p.At(xx, yy);
                    return int(v >> 16 & 255) - int(v >> 8 & 255);
                };
                ++total;
                if (rg(x, y) == rg(x + 1, y) && (!v2 || rg(x, y) == rg(x, y + 1))) ++same;
            }
        EXPECT_GT(same, total * 9 / 10) << file;
    }
}

TEST(JpegLoad, StoresOnlyInsideTheTargetAndTheImage) {
    const std::vector<uint8_t> bytes = ReadFixture("prog-420.jpg");
    const Picture full = Load(bytes);
    // The fast ways and the general one (a 4:1:1 and an RGB file).
    for (const std::vector<uint8_t>& file : {bytes, ReadFixture("base-420.jpg"), ReadFixture("sample-4x1.jpg"),
                                             ReadFixture("adobe-rgb.jpg")}) {
        const Picture reference = Load(file);
        // A smaller target takes the top left part.
        Buffer small;
        ASSERT_TRUE(small.Alloc({30, 20}));
        TMemoryStream s1(file.data(), file.size());
        ASSERT_TRUE(Jpeg()->Load(small, &s1, 0, nullptr, nullptr));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(*small.At(x, y), reference.At(x, y));
        // A larger one keeps everything outside the image's area.
        Buffer large;
        ASSERT_TRUE(large.Alloc({100, 60}));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) *large.At(x, y) = 0x01ABCDEF;
        TMemoryStream s2(file.data(), file.size());
        ASSERT_TRUE(Jpeg()->Load(large, &s2, 0, nullptr, nullptr));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(*large.At(x, y), x < 70 && y < 46 ? reference.At(x, y) : 0x01ABCDEFu) << x << "," << y;
        // A view with its own origin takes the image pixels of its rectangle.
        Buffer view(large, Rect{21, 13, 40, 30}, true);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) *large.At(x, y) = 0x01ABCDEF;
        TMemoryStream s3(file.data(), file.size());
        ASSERT_TRUE(Jpeg()->Load(view, &s3, 0, nullptr, nullptr));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool inside = x >= 21 && x <= 40 && y >= 13 && y <= 30;
                ASSERT_EQ(*large.At(x, y), inside ? reference.At(x, y) : 0x01ABCDEFu) << x << "," << y;
            }
    }
    EXPECT_EQ(full.width, 70);
}

int g_stopAfter = 0, g_stopSteps = 0;
bool StopAfter(int) { return ++g_stopSteps < g_stopAfter; }

// --- damaged files --------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

void SetWord(Bytes& d, size_t at, int v) {
    d[at] = uint8_t(v >> 8);
    d[at + 1] = uint8_t(v);
}

TEST(JpegLoad, DamagedFilesAreInvalidImages) {
    const Bytes base = ReadFixture("base-420.jpg");
    const Bytes prog = ReadFixture("prog-420.jpg");
    const Bytes restart = ReadFixture("restart-420.jpg");
    const size_t sof = FindMarker(base, 0xC0), dht = FindMarker(base, 0xC4), dqt = FindMarker(base, 0xDB);
    const size_t sos = FindMarker(base, 0xDA);
    const size_t psos = FindMarker(prog, 0xDA), pacsos = FindMarker(prog, 0xDA, 1);
    ASSERT_NE(sof, std::string::npos);
    ASSERT_NE(pacsos, std::string::npos);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    const auto edit = [&](const char* what, const Bytes& from, const std::function<void(Bytes&)>& change) {
        Bytes d = from;
        change(d);
        cases.push_back({what, d});
    };
    edit("no SOI", base, [](Bytes& d) { d[1] = 0xD9; });
    edit("no 0xFF before a marker", base, [&](Bytes& d) { d[dqt] = 0x12; });
    edit("segment length below 2", base, [&](Bytes& d) { SetWord(d, dqt + 2, 1); });
    edit("lossless frame", base, [&](Bytes& d) { d[sof + 1] = 0xC3; });
    edit("arithmetic frame", base, [&](Bytes& d) { d[sof + 1] = 0xC9; });
    edit("12-bit samples", base, [&](Bytes& d) { d[sof + 4] = 12; });
    edit("sampling factor 5", base, [&](Bytes& d) { d[sof + 11] = 0x51; });
    edit("sampling factor 0", base, [&](Bytes& d) { d[sof + 14] = 0x10; });
    edit("interleaved scan of 18 blocks", base, [&](Bytes& d) { d[sof + 11] = 0x44; });
    edit("two components with one identifier", base, [&](Bytes& d) { d[sof + 13] = d[sof + 10]; });
    edit("zero height", base, [&](Bytes& d) { SetWord(d, sof + 5, 0); });
    edit("second frame header", base, [&](Bytes& d) {
        d.insert(d.begin() + sos, base.begin() + sof, base.begin() + sof + 19);
    });
    edit("DHT class bits", base, [&](Bytes& d) { d[dht + 4] = 0x24; });
    edit("DHT over-subscribed", base, [&](Bytes& d) { d[dht + 5] = 3; });  // three codes of one bit
    edit("DHT count total beyond the segment", base, [&](Bytes& d) { d[dht + 5 + 15] = 200; });
    edit("DQT table number 4", base, [&](Bytes& d) { d[dqt + 4] = 0x04; });
    edit("DQT precision 2", base, [&](Bytes& d) { d[dqt + 4] = 0x20; });
    edit("DRI length", base, [&](Bytes& d) {
        const uint8_t dri[] = {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00};
        d.insert(d.begin() + sos, dri, dri + 7);
    });
    edit("scan before frame", base, [&](Bytes& d) { d.erase(d.begin() + sof, d.begin() + sof + 19); });
    edit("scan of no components", base, [&](Bytes& d) { d[sos + 4] = 0; });
    edit("scan length", base, [&](Bytes& d) { SetWord(d, sos + 2, 10); });
    edit("scan component not in frame", base, [&](Bytes& d) { d[sos + 5] = 9; });
    edit("scan component twice", base, [&](Bytes& d) { d[sos + 7] = d[sos + 5]; });
    edit("scan components out of frame order", base, [&](Bytes& d) { std::swap(d[sos + 7], d[sos + 9]); });
    edit("scan table number 4", base, [&](Bytes& d) { d[sos + 6] = 0x40; });
    edit("scan table undefined", base, [&](Bytes& d) { d[sos + 6] = 0x22; });
    edit("progressive Ss above Se", prog, [&](Bytes& d) { d[pacsos + 7] = 9; d[pacsos + 8] = 5; });
    edit("progressive Se above 63", prog, [&](Bytes& d) { d[pacsos + 8] = 64; });
    edit("progressive Al above 13", prog, [&](Bytes& d) { d[pacsos + 9] = 0x0E; });
    edit("progressive Ah without Al + 1", prog, [&](Bytes& d) { d[psos + 4 + 1 + 2 * prog[psos + 4] + 2] = 0x31; });
    edit("DC first scan with Se", prog, [&](Bytes& d) { d[psos + 4 + 1 + 2 * prog[psos + 4] + 1] = 5; });
    edit("EOI before any scan", base, [&](Bytes& d) { d.resize(sos); d.push_back(0xFF); d.push_back(0xD9); });
    edit("restart markers out of sequence", restart, [&](Bytes& d) {
        for (size_t i = FindMarker(restart, 0xDA); i + 1 < d.size(); ++i)
            if (d[i] == 0xFF && d[i + 1] == 0xD0) { d[i + 1] = 0xD3; break; }
    });
    edit("marker inside entropy-coded data", base, [&](Bytes& d) {
        const size_t at = sos + 14 + 40;
        d[at] = 0xFF;
        d[at + 1] = 0xC7;
    });
    // Tables whose symbols the data then meets.
    edit("DC size category above 11", base, [&](Bytes& d) {
        for (int i = 0; i < 12; ++i) d[dht + 5 + 16 + i] = 15;
    });
    edit("AC run past coefficient 63", base, [&](Bytes& d) {
        const size_t ac = FindMarker(base, 0xC4, 1);
        ASSERT_EQ(d[ac + 4], 0x10);
        for (int i = 0; i < 162; ++i) d[ac + 5 + 16 + i] = 0xF1;
    });
    edit("code not found in 16 bits", base, [&](Bytes& d) {
        // Luminance DC table of one 1-bit code: the first 1 bit of the data meets no code.
        Bytes table = {0xFF, 0xC4, 0x00, 0x14, 0x00, 1};
        table.insert(table.end(), 15, 0);
        table.push_back(0);
        const size_t length = size_t(d[dht + 2]) << 8 | d[dht + 3];
        d.erase(d.begin() + dht, d.begin() + dht + 2 + length);
        d.insert(d.begin() + dht, table.begin(), table.end());
    });
    cases.push_back({"four components", ReadFixture("cmyk.jpg")});
    cases.push_back({"Adobe transform 2 (YCCK) on three components", ReadFixture("adobe-ycck3.jpg")});
    cases.push_back({"Adobe transform 2 after the frame header (the last marker holds)", [] {
                         Bytes d = ReadFixture("adobe-ycc.jpg");
                         const Bytes app14 = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2};
                         d.insert(d.begin() + std::ptrdiff_t(FindMarker(d, 0xDA)), app14.begin(), app14.end());
                         return d;
                     }()});
    cases.push_back({"luma 3 x 1 over chroma 2 x 1: not a whole ratio", ReadFixture("sample-fraction.jpg")});
    cases.push_back({"arithmetic coding", ReadFixture("arithmetic.jpg")});

    for (const Case& c : cases) {
        EXPECT_THROW(LoadDirect(c.bytes), EInvalidImage) << c.what;
        // Through the registry too, and the program goes on.
        TMemoryStream s(c.bytes.data(), c.bytes.size());
        Buffer b;
        EXPECT_THROW(GFXFile::LoadStream(b, &s, nullptr, nullptr, 0, nullptr), EInvalidImage) << c.what;
    }
}

// One grey 8 x 8 block: its DC code is symbol dcSymbol of a two-code table
// ("00"; "01" is symbol 0), then data gives the extra bits, the end of block
// ("0" in a one-code AC table) and the padding.
Bytes OneBlockFile(uint8_t dcSymbol, uint8_t data) {
    Bytes d = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 16};  // DC step 16, AC steps 1
    d.insert(d.end(), 63, 1);
    const uint8_t frame[] = {0xFF, 0xC0, 0x00, 0x0B, 8, 0x00, 0x08, 0x00, 0x08, 1, 1, 0x11, 0};
    d.insert(d.end(), frame, frame + sizeof frame);
    const uint8_t dc[] = {0xFF, 0xC4, 0x00, 0x15, 0x00, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, dcSymbol, 0x00};
    d.insert(d.end(), dc, dc + sizeof dc);
    const uint8_t ac[] = {0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
    d.insert(d.end(), ac, ac + sizeof ac);
    const uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0, data, 0xFF, 0xD9};
    d.insert(d.end(), scan, scan + sizeof scan);
    return d;
}

// A DC symbol is a size alone: one with a run (as AC symbols have) is refused
// even where its code and extra bits are short, while a size with the same
// bits decodes.
TEST(JpegLoad, DcSymbolsWithARunAreRefused) {
    struct Case {
        uint8_t symbol, data;  // data: "00", extra bits, "0" (end of block), ones
        bool valid;
        uint32_t pixel;  // of a valid file
    } const cases[] = {
        {0x01, 0x2F, true, 0x828282},   // "00" "1" "0": difference +1, DC 16
        {0x00, 0x1F, true, 0x808080},   // "00" "0": difference 0
        {0x21, 0x2F, false, 0},         // size 1 with a run of 2
        {0x10, 0x1F, false, 0},         // size 0 with a run of 1
        {0x0C, 0x1F, false, 0},         // size 12, beyond 8-bit samples
    };
    for (const Case& c : cases) {
        const Bytes file = OneBlockFile(c.symbol, c.data);
        if (!c.valid) {
            EXPECT_THROW(LoadDirect(file), EInvalidImage) << int(c.symbol);
            continue;
        }
        const Picture p = Load(file);
        ASSERT_EQ(p.width, 8) << int(c.symbol);
        for (uint32_t v : p.pixels) EXPECT_EQ(v, c.pixel) << int(c.symbol);
    }
}

// A frame header that claims more picture than the rest of the file can
// code is refused before the picture is allocated.
TEST(JpegLoad, HugeClaimsAreRefusedBeforeAllocating) {
    struct Case {
        const char* what;
        const char* fixture;
        uint16_t w, h;
        size_t keepAfterFrame;  // bytes kept after the frame header; 0 = all
    } cases[] = {
        {"sequential 30000 x 30000", "base-420.jpg", 30000, 30000, 0},
        {"sequential grey 20000 x 20000", "base-grey.jpg", 20000, 20000, 0},
        {"progressive 65000 x 30000, 100 bytes of scans", "prog-grey.jpg", 65000, 30000, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes d = ReadFixture(c.fixture);
        size_t sof = FindMarker(d, 0xC0);
        if (sof == std::string::npos) sof = FindMarker(d, 0xC2);
        ASSERT_NE(sof, std::string::npos);
        SetWord(d, sof + 5, c.h);
        SetWord(d, sof + 7, c.w);
        if (c.keepAfterFrame) d.resize(std::min(d.size(), sof + 2 + (size_t(d[sof + 2]) << 8 | d[sof + 3]) + c.keepAfterFrame));
        TMemoryStream s(d.data(), d.size());
        Buffer image;
        EXPECT_THROW(GFXFile::LoadStream(image, &s, nullptr, nullptr, 0, nullptr), EInvalidImage);
        EXPECT_TRUE(image.Empty());
    }
}

TEST(JpegLoad, DataThatEndsIsAReadError) {
    for (const char* file : {"base-420.jpg", "prog-444.jpg", "restart-420.jpg"}) {
        const Bytes whole = ReadFixture(file);
        const size_t sos = FindMarker(whole, 0xDA);
        for (size_t keep : {sos + 20, whole.size() / 2 + 300, whole.size() - 40}) {
            Bytes cut(whole.begin(), whole.begin() + std::min(keep, whole.size() - 2));
            EXPECT_THROW(LoadDirect(cut), EReadError) << file << " cut at " << keep;
            TMemoryStream s(cut.data(), cut.size());
            Buffer b;
            EXPECT_THROW(GFXFile::LoadStream(b, &s, nullptr, nullptr, 0, nullptr), EInvalidImage);
        }
    }
}

TEST(JpegLoad, WhatALoadDoesNotStoreIsCleared) {
    // The image's area of an existing target holds the decoded pixels and 0 elsewhere,
    // as if cleared first, whether the load completes, fails or is stopped.
    struct Case {
        const char* file;
        size_t cut;        // bytes kept; 0 keeps all
        int stopAfterRows; // progress steps before stopping; 0 never stops
    } cases[] = {{"base-420.jpg", 0, 0}, {"base-420.jpg", 900, 0}, {"prog-420.jpg", 1200, 0},
                 {"base-420.jpg", 0, 1}, {"prog-444.jpg", 0, 3},
                 // The general way: cut, stopped in its output pass.
                 {"sample-3x2.jpg", 1000, 0}, {"sample-4x1.jpg", 0, 2}};
    for (const Case& c : cases) {
        const Bytes whole = ReadFixture(c.file);
        const Picture reference = Load(whole);
        const Bytes bytes(whole.begin(), c.cut ? whole.begin() + c.cut : whole.end());
        Buffer target;
        ASSERT_TRUE(target.Alloc({70, 46}));
        for (int i = 0; i < 70 * 46; ++i) target.pixels[i] = 0x01ABCDEF;
        g_stopAfter = c.stopAfterRows;
        g_stopSteps = 0;
        GFXFile::SetProgFunc(nullptr, c.stopAfterRows ? &StopAfter : nullptr, nullptr);
        TMemoryStream s(bytes.data(), bytes.size());
        bool completed = false;
        try {
            completed = Jpeg()->Load(target, &s, 0, nullptr, nullptr);
        } catch (const EStreamError&) {
        }
        GFXFile::SetProgFunc(nullptr, nullptr, nullptr);
        EXPECT_EQ(completed, c.cut == 0 && c.stopAfterRows == 0) << c.file;
        int stored = 0, cleared = 0;
        for (int y = 0; y < 46; ++y)
            for (int x = 0; x < 70; ++x) {
                const uint32_t v = *target.At(x, y);
                ASSERT_TRUE(v == reference.At(x, y) || v == 0) << c.file << " " << x << "," << y;
                stored += v == reference.At(x, y) && v != 0;
                cleared += v == 0;
            }
        if (completed) {
            EXPECT_EQ(stored, 70 * 46) << c.file;
        } else {
            EXPECT_GT(cleared, 0) << c.file;
        }
        // Whatever was stored is a run of whole MCU rows and a left part of the next.
        if (!completed && std::string(c.file) == "base-420.jpg") {
            EXPECT_EQ(*target.At(69, 45), 0u);
            EXPECT_EQ(*target.At(0, 0), reference.At(0, 0));
        }
    }
}

int g_steps = 0;
int g_stopAt = -1;
int g_lastPercent = -1;
bool CountingStep(int percent) {
    EXPECT_GE(percent, g_lastPercent);
    g_lastPercent = percent;
    return ++g_steps != g_stopAt;
}

TEST(JpegLoad, ReportsProgressAndStops) {
    for (const char* file : {"base-420.jpg", "prog-420.jpg"}) {
        const Bytes bytes = ReadFixture(file);
        GFXFile::SetProgFunc(nullptr, &CountingStep, nullptr);
        g_steps = 0;
        g_stopAt = -1;
        g_lastPercent = -1;
        Load(bytes);
        const int all = g_steps;
        EXPECT_GE(all, 3) << file;  // one per MCU row of each scan
        g_steps = 0;
        g_stopAt = 2;
        g_lastPercent = -1;
        TMemoryStream s(bytes.data(), bytes.size());
        Buffer b;
        EXPECT_FALSE(GFXFile::LoadStream(b, &s, nullptr, nullptr, 0, nullptr)) << file;
        EXPECT_EQ(g_steps, 2);
        GFXFile::SetProgFunc(nullptr, nullptr, nullptr);
    }
}

// --- saving ---------------------------------------------------------------------

TEST(JpegSave, WritesTheFixedHeaderAndQuantisationTables) {
    const Picture rose = Rose();
    const Bytes annexK = ReadFixture("annexk-420.jpg");  // cjpeg at quality 50: the Annex K tables
    struct Case {
        int quality;
        std::function<int(int)> entry;  // from the Annex K entry
    } cases[] = {
        {50, [](int k) { return k; }},
        {75, [](int k) { return (k * 50 + 50) / 100; }},
        {10, [](int k) { return std::min(255, (k * 500 + 50) / 100); }},
        {100, [](int) { return 1; }},
        {1, [](int k) { return std::min(255, (k * 5000 + 50) / 100); }},
    };
    for (const Case& c : cases) {
        const Bytes d = Save(rose, uint8_t(c.quality), false);
        static const uint8_t header[36] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1,
                                           0, 0, 0xFF, 0xFE, 0, 14, 'B', 'r', 'e', 'n', 'm', 'o', 'r', ' ', 'L', 't', 'd', '.'};
        ASSERT_GT(d.size(), 36u);
        EXPECT_EQ(std::memcmp(d.data(), header, 36), 0);
        const size_t q0 = FindMarker(d, 0xDB), q1 = FindMarker(d, 0xDB, 1);
        ASSERT_NE(q1, std::string::npos);
        EXPECT_EQ(q0, 36u);
        for (int t = 0; t < 2; ++t) {
            const size_t at = t ? q1 : q0;
            EXPECT_EQ(d[at + 3], 67);
            EXPECT_EQ(d[at + 4], t);
            const size_t kq = FindMarker(annexK, 0xDB, t);
            ASSERT_EQ(annexK[kq + 4], t);
            for (int k = 0; k < 64; ++k)
                EXPECT_EQ(d[at + 5 + k], c.entry(annexK[kq + 5 + k])) << "quality " << c.quality;
        }
    }
}

TEST(JpegSave, SegmentsOfEachMode) {
    const Picture rose = Rose();
    using V = std::vector<std::string>;
    // Grey baseline: one DQT, two DHT, one scan.
    EXPECT_EQ(Markers(Save(rose, 80, false, true)), (V{"other", "other", "DQT", "other", "DHT", "DHT", "SOS", "EOI"}));
    EXPECT_EQ(Markers(Save(rose, 80, false)),
              (V{"other", "other", "DQT", "DQT", "other", "DHT", "DHT", "DHT", "DHT", "SOS", "EOI"}));
    // Progressive: every scan but the DC refinement after its own tables.
    const V greyScans = Markers(Save(rose, 80, true, true));
    EXPECT_EQ(greyScans, (V{"other", "other", "DQT", "other", "DHT", "SOS", "DHT", "SOS", "DHT", "SOS", "DHT", "SOS",
                            "SOS", "DHT", "SOS", "EOI"}));
    const V colourScans = Markers(Save(rose, 80, true));
    EXPECT_EQ(colourScans, (V{"other", "other", "DQT", "DQT", "other", "DHT", "DHT", "SOS", "DHT", "SOS", "DHT",
                              "SOS", "DHT", "SOS", "DHT", "SOS", "DHT", "SOS", "SOS", "DHT", "SOS", "DHT", "SOS",
                              "DHT", "SOS", "EOI"}));
    // The frame of a grey file has one component.
    const Bytes grey = Save(rose, 80, false, true);
    const size_t sof = FindMarker(grey, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    EXPECT_EQ(grey[sof + 3], 11);
    EXPECT_EQ(grey[sof + 9], 1);
    EXPECT_NE(FindMarker(Save(rose, 80, true), 0xC2), std::string::npos);
}

TEST(JpegSave, RoundTripsThroughTheDecoder) {
    const Picture rose = Rose();
    const Picture baseline = Load(Save(rose, 90, false));
    const Picture progressive = Load(Save(rose, 90, true));
    // Both modes quantise the same coefficients.
    EXPECT_TRUE(baseline.pixels == progressive.pixels);
    // No chroma subsampling at quality 90 keeps a photograph above 34 dB.
    EXPECT_GT(PSNR(baseline, rose), 34.0);
    EXPECT_GT(PSNR(Load(Save(rose, 100, false)), rose), 40.0);
    EXPECT_LT(PSNR(Load(Save(rose, 10, false)), rose), PSNR(Load(Save(rose, 50, false)), rose));
    // Grey saves give grey pixels of the luminance.
    const Picture grey = Load(Save(rose, 90, true, true));
    for (size_t i = 0; i < grey.pixels.size(); ++i) {
        const uint32_t v = grey.pixels[i], o = rose.pixels[i];
        ASSERT_EQ(v >> 16 & 255, v & 255);
        const double luma = 0.299 * (o >> 16 & 255) + 0.587 * (o >> 8 & 255) + 0.114 * (o & 255);
        ASSERT_NEAR(double(v & 255), luma, 24.0);
    }
}

TEST(JpegSave, SizesAndEdges) {
    // Sizes that are not whole blocks come back at their size; a white 8 x 8 at
    // quality 100 (Y = 127, no chroma) comes back exactly white.
    for (Pair<int> size : {Pair<int>{1, 1}, Pair<int>{8, 8}, Pair<int>{10, 10}, Pair<int>{17, 9}, Pair<int>{9, 33}}) {
        Picture white;
        white.width = size.x;
        white.height = size.y;
        white.pixels.assign(size_t(size.x) * size.y, 0xFFFFFF);
        for (bool progressive : {false, true}) {
            const Picture back = Load(Save(white, 100, progressive));
            ASSERT_EQ(back.width, size.x);
            ASSERT_EQ(back.height, size.y);
            if (size.x % 8 == 0 && size.y % 8 == 0) {
                for (uint32_t v : back.pixels) ASSERT_EQ(v, 0xFFFFFFu);
            }
        }
    }
    // Too wide for the frame header: refused before anything is written.
    Buffer wide;
    ASSERT_TRUE(wide.Alloc({65536, 1}));
    ASSERT_FALSE(wide.Empty());
    TMemoryStream s;
    GFXSaveParams params;
    params.format = Jpeg();
    EXPECT_THROW(GFXFile::SaveStream(wide, &s, nullptr, &params), EInvalidImage);
    EXPECT_TRUE(s.bytes.empty());
}

// Blocks cut by the right or bottom edge: the edge pixels come out as well as the
// inner ones, whatever part of the block lies outside.
TEST(JpegSave, PartialBlocksKeepTheEdgeColours) {
    struct Case {
        int width, height;
        uint32_t colour;
    };
    const Case flat[] = {{1, 1, 0x336699}, {1, 1, 0xFF0000}, {3, 7, 0x336699}, {9, 1, 0x20C040}, {15, 15, 0xE0E0E0}};
    for (const Case& c : flat)
        for (bool progressive : {false, true}) {
            Picture p;
            p.width = c.width;
            p.height = c.height;
            p.pixels.assign(size_t(c.width) * c.height, c.colour);
            const Picture back = Load(Save(p, 90, progressive));
            for (uint32_t v : back.pixels)
                for (int s = 0; s < 24; s += 8)
                    ASSERT_NEAR(double(v >> s & 255), double(c.colour >> s & 255), 4.0)
                        << c.width << "x" << c.height << " " << std::hex << c.colour << " got " << v;
        }

    // A photograph cut to 33 x 33 and a bright gradient of that size: the last
    // column and row sit alone in their blocks and must come out about as well
    // as the columns and rows inside.
    const Picture rose = Rose();
    Picture cut, gradient;
    cut.width = cut.height = gradient.width = gradient.height = 33;
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x) {
            cut.pixels.push_back(rose.At(x + 20, y + 6));
            gradient.pixels.push_back(uint32_t(200 + x) << 16 | uint32_t(170 + 2 * y) << 8 | uint32_t(240 - x - y));
        }
    for (const Picture* original : {&cut, &gradient})
        for (bool progressive : {false, true}) {
            const Picture back = Load(Save(*original, 75, progressive));
            auto linePSNR = [&](bool column, int at) {
                Picture a, b;
                a.width = b.width = 33;
                a.height = b.height = 1;
                for (int i = 0; i < 33; ++i) {
                    a.pixels.push_back(column ? original->At(at, i) : original->At(i, at));
                    b.pixels.push_back(column ? back.At(at, i) : back.At(i, at));
                }
                return PSNR(a, b);
            };
            double worstInner = 99;
            for (int i = 0; i < 32; ++i) worstInner = std::min({worstInner, linePSNR(true, i), linePSNR(false, i)});
            const char* what = original == &cut ? "photo" : "gradient";
            EXPECT_GE(linePSNR(true, 32), worstInner - 2.0) << what << " progressive " << progressive;
            EXPECT_GE(linePSNR(false, 32), worstInner - 2.0) << what << " progressive " << progressive;
        }
}

TEST(JpegSave, ReportsProgressAndStops) {
    const Picture rose = Rose();
    for (bool progressive : {false, true}) {
        GFXFile::SetProgFunc(nullptr, &CountingStep, nullptr);
        g_steps = 0;
        g_stopAt = -1;
        g_lastPercent = -1;
        Save(rose, 75, progressive);
        EXPECT_EQ(g_steps, progressive ? 10 : 6);  // ten script entries; six rows of blocks
        Buffer b;
        ToBuffer(rose, b);
        TMemoryStream s;
        GFXSaveParams params;
        params.format = Jpeg();
        params.interlaced = progressive;
        g_steps = 0;
        g_stopAt = 3;
        g_lastPercent = -1;
        EXPECT_FALSE(GFXFile::SaveStream(b, &s, nullptr, &params));
        GFXFile::SetProgFunc(nullptr, nullptr, nullptr);
        ASSERT_GE(s.bytes.size(), 2u);
        EXPECT_FALSE(s.bytes[s.bytes.size() - 2] == 0xFF && s.bytes.back() == 0xD9);  // no EOI
    }
}

}  // namespace
