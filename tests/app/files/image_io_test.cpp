// The loader and saver on plain documents, and the mapping of names to formats.
#include "files/image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/files/image_io_support.h"
#include "document/udbuffer.h"
#include "files/file_names.h"
#include "lang/lang.h"
#include "settings/settings.h"

namespace {

// A zero colourMask marks a format that is read but never written, such as Icon.
int CountSavingFormats() {
    int n = 0;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->colourMask != 0) ++n;
    return n;
}

// Places count from 1 among the writing formats only; 0 means not found, the same convention
// FindSaveFormat uses for its index.
int FormatPlace(const char* name) {
    int place = 0;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next) {
        if (f->colourMask == 0) continue;
        ++place;
        if (f->name == name) return place;
    }
    return 0;
}

TEST(FindSaveFormat, MapsExtensionsToTheSavingFormatAndItsFilterEntry) {
    struct Case {
        const char* file;
        const char* format;  // null: no saving format
    };
    // Matching ignores case, takes whole list items only, and looks for the dot in the last part
    // of the path.
    const Case cases[] = {
        {"a.bmp", "Windows Bitmap"},
        {"C:\\pics\\b.RLE", "Windows Bitmap"},
        {"A.JPG", "JPEG"},
        {"x.jpeg", "JPEG"},
        {"x.jfif", "JPEG"},
        {"deep.ilbm", "Amiga IFF"},   // the last item of a list
        {"x.ilb", "Amiga IFF"},       // a prefix of a later item, itself listed
        {"y.png", "Portable Network Graphics"},
        {"y.PnG", "Portable Network Graphics"},
        {"noext", nullptr},
        {"x.", nullptr},
        {"x.jp", nullptr},            // only a prefix of ".jpg"
        {"x.dib", nullptr},
        {"x.ico", nullptr},           // read but never written
        {"dir.v1\\name", nullptr},    // the dot belongs to the folder
        {"dir.png\\name", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // Starts at a value no call should leave, so the 0 expected for a missing format must
        // really have been written.
        int index = -1;
        GFXFile* f = FindSaveFormat(c.file, index);
        if (c.format) {
            ASSERT_NE(f, nullptr) << c.file;
            EXPECT_EQ(f->name, c.format) << c.file;
            EXPECT_EQ(index, FormatPlace(c.format)) << c.file;
            // The index must lead back to the same format, as it does when a dialog's filter
            // choice is turned into a format.
            EXPECT_EQ(SaveFormatAt(index), f) << c.file;
        } else {
            EXPECT_EQ(f, nullptr) << c.file;
            EXPECT_EQ(index, 0) << c.file;
        }
    }
}

TEST(FindSaveFormat, SaveFormatAtCountsOnlyWritingFormats) {
    const int n = CountSavingFormats();
    ASSERT_GT(n, 0);
    // Because places start at 1, zero, negative numbers and the place after the last all give
    // null.
    EXPECT_EQ(SaveFormatAt(0), nullptr);
    EXPECT_EQ(SaveFormatAt(n + 1), nullptr);
    EXPECT_EQ(SaveFormatAt(-1), nullptr);
    for (int i = 1; i <= n; ++i) {
        GFXFile* f = SaveFormatAt(i);
        ASSERT_NE(f, nullptr);
        EXPECT_NE(f->colourMask, 0u) << f->name;
        int index = 0;
        // FirstExtension brings its own dot. The way back fails if an earlier writing format also
        // claims this extension.
        EXPECT_EQ(FindSaveFormat("file" + f->FirstExtension(), index), f);
        EXPECT_EQ(index, i) << f->name;
    }
}

TEST(BuildFormatFilter, SaveOnlyListsTheWritingFormatsInRegistrationOrder) {
    std::string filter;
    const int entries = BuildFormatFilter(&filter, true);
    // The result is one more than the number of formats, although the save filter has no "All"
    // entry to account for it; hence entries - 1 in the bar count below.
    EXPECT_EQ(entries, CountSavingFormats() + 1);
    const std::string head =
        "Brenmor Frame (*.FRM)|*.FRM|PC PaintBrush PCX (*.PCX)|*.PCX|"
        "Amiga IFF (*.IFF,*.LBM,*.BBM,*.ILB,*.ILBM)|*.IFF;*.LBM;*.BBM;*.ILB;*.ILBM|"
        "Windows Bitmap (*.BMP,*.RLE)|*.BMP;*.RLE|";
    // Only the beginning is pinned, so formats later in the list can change without touching this
    // test.
    EXPECT_EQ(filter.substr(0, head.size()), head);
    // Icon stands for the formats that only load; they must not be offered for saving.
    EXPECT_EQ(filter.find("Icon ("), std::string::npos);
    EXPECT_EQ(filter.find(LangText("All") + " ("), std::string::npos);
    // Two bars per entry, nothing else.
    EXPECT_EQ(std::count(filter.begin(), filter.end(), '|'), 2 * (entries - 1));
}

TEST(BuildFormatFilter, OpenFilterEndsWithTheAllEntry) {
    std::string filter;
    const int entries = BuildFormatFilter(&filter, false);
    std::string expected, display, patterns;
    int count = 0;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next, ++count) {
        std::string shown = f->filter;
        // The visible text separates patterns with commas, the pattern part with semicolons:
        // "*.BMP;*.RLE" is shown as "*.BMP,*.RLE".
        for (char& c : shown)
            if (c == ';') c = ',';
        expected += f->name + " (" + shown + ")|" + f->filter + "|";
        display += (display.empty() ? "" : ",") + shown;
        patterns += (patterns.empty() ? "" : ";") + f->filter;
    }
    // The last entry joins the lists of every format, including those that only load, in the same
    // order as the entries before it.
    expected += LangText("All") + " (" + display + ")|" + patterns + "|";
    EXPECT_EQ(filter, expected);
    EXPECT_EQ(entries, count + 1);
    EXPECT_NE(filter.find("Icon (*.ICO)|*.ICO|"), std::string::npos);
}

