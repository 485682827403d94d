// Saving over a file with 16 bits per sample writes 8: Ctrl+S, pressed in
// the program's message loop, asks first, once per picture, and each answer
// does what it says to the real file; ImageMagick makes the files and reads
// them back.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/files/box_answers.h"
#include "app/files/file_test_support.h"
#include "app/files/imagemagick_pictures.h"
#include "app/files/unix_command.h"
#include "app/loop_keys.h"
#include "lang/lang.h"
#include "utf8.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

constexpr int kWidth = 40, kHeight = 30;

// Bit depth and colour type of a PNG's header.
struct PngKind {
    int depth, colourType;
    bool operator==(const PngKind&) const = default;
};
PngKind KindOf(const std::string& file) {
    const std::string b = ReadBytes(file);
    return b.size() > 25 ? PngKind{uint8_t(b[24]), uint8_t(b[25])} : PngKind{-1, -1};
}

class SavePrecision : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        form->Show();
    }

    // Opens the file with File > Open and gives the picture's window the keys.
    void Open(const std::string& name) {
        dialogs.Accept(name);
        Click("OpenImage");
        ASSERT_NE(ActiveImageForm, nullptr);
        ASSERT_EQ(ActiveImage->fileName, name);
        ActiveImageForm->Show();
        ::SetFocus(ActiveImageForm->ShowBuf->Handle());
        keys.Settle("showing the picture");
    }
    void CtrlS() { keys.Press('S', ssCtrl, "Ctrl+S"); }

    LoopDriver keys;
};

struct Fixture {
    const char* what;
    const char* options;  // ImageMagick's output options
    PngKind kind;
};
const Fixture kDeep[] = {
    {"16-bit RGB", "-depth 16 PNG48:", {16, 2}},
    {"16-bit RGBA", "-alpha set -channel A -evaluate set 100% +channel -depth 16 PNG64:", {16, 6}},
    {"16-bit grey", "-colorspace gray -depth 16 -define png:color-type=0 -define png:bit-depth=16 PNG:", {16, 0}},
    {"16-bit grey with alpha",
     "-colorspace gray -alpha set -channel A -evaluate set 100% +channel -depth 16 -define png:color-type=4 "
     "-define png:bit-depth=16 PNG:",
     {16, 4}},
};
// Every sample its own 16-bit value, so that a save at 8 bits shows.
const std::string kGradient = "-size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " gradient:'#123456789abc-#fedcba987654'";

TEST_F(SavePrecision, CtrlSAsksFirstAndEachAnswerDoesWhatItSays) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    const std::string question = LangText("DeepSamples");
    for (const Fixture& c : kDeep) {
        SCOPED_TRACE(c.what);
        const std::string name = dir.Windows("deep.png");
        ASSERT_EQ(RunUnix("convert " + kGradient + " " + c.options + dir.Unix("deep.png")), 0);
        ASSERT_EQ(KindOf(name), c.kind) << "the fixture is of the kind it should be";
        const std::string bytes = ReadBytes(name);
        const std::vector<Rgba> before = ReadBackWithImageMagick(dir, "deep.png");
        ASSERT_EQ(before.size(), size_t(kWidth * kHeight));
        ASSERT_NO_FATAL_FAILURE(Open(name));
        UDBuffer& doc = *ActiveImage;
        doc.changes = 1;

        {
            BoxAnswers cancel(IDCANCEL, name);
            CtrlS();
            EXPECT_EQ(cancel.texts, std::vector<std::string>{question});
        }
        EXPECT_EQ(ReadBytes(name), bytes) << "Cancel leaves the file byte for byte";
        EXPECT_EQ(doc.changes, 1);

        const size_t dialogsBefore = dialogs.requests.size();
        dialogs.Cancel();
        {
            BoxAnswers saveAs(IDNO, name);
            CtrlS();
            EXPECT_EQ(saveAs.texts, std::vector<std::string>{question});
        }
        EXPECT_EQ(dialogs.requests.size(), dialogsBefore + 1) << "No is Save As...";
        EXPECT_EQ(ReadBytes(name), bytes);
        CloseCancelled = false;

        {
            BoxAnswers yes(IDYES, name);
            CtrlS();
            EXPECT_EQ(yes.texts, std::vector<std::string>{question});
        }
        EXPECT_EQ(doc.changes, 0);
        EXPECT_EQ(KindOf(name).depth, 8) << "saved as 8 bit";
        // The high byte of each sample, within ImageMagick's rounding.
        const std::vector<Rgba> after = ReadBackWithImageMagick(dir, "deep.png");
        ASSERT_EQ(after.size(), before.size());
        int off = 0;
        for (size_t i = 0; i < after.size(); ++i)
            for (int shift : {0, 8, 16})
                off += std::abs(int((after[i].pixel >> shift) & 0xFF) - int((before[i].pixel >> shift) & 0xFF)) > 1;
        EXPECT_EQ(off, 0);

        // Once per picture: the file is at 8 bits now.
        doc.changes = 1;
        {
            BoxAnswers none(IDCANCEL, name);
            CtrlS();
            EXPECT_TRUE(none.texts.empty());
        }
        EXPECT_EQ(doc.changes, 0);
        CloseAllImageWindows();
    }
}

