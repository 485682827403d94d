// The setup data reader against data made by the writer: round trips, the
// version filter, data spread over several disk files, and damaged data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "disk_data.h"
#include "setup_data.h"
#include "setup_errors.h"
#include "setup_samples.h"
#include "setup_stream.h"
#include "setup_writer.h"
#include "zinflate.h"

using namespace setup;
using namespace setup_test;

namespace {

// Expected for damage found behind the signature; the longer text below belongs to a signature
// that is wrong or cut short. The tests compare the whole text.
const char kCorrupted[] = "The setup files are corrupted. Please obtain a new copy of the program.";
const char kIncompatible[] =
    "The setup files are corrupted, or are incompatible with this version of Setup. "
    "Please correct the problem or obtain a new copy of the program.";

// A version word holds the major number in its high byte and the minor in its low byte, so the
// default 0x0A00 is NT 10.0. A stop raised while loading passes through to the caller.
SetupData Load(const Bytes& setup0, const WindowsPlatform& platform = Nt(0x0A00)) {
    MemoryStream stream(setup0);
    SetupData data;
    LoadSetupData(stream, platform, data);
    return data;
}

// Catches ESetupStop alone, so another kind of exception escapes and fails the test. A load that
// succeeds gives "(no stop)", which lets the tables treat success as one more expected text.
std::string StopText(const Bytes& setup0, const WindowsPlatform& platform = Nt(0x0A00)) {
    try {
        Load(setup0, platform);
    } catch (const ESetupStop& stop) {
        return stop.what();
    }
    return "(no stop)";
}

// Disk files held in memory, opened by number.
DataSource MemoryDisks(const std::vector<Bytes>& files, std::vector<int32_t>* opened = nullptr) {
    DataSource source;
    // The files are held by reference, so the vector must outlive the source. Each opening is
    // noted before the range check, so failed attempts are listed as well.
    source.OpenDisk = [&files, opened](int32_t disk) -> std::unique_ptr<SetupStream> {
        if (opened) opened->push_back(disk);
        // Disk numbers index the vector directly. Entry 0 holds the setup data and is no disk, so
        // valid numbers run from 1 to size - 1.
        if (disk < 1 || size_t(disk) >= files.size()) throw Exception("no disk " + std::to_string(disk));
        return std::make_unique<MemoryStream>(files[size_t(disk)]);
    };
    return source;
}

Bytes Extract(const DataSource& source, const FileItem& item, const DataLocation& location) {
    Bytes out;
    // Returning n tells the extractor that the whole piece was taken.
    ExtractFileData(source, item, location, [&](const uint8_t* b, size_t n) {
        out.insert(out.end(), b, b + n);
        return n;
    });
    return out;
}

template <typename Record>
Record RoundTrip(const Record& record, bool compress) {
    Bytes block;
    WriteSetupEntry(block, record, compress);
    MemoryStream stream(block);
    Record back;
    ReadSetupEntry(stream, back);
    // The reader must stop exactly at the end of the block, since in the setup data the next entry
    // begins there.
    EXPECT_EQ(stream.Position(), block.size());
    return back;
}

} // namespace