TEST(BuildFormatFilter, ReplacesWhatTheOutputHeld) {
    std::string filter = "stale|*.X|";
    BuildFormatFilter(&filter, true);
    // rfind from position 0 can match only at the very start, so this asks whether the string
    // still begins with the old text.
    EXPECT_EQ(filter.rfind("stale", 0), std::string::npos);
}

TEST(DefaultExtension, IsTheFirstPatternWithoutItsWildcard) {
    int index = 0;
    // The extension follows the format, not the name asked about: "a.rle" finds Windows Bitmap,
    // whose first pattern is "*.BMP".
    EXPECT_EQ(DefaultExtension(FindSaveFormat("a.rle", index)), "BMP");
    EXPECT_EQ(DefaultExtension(FindSaveFormat("a.jfif", index)), "JPG");
    EXPECT_EQ(DefaultExtension(FindSaveFormat("a.pcx", index)), "PCX");
    // No format gives an empty extension, so the null from a failed FindSaveFormat can be passed
    // straight on.
    EXPECT_EQ(DefaultExtension(nullptr), "");
}

TEST(BackupFileName, KeepsTwoCharactersOfTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"picture.bmp", "picture._bm"}, {"C:\\a\\picture.png", "C:\\a\\picture._pn"},
        {"name", "name._"},             {"x.j", "x._j"},
        {"a.b\\name", "a.b\\name._"},   {"two.dots.jpeg", "two.dots._jp"},
    };
    // The name is cut at the last dot of its last part, then "._" and up to two characters follow:
    // "two.dots.jpeg" keeps "jp", "x.j" keeps "j", and "name" keeps none. A dot in a folder name
    // is not a cut.
    for (const auto& [file, backup] : cases) EXPECT_EQ(BackupFileName(file), backup) << file;
}

