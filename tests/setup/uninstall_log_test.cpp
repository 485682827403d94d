// The uninstall log: records as the engine adds them, the file written byte
// for byte, and the checked reader the uninstaller trusts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "setup_stream.h"
#include "uninstall_log.h"

using namespace setup;

namespace {

// A file that cannot be opened gives an empty vector and no error, so tests check the size before
// they use the bytes. Without QX_SOURCE_DIR the path starts at the current folder.
std::vector<uint8_t> Golden(const char* name) {
    const char* root = std::getenv("QX_SOURCE_DIR");
    std::string path = std::string(root ? root : ".") + "/tests/setup/golden/" + name;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// As earlier builds wrote it: without the checksum.
std::vector<uint8_t> GoldenLog() { return Golden("small_log.dat"); }
// As this build writes it: the same log closed by its checksum.
std::vector<uint8_t> CheckedGoldenLog() { return Golden("small_log_checked.dat"); }

// Must match the golden files text for text and in the same order of records. Any change here
// needs new golden files.
TUndoChanges SmallLog() {
    TUndoChanges log("Quillix", 1);
    log.UninstallFolder = "C:\\Q";
    log.Add(LogDelete, {"C:\\Q"}, DeleteExtra::IsFolder);
    log.Add(LogKeyTree, {"Software\\X"}, int32_t(0x80000001u));  // HKEY_CURRENT_USER
    log.Add(LogFile, {"C:\\Q\\a.txt", ""}, FileExtra::Existed | FileExtra::NotifyShell);
    return log;
}

} // namespace

// The checked file is the earlier format's golden file with the format byte
// set and its CRC-32 appended (both made outside this code).
TEST(UninstallLogFile, IsWrittenByteForByteAsTheGoldenFile) {
    std::vector<uint8_t> golden = CheckedGoldenLog();
    // ASSERT, so that a missing file is reported as such and not as a long difference of bytes.
    ASSERT_EQ(golden.size(), 417u) << "golden file not found; QX_SOURCE_DIR is set by ctest";
    EXPECT_EQ(EncodeUninstallLog(SmallLog()), golden);
}

TEST(UninstallLogFile, ReadsBackWhatWasWrittenWithOrWithoutTheChecksum) {
    // Both formats must give the same log. The size in the trace tells which one failed, as the
    // checked file is longer by its checksum.
    for (const std::vector<uint8_t>& bytes : {CheckedGoldenLog(), GoldenLog()}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_FALSE(bytes.empty()) << "golden file not found; QX_SOURCE_DIR is set by ctest";
        TUndoChanges log = DecodeUninstallLog(bytes.data(), bytes.size());
        EXPECT_EQ(log.AppId, "Quillix");
        EXPECT_EQ(log.UninstallFolder, "C:\\Q");
        EXPECT_EQ(log.Flag, 1);
        ASSERT_EQ(log.Records.size(), 3u);
        EXPECT_EQ(log.Records[1].Type, LogKeyTree);
        EXPECT_EQ(log.Records[1].Extra, int32_t(0x80000001u));
        EXPECT_EQ(log.Records[2].Text(0), "C:\\Q\\a.txt");
        EXPECT_EQ(log.Records[2].Text(1), "");
        EXPECT_EQ(log.Records[2].Text(5), "");  // past the last text
    }
}

TEST(UninstallLogFile, CutsLongHeaderTexts) {
    // Both texts are longer than their fields. The id has 64 bytes, of which the first is the
    // length, so 63 letters stay. The folder has 260 bytes and must end with a zero, so 259 stay.
    TUndoChanges log(std::string(80, 'a'), 0);
    log.UninstallFolder = std::string(300, 'f');
    std::vector<uint8_t> bytes = EncodeUninstallLog(log);
    // Without records the file is only the header and the checksum.
    ASSERT_EQ(bytes.size(), kLogHeaderSize + kLogChecksumSize);
    EXPECT_EQ(bytes[12], 63);
    TUndoChanges back = DecodeUninstallLog(bytes.data(), bytes.size());
    EXPECT_EQ(back.AppId, std::string(63, 'a'));
    EXPECT_EQ(back.UninstallFolder, std::string(259, 'f'));
}

TEST(UninstallLogRecords, AddJoinsTextsEachWithItsZero) {
    TUndoChanges log;
    log.Add(LogRun, {"prog.exe", "", "C:\\w"}, RunExtra::NoWait);
    ASSERT_EQ(log.Records.size(), 1u);
    // The length is given because the literal contains zeros, at the first of which it would
    // otherwise end. It is 9 bytes for prog.exe, 1 for the empty text and 5 for C:\w, in all 15.
    // The empty text keeps its zero, so the third is still found as number 2.
    EXPECT_EQ(log.Records[0].Data, std::string("prog.exe\0\0C:\\w\0", 15));
    EXPECT_EQ(log.Records[0].Text(2), "C:\\w");
}

TEST(UninstallLogRecords, OverlongDataAreCutAtATextBoundaryAndEndWithZero) {
    struct Case {
        const char* what;
        std::vector<size_t> texts;  // lengths of the texts given
        size_t expected;            // bytes kept
    };
    // Whole texts are dropped rather than cut where possible: 40000 and 29998 letters with their
    // zeros make 70000 bytes, and only the first text with its zero stays, 40001. A single text
    // with no boundary to cut at is shortened to the limit, with a zero as its last byte.
    const Case cases[] = {
        {"fits exactly", {kMaxRecordData - 1}, kMaxRecordData},
        {"70,000 bytes in two texts", {40000, 29998}, 40001},
        {"one text too long for a record", {70000}, kMaxRecordData},
        {"boundary one byte before the limit", {kMaxRecordData - 2, 10}, kMaxRecordData - 1},
    };
    for (const Case& c : cases) {
        std::string data;
        // Each text gets its zero here, since AddData takes the bytes already joined.
        for (size_t n : c.texts) data += std::string(n, 'x') + '\0';
        TUndoChanges log;
        log.AddData(LogFile, 0, data.data(), data.size());
        const std::string& kept = log.Records.at(0).Data;
        EXPECT_EQ(kept.size(), c.expected) << c.what;
        EXPECT_EQ(kept.back(), '\0') << c.what;
        EXPECT_LE(kept.size(), kMaxRecordData) << c.what;
    }
    TUndoChanges unterminated;
    // The length 3 leaves out the literal's own zero, so the one expected below must come from
    // AddData.
    unterminated.AddData(LogDelete, 0, "abc", 3);
    EXPECT_EQ(unterminated.Records[0].Data, std::string("abc\0", 4));
}

TEST(UninstallLogRecords, ClearForgetsEverything) {
    // This log has records, an id, a folder and a flag of 1, so no check below passes by a value
    // that was empty before.
    TUndoChanges log = SmallLog();
    log.Clear();
    EXPECT_TRUE(log.Empty());
    EXPECT_EQ(log.AppId, "");
    EXPECT_EQ(log.UninstallFolder, "");
    EXPECT_EQ(log.Flag, 0);
}

TEST(UninstallLogReader, RefusesDamagedLogs) {
    // The log without a checksum is used on purpose: with one, any change would be refused for
    // that reason, and the checks of the structure would go untested.
    const std::vector<uint8_t> good = GoldenLog();
    ASSERT_FALSE(good.empty());
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + long(size)); };
    const size_t first = kLogHeaderSize;  // first record
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The count takes bytes 8 to 11, lowest first, so 0x80 in byte 11 makes it negative. The log
    // has 3 records: a count of 4 runs past the end and 2 leaves bytes over.
    std::vector<Case> cases = {
        {"empty", {}},
        {"header cut short", cut(kLogHeaderSize - 1)},
        {"wrong identifier", with(0, 'v')},
        {"negative count", with(11, 0x80)},
        {"count larger than the records", with(8, 4)},
        {"count smaller than the records", with(8, 2)},
        {"application id longer than its field", with(12, 64)},
        {"folder without its zero", [&] {
             std::vector<uint8_t> b = good;
             // Fills the whole folder field, 260 bytes from 76 to 335, so that no zero is left in
             // it.
             for (size_t i = 76; i < 336; ++i) b[i] = 'f';
             return b;
         }()},
        {"unknown record type", with(first + 12, 10)},
        {"record longer than the file", with(first + 14, 0x10)},
        {"record length above the limit", [&] {
             // The length is in bytes 13 and 14 of the record, lowest first; both at 0xFF make
             // 65535.
             std::vector<uint8_t> b = with(first + 13, 0xFF);
             b[first + 14] = 0xFF;
             return b;
         }()},
        {"record of no data", [&] {
             std::vector<uint8_t> b = with(first + 13, 0);
             return b;
         }()},
        {"last text without its zero", with(good.size() - 1, 'x')},
        {"last record cut short", cut(good.size() - 1)},
        {"bytes after the last record", [&] {
             std::vector<uint8_t> b = good;
             b.push_back(0);
             return b;
         }()},
    };
    for (const Case& c : cases)
        EXPECT_THROW(DecodeUninstallLog(c.bytes.data(), c.bytes.size()), EDamagedLog) << c.what;
    // The same bytes unchanged are accepted, so the refusals above come from the damage alone.
    EXPECT_NO_THROW(DecodeUninstallLog(good.data(), good.size()));
}