TEST(SetupData, EveryRecordSurvivesTheWriterStoredAndCompressed) {
    // Both encodings must give the same records, so all checks below run once for each.
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "stored");
        SetupWriter w = SampleWriter();
        w.CompressBlocks = compress;
        std::vector<Bytes> files = w.Build();
        // One file holds the setup data and one the file data: the sample fits on a single disk.
        ASSERT_EQ(files.size(), 2u);
        SetupData d = Load(files[0]);

        EXPECT_EQ(d.Header.AppName, "Quillix");
        EXPECT_EQ(d.Header.AppVerName, "Quillix 1.0");
        EXPECT_EQ(d.Header.Notice, "Notice text");
        EXPECT_EQ(d.Header.DefaultDirName, "{pf}\\Quillix");
        EXPECT_EQ(d.Header.DefaultGroupName, "Quillix");
        EXPECT_EQ(d.Header.UninstallIconName, "");
        EXPECT_EQ(d.Header.BackColor, 0x800000);
        EXPECT_EQ(d.Header.Flags, HeaderFlag::UseAppFolder | HeaderFlag::WithUninstaller);
        EXPECT_EQ(d.Header.Flags2, HeaderFlag2::PlainBackground);
        // One count per list, in the header's fixed order; the 2 stands for the two files. The
        // lists checked below must have these lengths.
        EXPECT_EQ((std::array<int32_t, 9>{1, 2, 1, 1, 1, 1, 1, 1, 1}), d.Header.Counts);
        ASSERT_TRUE(d.LicenseText);
        EXPECT_EQ(*d.LicenseText, "Licence\r\nterms");
        EXPECT_FALSE(d.InfoBeforeText);  // size 0: absent
        ASSERT_TRUE(d.InfoAfterText);
        EXPECT_EQ(*d.InfoAfterText, "After");

        ASSERT_EQ(d.Dirs.size(), 1u);
        EXPECT_EQ(d.Dirs[0].Name, "{app}\\Comps");
        EXPECT_EQ(d.Dirs[0].Flags, DirFlag::AlwaysRecord);

        ASSERT_EQ(d.Files.size(), 2u);
        const FileItem& f = d.Files[0];
        EXPECT_EQ(f.DestName, "{app}\\QUILLX.exe");
        EXPECT_EQ(f.FontName, "");
        EXPECT_EQ(f.LastWriteTime, 0x01DB000012345678ull);
        EXPECT_EQ(f.VersionMS, 0x00010002u);
        EXPECT_EQ(f.VersionLS, 0x00030004u);
        EXPECT_EQ(f.UncompressedSize, 100000);
        EXPECT_GT(f.CompressedSize, 0);
        // The checksum covers the unpacked content, not the compressed stream, and starts from 1
        // as Adler-32 does.
        EXPECT_EQ(f.Checksum, Adler32(1, Content(100000, 1).data(), 100000));
        EXPECT_EQ(f.Attributes, 0x20u);
        EXPECT_EQ(f.CopyMode, CopyMode::KeepNewer);
        EXPECT_EQ(f.Flags, FileFlag::SharedFile | FileFlag::Readme);
        EXPECT_EQ(f.Flags2, FileFlag2::CompareTimeStamps);
        EXPECT_EQ(d.Files[1].FontName, "Quillix Font");
        // The sum of the unpacked sizes: 100000 + 3000.
        EXPECT_EQ(d.TotalSize, 103000);

        ASSERT_EQ(d.Icons.size(), 1u);
        EXPECT_EQ(d.Icons[0].Name, "{group}\\Quillix");
        EXPECT_EQ(d.Icons[0].Target, "{app}\\QUILLX.exe");
        EXPECT_EQ(d.Icons[0].Parameters, "/x");
        EXPECT_EQ(d.Icons[0].WorkingDir, "{app}");
        EXPECT_EQ(d.Icons[0].IconFile, "{app}\\QUILLX.exe");
        // A negative index must come back with its sign.
        EXPECT_EQ(d.Icons[0].IconIndex, -2);
        EXPECT_EQ(d.Icons[0].Flags, IconFlag::RunMinimized);

        ASSERT_EQ(d.IniEntries.size(), 1u);
        EXPECT_EQ(d.IniEntries[0].File, "{win}\\qx.ini");
        EXPECT_EQ(d.IniEntries[0].Section, "Paths");
        EXPECT_EQ(d.IniEntries[0].Key, "Home");
        EXPECT_EQ(d.IniEntries[0].Value, "{app}");
        EXPECT_EQ(d.IniEntries[0].Flags, IniFlag::WriteValue | IniFlag::DeleteKeyAtUninstall);

        ASSERT_EQ(d.RegEntries.size(), 1u);
        EXPECT_EQ(d.RegEntries[0].RootKey, 0x80000002u);
        EXPECT_EQ(d.RegEntries[0].Subkey, "Software\\Brenmor\\QX");
        EXPECT_EQ(d.RegEntries[0].ValueName, "Data");
        // The length 3 is given because a plain literal would end at its zero byte.
        EXPECT_EQ(d.RegEntries[0].ValueData, std::string("\x01\x00\xFF", 3));  // zero bytes kept
        EXPECT_EQ(d.RegEntries[0].ValueType, RegType::Binary);
        EXPECT_EQ(d.RegEntries[0].Flags, RegFlag::DeleteKeyAtUninstall);

        ASSERT_EQ(d.DeleteBeforeInstall.size(), 1u);
        EXPECT_EQ(d.DeleteBeforeInstall[0].Name, "{app}\\*.tmp");
        EXPECT_EQ(d.DeleteBeforeInstall[0].Kind, EraseKind::FilesAndFolders);
        ASSERT_EQ(d.DeleteAtUninstall.size(), 1u);
        EXPECT_EQ(d.DeleteAtUninstall[0].Kind, EraseKind::FolderIfEmpty);

        ASSERT_EQ(d.RunAfterInstall.size(), 1u);
        EXPECT_EQ(d.RunAfterInstall[0].Program, "{app}\\QUILLX.exe");
        EXPECT_EQ(d.RunAfterInstall[0].Parameters, "/first");
        EXPECT_EQ(d.RunAfterInstall[0].WorkingDir, "");
        EXPECT_EQ(d.RunAfterInstall[0].Flags, ExecFlag::NoWait);
        ASSERT_EQ(d.RunAtUninstall.size(), 1u);
        EXPECT_EQ(d.RunAtUninstall[0].WorkingDir, "{tmp}");

        DataSource disks = MemoryDisks(files);
        // Locations run parallel to Files: the same index gives a file's record and the place of
        // its data.
        EXPECT_EQ(Extract(disks, d.Files[0], d.Locations[0]), Content(100000, 1));
        EXPECT_EQ(Extract(disks, d.Files[1], d.Locations[1]), Content(3000, 2));
    }
}

