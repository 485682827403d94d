// Bitmap fonts: font files, the "fonts.bin" cache, glyph loading and drawing.
#include <gtest/gtest.h>

#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "buffer.h"
#include "rfont.h"
#include "tempfolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Chunk(Bytes& b, const char* id, const Bytes& data) {
    b.insert(b.end(), id, id + 4);
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(data.size() >> s));
    b.insert(b.end(), data.begin(), data.end());
}

struct FaceSpec {
    uint8_t height, rowBytes, first, last, spacing, space;
    Bytes widths, data;
};

// A font file: one name, its faces; version 2 marks compressed glyph data.
Bytes FontFile(const std::string& name, const std::vector<FaceSpec>& faces, int version = 0) {
    Bytes inner;
    Chunk(inner, "NAME", Bytes(name.begin(), name.end()));
    for (const FaceSpec& f : faces) {
        Chunk(inner, "DESC", {f.height, f.rowBytes, f.first, f.last, f.spacing, f.space, 0, 0, 0, 7});
        Chunk(inner, "WDTH", f.widths);
        Chunk(inner, "DATA", f.data);
    }
    Bytes b;
    Bytes body{0, 0, uint8_t(version), uint8_t(version >> 8)};
    body.insert(body.end(), inner.begin(), inner.end());
    Chunk(b, "FONT", body);
    return b;
}

// Uncompressed glyphs of one byte per row: every row of character i holds bits.
FaceSpec Plain(uint8_t height, uint8_t first, const Bytes& widths, const Bytes& rowBits) {
    FaceSpec f{height, 1, first, uint8_t(first + widths.size() - 1), 1, 4, widths, {}};
    for (uint8_t bits : rowBits) f.data.insert(f.data.end(), height, bits);
    return f;
}

void Write(const std::string& file, const Bytes& b) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
Bytes Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int> Heights(const RFontRegistry& r) {
    std::vector<int> h;
    for (const RFontFace& f : r.faces) h.push_back(f.height);
    return h;
}

// Faces of one name in different cases: heights 8 and 12 in one file, 10 in another.
void WriteSerifFolder(const TempFolder& folder) {
    Write(folder.File("a.rfn"), FontFile("Serif", {Plain(12, 'A', {5}, {0x1F}), Plain(8, 'A', {5}, {0x1F})}));
    Write(folder.File("b.rfn"), FontFile("SERIF", {Plain(10, 'A', {5}, {0x1F})}));
    Write(folder.File("c.rfn"), FontFile("Mono", {Plain(11, 'A', {5}, {0x1F})}));
    Write(folder.File("notafont.rfn"), Bytes{'J', 'U', 'N', 'K'});
}

std::string Folder(const TempFolder& folder) { return folder.File(""); }

TEST(RFontRegistry, FacesOfOneNameFormOneGroupOrderedByHeight) {
    TempFolder folder;
    WriteSerifFolder(folder);
    RFontRegistry r;
    r.Build(Folder(folder));
    ASSERT_EQ(r.files.size(), 4u);
    EXPECT_EQ(Heights(r), (std::vector<int>{11, 8, 10, 12}));
    EXPECT_EQ(r.faces[0].groupCount, 1);
    EXPECT_EQ(r.faces[1].groupCount, 3);
    EXPECT_EQ(r.faces[2].groupCount, 0);
    EXPECT_EQ(r.faces[1].name, r.faces[3].name);
    EXPECT_EQ(r.faces[1].descByte9, 7);
    EXPECT_TRUE(std::filesystem::exists(folder.File("fonts.bin")));
}

