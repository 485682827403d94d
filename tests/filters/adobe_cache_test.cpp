// The plug-in cache: its file format on crafted bytes, and lookups, adds and
// the write-back over files held in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "adobe_cache.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A text is stored as one length byte and then its characters, with no terminator: "ab" becomes 2,
// 'a', 'b'. The vector is first filled with the length, and the copy then overwrites all but the
// first byte. The length must not exceed 255.
Bytes Text(const std::string& s) {
    Bytes b(s.size() + 1, uint8_t(s.size()));
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

// The lowest byte goes first: 100 becomes 64 00 00 00 in hex and -7 becomes F9 FF FF FF. The cast
// to unsigned keeps the shifts free of the sign.
Bytes Int(int32_t v) {
    Bytes b;
    for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(uint32_t(v) >> s));
    return b;
}

// The parts follow each other without separators or padding, so a reader finds each one only by
// the lengths before it. An entry with a damaged length can't be skipped to reach the next.
Bytes Entry(const std::string& ref, const std::string& cat, const std::string& name, int32_t size, int32_t time) {
    Bytes b;
    for (const Bytes& part : {Text(ref), Text(cat), Text(name), Int(size), Int(time)}) b.insert(b.end(), part.begin(), part.end());
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

std::vector<std::string> References(const std::vector<FileDesc>& entries) {
    std::vector<std::string> refs;
    for (const FileDesc& e : entries) refs.push_back(e.reference);
    return refs;
}

struct ParseCase {
    const char* what;
    Bytes bytes;
    std::vector<std::string> references;
};

TEST(AdobeCacheFormat, ReadsEntriesUntilTheEndOrAnEmptyReference) {
    // Between them the two entries cover a negative time, an empty category and the largest size.
    const Bytes a = Entry("C:\\p\\a.8bf#E1", "Blur", "Soft", 100, -7);
    const Bytes b = Entry("C:\\p\\b.8bf#E2", "", "Hard", 0x7FFFFFFF, 5);
    // A cut entry is dropped as a whole, while those before it stay. Entry b takes 14 bytes for
    // its reference, 1 for the empty category and 5 for the name, so keeping 18 bytes leaves the
    // name's length byte and two of its four letters.
    const ParseCase cases[] = {
        {"two entries", Concat({a, b}), {"C:\\p\\a.8bf#E1", "C:\\p\\b.8bf#E2"}},
        {"empty file", {}, {}},
        {"empty reference ends the list", Concat({a, Bytes{0}, b}), {"C:\\p\\a.8bf#E1"}},
        {"cut inside the times", Concat({a, Bytes(b.begin(), b.end() - 2)}), {"C:\\p\\a.8bf#E1"}},
        {"cut inside the name", Concat({a, Bytes(b.begin(), b.begin() + 18)}), {"C:\\p\\a.8bf#E1"}},
        {"length byte beyond the end", Concat({a, Bytes{200, 'x'}}), {"C:\\p\\a.8bf#E1"}},
        {"lone length byte", Bytes{5}, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entries = ParseCacheBytes(c.bytes);
        EXPECT_EQ(References(entries), c.references);
        // Parsing alone doesn't mark an entry as in use; that is left to the lookups and adds of
        // the current run.
        for (const FileDesc& e : entries) EXPECT_FALSE(e.inUse);
    }
    const auto both = ParseCacheBytes(Concat({a, b}));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].category, "Blur");
    EXPECT_EQ(both[0].name, "Soft");
    EXPECT_EQ(both[0].size, 100);
    EXPECT_EQ(both[0].created, -7);
    EXPECT_EQ(both[1].category, "");
    EXPECT_EQ(both[1].size, 0x7FFFFFFF);
}

