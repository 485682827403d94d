/*
 * Exercises the format registry of GFXFile: how a format is found by name or by content, how save
 * parameters are completed or refused, and what loading and saving leave behind on success, on
 * damage and on a stop. Two fake formats, FakeA and FakeB, stand in for real codecs, so exact
 * depths, qualities and pixels can be expected. The Registry fixture swaps the shared progress
 * callbacks for counters before a test and puts the old ones back after it. The last test works
 * without the fixture: it saves to memory and loads again through the listed formats that claim to
 * keep transparency.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_formats.h"
#include "gfxfile.h"
#include "tempfolder.h"

namespace {

// Counts the progress calls; the step answers false from a chosen call on.
struct ProgressLog {
    // With stopAt negative the test short-circuits, so steps stays 0 and is no count of the calls.
    // With stopAt = 3 the first two calls make steps 1 and 2 and answer true, and the third makes
    // it 3 and answers false, as do later ones.
    static inline int starts = 0, steps = 0, ends = 0, stopAt = -1;
    static void Start() { ++starts; }
    static bool Step(int) { return stopAt < 0 || ++steps < stopAt; }
    static void End() { ++ends; }
};

// The callbacks are static state of GFXFile and the counters static state of ProgressLog, so both
// outlive a test. SetUp has to save the callbacks before it installs its own, and has to zero the
// counters, or one test would see the calls of the one before.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {GFXFile::PrStart, GFXFile::PrStep, GFXFile::PrEnd};
        ProgressLog::starts = ProgressLog::steps = ProgressLog::ends = 0;
        ProgressLog::stopAt = -1;
        GFXFile::SetProgFunc(&ProgressLog::Start, &ProgressLog::Step, &ProgressLog::End);
    }
    void TearDown() override { GFXFile::SetProgFunc(saved_.start, saved_.step, saved_.end); }

    // Masking to 24 bits leaves the top byte of a pixel zero. With seed 7 the first pixel is 7 and
    // the second 7 + 40503 = 40510, so neighbours differ. The loop counts straight through w * h
    // pixels and so relies on rows without gaps. The check is an EXPECT because an ASSERT cannot
    // be used in a function that returns a value.
    static Buffer Image(int w, int h, uint32_t seed) {
        Buffer b;
        EXPECT_TRUE(b.Alloc({w, h}));
        for (int i = 0; i < w * h; ++i) b.pixels[i] = (seed + uint32_t(i) * 40503u) & 0xFFFFFF;
        return b;
    }

    TempFolder folder_;

private:
    struct {
        GFXFile::TProgStart start;
        GFXFile::TProgStep step;
        GFXFile::TProgEnd end;
    } saved_;
};

// Follows the next pointers from the head, so the names come in the order in which the registry
// itself would search or list its formats.
std::vector<std::string> FormatNames() {
    std::vector<std::string> names;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next) names.push_back(f->name);
    return names;
}

// The library formats may be a subset of the table, but their relative order is fixed and the two
// fakes must close the list.
TEST_F(Registry, FormatsInTableOrderThenLateComers) {
    const std::vector<std::string> table = {
        "Brenmor Frame", "PC PaintBrush PCX", "Amiga IFF", "Windows Bitmap", "JPEG", "Portable Network Graphics",
        "Windows Metafile", "Enhanced Metafile", "Icon", "AVI", "CompuServe GIF", "TrueVision Targa"};
    const auto names = FormatNames();
    // Every library format present comes in table order, before the test's own.
    size_t last = 0;
    for (const auto& n : names) {
        const auto at = std::find(table.begin(), table.end(), n);
        if (at == table.end()) continue;
        // One is added so that 0 can mean that no table entry was met yet. The comparison is
        // strict, so a format listed twice fails just like one out of order: PCX gives 2, and a
        // second PCX would have to exceed 2.
        const size_t index = size_t(at - table.begin()) + 1;
        EXPECT_GT(index, last) << n << " out of order";
        last = index;
    }
    const auto a = std::find(names.begin(), names.end(), "Quillix Test A");
    const auto b = std::find(names.begin(), names.end(), "Quillix Test B");
    ASSERT_NE(a, names.end());
    // A missing name would make a equal to end(), and a + 1 would then be out of range; the
    // assertion before this one rules that out.
    ASSERT_EQ(b, a + 1);
    EXPECT_EQ(b + 1, names.end());
    // Names the loop above skipped as unknown are caught here: whatever stands before the first
    // fake has to be in the table.
    for (auto it = names.begin(); it != a; ++it)
        EXPECT_NE(std::find(table.begin(), table.end(), *it), table.end()) << *it;
}

// The extension must match as a whole and without regard to case: neither the shorter qx nor the
// tail xa will do. Only what follows the last dot counts, so pic.qxa.zip is no match, and a dot in
// a folder name is not an extension, with either kind of slash.
TEST_F(Registry, FormatByExtension) {
    struct Case {
        const char* name;
        GFXFile* format;
    } cases[] = {
        {"pic.qxa", &FakeA},      {"pic.QxA", &FakeA},      {"dir/pic.QXAA", &FakeA},
        {"pic.qxb", &FakeB},      {"pic.qx", nullptr},      {"pic.xa", nullptr},
        {"old.dir\\photo", nullptr}, {"old.qxa/photo", nullptr}, {"c:photo", nullptr},
        {"photo", nullptr},       {"", nullptr},            {"pic.qxa.zip", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(GFXFile::GetDefaultFormat(c.name), c.format) << c.name;
}

// The name is only a hint here. File b.qxa carries FakeA's extension over FakeB's data, and both
// Test and Load have to end up with FakeB; the differing widths, 3 and 5, show whose header was
// really read.
TEST_F(Registry, FormatByContent) {
    const auto a = FakeFile("QXA1", 3, 2, 1);
    const auto b = FakeFile("QXB1", 5, 4, 2);
    struct Case {
        std::string leaf;
        const std::vector<uint8_t>* bytes;
        GFXFile* format;
        int width;
    } cases[] = {
        {"a.qxa", &a, &FakeA, 3},  // extension and content agree
        {"b.qxa", &b, &FakeB, 5},  // extension lies: content decides
        {"b.dat", &b, &FakeB, 5},  // unknown extension
        {"b", &b, &FakeB, 5},      // none
    };
    for (const auto& c : cases) {
        const std::string file = folder_.File(c.leaf);
        TempFolder::Write(file, *c.bytes);
        GFXFileDesc desc;
        EXPECT_TRUE(GFXFile::Test(file, &desc)) << c.leaf;
        EXPECT_EQ(desc.format, c.format) << c.leaf;
        EXPECT_EQ(desc.width, c.width) << c.leaf;
        Buffer image;
        EXPECT_TRUE(GFXFile::Load(image, file, nullptr, 0, nullptr)) << c.leaf;
        EXPECT_EQ(image.Width(), c.width) << c.leaf;
    }
    // Nobody's data.
    const std::string junk = folder_.File("junk.qxa");
    TempFolder::Write(junk, {'J', 'U', 'N', 'K', 0, 0, 0, 0, 0, 0, 0, 0, 0});
    GFXFileDesc desc;
    // The field starts out non-null so that the nullptr expected afterwards proves that a failed
    // Test clears it, and is not just the initial value.
    desc.format = &FakeA;
    EXPECT_FALSE(GFXFile::Test(junk, &desc));
    EXPECT_EQ(desc.format, nullptr);
    Buffer image;
    EXPECT_THROW(GFXFile::Load(image, junk, nullptr, 0, nullptr), EInvalidImage);
    // A length of 0 makes this an empty stream; the pointer is merely some valid address. No
    // format may claim it, and the stale format in desc must again be cleared.
    TMemoryStream stream(junk.data(), 0);
    desc.format = &FakeA;
    EXPECT_EQ(GFXFile::GetFormat(&stream, &desc), nullptr);
    EXPECT_EQ(desc.format, nullptr);
}

// The caller lends a palette buffer through desc, and its pointer has to survive the load even
// though the format field is reset on the way.
TEST_F(Registry, LoadedPixelsAndPaletteKept) {
    const auto bytes = FakeFile("QXA1", 4, 3, 99);
    const std::string file = folder_.File("p.qxa");
    TempFolder::Write(file, bytes);
    uint8_t palette[768] = {};
    GFXFileDesc desc;
    desc.paletteData = palette;
    Buffer image;
    ASSERT_TRUE(GFXFile::Load(image, file, nullptr, 0, &desc));
    EXPECT_EQ(desc.paletteData, palette);
    EXPECT_EQ(desc.format, nullptr);  // found by extension: the format's Test cleared it
    // The fake's pixels start at byte 12 and take four bytes each, lowest byte first; the fourth
    // is left out of the expected value. Pixel 1 is therefore built from bytes 16, 17 and 18.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(image.pixels[i], bytes[12 + 4 * i] | bytes[13 + 4 * i] << 8 | bytes[14 + 4 * i] << 16);
    EXPECT_EQ(ProgressLog::starts, 1);
    EXPECT_EQ(ProgressLog::ends, 1);
}

TEST_F(Registry, DamagedAndMissingFiles) {
    auto truncated = FakeFile("QXA1", 4, 4, 5);
    // Three bytes short leaves just one byte of the last pixel, so the header is sound and the
    // failure comes only when the data runs out.
    truncated.resize(truncated.size() - 3);
    auto huge = FakeFile("QXA1", 1, 1, 5);
    // Byte 7 is the top byte of the width, which lies lowest byte first; with the low byte still 1
    // the width becomes 0x7F000001. Such a size must end in EInvalidImage like any other damage.
    huge[7] = 0x7F;  // width 2^31 - ...
    const std::string t = folder_.File("t.qxa"), h = folder_.File("h.qxa");
    TempFolder::Write(t, truncated);
    TempFolder::Write(h, huge);
    for (const auto& file : {t, h}) {
        Buffer image;
        // Cleared for each file, so that the 1 expected below belongs to this load alone and the
        // second file cannot pass on the first one's count.
        ProgressLog::ends = 0;
        EXPECT_THROW(GFXFile::Load(image, file, nullptr, 0, nullptr), EInvalidImage) << file;
        EXPECT_EQ(ProgressLog::ends, 1) << "PrEnd after an exception";
    }
    Buffer image;
    ProgressLog::starts = 0;
    EXPECT_THROW(GFXFile::Load(image, folder_.File("none.qxa"), nullptr, 0, nullptr), EFOpenError);
    EXPECT_THROW(GFXFile::Test(folder_.File("none.qxa"), nullptr), EFOpenError);
    EXPECT_EQ(ProgressLog::starts, 0) << "open fails before PrStart";
}

// A stop is an answer and not an error: Load returns false without throwing, and the end callback
// still runs exactly once. The picture has ten rows so that there is work left when the third step
// call says no.
TEST_F(Registry, LoadStoppedByProgress) {
    const std::string file = folder_.File("s.qxa");
    TempFolder::Write(file, FakeFile("QXA1", 2, 10, 5));
    ProgressLog::stopAt = 3;
    Buffer image;
    EXPECT_FALSE(GFXFile::Load(image, file, nullptr, 0, nullptr));
    EXPECT_EQ(ProgressLog::ends, 1);
}

// A depth of 0 asks for the best one, a quality of 0 for the format's default, and a quality above
// 100 is cut to 100. A depth that cannot be written is either refused or replaced, depending on
// what it is: FakeB refuses 8-bit colour but turns 4-bit grey into 8-bit grey, and FakeA turns 48
// bits into 24, not into its deepest 32.
TEST_F(Registry, NormaliseSaveParameters) {
    struct Case {
        GFXFile* format;
        int8_t bpp;
        bool grey;
        uint8_t quality;
        bool refused;
        int8_t bppAfter;
        uint8_t qualityAfter;
    } cases[] = {
        {&FakeA, 0, false, 0, false, 32, 100},    // best colour depth
        {&FakeA, 24, false, 150, false, 24, 100},
        {&FakeA, 8, false, 0, true, 0, 0},        // no palette depth
        {&FakeA, -1, false, 0, true, 0, 0},       // adaptive needs a palette depth
        {&FakeA, 0, true, 0, true, 0, 0},         // no grey depth
        {&FakeA, 33, false, 0, true, 0, 0},
        {&FakeB, 0, false, 0, false, 24, 75},     // lossy default quality
        {&FakeB, 0, false, 150, false, 24, 100},
        {&FakeB, 0, false, 40, false, 24, 40},
        {&FakeB, 0, true, 0, false, 8, 75},       // grey: highest grey depth
        {&FakeB, 8, false, 0, true, 0, 0},        // colour 8 bits: refused
        {&FakeB, 32, false, 0, false, 24, 75},    // true colour it lacks: its deepest
        {&FakeB, 16, false, 0, false, 24, 75},
        {&FakeB, 8, true, 90, false, 8, 90},
        // Depths as loaded that the format does not write: grey it lacks
        // becomes its next grey depth or true colour, 16-bit samples true colour.
        {&FakeB, 4, true, 0, false, 8, 75},
        {&FakeB, 16, true, 0, false, 24, 75},
        {&FakeA, 8, true, 0, false, 24, 100},
        {&FakeA, 48, false, 0, false, 24, 100},
        {&FakeA, 64, false, 0, false, 24, 100},
    };
    for (const auto& c : cases) {
        GFXSaveParams p;
        p.bpp = c.bpp;
        p.grey = c.grey;
        p.quality = c.quality;
        // For refused rows the two expected values at the end are placeholders that are never
        // compared, because the loop moves on after the exception.
        if (c.refused) {
            EXPECT_THROW(c.format->Normalise(p), EInvalidImage) << c.format->name << " " << int(c.bpp);
            continue;
        }
        c.format->Normalise(p);
        EXPECT_EQ(p.bpp, c.bppAfter) << c.format->name << " " << int(c.bpp);
        EXPECT_EQ(p.quality, c.qualityAfter) << c.format->name << " " << int(c.bpp);
    }
}

// Assigning a file description to save parameters picks settings with which the same format can
// write the image again. Where the loaded depth is not writable, the assignment itself has to move
// to one that is: FakeA has no 8-bit depth, so an 8-bit picture becomes 24 bits with grey off.
TEST_F(Registry, DefaultParametersAfterLoad) {
    struct Case {
        GFXFile* format;
        uint8_t bpp, colour, palette;
        int8_t bppAfter;
        bool greyAfter;
        uint8_t quality;
    } cases[] = {
        {&FakeA, 32, 1, 0, 32, false, 100},
        {&FakeA, 16, 1, 0, 24, false, 100},
        {&FakeA, 8, 1, 1, 24, false, 100},   // no palette depth: true colour
        {&FakeA, 8, 0, 0, 24, false, 100},   // grey, but no grey depth
        {&FakeB, 32, 1, 0, 24, false, 75},   // 32 bits it cannot write: falls back to 24
        {&FakeB, 4, 0, 0, 8, true, 75},      // grey raised to the depth it writes
        {&FakeB, 1, 1, 1, 24, false, 75},
        {nullptr, 7, 1, 1, 7, false, 0},     // no format: left for the save to decide
    };
    for (const auto& c : cases) {
        GFXFileDesc d;
        d.bpp = c.bpp;
        d.colour = c.colour;
        d.palette = c.palette;
        d.format = c.format;
        d.interlaced = 1;
        GFXSaveParams p;
        // A leftover value, to prove that the assignment resets fields the description has no say
        // in. The format is likewise expected to be null afterwards, even when the description
        // names one.
        p.colours = 77;
        p = d;
        EXPECT_EQ(p.bpp, c.bppAfter) << int(c.bpp);
        EXPECT_EQ(p.grey, c.greyAfter) << int(c.bpp);
        EXPECT_EQ(p.quality, c.quality) << int(c.bpp);
        EXPECT_TRUE(p.interlaced);
        EXPECT_EQ(p.colours, 0);
        EXPECT_EQ(p.format, nullptr);
        // Ties this table to Normalise: what the assignment chose must be accepted there without
        // an exception. The row without a format has nobody to ask.
        if (c.format) {
            EXPECT_NO_THROW(c.format->Normalise(p)) << "a loaded image can be saved again";
        }
    }
}

// An explicit format wins over the extension, so x.qxb holds FakeA's data. A name is extended only
// if it has no extension or an unknown one with no format given, and then the new extension is
// appended: w.xyz keeps its own part.
TEST_F(Registry, SaveChoosesFormatAndName) {
    Buffer image = Image(3, 2, 7);
    struct Case {
        std::string leaf;
        GFXFile* format;
        std::string written;  // the file that appears
        GFXFile* writer;
    } cases[] = {
        {"x.qxb", &FakeA, "x.qxb", &FakeA},     // a name with an extension is not extended
        {"y", &FakeB, "y.QXB", &FakeB},         // none: the format's first one
        {"z.qxaa", nullptr, "z.qxaa", &FakeA},  // by extension
        // unknown extension: the first format, its extension appended
        {"w.xyz", nullptr, "w.xyz" + GFXFile::Formats()->FirstExtension(), GFXFile::Formats()},
    };
    for (const auto& c : cases) {
        GFXSaveParams p;
        p.format = c.format;
        Buffer copy(image, Rect::Unbounded(), false);
        ASSERT_TRUE(GFXFile::Save(copy, folder_.File(c.leaf), nullptr, &p)) << c.leaf;
        const std::string written = folder_.File(c.written);
        ASSERT_TRUE(TempFolder::Exists(written)) << c.written;
        GFXFileDesc desc;
        // The file is opened again and identified, so the writer is established from the data and
        // not just from the name it got.
        EXPECT_TRUE(GFXFile::Test(written, &desc));
        EXPECT_EQ(desc.format, c.writer) << c.leaf;
        // The last case uses whichever format heads the list, and that need not be a fake. The
        // cast to FakeFormat is valid only for these two.
        if (c.writer == &FakeA || c.writer == &FakeB) {
            EXPECT_EQ(static_cast<FakeFormat*>(c.writer)->lastStreamName, written) << "codec sees the target's name";
        }
    }
    EXPECT_EQ(folder_.Entries().size(), std::size(cases)) << "no temporary file stays behind";
}

// After a save the format remembers the completed parameters as its defaults: the depth of 0 is
// stored as 24. The palette is dropped from the defaults because it points into the caller's
// memory, here an array on the stack, while the codec itself did receive the pointer during the
// save.
TEST_F(Registry, SaveRecordsLastParameters) {
    Buffer image = Image(2, 2, 1);
    uint8_t palette[768];
    GFXSaveParams p;
    p.quality = 40;
    p.palette = palette;
    p.interlaced = true;
    ASSERT_TRUE(GFXFile::Save(image, folder_.File("d.qxb"), nullptr, &p));
    EXPECT_EQ(FakeB.defaults.quality, 40);
    EXPECT_EQ(FakeB.defaults.bpp, 24);
    EXPECT_TRUE(FakeB.defaults.interlaced);
    EXPECT_EQ(FakeB.defaults.palette, nullptr);
    EXPECT_EQ(FakeB.lastParams.palette, palette);
    EXPECT_EQ(p.bpp, 0) << "the caller's parameters are not changed";
}

// Both a size beyond the format's limit and a depth it lacks must be found before the target or a
// temporary file exists and before the start callback runs. The wide image is 256 pixels across,
// one more than FakeB takes.
TEST_F(Registry, RefusedBeforeAnyFileIsCreated) {
    Buffer wide = Image(256, 1, 3);
    Buffer small = Image(2, 2, 3);
    GFXSaveParams colour8;
    colour8.bpp = 8;
    struct Case {
        const char* leaf;
        Buffer* image;
        GFXSaveParams* params;
        bool tooLarge;
    } cases[] = {
        {"big.qxb", &wide, nullptr, true},
        {"c8.qxb", &small, &colour8, false},
    };
    for (const auto& c : cases) {
        const std::string file = folder_.File(c.leaf);
        try {
            GFXFile::Save(*c.image, file, nullptr, c.params);
            ADD_FAILURE() << c.leaf << " was saved";
        } catch (const EImageTooLarge& e) {
            EXPECT_TRUE(c.tooLarge) << c.leaf;
            EXPECT_NE(std::string(e.what()).find("at most 255 x 255"), std::string::npos) << e.what();
        } catch (const EInvalidImage&) {
            // Reached for any other EInvalidImage; an oversized picture reported only in this
            // general way would fail here.
            EXPECT_FALSE(c.tooLarge) << c.leaf;
        }
        EXPECT_FALSE(TempFolder::Exists(file)) << c.leaf;
    }
    EXPECT_TRUE(folder_.Entries().empty());
    EXPECT_EQ(ProgressLog::starts, 0);
}

}  // namespace

namespace {

// A format that claims to keep transparency keeps it at every depth it
// writes: the key colour comes back as the file's transparent colour, on the
// pixels that had it and on no other, and the holes take none of the
// depth's colours (a 1-bit save keeps two inks beside them).
TEST(KeepsTransparency, EveryDepthOfAFormatThatClaimsItWritesTheHoles) {
    // The key differs from all three inks, so a hole and an ink can never be confused in the
    // source picture.
    const uint32_t key = 0x00FE01FD;
    const uint32_t colours[] = {0x00FF0000, 0x000000FF, 0x00FFFFFF};
    int formats = 0;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next) {
        if (!f->keepsTransparency || f->colourMask == 0) continue;
        ++formats;
        for (int d = 1; d <= 24; ++d) {
            // Bit d - 1 of the mask stands for depth d: bit 0 for 1 bit, bit 23 for 24 bits.
            // Depths without their bit are passed over.
            if (!(f->colourMask & (1u << (d - 1)))) continue;
            SCOPED_TRACE(f->name + " at " + std::to_string(d) + " bits");
            // A 1-bit save gets two inks and deeper ones get all three; at 2 bits min(3, 4) gives
            // 3. Capping d at 8 keeps the shift small for true colour.
            const int inks = std::min(3, 1 << std::min(d, 8));
            Buffer image;
            ASSERT_TRUE(image.Alloc({12, 8}));
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 12; ++x) *image.At(x, y) = (x + y) % 3 == 0 ? key : colours[(x / 4) % inks];
            GFXSaveParams params;
            params.bpp = int8_t(d);
            params.transparent = true;
            // A stream has no file name from which a format could be taken, so the one under test
            // is named here. On the way back none is given and the data has to identify itself.
            params.format = f;
            GFXtra32 extra;
            extra.background = key;
            TMemoryStream out;
            ASSERT_TRUE(GFXFile::SaveStream(image, &out, &extra, &params));

            TMemoryStream in(out.bytes.data(), out.bytes.size());
            Buffer back;
            GFXtra32 read;
            GFXFileDesc desc;
            ASSERT_TRUE(GFXFile::LoadStream(back, &in, nullptr, &read, 0, &desc));
            EXPECT_EQ(desc.transparent, 1);
            // The format may return another transparent colour than the key it was given, so holes
            // are looked for by the colour it reports. The top byte is masked off on both sides of
            // the comparison.
            const uint32_t hole = read.background & 0xFFFFFF;
            int wrong = 0, inked = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 12; ++x) {
                    const uint32_t p = *back.At(x, y) & 0xFFFFFF;
                    const bool isHole = (x + y) % 3 == 0;
                    // Counts errors both ways: a hole that came back as a colour, and an inked
                    // pixel that came back as a hole.
                    wrong += (p == hole) != isHole;
                    inked += !isHole && p != colours[(x / 4) % inks];
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(inked, 0) << "every ink as it was";
        }
    }
    // Without this lower bound the test would pass without checking anything if no format claimed
    // transparency.
    EXPECT_GE(formats, 2) << "PNG and GIF keep transparency";
}

}  // namespace