TEST(SetupData, FixedPartsLieAtTheirOffsets) {
    // Independent of the writer: a file entry's fixed part laid out by hand.
    Bytes data;
    // A text is a 4-byte length followed by its bytes, with no closing zero. The second text is
    // empty and consists of its length alone.
    PutI32(data, 3);
    data.insert(data.end(), {'a', '.', 'b'});
    PutI32(data, 0);
    // Numbers lie low byte first and without padding: five groups of 8 bytes and one of 3 make 43.
    // The bytes 02 00 01 00, for example, read as 0x00010002.
    const uint8_t fixed[43] = {0x00, 0x04, 0x00, 0x04, 0, 0, 0, 0,                       // versions
                               1, 2, 3, 4, 5, 6, 7, 8,                                   // time
                               0x02, 0x00, 0x01, 0x00, 0x04, 0x00, 0x03, 0x00,           // version
                               0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,           // sizes
                               0x11, 0x22, 0x33, 0x44, 0x01, 0x00, 0x00, 0x00,           // checksum, attributes
                               3, 0x81, 0x04};                                            // mode, flags
    data.insert(data.end(), fixed, fixed + 43);
    Bytes block;
    WriteCheckedBlock(block, data.data(), data.size(), false);
    MemoryStream stream(block);
    FileItem f;
    ReadSetupEntry(stream, f);
    EXPECT_EQ(f.DestName, "a.b");
    EXPECT_EQ(f.FromVersion, 0x04000400u);
    EXPECT_EQ(f.LastWriteTime, 0x0807060504030201ull);
    EXPECT_EQ(f.VersionMS, 0x00010002u);
    EXPECT_EQ(f.VersionLS, 0x00030004u);
    EXPECT_EQ(f.UncompressedSize, 16);
    EXPECT_EQ(f.CompressedSize, 8);
    EXPECT_EQ(f.Checksum, 0x44332211u);
    EXPECT_EQ(f.Attributes, 1u);
    EXPECT_EQ(f.CopyMode, 3);
    EXPECT_EQ(f.Flags, 0x81);
    EXPECT_EQ(f.Flags2, 0x04);

    // The block head: head checksum, stored size -1, size, data checksum.
    EXPECT_EQ(GetI32(block.data() + 4), -1);
    EXPECT_EQ(GetI32(block.data() + 8), int32_t(data.size()));
    EXPECT_EQ(GetU32(block.data() + 12), Adler32(1, data.data(), data.size()));
    // The head checksum covers the 12 bytes behind it and not itself, so a changed size is noticed
    // before it is used.
    EXPECT_EQ(GetU32(block.data()), Adler32(1, block.data() + 4, 12));
}

TEST(SetupData, TextsKeepTheirLengthAndAnyBytes) {
    RegItem r;
    // The explicit length keeps the leading zero byte; without it the string would be empty.
    r.ValueData = std::string("\0\x7F\x80\xFF", 4);
    // 70000 is more than 65535, so a length kept in 16 bits would fail here.
    r.Subkey = std::string(70000, 'k');
    for (bool compress : {true, false}) {
        RegItem back = RoundTrip(r, compress);
        EXPECT_EQ(back.ValueData, r.ValueData);
        EXPECT_EQ(back.Subkey, r.Subkey);
    }
}