namespace {

// A log with one record of every type, as the engine writes them.
TUndoChanges OneOfEachKind() {
    // The tests that change bits go through these records one by one, so a new record type needs a
    // line here to be covered.
    TUndoChanges log("Quillix", 1);
    log.UninstallFolder = "C:\\Program Files\\Quillix";
    log.Add(LogRun, {"C:\\Q\\tidy.exe", "/quiet", "C:\\Q"}, RunExtra::NoWait);
    log.Add(LogDelete, {"C:\\Q"}, DeleteExtra::IsFolder | DeleteExtra::NotifyShell);
    log.Add(LogFile, {"C:\\Q\\QGFX.dll", "", "", ""}, FileExtra::NotifyShell);
    log.Add(LogProgman, {"Quillix", "Quillix"}, 0);
    log.Add(LogIniValue, {"C:\\Q\\q.ini", "Paths", "Home"}, 0);
    log.Add(LogIniSection, {"C:\\Q\\q.ini", "Paths"}, IniSectionExtra::OnlyIfEmpty);
    log.Add(LogKeyTree, {"Software\\Brenmor\\QX"}, int32_t(0x80000001u));
    log.Add(LogClearValue, {"Software\\Brenmor\\QX", "Path"}, int32_t(0x80000001u));
    log.Add(LogKeyIfEmpty, {"Software\\Brenmor"}, int32_t(0x80000001u));
    log.Add(LogDeleteValue, {"Software\\Brenmor\\QX", "Last"}, int32_t(0x80000002u));
    return log;
}

} // namespace