// An 8-bit file loses nothing and is not asked about; Save As asks only when
// it writes over the deep file itself.
TEST_F(SavePrecision, OnlyAWriteOverTheDeepFileAsks) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    const std::string shallow = dir.Windows("shallow.png");
    ASSERT_EQ(RunUnix("convert " + kGradient + " -depth 8 PNG24:" + dir.Unix("shallow.png")), 0);
    ASSERT_EQ(KindOf(shallow), (PngKind{8, 2}));
    ASSERT_NO_FATAL_FAILURE(Open(shallow));
    ActiveImage->changes = 1;
    {
        BoxAnswers none(IDCANCEL, shallow);
        CtrlS();
        EXPECT_TRUE(none.texts.empty());
    }
    EXPECT_EQ(ActiveImage->changes, 0);
    CloseAllImageWindows();

    const std::string deep = dir.Windows("deep.png");
    ASSERT_EQ(RunUnix("convert " + kGradient + " -depth 16 PNG48:" + dir.Unix("deep.png")), 0);
    const std::string bytes = ReadBytes(deep);
    ASSERT_NO_FATAL_FAILURE(Open(deep));
    const int png = SaveIndexOf("x.png");
    dialogs.Accept(deep, png);
    {
        BoxAnswers cancel(IDCANCEL, deep);
        Click("Saveas1");
        EXPECT_EQ(cancel.texts, std::vector<std::string>{LangText("DeepSamples")});
    }
    EXPECT_EQ(ReadBytes(deep), bytes);
    EXPECT_EQ(ActiveImage->fileName, deep);
    CloseCancelled = false;

    const std::string other = dir.Windows("other.png");
    dialogs.Accept(other, png);
    {
        BoxAnswers none(IDCANCEL, other);
        Click("Saveas1");
        EXPECT_TRUE(none.texts.empty()) << "the deep file stays as it is";
    }
    EXPECT_EQ(ReadBytes(deep), bytes);
    EXPECT_EQ(KindOf(other).depth, 8);
    EXPECT_EQ(ActiveImage->fileName, other);
    {
        BoxAnswers none(IDCANCEL, other);
        CtrlS();
        EXPECT_TRUE(none.texts.empty()) << "bound to an 8-bit file now";
    }
}

// Save As onto the deep file by another of its names asks as Save As by its
// own name does: the file is the same by its identity, not by its name.
TEST_F(SavePrecision, AnotherNameOfTheDeepFileAsksToo) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    ASSERT_EQ(RunUnix("convert " + kGradient + " -depth 16 PNG48:'" + dir.Unix("a deep picture.png") + "'"), 0);
    ASSERT_EQ(RunUnix("ln -s '" + dir.Unix("a deep picture.png") + "' " + dir.Unix("link.png")), 0);
    ASSERT_EQ(RunUnix("ln -s " + dir.Unix("") + " " + dir.Unix("again")), 0);
    const std::string deep = dir.Windows("a deep picture.png");
    const std::string bytes = ReadBytes(deep);
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(Utf8ToWide(deep).c_str(), shortName, MAX_PATH), 0u);
    struct Case {
        const char* what;
        std::string name;
    } cases[] = {
        {"the short name", WideToUtf8(shortName)},
        {"a link to the file", dir.Windows("link.png")},
        {"the folder by another name", dir.Windows("again\\a deep picture.png")},
    };
    ASSERT_NE(cases[0].name, deep) << "a short name of its own";
    ASSERT_NO_FATAL_FAILURE(Open(deep));
    const int png = SaveIndexOf("x.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.Accept(c.name, png);
        {
            BoxAnswers cancel(IDCANCEL, c.name);
            Click("Saveas1");
            EXPECT_EQ(cancel.texts, std::vector<std::string>{LangText("DeepSamples")});
        }
        EXPECT_EQ(ReadBytes(deep), bytes);
        EXPECT_EQ(ActiveImage->fileName, deep);
        CloseCancelled = false;
    }
}

}  // namespace