TEST(SetupData, VersionFilterDropsEntriesAndTheirLocations) {
    SetupWriter w;
    w.Header.FromVersion = kAnyWindows;
    struct Case {
        // The high word is for NT and the low word for the 95 family. In "from", a zero word shuts
        // that family out; in "before", a zero word means no upper limit. The upper limit itself
        // is already too new.
        uint32_t from, before;
        bool keptOnNt10, keptOn95;
    };
    const Case cases[] = {
        {kAnyWindows, 0, true, true},
        {0x00000400, 0, false, true},         // not on NT
        {0x04000000, 0, true, false},         // not on the 95 family
        {0x0B000400, 0, false, true},         // needs NT 11
        {kAnyWindows, 0x0A000500, false, true},  // only below NT 10.0
        {kAnyWindows, 0x0A010000, true, true},   // only below NT 10.1
    };
    int n = 0;
    for (const Case& c : cases) {
        FileItem f;
        f.FromVersion = c.from;
        f.BeforeVersion = c.before;
        f.DestName = "file" + std::to_string(n);
        // Size and content both depend on n, so data taken from a neighbouring file would show.
        w.AddFile(f, Content(500 + n, n));
        DirItem d;
        d.FromVersion = c.from;
        d.BeforeVersion = c.before;
        d.Name = "dir" + std::to_string(n);
        w.Dirs.push_back(d);
        ExecItem x;
        x.FromVersion = c.from;
        x.BeforeVersion = c.before;
        x.Program = "run" + std::to_string(n);
        w.RunAtUninstall.push_back(x);
        ++n;
    }
    std::vector<Bytes> files = w.Build();
    DataSource disks = MemoryDisks(files);
    for (bool nt : {true, false}) {
        SCOPED_TRACE(nt ? "NT 10.0" : "Windows 95");
        SetupData d = Load(files[0], nt ? Nt(0x0A00) : Win9x(0x0400));
        std::vector<std::string> expected;
        // Collects the numbers of the cases that stay, in order: 0, 2 and 5 on NT; 0, 1, 3, 4 and
        // 5 on Windows 95.
        for (size_t i = 0; i < std::size(cases); ++i)
            if (nt ? cases[i].keptOnNt10 : cases[i].keptOn95) expected.push_back(std::to_string(i));
        ASSERT_EQ(d.Files.size(), expected.size());
        // A dropped file must take its location with it. On NT the second file kept is "file2"; if
        // the location of "file1" stayed, it would be paired with the wrong data.
        ASSERT_EQ(d.Locations.size(), expected.size());
        ASSERT_EQ(d.Dirs.size(), expected.size());
        ASSERT_EQ(d.RunAtUninstall.size(), expected.size());
        int64_t total = 0;
        for (size_t k = 0; k < expected.size(); ++k) {
            int i = std::stoi(expected[k]);
            EXPECT_EQ(d.Files[k].DestName, "file" + expected[k]);
            EXPECT_EQ(d.Dirs[k].Name, "dir" + expected[k]);
            EXPECT_EQ(d.RunAtUninstall[k].Program, "run" + expected[k]);
            // Each kept file still finds its own data.
            EXPECT_EQ(Extract(disks, d.Files[k], d.Locations[k]), Content(size_t(500 + i), uint32_t(i)));
            total += 500 + i;
        }
        // Dropped files do not count: NT gives 500 + 502 + 505 = 1507, Windows 95 gives 500 + 501
        // + 503 + 504 + 505 = 2513.
        EXPECT_EQ(d.TotalSize, total);
    }
}

TEST(SetupData, HeaderVersionRangeStopsWithThePlatformsText) {
    struct Case {
        uint32_t from, before;
        WindowsPlatform platform;
        const char* text;
    };
    // The text names the running family and the limit from that family's word. 0x0435 on the 95
    // family gives "4.53", because 0x35 is 53. A zero "from" word gives a text about the family
    // instead of a version.
    const Case cases[] = {
        {0x00000400, 0, Nt(0x0A00), "This program will not run on Windows NT."},
        {0x04000000, 0, Win9x(0x040A), "This program must be run on Windows NT."},
        {0x0B000400, 0, Nt(0x0A00), "This program requires Windows NT version 11.0 or later."},
        {0x04000435, 0, Win9x(0x040A), "This program requires Windows version 4.53 or later."},
        {kAnyWindows, 0x06030000, Nt(0x0A00), "This program cannot be installed on Windows NT version 6.03 or later."},
        {kAnyWindows, 0x0000040A, Win9x(0x045A), "This program cannot be installed on Windows version 4.1 or later."},
        {kAnyWindows, 0, Nt(0x0A00), "(no stop)"},
    };
    for (const Case& c : cases) {
        SetupWriter w;
        w.Header.FromVersion = c.from;
        w.Header.BeforeVersion = c.before;
        // The range stands in the header, so the setup data alone decide and no disk file is
        // needed.
        EXPECT_EQ(StopText(w.Build()[0], c.platform), c.text);
    }
}

