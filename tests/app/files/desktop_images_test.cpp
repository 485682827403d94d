/*
 * Runs the Desktop menu's import and export items on the main form and checks what they leave
 * behind. A test prepares a document, a setting or a file, clicks an item, then reads back the
 * written file, the new window, the recorded message boxes or the names given to the wallpaper
 * setter. SetDesktopPlaces holds the places the commands work in, so SetUp swaps in the test's own
 * and TearDown must put the former ones back. Questions are answered from a field that a test sets
 * before its click.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "files/desktop_images.h"
#include "holes.h"
#include "registry.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// The Desktop menu against a registry key and a Windows folder of the test's
// own; the wallpaper setter only records what it was given.
class DesktopMenu : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        // Named first: TearDown runs even when a check below stops SetUp.
        key_ = "Software\\QuillixTests\\desktop" + std::to_string(GetCurrentProcessId());
        // SetDesktopPlaces hands back the places it replaces. Swapping blank ones in and out again
        // fills previous_ before an ASSERT can leave SetUp, so TearDown has the real places to
        // restore.
        previous_ = SetDesktopPlaces(DesktopPlaces{});
        SetDesktopPlaces(previous_);
        // This path has no closing backslash, while bootFolder has one; the tests join file names
        // to the two accordingly.
        windowsFolder = folder + "windows";
        ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(windowsFolder).c_str(), nullptr));
        bootFolder = folder + "boot\\";
        ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(bootFolder).c_str(), nullptr));
        DesktopPlaces places;
        // The machine root is redirected to the user's hive as well, so one DeleteTestKey call,
        // which works under HKEY_CURRENT_USER, removes both subkeys.
        places.userRoot = HKEY_CURRENT_USER;
        places.desktopKey = "\\" + key_ + "\\Desktop";
        places.machineRoot = HKEY_CURRENT_USER;
        places.setupKey = "\\" + key_ + "\\Setup";
        places.windowsFolder = windowsFolder;
        places.setWallpaper = [this](const std::string& name) {
            wallpapers.push_back(name);
            return true;
        };
        previous_ = SetDesktopPlaces(places);
        // Replaces the recorder of the base class. The returned function can be dropped because
        // the base already keeps the one from before and restores it in its TearDown.
        SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT flags) {
            boxes.push_back(text);
            return (flags & MB_YESNO) ? answer : IDOK;
        });
    }
    void TearDown() override {
        // The installed setter captures this fixture, so it has to be gone before the fixture is.
        SetDesktopPlaces(previous_);
        DeleteTestKey(key_);
        FileCommandTest::TearDown();
    }

    // An ASSERT in a void helper leaves the helper alone; the test that called it runs on with a
    // recorded failure.
    void WriteSetting(const char* subKey, const char* name, const std::string& value) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + key_ + "\\" + subKey, true));
        reg.WriteString(name, value);
    }
    // Clicking the parent item first makes the menu look again at files and settings, so each call
    // reports the state of that moment and not of an earlier opening.
    bool Enabled(const char* item) {
        form->Find<TMenuItem>("Desktop1")->Click();
        return form->Find<TMenuItem>(item)->Enabled();
    }
    // An 8-bit picture of vertical stripes, each `stripe` pixels wide, in
    // the two colours.
    void WriteStripes(const std::string& name, int w, int h, int stripe, uint32_t a, uint32_t b) {
        Buffer pixels;
        ASSERT_TRUE(pixels.Alloc({w, h}));
        // With a stripe of 2, columns 0 and 1 get colour a, 2 and 3 get b, and 4 and 5 get a
        // again.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *pixels.At(x, y) = (x / stripe) % 2 ? b : a;
        // Two colours fit an 8-bit palette without loss. The format is given outright because some
        // of the names end in .sys.
        GFXSaveParams params;
        params.bpp = 8;
        params.format = GFXFile::GetDefaultFormat("*.bmp");
        WritePicture(name, pixels, params);
    }
    static std::string BmpName() { return GFXFile::GetDefaultFormat("*.bmp")->name; }
    // A file that cannot be opened gives an empty vector, so check the size before indexing.
    static std::vector<char> Bytes(const std::string& name) {
        std::ifstream in(Utf8ToWide(name).c_str(), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    // Reads four bytes, lowest first: 40 01 00 00 in hex gives 0x40 + 0x100 = 320. The uint8_t
    // casts keep bytes from 0x80 up from spreading their sign over the higher ones. The caller
    // makes sure that at + 3 is inside the vector.
    static int32_t Le32(const std::vector<char>& b, size_t at) {
        return int32_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
    }

    std::string windowsFolder, bootFolder;
    std::vector<std::string> wallpapers;
    // The reply to yes/no boxes; other boxes get IDOK. Yes is the default, so an export goes ahead
    // unless the test says otherwise.
    int answer = IDYES;

private:
    // Kept without a leading backslash, since DeleteTestKey refuses a name that does not begin
    // with the tests' own prefix.
    std::string key_;
    DesktopPlaces previous_;
};

// An import needs its file to exist, an export just a folder to write to. The checks build on one
// another: each block adds one setting or file and looks at the items it should affect.
TEST_F(DesktopMenu, ImportItemsFollowTheFilesAndSettingsThatExist) {
    NewGradientDocument(8, 8);
    EXPECT_FALSE(Enabled("Import1")) << "no wallpaper setting";
    EXPECT_TRUE(Enabled("Export1"));
    EXPECT_FALSE(Enabled("Import2")) << "no boot folder";
    EXPECT_FALSE(Enabled("Export2")) << "no boot folder: nothing to write to";
    EXPECT_FALSE(Enabled("Import3"));
    EXPECT_TRUE(Enabled("Export3"));
    EXPECT_FALSE(Enabled("Import4"));
    EXPECT_TRUE(Enabled("Export4"));

    WriteSetting("Desktop", "Wallpaper", folder + "missing.bmp");
    EXPECT_FALSE(Enabled("Import1")) << "the named file does not exist";
    WriteStripes(folder + "paper.bmp", 4, 4, 1, 0xFF0000, 0x0000FF);
    WriteSetting("Desktop", "Wallpaper", folder + "paper.bmp");
    EXPECT_TRUE(Enabled("Import1"));

    WriteSetting("Setup", "BootDir", bootFolder);
    EXPECT_FALSE(Enabled("Import2"));
    EXPECT_TRUE(Enabled("Export2"));
    // The picture is far from a screen's size, yet the item is enabled: its size does not count
    // here.
    WriteStripes(bootFolder + "logo.sys", 4, 4, 1, 0, 0xFFFFFF);
    EXPECT_TRUE(Enabled("Import2"));
    // The two shutdown screens have separate files, so logos.sys enables Import4 and leaves
    // Import3, which reads logow.sys, disabled.
    WriteStripes(windowsFolder + "\\logos.sys", 4, 4, 1, 0, 0xFFFFFF);
    EXPECT_FALSE(Enabled("Import3"));
    EXPECT_TRUE(Enabled("Import4"));
}

// The gradient has 24 * 16 = 384 different colours, more than an 8-bit palette holds, so equal
// colours after reading back also prove that nothing was reduced.
TEST_F(DesktopMenu, WallpaperExportWritesABmpAndThenSetsIt) {
    UDBuffer& doc = NewGradientDocument(24, 16);
    doc.fileName = folder + "mine.png";
    doc.noFile = 0;
    doc.saveParams.format = GFXFile::GetDefaultFormat("*.png");
    Click("Export1");
    const std::string target = windowsFolder + "\\Quillx.bmp";
    // Comparing the whole list shows that the setter ran exactly once and got the full path.
    ASSERT_EQ(wallpapers, std::vector<std::string>{target});
    EXPECT_EQ(FormatOf(target), BmpName()) << "always BMP, whatever the document was";
    GFXFileDesc desc;
    Buffer back = ReadPicture(target, &desc);
    EXPECT_EQ(ColoursOf(back), ColoursOf(doc));
    EXPECT_EQ(doc.fileName, folder + "mine.png") << "the document keeps its own name";
    // Still the 1 that NewGradientDocument set: an export does not count as saving the document.
    EXPECT_EQ(doc.changes, 1);
    EXPECT_TRUE(boxes.empty());
}

// The wallpaper is a BMP: a palette the picture was last saved with as GIF
// is not the wallpaper's; BMP's own last choice is.
TEST_F(DesktopMenu, TheWallpaperTakesBmpsOwnChoiceOnly) {
    int index = 0;
    GFXFile* gif = FindSaveFormat("x.gif", index);
    GFXFile* bmp = FindSaveFormat("x.bmp", index);
    ASSERT_TRUE(gif && bmp);
    GFXSaveParams reduced;
    reduced.bpp = 8;
    reduced.colours = 16;
    struct Case {
        const char* name;
        GFXFile* chosenFor;
        bool keepsEveryColour;
    } cases[] = {{"chosen for GIF", gif, true}, {"chosen for BMP", bmp, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wallpapers.clear();
        UDBuffer& doc = NewGradientDocument(24, 16);
        ASSERT_GT(DistinctColours(doc), 16u);
        // The document's current parameters are the reduced ones in both cases. The cases differ
        // just in the format the choice is remembered for, so the result shows which of the two
        // the export goes by.
        doc.saveParams = reduced;
        doc.saveChoices.Remember(c.chosenFor, reduced);
        Click("Export1");
        ASSERT_EQ(wallpapers.size(), 1u);
        const Buffer back = ReadPicture(wallpapers[0]);
        EXPECT_EQ(ColoursOf(back) == ColoursOf(doc), c.keepsEveryColour);
        if (!c.keepsEveryColour) EXPECT_LE(DistinctColours(back), 16u);
    }
}

TEST_F(DesktopMenu, AFailedWallpaperSaveLeavesTheWallpaperAlone) {
    NewGradientDocument(8, 8);
    // Swapping in blank places is the way to get at the fixture's own. The recording setter stays
    // in the copy, so an unwanted call would still be noticed.
    DesktopPlaces places = SetDesktopPlaces({});
    places.windowsFolder = folder + "no such folder";
    SetDesktopPlaces(places);
    Click("Export1");
    EXPECT_TRUE(wallpapers.empty());
    EXPECT_EQ(boxes.size(), 1u) << "the failure is reported";
}

TEST_F(DesktopMenu, WallpaperImportOpensTheNamedFile) {
    WriteStripes(folder + "paper.bmp", 6, 5, 2, 0xFF0000, 0x0000FF);
    WriteSetting("Desktop", "Wallpaper", folder + "paper.bmp");
    Click("Import1");
    ASSERT_EQ(ImageFormCount, 1);
    EXPECT_EQ(ActiveImage->Width(), 6);
    EXPECT_EQ(ActiveImage->Height(), 5);
    EXPECT_EQ(ActiveImage->fileName, folder + "paper.bmp");
}

TEST_F(DesktopMenu, AScreenImportsAtTwiceItsWidth) {
    const std::string name = windowsFolder + "\\logow.sys";
    WriteStripes(name, kScreenFileWidth, kScreenFileHeight, 10, 0xFF0000, 0x0000FF);
    Click("Import3");
    ASSERT_EQ(ImageFormCount, 1);
    UDBuffer& doc = *ActiveImage;
    EXPECT_EQ(doc.Width(), 2 * kScreenFileWidth);
    EXPECT_EQ(doc.Height(), kScreenFileHeight);
    EXPECT_EQ(doc.fileName, name);
    // Each stripe of 10 pixels is 20 wide now: look at their middles.
    for (int stripe = 0; stripe < kScreenFileWidth / 10; ++stripe)
        for (int y : {0, 199, 399})
            EXPECT_EQ(*doc.At(stripe * 20 + 10, y) & 0xFFFFFF, stripe % 2 ? 0x0000FFu : 0xFF0000u) << stripe << "," << y;
}

TEST_F(DesktopMenu, AScreenThatCannotBeReadMakesNoWindow) {
    const std::string name = windowsFolder + "\\logos.sys";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the import opens it.
    std::ofstream(Utf8ToWide(name).c_str(), std::ios::binary) << "not a picture at all";
    answer = IDNO;
    Click("Import4");
    EXPECT_EQ(ImageFormCount, 0);
    EXPECT_FALSE(boxes.empty()) << "the loader says why";
}

TEST_F(DesktopMenu, AScreenExportsAsA320By400EightBitBmp) {
    UDBuffer& doc = NewGradientDocument(800, 600);
    const std::vector<uint32_t> before = ColoursOf(doc);
    const std::string name = windowsFolder + "\\logos.sys";
    Click("Export4");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LangText("SureShutdownScr"));
    const std::vector<char> bytes = Bytes(name);
    // A BMP starts with a 14-byte file header and a 40-byte info header; the offsets read below
    // lie within these 54 bytes.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(std::string(bytes.data(), 2), "BM");
    EXPECT_EQ(Le32(bytes, 18), kScreenFileWidth);
    // A negative height is valid in a BMP and means that the rows run from top to bottom.
    EXPECT_EQ(std::abs(Le32(bytes, 22)), kScreenFileHeight);
    EXPECT_EQ(uint8_t(bytes[28]), 8) << "bits per pixel";
    EXPECT_EQ(ColoursOf(doc), before) << "the document is not scaled itself";
    EXPECT_EQ(ImageFormCount, 1);
}

// Neither a wallpaper nor a screen file holds transparency: holes are white
// there, a halved screen mixes none of the key into the colour beside them,
// and the picture keeps its holes.
TEST_F(DesktopMenu, ExportedHolesAreWhite) {
    constexpr uint32_t kKey = 0x0404FC, kColour = 0x336699;
    // Twice the screen file's size: holes over the left 200 columns and every
    // fourth column after, so every other halved pixel there is half holes.
    UDBuffer& doc = NewGradientDocument(2 * kScreenFileWidth, 2 * kScreenFileHeight);
    for (int y = 0; y < doc.Height(); ++y)
        for (int x = 0; x < doc.Width(); ++x) *doc.At(x, y) = x < 200 || x % 4 == 0 ? kKey : kColour;
    doc.keyColour = kKey;
    const std::vector<uint32_t> before = ColoursOf(doc);
    struct Case {
        const char* item;
        std::string file;
        int holeColumns;  // the file's columns that are all holes
    } cases[] = {
        {"Export1", windowsFolder + "\\Quillx.bmp", 200},
        {"Export4", windowsFolder + "\\logos.sys", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Click(c.item);
        const Buffer back = ReadPicture(c.file);
        ASSERT_FALSE(back.Empty());
        int wrong = 0;
        for (int y = 0; y < back.Height(); ++y)
            for (int x = 0; x < back.Width(); ++x) {
                // The wallpaper keeps the document's width, so each fourth column stays a hole
                // there. In the halved screen, file column 102 comes from columns 204, a hole, and
                // 205, a colour, and must be the pure colour. File columns 0 to 99 come from the
                // 200 hole columns.
                const bool hole = x < c.holeColumns || (back.Width() == doc.Width() && x % 4 == 0);
                // Counted instead of checked one by one, or a failure could print a message for
                // each of 512000 pixels.
                wrong += (*back.At(x, y) & PixelTag::ColorMask) != (hole ? holes::Paper : kColour);
            }
        EXPECT_EQ(wrong, 0) << "at 0,0 " << std::hex << *back.At(0, 0);
    }
    EXPECT_EQ(ColoursOf(doc), before);
    EXPECT_EQ(doc.keyColour, std::optional<uint32_t>(kKey));
}

TEST_F(DesktopMenu, ExportsWriteNothingWhenRefusedOrWithoutTheirFolder) {
    NewGradientDocument(32, 32);
    answer = IDNO;
    Click("Export3");
    EXPECT_FALSE(FileExists(windowsFolder + "\\logow.sys"));
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("SureWfShutdownScr")});

    answer = IDYES;
    boxes.clear();
    // The boot folder exists on disk but no setting names it yet, and the setting is what decides.
    Click("Export2");
    EXPECT_TRUE(boxes.empty()) << "without a boot folder nothing is asked";
    EXPECT_FALSE(FileExists(bootFolder + "logo.sys"));
    // An empty folder joined to the file name would give a bare name in the current directory.
    EXPECT_FALSE(FileExists("logo.sys")) << "no name is made from a missing folder";

    WriteSetting("Setup", "BootDir", bootFolder);
    Click("Export2");
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("SureStartupScr")});
    EXPECT_EQ(FormatOf(bootFolder + "logo.sys"), BmpName());
}

}  // namespace
