// The folder's thumbnail cache as file logic: where things lie in the file,
// lookups, invalidation, growing by a chunk, deletion, re-reading, and cache
// files that are damaged or held by another copy of the program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/files/image_io_support.h"
#include "browser/thumb_cache.h"

using namespace thumbcache;

namespace {

// A thumbnail whose every pixel differs, so a swapped channel or row shows.
std::vector<uint32_t> Pattern(int w, int h, int seed) {
    // The factors 7 and 3 are odd, so red does not repeat within 256 columns, nor green within 256
    // rows, even after the cut to 8 bits. The top byte stays 0, so pixels read back from three
    // bytes can be compared whole.
    std::vector<uint32_t> p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * size_t(w) + size_t(x)] =
                uint32_t((x * 7 + seed) & 0xFF) << 16 | uint32_t((y * 3 + seed) & 0xFF) << 8 | uint32_t((x + y + seed) & 0xFF);
    return p;
}

uint32_t Le32(const std::string& bytes, size_t at) {
    // Each char goes through uint8_t first: where char is signed, a byte of 0x80 would otherwise
    // widen to 0xFFFFFF80 and spoil the higher bytes.
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

void PutLe32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

// One raw index entry.
std::string RawEntry(const std::string& name, uint32_t time, uint32_t size, int32_t tw, int32_t th, int32_t pw,
                     int32_t ph, uint8_t flags = kEntryValid | kEntryPaperHoles) {
    // The zero fill ends a short name with a NUL. A name of kNameBytes characters fills its field
    // and gets none, which the damaged-entry test uses. Negative sizes are stored as their 32-bit
    // patterns.
    std::string e(size_t(kEntryBytes), '\0');
    e[0] = char(flags);
    std::memcpy(&e[1], name.data(), std::min(name.size(), size_t(kNameBytes)));
    PutLe32(e, 260, time);
    PutLe32(e, 264, size);
    PutLe32(e, 268, uint32_t(tw));
    PutLe32(e, 272, uint32_t(th));
    PutLe32(e, 276, uint32_t(pw));
    PutLe32(e, 280, uint32_t(ph));
    return e;
}

// A one-chunk cache file with entry 0 as given and its slot filled with grey.
std::string OneEntryFile(const std::string& entry, size_t slotBytes = size_t(kSlotBytes)) {
    // The zeroed block leaves the other entries invalid and the link at 0, so the chain ends here.
    // Slot 0 follows the block directly; a smaller slotBytes gives a file that breaks off inside
    // the thumbnail.
    std::string file(size_t(kBlockBytes), '\0');
    file.replace(0, entry.size(), entry);
    file += std::string(slotBytes, char(0x80));
    return file;
}

}  // namespace

TEST(ThumbCacheTest, StoredThumbnailLiesAtItsSlotAndReadsBackAfterReopening) {
    TempFolder folder;
    const std::vector<uint32_t> pixels = Pattern(120, 90, 5);
    {
        ThumbCache cache;
        cache.Open(folder.path(), true);
        ASSERT_TRUE(cache.HasFile());
        ASSERT_TRUE(cache.Store("a.png", 1234, 5678, 120, 90, 640, 480, pixels.data(), 120));
        // The last argument is the source's row length in pixels, so this takes the top left 30 x
        // 20 of the 120 wide pattern. The inner scope then destroys the cache before the file's
        // bytes are read.
        ASSERT_TRUE(cache.Store("b.png", 11, 22, 30, 20, 300, 200, pixels.data(), 120));
    }
    const std::string bytes = ReadBytes(folder / "browser.qx");
    // The file ends right after the second slot; unused slots of the chunk take no space yet.
    ASSERT_EQ(bytes.size(), size_t(SlotOffset(2)));
    // Entry 1 of the index, field by field.
    const size_t e1 = size_t(kEntryBytes);
    EXPECT_EQ(bytes[e1], kEntryValid | kEntryPaperHoles);
    EXPECT_EQ(std::string(&bytes[e1 + 1]), "b.png");
    EXPECT_EQ(Le32(bytes, e1 + 260), 11u);
    EXPECT_EQ(Le32(bytes, e1 + 264), 22u);
    EXPECT_EQ(Le32(bytes, e1 + 268), 30u);
    EXPECT_EQ(Le32(bytes, e1 + 272), 20u);
    EXPECT_EQ(Le32(bytes, e1 + 276), 300u);
    EXPECT_EQ(Le32(bytes, e1 + 280), 200u);
    EXPECT_EQ(Le32(bytes, size_t(kIndexBytes)), 0u) << "one chunk: no link";
    // Slot 1's row 2, pixel 3: red, green, blue at 360 bytes a row.
    const size_t at = size_t(SlotOffset(1)) + 2 * 360 + 3 * 3;
    // Rows in a slot are 360 bytes apart even for this 30 pixel wide thumbnail. With seed 5,
    // column 3 and row 2 give red 3 * 7 + 5 = 26, green 2 * 3 + 5 = 11 and blue 3 + 2 + 5 = 10.
    const uint32_t want = pixels[2 * 120 + 3];
    EXPECT_EQ(uint8_t(bytes[at]), uint8_t(want >> 16));
    EXPECT_EQ(uint8_t(bytes[at + 1]), uint8_t(want >> 8));
    EXPECT_EQ(uint8_t(bytes[at + 2]), uint8_t(want));

    ThumbCache again;
    again.Open(folder.path(), true);
    CachedThumb a, b;
    ASSERT_TRUE(again.Lookup("a.png", 1234, 5678, a));
    EXPECT_EQ(a.pixels, pixels);
    EXPECT_EQ(a.pictureWidth, 640);
    EXPECT_EQ(a.pictureHeight, 480);
    ASSERT_TRUE(again.Lookup("b.png", 11, 22, b));
    ASSERT_EQ(b.width, 30);
    ASSERT_EQ(b.height, 20);
    // A looked-up thumbnail comes back tightly packed, 30 pixels a row, while the source keeps its
    // 120, hence the two different row factors.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(b.pixels[size_t(y * 30 + x)], pixels[size_t(y * 120 + x)]) << x << "," << y;
}