TEST(FileSize, IsTheFilesBytesAndMinusOneWhenNoFileCanBeRead) {
    TempFolder folder;
    WriteBytes(folder / "empty.bin", "");
    WriteBytes(folder / "five.bin", "12345");
    // Larger than 16 bits can count: a truncated size would come out as 70000 - 65536 = 4464.
    WriteBytes(folder / "big.bin", std::string(70000, 'x'));
    const std::pair<std::string, int64_t> cases[] = {
        {folder / "empty.bin", 0}, {folder / "five.bin", 5},      {folder / "big.bin", 70000},
        {folder / "none.bin", -1}, {folder / "no\where.bin", -1}, {"", -1},
    };
    for (const auto& [name, size] : cases) EXPECT_EQ(FileSize(name), size) << name;
}

TEST(SameFile, OneFileByItsIdentityOtherwiseByItsFullName) {
    TempFolder folder;
    WriteBytes(folder / "one.bin", "1");
    // Same content as one.bin, so a comparison by content would wrongly call them one file.
    WriteBytes(folder / "two.bin", "1");
    const std::string one = folder / "one.bin";
    std::string upper = one;
    // toupper is undefined for negative values, which a plain char can hold in a UTF-8 path, hence
    // the cast.
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {one, one, true},
        {one, upper, true},
        {one, (folder / ".") + "\\one.bin", true},
        {one, folder / "two.bin", false},
        {folder / "none.bin", folder / "none.bin", true},
        {folder / "none.bin", folder / "NONE.bin", true},
        {one, folder / "none.bin", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Quiet loads and saves on plain documents, with the settings put back.
class QuietImageIo : public ::testing::Test {
protected:
    // Both settings are globals shared with other tests, so they are read before being switched
    // off.
    void SetUp() override {
        backups_ = BackupFiles;
        palette_ = AutoLoadPalette;
        BackupFiles = false;
        AutoLoadPalette = false;
        // Records each box instead of showing it, since a real one would wait for a click. The
        // lambda holds this fixture's address, so TearDown must put the old function back before
        // the fixture dies.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDNO;
        });
    }
    void TearDown() override {
        SetLangMessageBoxFunc(previousBox_);
        BackupFiles = backups_;
        AutoLoadPalette = palette_;
    }

    // A saved picture of the given size, in the folder.
    std::string SavedPicture(const std::string& name, int w = 32, int h = 24) {
        // Uses EXPECT throughout because ASSERT needs a function returning void. The save is
        // quiet, and the format follows from the extension in the name.
        UDBuffer doc;
        EXPECT_TRUE(doc.Alloc({w, h}));
        FillQuarters(doc);
        GFXSaveParams params;
        EXPECT_EQ(SaveImageFile(folder / name, &doc, &params, true), kSaved);
        return folder / name;
    }

    // Googletest builds a new fixture for each test, so each starts with an empty folder and no
    // recorded boxes.
    TempFolder folder;
    ProgressCallbacksScope progress;
    std::vector<std::string> boxes;

private:
    bool backups_ = false;
    bool palette_ = false;
    LangMessageBoxFunc previousBox_;
};