TEST(AdobeCacheFormat, WritesEntriesInUseAndLeavesOutModulesWithOverlongTexts) {
    // One more than a single length byte can express.
    const std::string longName(256, 'n');
    const std::string longPath = "C:\\" + std::string(300, 'd') + "\\x.8bf";
    // The fields are reference, category, name, in use, size and creation time. Only the first and
    // last entries are expected back; the others are unused, have a text over 255 characters, or
    // share a module with one that has.
    const std::vector<FileDesc> entries{
        {"C:\\a.8bf#E1", "Blur", "Soft", true, 1, 2},
        {"C:\\old.8bf#E", "", "Gone", false, 3, 4},
        {"C:\\b.8bf#E1", "", "Short", true, 5, 6},
        {"C:\\b.8bf#E2", "", longName, true, 5, 6},      // takes its module's other filter with it
        {longPath + "#E", "", "Deep", true, 7, 8},
        {"C:\\c.8bf#E", std::string(255, 'c'), std::string(255, 'n'), true, 9, 10},  // the longest that fits
    };
    const std::string bytes = CacheBytes(entries);
    const auto back = ParseCacheBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // The short filter of b.8bf goes too, because a later lookup would take a partial list for the
    // module's full set and the long-named filter would be lost.
    EXPECT_EQ(References(back), (std::vector<std::string>{"C:\\a.8bf#E1", "C:\\c.8bf#E"}));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].size, 1);
    EXPECT_EQ(back[0].created, 2);
    EXPECT_EQ(back[1].category, entries[5].category);
    EXPECT_EQ(back[1].name, entries[5].name);
}

// Files and stamps in memory.
struct FakeFiles {
    std::map<std::string, std::string> files;
    std::map<std::string, FileStamp> stamps;
    int writes = 0;
    bool failWrite = false;