TEST(ThumbCacheTest, ChangedTimeOrSizeMissesAndFreesTheEntryForTheNextThumbnail) {
    struct Case {
        const char* what;
        uint32_t time, size;
    };
    const Case cases[] = {{"time", 101, 200}, {"size", 100, 201}, {"both", 7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::vector<uint32_t> pixels = Pattern(120, 90, 1);
        ThumbCache cache;
        cache.Open(folder.path(), true);
        ASSERT_TRUE(cache.Store("x.bmp", 100, 200, 120, 90, 120, 90, pixels.data(), 120));
        CachedThumb t;
        // The failed lookup also changes the cache: it clears the stale entry, so the name is gone
        // afterwards and a search for the empty name, which finds a free entry, gives place 0.
        EXPECT_FALSE(cache.Lookup("x.bmp", c.time, c.size, t));
        int slot = -1;
        EXPECT_EQ(cache.Find("x.bmp", slot), nullptr);
        ASSERT_NE(cache.Find("", slot), nullptr);
        EXPECT_EQ(slot, 0) << "the cleared entry is the first free one";
        EXPECT_FALSE(cache.Lookup("y.bmp", 100, 200, t)) << "an unknown name";
    }
}

// An older build drew holes in the key colour and set no flag for white
// holes: its entry misses and frees its place, and a build that knows no
// flag but the valid bit still reads the entries made now.
TEST(ThumbCacheTest, AnEntryOfAnOlderBuildIsMadeAgain) {
    TempFolder folder;
    // Name, time, size and dimensions all suit the lookup below, so the missing flag is the one
    // reason for the miss.
    WriteBytes(folder / "browser.qx", OneEntryFile(RawEntry("a.png", 1, 2, 120, 90, 640, 480, kEntryValid)));
    ThumbCache cache;
    cache.Open(folder.path(), true);
    CachedThumb t;
    EXPECT_FALSE(cache.Lookup("a.png", 1, 2, t));
    EXPECT_FALSE(cache.EntryAt(0).Valid());
    const std::vector<uint32_t> pixels = Pattern(120, 90, 3);
    ASSERT_TRUE(cache.Store("a.png", 1, 2, 120, 90, 640, 480, pixels.data(), 120));
    int slot = -1;
    EXPECT_NE(cache.Find("a.png", slot), nullptr);
    EXPECT_EQ(slot, 0) << "made again in the place it had";
    EXPECT_TRUE(cache.Lookup("a.png", 1, 2, t));
    EXPECT_EQ(t.pixels, pixels);
    EXPECT_EQ(cache.EntryAt(0).flags & kEntryValid, kEntryValid) << "the valid bit where older builds read it";
}

TEST(ThumbCacheTest, The129thThumbnailAddsASecondChunk) {
    TempFolder folder;
    const std::vector<uint32_t> pixels = Pattern(40, 30, 9);
    {
        ThumbCache cache;
        cache.Open(folder.path(), true);
        // A chunk holds 128 entries, 0 to 127, so f128.gif is the first that needs a new one. The
        // running number doubles as the file time, which the later lookups must repeat.
        for (int i = 0; i < 129; ++i)
            ASSERT_TRUE(cache.Store("f" + std::to_string(i) + ".gif", uint32_t(i), 1, 40, 30, 400, 300,
                                    pixels.data(), 40));
        EXPECT_EQ(cache.BlockCount(), 2);
        int slot = -1;
        ASSERT_NE(cache.Find("f128.gif", slot), nullptr);
        EXPECT_EQ(slot, 128);
    }
    const std::string bytes = ReadBytes(folder / "browser.qx");
    // 4219912 is where slot 128 starts: one full chunk, then the second chunk's index and link.
    // With a single thumbnail in that chunk, the file ends one slot later.
    ASSERT_EQ(bytes.size(), size_t(4219912 + kSlotBytes));
    EXPECT_NE(Le32(bytes, size_t(kIndexBytes)), 0u) << "chunk 0 links on";
    EXPECT_EQ(Le32(bytes, size_t(kChunkBytes) + size_t(kIndexBytes)), 0u) << "chunk 1 is the last";
    EXPECT_EQ(std::string(&bytes[size_t(kChunkBytes) + 1]), "f128.gif");
    // Blue is the third byte of a stored pixel, hence the 2, and it is the low byte of the 32-bit
    // value.
    EXPECT_EQ(uint8_t(bytes[4219912 + 2]), uint8_t(pixels[0]));

    ThumbCache again;
    again.Open(folder.path(), true);
    EXPECT_EQ(again.BlockCount(), 2);
    // The first and last entries of chunk 0 and the first of chunk 1, the places where a wrong
    // step over the chunk border would show.
    for (int i : {0, 127, 128}) {
        CachedThumb t;
        EXPECT_TRUE(again.Lookup("f" + std::to_string(i) + ".gif", uint32_t(i), 1, t)) << i;
        EXPECT_EQ(t.pixels, pixels) << i;
    }
}

TEST(ThumbCacheTest, FileGoesWhenNoEntryIsValidAtClose) {
    struct Case {
        const char* what;
        bool store;
        bool fileStays;  // the cleaned-up entry's file still exists
        bool kept;
    };
    const Case cases[] = {{"nothing stored", false, false, false},
                          {"its file deleted", true, false, false},
                          {"its file there", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::vector<uint32_t> pixels = Pattern(10, 10, 2);
        ThumbCache cache;
        cache.Open(folder.path(), true);
        if (c.store) ASSERT_TRUE(cache.Store("p.png", 1, 1, 10, 10, 10, 10, pixels.data(), 10));
        // One byte is enough, since the callback only asks whether the path exists and nobody
        // decodes the picture.
        if (c.fileStays) WriteBytes(folder / "p.png", "x");
        // CleanUp must run before Close: it drops the entries whose file the callback reports
        // missing, and Close then removes the cache file if no valid entry is left.
        cache.CleanUp([](const std::string& path) {
            return GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
        });
        cache.Close();
        EXPECT_EQ(folder.Files().count("browser.qx"), c.kept ? 1u : 0u);
    }
}

TEST(ThumbCacheTest, WithoutTheSettingNoFileIsMadeAndEverythingMisses) {
    TempFolder folder;
    const std::vector<uint32_t> pixels = Pattern(10, 10, 2);
    ThumbCache cache;
    cache.Open(folder.path(), false);
    EXPECT_FALSE(cache.HasFile());
    EXPECT_FALSE(cache.Store("p.png", 1, 1, 10, 10, 10, 10, pixels.data(), 10));
    CachedThumb t;
    EXPECT_FALSE(cache.Lookup("p.png", 1, 1, t));
    // Closing without a file must not create one either; the empty folder below shows that nothing
    // was left behind.
    cache.Close();
    EXPECT_TRUE(folder.Files().empty());
}

TEST(ThumbCacheTest, DamagedEntriesAreMissesAndLoseTheirValidBit) {
    const std::string longName(size_t(kNameBytes), 'n');
    struct Case {
        const char* what;
        std::string file;
        std::string key;
    };
    // Time 1 and size 2 match the lookup in every case, so the damage alone decides. 121 and 91
    // are one past the largest thumbnail, 120 x 90. Cut to 300 bytes, the file still holds all of
    // entry 0, which ends at byte 284, but nothing of its slot.
    const Case cases[] = {
        {"huge width", OneEntryFile(RawEntry("a.png", 1, 2, 0x7FFFFFFF, 90, 640, 480)), "a.png"},
        {"width 121", OneEntryFile(RawEntry("a.png", 1, 2, 121, 90, 640, 480)), "a.png"},
        {"width 0", OneEntryFile(RawEntry("a.png", 1, 2, 0, 90, 640, 480)), "a.png"},
        {"height 91", OneEntryFile(RawEntry("a.png", 1, 2, 120, 91, 640, 480)), "a.png"},
        {"negative height", OneEntryFile(RawEntry("a.png", 1, 2, 120, -1, 640, 480)), "a.png"},
        {"negative picture", OneEntryFile(RawEntry("a.png", 1, 2, 120, 90, -640, 480)), "a.png"},
        {"slot cut short", OneEntryFile(RawEntry("a.png", 1, 2, 120, 90, 640, 480), 1000), "a.png"},
        {"index cut short", OneEntryFile(RawEntry("a.png", 1, 2, 120, 90, 640, 480)).substr(0, 300), "a.png"},
        {"no NUL in the name", OneEntryFile(RawEntry(longName, 1, 2, 120, 90, 640, 480)), longName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        WriteBytes(folder / "browser.qx", c.file);
        ThumbCache cache;
        cache.Open(folder.path(), true);
        // Damage does not make the cache give up the file: it stays open, and only the bad entry
        // is lost.
        ASSERT_TRUE(cache.HasFile());
        CachedThumb t;
        EXPECT_FALSE(cache.Lookup(c.key, 1, 2, t));
        EXPECT_FALSE(cache.EntryAt(0).Valid());
        // The name must end inside its field even when the file held no NUL, or reading it as a C
        // string would run on into the fields behind it.
        EXPECT_LT(std::strlen(cache.EntryAt(0).name), size_t(kNameBytes));
    }
    // The same entry undamaged is a hit: the cases above fail for their damage.
    TempFolder folder;
    WriteBytes(folder / "browser.qx", OneEntryFile(RawEntry("a.png", 1, 2, 120, 90, 640, 480)));
    ThumbCache cache;
    cache.Open(folder.path(), true);
    CachedThumb t;
    EXPECT_TRUE(cache.Lookup("a.png", 1, 2, t));
    // Three slot bytes of 0x80 make one grey pixel, 0x808080.
    EXPECT_EQ(t.pixels.front(), 0x808080u);
}

TEST(ThumbCacheTest, LinkToAMissingChunkEndsTheChain) {
    TempFolder folder;
    std::string file = OneEntryFile(RawEntry("a.png", 1, 2, 120, 90, 640, 480));
    // Any link other than 0 announces a further chunk, but this file ends after slot 0 of the
    // first.
    PutLe32(file, size_t(kIndexBytes), 0xFFFFFFFFu);
    WriteBytes(folder / "browser.qx", file);
    ThumbCache cache;
    cache.Open(folder.path(), true);
    EXPECT_EQ(cache.BlockCount(), 2) << "the missing chunk reads as an empty one";
    CachedThumb t;
    // The bad link must not cost the entries of the chunk before it.
    EXPECT_TRUE(cache.Lookup("a.png", 1, 2, t));
}

TEST(ThumbCacheTest, ASecondCopyWorksWithoutTheFileItCannotWrite) {
    TempFolder folder;
    const std::vector<uint32_t> pixels = Pattern(10, 10, 4);
    ThumbCache first;
    first.Open(folder.path(), true);
    ASSERT_TRUE(first.Store("p.png", 1, 1, 10, 10, 10, 10, pixels.data(), 10));
    ThumbCache second;
    // The first cache is still open here and holds the file, so the second opens without one and
    // does not fail.
    second.Open(folder.path(), true);
    EXPECT_FALSE(second.HasFile());
    // Closing the second, which has no valid entries, must not delete the file as an empty cache's
    // would be. The first closes next, so that the third can open the file and find p.png.
    second.Close();
    first.Close();
    ThumbCache third;
    third.Open(folder.path(), true);
    CachedThumb t;
    EXPECT_TRUE(third.Lookup("p.png", 1, 1, t)) << "the second copy left the file alone";
}