TEST(RFontRegistry, CacheReadsBackAndDamagedCachesAreRefused) {
    TempFolder folder;
    WriteSerifFolder(folder);
    RFontRegistry built;
    built.Build(Folder(folder));
    const Bytes cache = Read(folder.File("fonts.bin"));
    RFontRegistry read;
    ASSERT_TRUE(read.ReadCache(cache));
    EXPECT_EQ(Heights(read), Heights(built));
    EXPECT_EQ(read.CacheBytes(), cache);
    EXPECT_STREQ(read.faces[1].file->name, built.faces[1].file->name);

    const size_t faces = 4 + 4 * 20 + std::string("a.rfnb.rfnc.rfnnotafont.rfn").size() + 4 + 4;
    struct Case {
        const char* what;
        size_t at;
        int value;  // -1: cut the cache to `at` bytes
    } cases[] = {
        {"cut", cache.size() - 1, -1},
        {"empty", 0, -1},
        {"huge file count", 3, 0x40},
        {"file name block too large", 4, 0xFF},
        {"face points at no file", faces + 44 + 8, 9},
        {"first character after the last", faces + 44 + 18, 0xFF},
        {"height 0", faces + 44 + 16, 0},
        {"group count past the end", faces + 44 + 4, 9},
        {"name step outside the block", faces + 44, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = cache;
        if (c.value < 0) bad.resize(c.at);
        else bad[c.at] = uint8_t(c.value);
        RFontRegistry r;
        EXPECT_FALSE(r.ReadCache(bad));
        EXPECT_TRUE(r.faces.empty());
    }
}

TEST(RFontRegistry, DamagedOrStaleCacheIsRebuiltFromTheFontFiles) {
    TempFolder folder;
    WriteSerifFolder(folder);
    {
        RFontRegistry r;
        r.Build(Folder(folder));
    }
    const Bytes fresh = Read(folder.File("fonts.bin"));
    Bytes damaged = fresh;
    damaged.pop_back();
    Write(folder.File("fonts.bin"), damaged);
    {
        RFontRegistry r;
        r.Build(Folder(folder));
        EXPECT_EQ(Heights(r), (std::vector<int>{11, 8, 10, 12}));
    }
    EXPECT_EQ(Read(folder.File("fonts.bin")), fresh);

    // Removing a font file makes the cache stale.
    std::filesystem::remove(folder.File("c.rfn"));
    RFontRegistry r;
    r.Build(Folder(folder));
    EXPECT_EQ(Heights(r), (std::vector<int>{8, 10, 12}));
    RFontRegistry again;
    ASSERT_TRUE(again.ReadCache(Read(folder.File("fonts.bin"))));
    EXPECT_EQ(again.files.size(), 3u);
}

TEST(RFontRegistry, DamagedFontFilesAddNoFacesOrNoGlyphs) {
    RFontRegistry r;
    r.files.resize(1);
    r.files[0].name = "x.rfn";
    FaceSpec reversed = Plain(8, 'B', {5}, {1});
    reversed.first = 'C';
    reversed.last = 'B';
    FaceSpec flat = Plain(8, 'A', {5}, {1});
    flat.height = 0;
    r.Parse(FontFile("Bad", {reversed, flat}), 0);
    r.Parse(FontFile("Bad", {Plain(8, 'A', {5}, {1})}, 3), 0);  // version above 2
    EXPECT_TRUE(r.faces.empty());

    struct Case {
        const char* what;
        FaceSpec face;
    } cases[] = {
        {"width wider than the row", Plain(4, 'A', {9}, {1})},
        {"glyph data too short", FaceSpec{4, 1, 'A', 'B', 0, 4, {3, 3}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RFontRegistry one;
        one.files.resize(1);
        one.files[0].name = "x.rfn";
        const Bytes file = FontFile("Bad", {c.face});
        one.Parse(file, 0);
        ASSERT_EQ(one.faces.size(), 1u);
        one.faces[0].file = &one.files[0];
        EXPECT_FALSE(RFontRegistry::LoadGlyphs(one.faces[0], file));
        EXPECT_EQ(one.faces[0].bitmaps, nullptr);
    }
}

RFontFace LoadedFace(RFontRegistry& r, const Bytes& file) {
    r.files.resize(1);
    r.files[0].name = "x.rfn";
    r.Parse(file, 0);
    EXPECT_EQ(r.faces.size(), 1u);
    r.faces[0].file = &r.files[0];
    EXPECT_TRUE(RFontRegistry::LoadGlyphs(r.faces[0], file));
    return r.faces[0];
}

TEST(RFontGlyphs, CompressedFilesStoreOnlyGlyphsWithWidth) {
    // Code description "0, 3": one symbol of no bits, each run of 4 sets a bit.
    RFontRegistry r;
    const RFontFace f = LoadedFace(r, FontFile("Z", {FaceSpec{2, 1, 'A', 'C', 0, 4, {5, 0, 6}, {0, 3}}}, 2));
    EXPECT_EQ(f.glyphIndex[0], 0);
    EXPECT_EQ(f.glyphIndex[1], 1);
    EXPECT_EQ(f.glyphIndex[2], 1);
    EXPECT_EQ(f.maxWidth, 6);
    // Bits 3, 7, 11, 15 are 0x88 0x88 before the row delta; undone: 0x88, 0x00, 0x88, 0x00.
    const Bytes images(f.bitmaps, f.bitmaps + 4);
    EXPECT_EQ(images, (Bytes{0x88, 0x00, 0x88, 0x00}));
    RFontRegistry::Unload(r.faces[0]);
}

TEST(RFontGlyphs, CodeTablesWithLengthsAndDamagedStreams) {
    // Lengths 1 and 2: symbol 0 is "0", symbols 1 and 2 are "10" and "11".
    // Stream 0 10 11 10 0: runs of 1, 2, 3, 2, 1 set bits 0, 2, 5, 7 and end.
    RFontRegistry r;
    const RFontFace f = LoadedFace(r, FontFile("Z", {FaceSpec{1, 1, 'A', 'A', 0, 4, {8}, {1, 1, 0, 2, 1, 2, 0x5C, 0x00}}}, 2));
    EXPECT_EQ(f.bitmaps[0], 0xA5);
    RFontRegistry::Unload(r.faces[0]);

    const Bytes damaged[] = {
        {1, 1, 0},           // table ends early
        {1, 3, 0, 1, 2},     // more symbols than the level holds
        {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // needs more than six levels
        {1, 1, 0, 1, 1},     // "1x" leads nowhere... and no bits follow
    };
    for (const Bytes& data : damaged) {
        RFontRegistry one;
        one.files.resize(1);
        one.files[0].name = "x.rfn";
        const Bytes file = FontFile("Z", {FaceSpec{1, 1, 'A', 'A', 0, 4, {8}, data}}, 2);
        one.Parse(file, 0);
        ASSERT_EQ(one.faces.size(), 1u);
        one.faces[0].file = &one.files[0];
        EXPECT_FALSE(RFontRegistry::LoadGlyphs(one.faces[0], file));
    }
}

// Everything that needs the process-wide registry, in one folder.
// The font folder is the library's; a test that points it elsewhere puts it back.
// GetPath reads the library's settings first, so they cannot replace the
// folder a test sets.
struct FontFolderRestore {
    std::string saved = RFont::GetPath();
    ~FontFolderRestore() { RFont::path = saved; }
};

TEST(RFont, SelectsMeasuresAndDraws) {
    FontFolderRestore restore;
    TempFolder folder;
    WriteSerifFolder(folder);
    // 'A' width 5 and 'B' width 6, full rows of ink; 'C' width 4.
    Write(folder.File("d.rfn"), FontFile("Draw", {Plain(3, 'A', {5, 6, 4}, {0x1F, 0x3F, 0x0F})}));
    const std::string path = Folder(folder);
    RFont::path = path;
    RFont::InitReg();
    EXPECT_EQ(RFont::GetCount(), 5);

    RFont font;
    font.SetName("SERIF");
    EXPECT_EQ(font.GetSize(), 8);
    EXPECT_EQ(font.GetName(), "Serif");
    font.SetSize(11);
    EXPECT_EQ(font.GetSize(), 10);  // 12 is as near as 10: a tie does not move up
    font.SetSize(9);
    EXPECT_EQ(font.GetSize(), 8);   // a tie moves down
    font.SetSize(11);
    EXPECT_EQ(font.GetSize(), 10);
    font.SetSize(11);
    EXPECT_EQ(font.GetSize(), 10);
    {
        RFont other;
        other.SetName("serif");
        EXPECT_EQ(other.GetSize(), 8);
        RFont sized;
        sized.SetName("Mono");
        sized.SetSize(11);
        sized.SetName("serif");
        EXPECT_EQ(sized.GetSize(), 10);
        RFont copy(sized);
        EXPECT_EQ(copy.face, sized.face);
        EXPECT_EQ(sized.face->refCount, 3);  // font, sized and copy
    }
    RFont none;
    none.SetName("no such face");
    EXPECT_EQ(none.face, nullptr);

    RFont draw;
    draw.SetName("Draw");
    draw.pitch = -1;
    draw.spacing = 1;
    EXPECT_EQ(Buffer::GetTextExtent(draw, "AB"), (Pair<int>{12, 3}));
    EXPECT_EQ(Buffer::GetTextExtent(draw, ""), (Pair<int>{0, 3}));

    Buffer b;
    ASSERT_TRUE(b.Alloc({20, 4}));
    b.Box({0, 0, 19, 3}, 0);
    b.OutText(draw, {1, 0}, "AB", PixelTag::Transparent | 0xFF);
    for (int x = 0; x < 20; ++x) {
        const bool ink = (x >= 1 && x <= 5) || (x >= 7 && x <= 12);
        EXPECT_EQ(*b.At(x, 1), ink ? (PixelTag::Transparent | 0xFF) : 0u) << x;
        EXPECT_EQ(*b.At(x, 3), 0u) << x;
    }

    // Fixed pitch, space size 10: 'C' of width 4 sits 3 pixels into its cell.
    draw.pitch = 0;
    draw.spaceSize = 10;
    b.Box({0, 0, 19, 3}, 0);
    b.OutChar(draw, {0, 0}, 'C', 7);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(*b.At(x, 0), x >= 3 && x <= 6 ? 7u : 0u) << x;
    // Cut at the edge; a character outside the face's range draws nothing.
    b.Box({0, 0, 19, 3}, 0);
    b.OutChar(draw, {-5, -1}, 'C', 7);
    b.OutChar(draw, {5, 0}, 'Z', 7);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(*b.At(x, 0), x <= 1 ? 7u : 0u) << x;

    // Kerning: the pair advance is the tightest that keeps the ink apart.
    draw.pitch = 1;
    draw.spacing = 0;
    EXPECT_EQ(Buffer::GetTextExtent(draw, "AB").x, 5 + 6);
    draw.Unprepare();
    EXPECT_EQ(draw.face->bitmaps, nullptr);
    EXPECT_EQ(Buffer::GetTextExtent(draw, "AB").x, 11);  // loads again
}

}  // namespace
