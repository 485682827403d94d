/*
 * Checks the panel that describes the active image and the brush, and the label that shortens long
 * paths. The panel takes its captions from ActiveImage and BrushImage when it is created, so a
 * test sets up both before it calls Open. Colours are counted only when a button is clicked. Tests
 * that need the panel to run modally arm a DuringModal first, because ShowModal and the menu
 * command return only after the panel has closed. InfoLeft and InfoTop carry the position from one
 * panel to the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/dialogs/dialog_test_support.h"
#include "dialogs/count_colors.h"
#include "file_label.h"
#include "screen.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

class InfoPanel : public DialogTest {
protected:
    // Gives back a panel that is created but not shown. The captions and the position can be read
    // as soon as DoCreate has returned.
    std::unique_ptr<TInfoForm> Open() {
        auto form = std::make_unique<TInfoForm>(Application);
        form->DoCreate();
        return form;
    }
    // Builds an expected caption from the loaded language, so the checks hold whatever words the
    // language file uses: key "Dims" with "5 x 7" gives the translated label, a colon, a space and
    // the size.
    static std::string Line(const char* key, const std::string& rest) { return LangText(key) + ": " + rest; }
};

// A temporary file of a given size and modification time (local time).
class TempFile {
public:
    TempFile(size_t bytes, const SYSTEMTIME& localTime) {
        wchar_t dir[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        // With 0 as its number this call picks an unused name and also creates the empty file.
        // CREATE_ALWAYS below then opens that same file again for writing.
        GetTempFileNameW(dir, L"qxi", 0, name);
        path_ = WideToUtf8(name);
        HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string data(bytes, 'x');
        DWORD written = 0;
        WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr);
        FILETIME local, utc;
        // File times are kept in UTC, while the test gives the local time that the panel is to
        // show, so the time is converted before it is stored.
        SystemTimeToFileTime(&localTime, &local);
        LocalFileTimeToFileTime(&local, &utc);
        // Only the time of the last write is set, and only after the data is written, since a
        // later write would replace it with the current time.
        SetFileTime(h, nullptr, nullptr, &utc);
        CloseHandle(h);
    }
    ~TempFile() { DeleteFileW(Utf8ToWide(path_).c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

TEST_F(InfoPanel, ShowsTheActiveDocumentAndTheBrush) {
    NewImageWindow(320, 200, "");
    ASSERT_TRUE(BrushImage.Alloc({5, 7}));
    auto form = Open();

    EXPECT_EQ(form->Name, "InfoForm");
    EXPECT_EQ(form->ClientWidth(), 262);
    EXPECT_EQ(form->ClientHeight(), 212);
    EXPECT_EQ(form->HelpContext, 1300);
    EXPECT_NE(GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "stays on top";
    EXPECT_NE(GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);

    struct Case {
        const char* control;
        std::string caption;
    } cases[] = {
        {"ImageName", DisplayName(*ActiveImage)},
        {"ImageDim", Line("Dims", "320 x 200")},
        {"ImageCol", Line("ColNum", "-")},
        {"ImageSize", Line("SizeInB", "-")},
        {"ImageDate", Line("Date", "-")},
        {"BrushDim", Line("Dims", "5 x 7")},
        {"BrushCol", Line("ColNum", "-")},
        {"OkBtn", "&OK"},  // translated from the language's [InfoForm] section
        {"ImgColCnt", "Count"},
    };
    // The captions are found by control name, the same names the language file uses for its
    // translation. The "-" entries are facts that a new image without a file lacks, or colour
    // counts nobody has asked for yet.
    for (const Case& c : cases) {
        auto* control = form->Find<TControl>(c.control);
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(control->Caption(), c.caption) << c.control;
    }
    EXPECT_NE(form->ImageName->Caption().find(LangText("Untitled")), std::string::npos);
    // Line() takes its words from the same LangText as the panel. If a missing key came back as
    // its own text, both sides would agree and the cases above would still pass, so this rules it
    // out.
    EXPECT_NE(LangText("Dims"), "Dims") << "the line keys are in the language file";
    // The name follows its label, however wide the translation made it.
    EXPECT_EQ(form->ImageName->Left(), form->NameLabel->Left() + form->NameLabel->Width() + 4);
    EXPECT_EQ(form->NameLabel->Width(), LabelTextWidth(form->NameLabel->Caption()));
    // The name is placed after a label of varying width, so its right end is checked against the
    // panel's edge as well.
    EXPECT_LE(form->ImageName->Left() + form->ImageName->Width(), form->ClientWidth());
}

TEST_F(InfoPanel, FileSizeAndDateComeFromTheFile) {
    SYSTEMTIME when{};
    // Month, day, hour and minute all have one digit, which shows that each is padded to two: 3,
    // 7, 8 and 5 become 03, 07, 08 and 05, with the month before the day.
    when.wYear = 2009, when.wMonth = 3, when.wDay = 7, when.wHour = 8, when.wMinute = 5;
    auto file = std::make_unique<TempFile>(1234, when);
    NewImageWindow(16, 16, "");
    ActiveImage->fileName = file->Path();

    const std::string d = SystemDateSeparator(), t = SystemTimeSeparator();
    auto form = Open();
    EXPECT_EQ(form->ImageSize->Caption(), Line("SizeInB", "1234"));
    EXPECT_EQ(form->ImageDate->Caption(), Line("Date", "03" + d + "07" + d + "2009 08" + t + "05"));

    struct Case {
        const char* dateSep;
        const char* timeSep;
        const char* date;
    } cases[] = {{"-", ".", "03-07-2009 08.05"}, {".", ":", "03.07.2009 08:05"}};
    // DescribeFile takes its separators as arguments, so these cases give the same result under
    // any regional settings.
    for (const Case& c : cases) {
        FileFacts facts = DescribeFile(file->Path(), c.dateSep, c.timeSep);
        EXPECT_EQ(facts.size, Line("SizeInB", "1234"));
        EXPECT_EQ(facts.date, Line("Date", c.date));
    }

    // The file has gone: nothing to show.
    const std::string gone = file->Path();
    // The destructor deletes the file. The path was copied just before, because it belongs to the
    // object that goes away here.
    file.reset();
    // A file that has been deleted and a document that never had a file name must give the same
    // two dashes.
    for (const std::string& name : {gone, std::string()}) {
        FileFacts facts = DescribeFile(name, "/", ":");
        EXPECT_EQ(facts.size, Line("SizeInB", "-")) << name;
        EXPECT_EQ(facts.date, Line("Date", "-")) << name;
    }
    form = Open();
    EXPECT_EQ(form->ImageSize->Caption(), Line("SizeInB", "-"));
}

TEST_F(InfoPanel, CountsColoursOnRequestOnly) {
    NewImageWindow(40, 30, "");
    // The qualified call picks Buffer's own Box, whatever the derived class declares under that
    // name. The four boxes leave three colours: 0x112233, 0x445566, which appears both plain and
    // tagged, and black on a single pixel.
    ActiveImage->Buffer::Box({0, 0, 39, 29}, 0x112233);
    ActiveImage->Buffer::Box({0, 0, 9, 9}, 0x445566);
    ActiveImage->Buffer::Box({20, 20, 21, 21}, 0x01445566);  // the same colour, tagged
    ActiveImage->Buffer::Box({30, 0, 30, 0}, 0x000000);
    auto form = Open();
    EXPECT_EQ(form->ImageCol->Caption(), Line("ColNum", "-"));

    // The order of the cases matters, since the brush freed by the second is the one the third
    // allocates again. A 4 x 4 brush in one colour with a single pixel of another counts 2, and a
    // brush without pixels keeps its dash.
    struct Case {
        TButton* button;
        TLabel* line;
        std::string before, after;
        std::function<void()> prepare;
    } cases[] = {
        {form->ImgColCnt, form->ImageCol, Line("ColNum", "-"), Line("ColNum", "3"), [] {}},
        {form->BrshColCnt, form->BrushCol, Line("ColNum", "-"), Line("ColNum", "-"), [] { BrushImage.Free(); }},
        {form->BrshColCnt, form->BrushCol, Line("ColNum", "-"), Line("ColNum", "2"),
         [] {
             ASSERT_TRUE(BrushImage.Alloc({4, 4}));
             BrushImage.Buffer::Box({0, 0, 3, 3}, 0xFF0000);
             BrushImage.Buffer::Box({0, 0, 0, 0}, 0x00FF00);
         }},
    };
    for (const Case& c : cases) {
        // The brush is changed while the panel is already open, so the count has to come from the
        // pixels present at the click and not from those at creation.
        c.prepare();
        c.line->SetCaption(c.before);
        c.button->Click();
        EXPECT_EQ(c.line->Caption(), c.after) << c.button->Name;
        EXPECT_EQ(Screen->Cursor(), crDefault) << "the hourglass goes after the count";
    }
    // Counts are not kept: the next panel starts again with ": -".
    form = Open();
    EXPECT_EQ(form->ImageCol->Caption(), Line("ColNum", "-"));
    EXPECT_EQ(form->BrushCol->Caption(), Line("ColNum", "-"));
}

TEST_F(InfoPanel, OpensCentredThenWhereItWasLeft) {
    NewImageWindow(16, 16, "");
    // A left position of -1 stands for no remembered place, and the panel then centres itself
    // whatever InfoTop holds.
    InfoLeft = -1;
    InfoTop = 0;
    auto form = Open();
    POINT centre = CentredIn(WorkArea, form->Width(), form->Height());
    EXPECT_EQ(form->Left(), centre.x);
    EXPECT_EQ(form->Top(), centre.y);

    // Moved while shown and closed with Esc: the next one opens there.
    DuringModal move([&] {
        TInfoForm* shown = ActiveFormOf<TInfoForm>();
        if (!shown) return;
        // The new place differs clearly from the centre: a centre of 500 gives 500 / 2 + 7 = 257.
        // A panel that merely centred itself again would fail the checks below.
        shown->SetBounds(centre.x / 2 + 7, centre.y / 2 + 3, shown->Width(), shown->Height());
        // The key is posted, not sent, so the modal loop handles it after this callback has
        // returned and the panel has its new bounds.
        PostMessageW(shown->OkBtn->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(form->ShowModal(), mrOk) << "Esc clicks the OK button";
    EXPECT_TRUE(DuringModal::Ran());
    // The first panel is destroyed before the position is read and before the next one opens, so
    // only InfoLeft and InfoTop can carry the place over.
    form.reset();
    EXPECT_EQ(InfoLeft, centre.x / 2 + 7);
    EXPECT_EQ(InfoTop, centre.y / 2 + 3);
    form = Open();
    EXPECT_EQ(form->Left(), centre.x / 2 + 7);
    EXPECT_EQ(form->Top(), centre.y / 2 + 3);
}

TEST_F(InfoPanel, ImageInfoOpensThePanelAndFreesIt) {
    NewImageWindow(64, 48, "");
    // Here form is the fixture's main window; in the tests above a local panel of the same name
    // hides it.
    auto* item = form->Find<TMenuItem>("Info1");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->OnClick) << "the menu item has its command";
    std::string dims;
    DuringModal answer([&] {
        TInfoForm* shown = ActiveFormOf<TInfoForm>();
        if (!shown) return;
        // The caption is copied out while the panel is open, because the command frees the panel
        // before it returns.
        dims = shown->ImageDim->Caption();
        shown->OkBtn->Click();
    });
    item->OnClick(item);
    EXPECT_TRUE(DuringModal::Ran());
    EXPECT_EQ(dims, Line("Dims", "64 x 48"));
    EXPECT_EQ(Application->FindComponent("InfoForm"), nullptr) << "freed after its run";
}

TEST(FileLabel, ShortensPathsFromTheLeftByWholeParts) {
    // One pixel per character keeps the cases readable.
    auto measure = [](const std::string& s) { return int(s.size()); };
    // The full path has 20 characters and the dots take 3. "...\cats\tom.png" needs 16, so it
    // serves for both 19 and 16, and "...\tom.png" needs 11. At 8 no whole part fits and the name
    // itself is cut to its last 5 characters. From the other side "C:\pics\..." would need 11, so
    // a width of 10 leaves "C:\...". A width of 2 has no room even for the dots and gives an empty
    // text.
    struct Case {
        const char* text;
        int width;
        TFileLabelDirection direction;
        const char* shown;
    } cases[] = {
        {"C:\\pics\\cats\\tom.png", 40, drFromRight, "C:\\pics\\cats\\tom.png"},
        {"C:\\pics\\cats\\tom.png", 20, drFromRight, "C:\\pics\\cats\\tom.png"},
        {"C:\\pics\\cats\\tom.png", 19, drFromRight, "...\\cats\\tom.png"},
        {"C:\\pics\\cats\\tom.png", 16, drFromRight, "...\\cats\\tom.png"},
        {"C:\\pics\\cats\\tom.png", 11, drFromRight, "...\\tom.png"},
        {"C:\\pics\\cats\\tom.png", 8, drFromRight, "...m.png"},
        {"C:\\pics\\cats\\tom.png", 16, drFromLeft, "C:\\pics\\cats\\..."},
        {"C:\\pics\\cats\\tom.png", 10, drFromLeft, "C:\\..."},
        {"Untitled 3", 10, drFromRight, "Untitled 3"},
        {"Untitled 3", 6, drFromRight, "...d 3"},
        {"abc", 2, drFromRight, ""},
    };
    for (const Case& c : cases) {
        std::string shown = TFileLabel::FitPath(c.text, c.width, measure, '\\', c.direction);
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.width;
        EXPECT_LE(measure(shown), c.width);
    }
}

}  // namespace