TEST_F(QuietImageIo, EveryWritingFormatRoundTripsAndDropsTheTemporaryTags) {
    const int w = 32, h = 24;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next) {
        if (f->colourMask == 0) continue;
        SCOPED_TRACE(f->name);
        UDBuffer doc;
        ASSERT_TRUE(doc.Alloc({w, h}));
        FillQuarters(doc);
        // Tags of every kind on a row: transparent, visited, selected.
        *doc.At(1, 1) |= PixelTag::Transparent;
        *doc.At(2, 1) |= PixelTag::Mark;
        *doc.At(3, 1) |= PixelTag::Selected;
        *doc.At(4, 1) |= PixelTag::Transparent | PixelTag::Mark | PixelTag::Selected;
        // Values a fresh document would not have, so a quiet save that rebinds the document or
        // resets its count shows up.
        doc.changes = 5;
        doc.fileName = "before";
        const std::string name = folder / ("round" + f->FirstExtension());
        GFXSaveParams params;
        ASSERT_EQ(SaveImageFile(name, &doc, &params, true), kSaved);
        // Quiet: the document keeps its binding and change count.
        EXPECT_EQ(doc.changes, 5);
        EXPECT_EQ(doc.fileName, "before");
        // In memory only the selection stays.
        EXPECT_EQ(*doc.At(1, 1) & PixelTag::TagMask, 0u);
        EXPECT_EQ(*doc.At(2, 1) & PixelTag::TagMask, 0u);
        // Only the selection bit survives, also on the pixel that carried all three tags.
        EXPECT_EQ(*doc.At(3, 1) & PixelTag::TagMask, PixelTag::Selected);
        EXPECT_EQ(*doc.At(4, 1) & PixelTag::TagMask, PixelTag::Selected);

        UDBuffer back;
        // A nonzero start makes the reset to 0 visible. Loading does bind the document to its
        // file, even when quiet.
        back.changes = 9;
        ASSERT_EQ(LoadImageFile(&back, name, 0, true), kLoaded);
        ASSERT_EQ(back.Width(), w);
        ASSERT_EQ(back.Height(), h);
        EXPECT_EQ(back.changes, 0);
        EXPECT_EQ(back.noFile, 0);
        EXPECT_EQ(back.fileName, name);
        EXPECT_GT(back.saveParams.bpp, 0);
        long long error = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = *back.At(x, y);
                // The tags must not return by way of the file either, for instance through bytes
                // stored beside the colour.
                EXPECT_EQ(p & (PixelTag::Transparent | PixelTag::Mark), 0u) << x << "," << y;
                const uint32_t want = QuarterColour(x, y, w, h);
                for (int shift = 0; shift < 24; shift += 8)
                    error += std::abs(int((p >> shift) & 0xFF) - int((want >> shift) & 0xFF));
            }
        // The mean divides by 32 * 24 * 3 = 2304 channel values in whole numbers, so a total of
        // 18431 passes as 7 and 18432 fails as 8. Other formats must be exact: four colours fit a
        // small palette.
        if (f->lossy > 0)
            EXPECT_LT(error / (w * h * 3), 8) << "mean error per channel";
        else
            EXPECT_EQ(error, 0);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(QuietImageIo, FailedQuietLoadsLeaveTheTargetAsItWas) {
    const std::string png = SavedPicture("whole.png", 64, 48);
    const std::string bmp = SavedPicture("whole.bmp", 64, 48);
    const std::string pngBytes = ReadBytes(png), bmpBytes = ReadBytes(bmp);
    ASSERT_GT(pngBytes.size(), 100u);
    ASSERT_GT(bmpBytes.size(), 100u);
    // Half the file keeps the header, so the format is recognised and the load fails later, as
    // damaged rather than unknown.
    WriteBytes(folder / "cut.png", pngBytes.substr(0, pngBytes.size() / 2));
    WriteBytes(folder / "cut.bmp", bmpBytes.substr(0, bmpBytes.size() / 2));
    WriteBytes(folder / "text.png", "This is a plain text file, not a picture.\r\n");
    WriteBytes(folder / "empty.bmp", "");
    struct Case {
        const char* file;
        int result;
    };
    // Three stages of failure: the file cannot be opened, its content matches no format whatever
    // the extension says, or a known format breaks off midway.
    const Case cases[] = {
        {"cut.png", kLoadDamaged},  {"cut.bmp", kLoadDamaged},   {"text.png", kLoadUnknown},
        {"empty.bmp", kLoadUnknown}, {"missing.png", kLoadFailed}, {"", kLoadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        UDBuffer doc;
        ASSERT_TRUE(doc.Alloc({5, 3}));
        // The qualified call picks Buffer's own Box. Its corners are inclusive: 0,0 to 4,2 covers
        // all of 5 x 3, so the last pixel can be checked after the load.
        doc.Buffer::Box(Rect{0, 0, 4, 2}, 0x123456);
        doc.changes = 7;
        doc.fileName = "mine";
        // An empty name must arrive empty; joined to the folder it would name the folder itself.
        const std::string name = *c.file ? folder / c.file : std::string();
        EXPECT_EQ(LoadImageFile(&doc, name, 0, true), c.result);
        // Size, pixels, change count and name all stay, so a load must not touch the target until
        // it has succeeded.
        ASSERT_EQ(doc.Width(), 5);
        ASSERT_EQ(doc.Height(), 3);
        EXPECT_EQ(*doc.At(4, 2), 0x123456u);
        EXPECT_EQ(doc.changes, 7);
        EXPECT_EQ(doc.fileName, "mine");
    }
    EXPECT_TRUE(boxes.empty());
}

// A step callback that returns false asks the running load or save to stop.
bool StopAtOnce(int) { return false; }

TEST_F(QuietImageIo, StoppingInTheProgressStepCancelsLoadAndSave) {
    const std::string name = SavedPicture("whole.bmp", 64, 48);
    const std::string before = ReadBytes(name);
    // Installed only after SavedPicture, whose own save would otherwise be cancelled too. The
    // fixture's progress member puts the old callbacks back.
    GFXFile::SetProgFunc(nullptr, &StopAtOnce, nullptr);

    UDBuffer doc;
    ASSERT_TRUE(doc.Alloc({3, 3}));
    doc.Buffer::Box(Rect{0, 0, 2, 2}, 0xABCDEF);
    doc.changes = 2;
    EXPECT_EQ(LoadImageFile(&doc, name, 0, true), kLoadCancelled);
    EXPECT_EQ(doc.Width(), 3);
    EXPECT_EQ(*doc.At(2, 2), 0xABCDEFu);
    EXPECT_EQ(doc.changes, 2);

    GFXSaveParams params;
    // Saves over the file just read, so the byte comparison shows that a cancelled save leaves the
    // old version whole.
    EXPECT_EQ(SaveImageFile(name, &doc, &params, true), kSaveCancelled);
    EXPECT_EQ(ReadBytes(name), before);
    // The exact set of names also rules out a half-written temporary file.
    EXPECT_EQ(folder.Files(), std::set<std::string>{"whole.bmp"});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(QuietImageIo, RefusedParametersWriteNothing) {
    UDBuffer doc;
    ASSERT_TRUE(doc.Alloc({4, 4}));
    FillQuarters(doc);
    GFXSaveParams params;
    params.bpp = 16;  // GIF writes palette depths only
    EXPECT_EQ(SaveImageFile(folder / "x.gif", &doc, &params, true), kSaveRefused);
    // The depth is turned down before anything is created, so not even an empty file appears.
    EXPECT_TRUE(folder.Files().empty());
    EXPECT_TRUE(boxes.empty());
}

// Non-quiet saves over an existing file that do not succeed.
class SaveFaults : public QuietImageIo {
protected:
    // The first stops the write from the progress step, the next two block the target beforehand,
    // and the last blocks it once writing has begun.
    enum class Fault { Cancel, ReadOnlyTarget, FolderInTheWay, ReplaceFails };
    // StalePresent has backups switched on as well, with a backup file already in place.
    enum class Backup { Off, On, StalePresent };

    // Progress callbacks are plain function pointers that carry no object, so what they need has
    // to be static.
    static bool (*stepAction)(int);
    static std::string target;
    // The one callback installed for every fault; with no action set it lets the save go on.
    static bool StepThrough(int percent) { return stepAction ? stepAction(percent) : true; }
    // The target turns read-only while the new file is written, so that the
    // finished file cannot take its place: the commit fails as on a full disk.
    static bool LockTarget(int) {
        SetFileAttributesW(Utf8ToWide(target).c_str(), FILE_ATTRIBUTE_READONLY);
        return true;
    }

    // These saves are not quiet, so whatever they leave under the program's key is undone after
    // the test.
    RegistryKeySnapshot registry{L"Software\\Brenmor\\QX"};
};
bool (*SaveFaults::stepAction)(int) = nullptr;
std::string SaveFaults::target;

TEST_F(SaveFaults, OldFileStaleBackupAndDocumentStayWhenTheSaveFails) {
    const Fault faults[] = {Fault::Cancel, Fault::ReadOnlyTarget, Fault::FolderInTheWay, Fault::ReplaceFails};
    const Backup backups[] = {Backup::Off, Backup::On, Backup::StalePresent};
    for (Fault fault : faults)
        for (Backup backup : backups) {
            SCOPED_TRACE("fault " + std::to_string(int(fault)) + " backup " + std::to_string(int(backup)));
            // A new folder for each of the 4 x 3 combinations, so that its exact content can be
            // checked.
            TempFolder dir;
            // The old picture is first saved in the fixture's folder and then copied, so nothing
            // that save leaves beside it can appear in dir.
            target = fault == Fault::FolderInTheWay ? dir / "pic.png" : SavedPicture("old.png");
            std::set<std::string> expected;
            std::string old;
            if (fault == Fault::FolderInTheWay) {
                ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(target).c_str(), nullptr));
            } else {
                old = ReadBytes(target);
                ASSERT_TRUE(CopyFileW(Utf8ToWide(target).c_str(), Utf8ToWide(dir / "pic.png").c_str(), FALSE));
                // From here on target names the file under test; LockTarget reads it during the
                // save, so it must be set before then.
                target = dir / "pic.png";
            }
            expected.insert("pic.png");
            if (backup == Backup::StalePresent) {
                WriteBytes(dir / "pic._pn", "stale backup");
                expected.insert("pic._pn");
            }
            if (fault == Fault::ReadOnlyTarget) SetFileAttributesW(Utf8ToWide(target).c_str(), FILE_ATTRIBUTE_READONLY);
            BackupFiles = backup != Backup::Off;
            // Picks what the step does: stop, lock the target, or nothing for the two faults that
            // are already in place on disk.
            stepAction = fault == Fault::Cancel ? &StopAtOnce : fault == Fault::ReplaceFails ? &LockTarget : nullptr;
            GFXFile::SetProgFunc(nullptr, &StepThrough, nullptr);

            UDBuffer doc;
            ASSERT_TRUE(doc.Alloc({40, 30}));
            doc.Buffer::Box(Rect{0, 0, 39, 29}, 0x102030);
            // A successful save would replace all three values, so each one shows whether the
            // failed save touched the document.
            doc.fileName = "C:\\somewhere\\earlier.png";
            doc.changes = 3;
            doc.noFile = 1;
            boxes.clear();
            GFXSaveParams params;
            const int result = SaveImageFile(target, &doc, &params, false);
            // Cleared before the next round, whose SavedPicture has to run to its end undisturbed.
            GFXFile::SetProgFunc(nullptr, nullptr, nullptr);
            stepAction = nullptr;

            // A cancel is the user's choice and shows no box; the other faults give a write error
            // and one box.
            EXPECT_EQ(result, fault == Fault::Cancel ? kSaveCancelled : kSaveWriteError);
            // Each refusal comes from the folder or the file, and says so.
            EXPECT_EQ(boxes, fault == Fault::Cancel ? std::vector<std::string>{}
                                                   : std::vector<std::string>{LangText("ErrSaveImgDenied")});
            EXPECT_EQ(doc.fileName, "C:\\somewhere\\earlier.png");
            EXPECT_EQ(doc.changes, 3);
            EXPECT_EQ(doc.noFile, 1);
            // With backups on, expected still lacks "pic._pn": a backup begun before the failure
            // must be gone again.
            EXPECT_EQ(dir.Files(), expected) << "no temporary file, no new backup";
            // A folder in the way has no bytes to compare; the check of its name above covers it.
            if (fault != Fault::FolderInTheWay) EXPECT_EQ(ReadBytes(target), old);
            if (backup == Backup::StalePresent) EXPECT_EQ(ReadBytes(dir / "pic._pn"), "stale backup");
        }
}