// A changed bit anywhere in a record, in a field the structure checks let
// through (an extra, a letter of a path, a type that is still a type, a
// length that still fits), makes the log damaged.
TEST(UninstallLogReader, RefusesALogWithOneBitChangedInAnyKindOfRecord) {
    const TUndoChanges log = OneOfEachKind();
    const std::vector<uint8_t> good = EncodeUninstallLog(log);
    ASSERT_NO_THROW(DecodeUninstallLog(good.data(), good.size()));
    std::vector<size_t> starts;  // where each record begins in the file
    // A record is a head of fixed size followed by its data, so the next one starts at the sum of
    // both. The places are worked out from the log in memory, not read from the file under test.
    for (size_t at = kLogHeaderSize, i = 0; i < log.Records.size(); ++i) {
        starts.push_back(at);
        at += kRecordHeadSize + log.Records[i].Data.size();
    }
    struct Field {
        const char* what;
        size_t offset;  // in the record
        uint8_t bit;
    };
    // Offsets count from the start of the record, whose texts begin after the head. Where the
    // first text starts with C:\Q, its fourth letter changes from Q to P, which is still a valid
    // path.
    const Field fields[] = {
        {"lowest bit of the extra", 8, 0x01},
        {"highest bit of the extra", 11, 0x80},
        {"type", 12, 0x01},
        {"link", 0, 0x04},
        {"a letter of the first text", kRecordHeadSize + 3, 0x01},
    };
    for (size_t i = 0; i < log.Records.size(); ++i) {
        for (const Field& f : fields) {
            SCOPED_TRACE(std::string("record of type ") + std::to_string(log.Records[i].Type) + ": " + f.what);
            std::vector<uint8_t> bad = good;
            // XOR changes just this one bit, whatever value the byte had.
            bad[starts[i] + f.offset] ^= f.bit;
            EXPECT_THROW(DecodeUninstallLog(bad.data(), bad.size()), EDamagedLog);
        }
    }
    // And every single bit of the file, header and checksum included.
    size_t accepted = 0;
    // The format byte is covered too: were it read as the earlier format, the checksum would be
    // left over as bytes after the last record.
    for (size_t at = 0; at < good.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> bad = good;
            bad[at] ^= uint8_t(1 << bit);
            try {
                DecodeUninstallLog(bad.data(), bad.size());
                ++accepted;
                ADD_FAILURE() << "accepted with bit " << bit << " of byte " << at << " changed";
            } catch (const EDamagedLog&) {
            }
            // Ends the test after the sixth accepted change, so that a reader without the check
            // does not report thousands of failures.
            if (accepted > 5) return;
        }
}

// A checked log whose checksum is gone, or whose format byte is unknown.
TEST(UninstallLogReader, RefusesACheckedLogWithoutItsChecksum) {
    const std::vector<uint8_t> good = CheckedGoldenLog();
    ASSERT_EQ(good.size(), 417u) << "golden file not found; QX_SOURCE_DIR is set by ctest";
    // The format byte still promises a checksum, so the reader must not fall back to reading this
    // as an earlier log.
    std::vector<uint8_t> cut(good.begin(), good.end() - kLogChecksumSize);
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + kLogHeaderSize);
    std::vector<uint8_t> unknown = GoldenLog();
    // The rest of this log is valid in the earlier format. It must be refused for the format byte
    // alone.
    unknown[kLogFormatAt] = 2;
    for (const auto* bytes : {&cut, &headerOnly, &unknown})
        EXPECT_THROW(DecodeUninstallLog(bytes->data(), bytes->size()), EDamagedLog) << bytes->size();
    // An empty log is closed by its checksum too.
    const std::vector<uint8_t> empty = EncodeUninstallLog(TUndoChanges("Quillix", 0));
    // With no records to check, the checksum still covers the header, and the reader must accept
    // such a log.
    EXPECT_EQ(empty.size(), kLogHeaderSize + kLogChecksumSize);
    EXPECT_NO_THROW(DecodeUninstallLog(empty.data(), empty.size()));
}