    // The three functions read, write and stat a path, and a path not in the maps gives nullopt.
    // They capture this object, so it must outlive the CacheFiles that holds them and must not be
    // moved meanwhile.
    CacheFileAccess Access() {
        return {[this](const std::string& p) -> std::optional<std::string> {
                    auto it = files.find(p);
                    if (it == files.end()) return std::nullopt;
                    return it->second;
                },
                [this](const std::string& p, const std::string& bytes) {
                    // Counted before the possible throw, so a failed attempt shows up as well.
                    ++writes;
                    if (failWrite) throw std::runtime_error("disk full");
                    files[p] = bytes;
                },
                [this](const std::string& p) -> std::optional<FileStamp> {
                    auto it = stamps.find(p);
                    if (it == stamps.end()) return std::nullopt;
                    return it->second;
                }};
    }
    // Reads the stored file back through the parser. If nothing was ever written under the name,
    // at() throws and the test fails.
    std::vector<FileDesc> Cache(const std::string& name) const {
        const std::string& b = files.at(name);
        return ParseCacheBytes(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    }
};

const std::string CacheName = "C:\\prog\\adobe.cch";
const std::string A = "C:\\plug\\a.8bf", B = "C:\\plug\\b.8bf";

class AdobeCacheFiles : public ::testing::Test {
protected:
    // The stamps match the sizes and times in the entries, so both modules start out unchanged.
    // The entry for B sits between the two for A, so a lookup has to gather entries that aren't
    // adjacent.
    void SetUp() override {
        files.stamps[A] = {100, 10};
        files.stamps[B] = {200, 20};
        const Bytes bytes = Concat({Entry(A + "#E1", "Blur", "Soft", 100, 10), Entry(B + "#F", "", "Bee", 200, 20),
                                    Entry(A + "#E2", "Blur", "Hard", 100, 10)});
        files.files[CacheName] = std::string(bytes.begin(), bytes.end());
    }
    FakeFiles files;
};

TEST_F(AdobeCacheFiles, UnchangedModuleGivesItsFiltersInFileOrder) {
    CacheFiles cache(CacheName, files.Access());
    const auto found = cache.Lookup(A);
    // Both filters come back in the order of the file, with B's entry between them left out.
    EXPECT_EQ(References(found), (std::vector<std::string>{A + "#E1", A + "#E2"}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].category, "Blur");
    EXPECT_EQ(found[1].name, "Hard");
}

TEST_F(AdobeCacheFiles, ChangedModuleIsDroppedAndMustBeRead) {
    struct Change {
        const char* what;
        FileStamp now;
    };
    for (const Change& c : {Change{"size", {101, 10}}, Change{"time", {100, 11}}}) {
        SCOPED_TRACE(c.what);
        // The previous round wrote its own cache file at the end, so the starting files and stamps
        // are set up again for each change.
        SetUp();
        files.stamps[A] = c.now;
        {
            // Lives in its own block because the file is written when the object goes away; the
            // checks after the block rely on that.
            CacheFiles cache(CacheName, files.Access());
            EXPECT_TRUE(cache.Lookup(A).empty());
            EXPECT_TRUE(cache.Lookup(A).empty()) << "the stale entries are gone";
            // This lookup also marks B as in use; without it B would be missing from the written
            // file.
            EXPECT_EQ(cache.Lookup(B).size(), 1u);
            cache.Add(A + "#New", "Sharp", "Newer");
        }
        const auto written = files.Cache(CacheName);
        EXPECT_EQ(References(written), (std::vector<std::string>{B + "#F", A + "#New"}));
        // Add is given no size or time, so these must come from the module's current stamp, such
        // as 101 and 10 in the first round.
        EXPECT_EQ(written.back().size, c.now.size);
        EXPECT_EQ(written.back().created, c.now.created);
    }
}

TEST_F(AdobeCacheFiles, ModuleThatCannotBeStattedIsRead) {
    // Without a stamp there is nothing to compare the entries with, so they can't be used even
    // though the file still lists them.
    files.stamps.erase(A);
    CacheFiles cache(CacheName, files.Access());
    EXPECT_TRUE(cache.Lookup(A).empty());
}

TEST_F(AdobeCacheFiles, PathsMatchExactlyUpToTheFirstHash) {
    // Both variants get a matching stamp, so only the path comparison can reject them. One differs
    // just in the case of the drive letter, the other is the start of a cached path without its
    // last letter.
    files.stamps["c:\\plug\\a.8bf"] = {100, 10};
    files.stamps["C:\\plug\\a.8b"] = {100, 10};
    CacheFiles cache(CacheName, files.Access());
    EXPECT_TRUE(cache.Lookup("c:\\plug\\a.8bf").empty());
    EXPECT_TRUE(cache.Lookup("C:\\plug\\a.8b").empty());
    EXPECT_EQ(cache.Lookup(A).size(), 2u);
}

TEST_F(AdobeCacheFiles, OnlyModulesFoundInTheScanAreWrittenBack) {
    {
        CacheFiles cache(CacheName, files.Access());
        // Looking up A marks its two entries as in use, and those are the ones written when the
        // block ends.
        EXPECT_EQ(cache.Lookup(A).size(), 2u);
        // B was not found this time: removed from the folder.
    }
    EXPECT_EQ(References(files.Cache(CacheName)), (std::vector<std::string>{A + "#E1", A + "#E2"}));
}

TEST_F(AdobeCacheFiles, AddKeepsTheFirstEntryOfAReference) {
    {
        CacheFiles cache(CacheName, files.Access());
        // The reference is already in the loaded list, so this add changes nothing: neither the
        // stored texts nor the unused state.
        cache.Add(A + "#E1", "Other", "Again");
        cache.Add(B + "#G", "", "Gee");
        cache.Add(B + "#G", "", "Twice");
    }
    const auto written = files.Cache(CacheName);
    // The existing A entry stays unused (never looked up), so it is not written.
    ASSERT_EQ(References(written), (std::vector<std::string>{B + "#G"}));
    EXPECT_EQ(written[0].name, "Gee");
    EXPECT_EQ(written[0].size, 200);
    EXPECT_EQ(written[0].created, 20);
}

TEST_F(AdobeCacheFiles, MissingOrDamagedFileStartsEmptyAndIsWrittenAnew) {
    for (const char* state : {"missing", "damaged"}) {
        SCOPED_TRACE(state);
        // The damaged file claims a text of 255 characters and supplies one. The string is built
        // with an explicit length of 2, and it replaces the good file that the first round wrote.
        if (std::string(state) == "missing")
            files.files.erase(CacheName);
        else
            files.files[CacheName] = std::string("\xFF\x01", 2);
        {
            CacheFiles cache(CacheName, files.Access());
            EXPECT_TRUE(cache.Entries().empty());
            EXPECT_TRUE(cache.Lookup(A).empty());
            // A lookup that finds nothing is followed by an add for each filter read from the
            // module, which is how an empty cache fills up again.
            cache.Add(A + "#E1", "Blur", "Soft");
        }
        EXPECT_EQ(References(files.Cache(CacheName)), std::vector<std::string>{A + "#E1"});
    }
}

TEST_F(AdobeCacheFiles, FailedWriteIsNotReported) {
    // The write happens as the object is destroyed, and an exception leaving a destructor would
    // normally end the program. It therefore has to be caught inside.
    files.failWrite = true;
    EXPECT_NO_THROW({
        CacheFiles cache(CacheName, files.Access());
        cache.Lookup(A);
    });
    // Shows that the write was really tried, so the missing exception isn't due to a skipped
    // write.
    EXPECT_EQ(files.writes, 1);
}

}  // namespace