TEST(SetupData, CheckAndFormatWinVersion) {
    struct Case {
        WindowsPlatform platform;
        uint32_t from, before;
        WinVersionCheck result;
    };
    // The platform picks the word to compare. 4.10 with the limit 0x040A is too new, but with
    // 0x040B it fits, so the limit is exclusive. 0xFFFF must count as 65535: as a signed number it
    // would be -1, and each Windows would seem new enough.
    const Case cases[] = {
        {Win9x(0x0400), 0x04000400, 0, kVersionFits},  {Win9x(0x0400), 0x04000000, 0, kNotForPlatform},
        {Win9x(0x0400), 0x0400040A, 0, kWindowsTooOld}, {Win9x(0x040A), 0x04000400, 0x0000040A, kWindowsTooNew},
        {Win9x(0x040A), 0x04000400, 0x0000040B, kVersionFits}, {Nt(0x0400), 0x00000400, 0, kNotForPlatform},
        {Nt(0x0400), 0x04000400, 0x00000400, kVersionFits},  // the 95-family bound does not apply on NT
        {Nt(0x0A00), 0xFFFF0400, 0, kWindowsTooOld},        // compared as unsigned words
        {Nt(0x0A00), 0x0A000400, 0x0A000000, kWindowsTooNew},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckWinVersion(c.platform, c.from, c.before), c.result) << std::hex << c.from << " " << c.before;

    // The minor byte is read as hundredths and a trailing zero is dropped: 0x33 is 51 and gives
    // "3.51", 0x0A is 10 and gives "3.1", 0x05 gives "6.05". A minor of 0 is written as a single
    // "0".
    const std::pair<uint16_t, const char*> words[] = {
        {0x0400, "4.0"}, {0x0333, "3.51"}, {0x030A, "3.1"}, {0x040A, "4.1"}, {0x0A00, "10.0"}, {0x0605, "6.05"}};
    for (auto [word, text] : words) EXPECT_EQ(FormatWinVersion(word), text);
}

TEST(SetupData, FileDataRunsOnAcrossDiskFiles) {
    SetupWriter w = SampleWriter();
    // So small a disk makes the first file's stream run over several of them.
    w.DiskSize = 4000;
    w.AddFile(FileItem{{kAnyWindows, 0}}, Bytes());  // an empty file still has a stream
    std::vector<Bytes> files = w.Build();
    ASSERT_GT(files.size(), 4u);
    for (size_t i = 1; i < files.size(); ++i) {
        // The limit holds for the whole disk file, its head included.
        EXPECT_LE(files[i].size(), 4000u);
        MemoryStream disk(files[i]);
        EXPECT_NO_THROW(ReadDiskHead(disk));
    }
    SetupData d = Load(files[0]);
    ASSERT_EQ(d.Files.size(), 3u);
    EXPECT_EQ(d.Locations[0].FirstDisk, 1);
    EXPECT_GT(d.Locations[0].LastDisk, 1);
    // The first stream begins right behind the 12-byte disk head.
    EXPECT_EQ(d.Locations[0].Offset, 12);
    std::vector<int32_t> opened;
    DataSource disks = MemoryDisks(files, &opened);
    EXPECT_EQ(Extract(disks, d.Files[0], d.Locations[0]), Content(100000, 1));
    std::vector<int32_t> expectedDisks;
    for (int32_t n = d.Locations[0].FirstDisk; n <= d.Locations[0].LastDisk; ++n) expectedDisks.push_back(n);
    // The disks are opened in rising order and once each. The check stands here because the
    // extractions below add to the same list.
    EXPECT_EQ(opened, expectedDisks);
    EXPECT_EQ(Extract(disks, d.Files[1], d.Locations[1]), Content(3000, 2));
    EXPECT_EQ(Extract(disks, d.Files[2], d.Locations[2]), Bytes());
}