TEST_F(SaveFaults, SuccessfulSaveBacksUpTheReplacedVersionOnce) {
    const Backup backups[] = {Backup::Off, Backup::On, Backup::StalePresent};
    for (Backup backup : backups) {
        SCOPED_TRACE(int(backup));
        TempFolder dir;
        const std::string name = dir / "pic.png";
        // The old version is a 32 x 24 picture and the new one 7 x 5, so the bytes must differ
        // after the save.
        ASSERT_TRUE(CopyFileW(Utf8ToWide(SavedPicture("old.png")).c_str(), Utf8ToWide(name).c_str(), FALSE));
        const std::string old = ReadBytes(name);
        if (backup == Backup::StalePresent) WriteBytes(dir / "pic._pn", "stale backup");
        BackupFiles = backup != Backup::Off;

        UDBuffer doc;
        ASSERT_TRUE(doc.Alloc({7, 5}));
        doc.Buffer::Box(Rect{0, 0, 6, 4}, 0x0000FF);
        doc.changes = 4;
        doc.noFile = 1;
        GFXSaveParams params;
        ASSERT_EQ(SaveImageFile(name, &doc, &params, false), kSaved);
        // Unlike a quiet save, this one binds the document to the file and marks it unchanged.
        EXPECT_EQ(doc.fileName, name);
        EXPECT_EQ(doc.changes, 0);
        EXPECT_EQ(doc.noFile, 0);
        EXPECT_NE(ReadBytes(name), old);
        switch (backup) {
            case Backup::Off:
                EXPECT_EQ(dir.Files(), std::set<std::string>{"pic.png"});
                break;
            case Backup::On:
                // The backup is the replaced file byte for byte, not the picture encoded again.
                EXPECT_EQ(ReadBytes(dir / "pic._pn"), old);
                EXPECT_EQ(dir.Files(), (std::set<std::string>{"pic.png", "pic._pn"}));
                break;
            case Backup::StalePresent:
                // A backup already there is kept, so repeated saves do not overwrite the earliest
                // version.
                EXPECT_EQ(ReadBytes(dir / "pic._pn"), "stale backup");
                break;
        }
        UDBuffer back;
        ASSERT_EQ(LoadImageFile(&back, name, 0, true), kLoaded);
        // The mask drops the tag bits, leaving the colour alone to compare.
        EXPECT_EQ(*back.At(6, 4) & PixelTag::ColorMask, 0x0000FFu);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(SaveFaults, RefusedFormatShowsItsBoxAndKeepsTheOldFile) {
    const std::string name = SavedPicture("pic.gif");
    const std::string old = ReadBytes(name);
    // Backups are on so that the folder check also proves a refusal comes before any backup:
    // "pic._gi" must not appear.
    BackupFiles = true;
    UDBuffer doc;
    ASSERT_TRUE(doc.Alloc({4, 4}));
    doc.changes = 1;
    GFXSaveParams params;
    // GIF cannot hold 24 bits per pixel. The picture needs no content, as it is never written.
    params.bpp = 24;
    EXPECT_EQ(SaveImageFile(name, &doc, &params, false), kSaveRefused);
    // The same refusal passes without a box when the save is quiet.
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("ErrSaveImgForm")});
    EXPECT_EQ(ReadBytes(name), old);
    EXPECT_EQ(folder.Files(), std::set<std::string>{"pic.gif"});
    EXPECT_EQ(doc.changes, 1);
}

}  // namespace