TEST(SetupData, DamagedFileDataIsReportedAsCorrupted) {
    SetupWriter w = SampleWriter();
    w.DiskSize = 30000;
    std::vector<Bytes> good = w.Build();
    SetupData d = Load(good[0]);
    const FileItem& item = d.Files[0];
    const DataLocation& location = d.Locations[0];
    // The damage below needs a stream that reaches a second disk: otherwise disk 2 would not be
    // read, and lowering the last disk would change nothing.
    ASSERT_GT(location.LastDisk, location.FirstDisk);

    struct Case {
        const char* name;
        std::function<void(std::vector<Bytes>&, FileItem&, DataLocation&)> damage;
    };
    // Each case damages one thing: the bytes on a disk, the file's record or its location. Entry 2
    // of the files is the second disk, which the first file's data run into.
    const Case cases[] = {
        {"marker", [](auto& f, auto&, auto& l) { f[size_t(l.FirstDisk)][size_t(l.Offset)] = 'Z'; }},
        {"disk identifier", [](auto& f, auto&, auto&) { f[2][0] = 'X'; }},
        {"disk longer than it says", [](auto& f, auto&, auto&) { f[2].push_back(0); }},
        {"stream byte", [](auto& f, auto&, auto& l) { f[size_t(l.FirstDisk)][size_t(l.Offset) + 40] ^= 0x55; }},
        {"checksum", [](auto&, auto& i, auto&) { i.Checksum ^= 1; }},
        {"size too large", [](auto&, auto& i, auto&) { i.UncompressedSize += 1; }},
        {"size too small", [](auto&, auto& i, auto&) { i.UncompressedSize -= 1; }},
        {"compressed size too small", [](auto&, auto& i, auto&) { i.CompressedSize -= 10; }},
        {"last disk too low", [](auto&, auto&, auto& l) { l.LastDisk = l.FirstDisk; }},
        {"offset past the end", [](auto&, auto&, auto& l) { l.Offset = 1 << 30; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, so that one damage does not carry over into the next.
        std::vector<Bytes> files = good;
        FileItem i = item;
        DataLocation l = location;
        c.damage(files, i, l);
        // The same exception is expected whichever check notices the damage first.
        EXPECT_THROW(Extract(MemoryDisks(files), i, l), ESourceCorrupted);
    }
    // A disk file shorter than it says was cut short: the setup data are
    // incomplete, whichever file's data run into it.
    for (size_t disk : {size_t(location.FirstDisk), size_t(location.LastDisk)}) {
        SCOPED_TRACE(disk);
        std::vector<Bytes> files = good;
        // One missing byte is enough, because a disk file states its own length. A byte too many
        // counts as corruption in the table above; a byte too few is reported as incomplete.
        files[disk].resize(files[disk].size() - 1);
        try {
            Extract(MemoryDisks(files), item, location);
            ADD_FAILURE() << "a cut-off disk file was read";
        } catch (const ESetupDataIncomplete& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("incomplete"), std::string::npos) << text;
            // The message has to name the disk file that was cut, so the user knows which one to
            // replace.
            EXPECT_NE(text.find("SETUP." + std::to_string(disk)), std::string::npos) << text;
        }
    }
    // With "/SL" everything lies in one file after the given offset.
    SetupWriter one = SampleWriter();
    std::vector<Bytes> oneDisk = one.Build();
    // 777 filler bytes stand for whatever comes before the data in the single file. Locations
    // still count from the start of the disk data, so the offset is added to them.
    Bytes embedded = Bytes(777, 0xEE);
    embedded.insert(embedded.end(), oneDisk[1].begin(), oneDisk[1].end());
    MemoryStream sl(embedded);
    DataSource source;
    source.SlFile = &sl;
    source.DiskDataOffset = 777;
    SetupData od = Load(oneDisk[0]);
    EXPECT_EQ(Extract(source, od.Files[1], od.Locations[1]), Content(3000, 2));
    // One byte too early, nothing lies where its location says, and the reader must notice it.
    source.DiskDataOffset = 776;
    EXPECT_THROW(Extract(source, od.Files[1], od.Locations[1]), ESourceCorrupted);
    // A "/SL" file that ends within the data was cut short.
    source.DiskDataOffset = 777;
    // The second file is the last one in the data, so the 10 missing bytes fall within what its
    // extraction has to read.
    embedded.resize(embedded.size() - 10);
    MemoryStream cut(embedded);
    source.SlFile = &cut;
    EXPECT_THROW(Extract(source, od.Files[1], od.Locations[1]), ESetupDataIncomplete);
}

namespace {

// Builds "SETUP.0" from a header and what follows it, block by block.
struct Assembly {
    InstallHeader header;
    std::vector<Bytes> blocks;  // everything after the header, already encoded
    // The header is encoded only here, so a test can still change its counts and sizes after
    // filling in the blocks.
    Bytes Build(bool compress = true) const {
        Bytes out(kSetupIdentifier, kSetupIdentifier + 8);
        WriteSetupEntry(out, header, compress);
        for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

// Wraps raw bytes with correct checksums. An error placed in the bytes beforehand passes the block
// checks and has to be found by the code that decodes the entry.
Bytes Block(const Bytes& data, bool compress = true) {
    Bytes b;
    WriteCheckedBlock(b, data.data(), data.size(), compress);
    return b;
}

template <typename Record>
Bytes Entry(const Record& r, bool compress = true) {
    Bytes b;
    WriteSetupEntry(b, r, compress);
    return b;
}

// Rewrites a block head's fields and repairs its head checksum.
void SetHead(Bytes& b, size_t at, int32_t stored, int32_t size, uint32_t dataChecksum) {
    // The three fields go to at + 4, at + 8 and at + 12. With the head checksum made right again,
    // the reader accepts the head and must find the false value by a later check.
    Bytes head;
    PutI32(head, stored);
    PutI32(head, size);
    PutU32(head, dataChecksum);
    std::memcpy(&b[at + 4], head.data(), 12);
    uint32_t sum = Adler32(1, head.data(), 12);
    std::memcpy(&b[at], &sum, 4);
    // The sum is written low byte first, the order in which the reader expects it.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(sum >> (8 * i));
}

Assembly OneDirSetup() {
    Assembly a;
    a.header.FromVersion = kAnyWindows;
    // The count must match the entry blocks added, because the reader knows from it how many to
    // expect.
    a.header.Counts[kDirList] = 1;
    DirItem d;
    d.FromVersion = kAnyWindows;
    d.Name = "{app}\\x";
    a.blocks.push_back(Entry(d));
    return a;
}

} // namespace

TEST(SetupData, DamagedSetupDataGivesTheCorruptedMessage) {
    const Bytes good = OneDirSetup().Build();
    // The undamaged data must load; otherwise a stop in the table would prove nothing about the
    // damage.
    ASSERT_EQ(StopText(good), "(no stop)");
    const size_t header = 8;
    // The entry is the last block, so its start is the total length less its own. The second setup
    // is built the same way and has a block of the same size.
    const size_t entry = good.size() - OneDirSetup().blocks[0].size();

    struct Case {
        const char* name;
        // Builds the damaged bytes when the case runs, each time from a new copy or a new
        // assembly.
        std::function<Bytes()> make;
        const char* text;
    };
    const Case cases[] = {
        {"bad signature", [&] { Bytes b = good; b[6] = '3'; return b; }, kIncompatible},
        {"missing signature byte", [&] { return Bytes(good.begin(), good.begin() + 7); }, kIncompatible},
        {"empty file", [] { return Bytes(); }, kIncompatible},
        {"bad head checksum", [&] { Bytes b = good; b[header] ^= 1; return b; }, kCorrupted},
        {"changed head", [&] { Bytes b = good; b[header + 9] ^= 1; return b; }, kCorrupted},
        {"bad data checksum", [&] {
             // The stated data checksum is off by one under a valid head, so only the comparison
             // with the unpacked data can reveal it.
             Bytes b = good;
             SetHead(b, entry, GetI32(&b[entry + 4]), GetI32(&b[entry + 8]), GetU32(&b[entry + 12]) + 1);
             return b;
         }, kCorrupted},
        {"flipped stream byte", [&] { Bytes b = good; b[entry + 20] ^= 0x40; return b; }, kCorrupted},
        {"truncated block", [&] { return Bytes(good.begin(), good.end() - 3); }, kCorrupted},
        {"truncated head", [&] { return Bytes(good.begin(), good.begin() + long(entry) + 10); }, kCorrupted},
        {"entry missing", [&] { return Bytes(good.begin(), good.begin() + long(entry)); }, kCorrupted},
        {"size larger than the data", [&] {
             // The head promises one byte more than the stream yields.
             Bytes b = good;
             SetHead(b, entry, GetI32(&b[entry + 4]), GetI32(&b[entry + 8]) + 1, GetU32(&b[entry + 12]));
             return b;
         }, kCorrupted},
        {"size smaller than the data", [&] {
             // The stream yields one byte more than the head promises; leftover data are an error
             // too.
             Bytes b = good;
             SetHead(b, entry, GetI32(&b[entry + 4]), GetI32(&b[entry + 8]) - 1, GetU32(&b[entry + 12]));
             return b;
         }, kCorrupted},
        {"stored size past the end", [&] {
             // A stored size of 1 GiB must be refused as damage, though the file ends long before
             // that.
             Bytes b = good;
             SetHead(b, entry, 1 << 30, GetI32(&b[entry + 8]), GetU32(&b[entry + 12]));
             return b;
         }, kCorrupted},
        {"stored size short of the stream", [&] {
             Bytes b = good;
             SetHead(b, entry, GetI32(&b[entry + 4]) - 4, GetI32(&b[entry + 8]), GetU32(&b[entry + 12]));
             return b;
         }, kCorrupted},
        {"negative stored size", [&] {
             // Of the negative stored sizes only -1 has a meaning, so -2 must not be taken for
             // uncompressed data.
             Bytes b = good;
             SetHead(b, entry, -2, GetI32(&b[entry + 8]), GetU32(&b[entry + 12]));
             return b;
         }, kCorrupted},
        {"negative size", [&] {
             // -1 is a valid mark for stored data and 1 is the Adler-32 of no bytes, so the size
             // of -5 is the one thing wrong.
             Bytes b = good;
             SetHead(b, entry, -1, -5, 1);
             return b;
         }, kCorrupted},
        {"huge claimed size", [&] {
             // Almost 2 GiB are claimed. The result must be the message about corruption, not a
             // failed allocation.
             Bytes b = good;
             SetHead(b, entry, GetI32(&b[entry + 4]), 0x7FFFFFFF, GetU32(&b[entry + 12]));
             return b;
         }, kCorrupted},
        {"text length past the block", [] {
             Assembly a = OneDirSetup();
             Bytes data = EncodeSetupEntry(DirItem{{kAnyWindows, 0}, "abc"});
             // The low byte of the name's length goes from 3 to 200, far past the end of the
             // block.
             data[0] = 200;
             a.blocks[0] = Block(data);
             return a.Build();
         }, kCorrupted},
        {"negative text length", [] {
             Assembly a = OneDirSetup();
             Bytes data = EncodeSetupEntry(DirItem{{kAnyWindows, 0}, "abc"});
             // Sets the top bit of the length, which turns 3 into a negative number.
             data[3] = 0x80;
             a.blocks[0] = Block(data);
             return a.Build();
         }, kCorrupted},
        {"fixed part one byte long", [] {
             Assembly a = OneDirSetup();
             Bytes data = EncodeSetupEntry(DirItem{{kAnyWindows, 0}, "abc"});
             // The block is valid, but one byte is left over after the last field. An entry must
             // use up its block exactly.
             data.push_back(0);
             a.blocks[0] = Block(data);
             return a.Build();
         }, kCorrupted},
        {"fixed part one byte short", [] {
             Assembly a = OneDirSetup();
             Bytes data = EncodeSetupEntry(DirItem{{kAnyWindows, 0}, "abc"});
             data.pop_back();
             a.blocks[0] = Block(data);
             return a.Build();
         }, kCorrupted},
        {"negative count", [] {
             Assembly a = OneDirSetup();
             a.header.Counts[kIconList] = -1;
             return a.Build();
         }, kCorrupted},
        {"count beyond the entries", [] {
             Assembly a = OneDirSetup();
             // The second entry asked for is already missing, so loading must stop there without
             // first making room for two thousand million entries.
             a.header.Counts[kDirList] = 0x7FFFFFFF;
             return a.Build();
         }, kCorrupted},
        {"negative text size", [] {
             Assembly a = OneDirSetup();
             a.header.LicenseSize = -1;
             return a.Build();
         }, kCorrupted},
        {"licence size differs from its block", [] {
             Assembly a = OneDirSetup();
             a.header.LicenseSize = 5;
             // The licence text comes before the entries, hence the insertion at the front. Its
             // block holds 4 bytes where the header says 5.
             a.blocks.insert(a.blocks.begin(), Block(Bytes{'a', 'b', 'c', 'd'}));
             return a.Build();
         }, kCorrupted},
        {"location block of 13 bytes", [] {
             Assembly a;
             a.header.FromVersion = kAnyWindows;
             a.header.Counts[kFileList] = 1;
             a.blocks.push_back(Entry(FileItem{{kAnyWindows, 0}, "f"}));
             // A location takes 12 bytes, three 32-bit numbers, so a block of 13 does not fit one
             // file.
             a.blocks.push_back(Block(Bytes(13, 0)));
             return a.Build();
         }, kCorrupted},
        {"negative file size", [] {
             Assembly a;
             a.header.FromVersion = kAnyWindows;
             a.header.Counts[kFileList] = 1;
             FileItem f{{kAnyWindows, 0}, "f"};
             f.UncompressedSize = -1;
             a.blocks.push_back(Entry(f));
             // A valid location: first disk 1, last disk 1, offset 12. That leaves the negative
             // size as the only error.
             a.blocks.push_back(Block(Bytes{1, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0}));
             return a.Build();
         }, kCorrupted},
        {"location's last disk before its first", [] {
             Assembly a;
             a.header.FromVersion = kAnyWindows;
             a.header.Counts[kFileList] = 1;
             a.blocks.push_back(Entry(FileItem{{kAnyWindows, 0}, "f"}));
             // First disk 2 and last disk 1 would leave no disk to read from.
             a.blocks.push_back(Block(Bytes{2, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0}));
             return a.Build();
         }, kCorrupted},
    };
    for (const Case& c : cases) EXPECT_EQ(StopText(c.make()), c.text) << c.name;
}

TEST(SetupData, StoredBlockIsReadRawAndStillChecked) {
    Bytes text = {'h', 'e', 'l', 'l', 'o'};
    Bytes block = Block(text, false);
    EXPECT_EQ(GetI32(&block[4]), -1);
    uint8_t out[5];
    MemoryStream ok(block);
    ReadCheckedBlock(ok, out, 5);
    EXPECT_EQ(Bytes(out, out + 5), text);
    // In a stored block the last byte is plain data, so this changes the 'o'. No unpacking can
    // stumble over it, and the checksum has to.
    block.back() ^= 1;
    MemoryStream bad(block);
    EXPECT_THROW(ReadCheckedBlock(bad, out, 5), EZlibDataError);
    Bytes again = Block(text, false);
    MemoryStream wrongLength(again);
    // The caller must ask for the exact length: 4 bytes out of a block of 5 are refused, not cut
    // off.
    EXPECT_THROW(ReadCheckedBlock(wrongLength, out, 4), EZlibDataError);
}

TEST(SetupData, SetupDataStartsAtTheGivenOffset) {
    Bytes setup0 = SampleWriter().Build()[0];
    Bytes exe(5000, 'M');
    exe.insert(exe.end(), setup0.begin(), setup0.end());
    MemoryStream stream(exe);
    // Loading begins at the stream's present position. Had it gone back to the start, it would
    // have met the filler instead of the signature and stopped.
    stream.Seek(5000);
    SetupData d;
    LoadSetupData(stream, Nt(0x0A00), d);
    EXPECT_EQ(d.Header.AppName, "Quillix");
}
