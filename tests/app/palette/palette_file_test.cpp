/*
 * Checks reading and writing palette text files, the menu commands around them and the palette
 * set-up at start. The fixture swaps the program's message box and file dialogs for recorders, so
 * a test calls a load or save function or a command and then compares the palette globals, the
 * bar's pixels, the file's text and the recorded boxes. Each test starts from the default colours
 * with 8 cells. Files go to a temporary folder that can be removed only when empty, so tests name
 * the files they make through Write or Path. One test runs the real system dialogs, driven by a
 * timer.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <dlgs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/main_form_fixture.h"
#include "application.h"
#include "files/file_dialogs.h"
#include "lang/lang.h"
#include "menu.h"
#include "palette/palette_bar.h"
#include "palette/palette_file.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "utf8.h"

namespace {

// Answers the file dialogs from a script and keeps what they were asked.
class ScriptedDialogs : public FileDialogRunner {
public:
    // With accept false the dialog counts as cancelled and fileName is not used.
    struct Answer {
        bool accept;
        std::string fileName;
    };
    std::vector<Answer> answers;
    std::vector<FileDialogRequest> asked;

    bool Run(FileDialogRequest& request) override {
        // Recorded before the answer is filled in, so asked holds the request as the program made
        // it. Answers are matched by position: the first call takes answers[0], and a call past
        // the end of the script counts as cancelled.
        asked.push_back(request);
        if (asked.size() > answers.size()) return false;
        const Answer& a = answers[asked.size() - 1];
        if (a.accept) request.fileName = a.fileName;
        return a.accept;
    }
};

// One call of the message box function, which the fixture answers with OK without showing
// anything.
struct Shown {
    std::string text, caption;
    UINT flags;
};

// The main window, a folder of its own, the message boxes and the dialogs
// recorded, and the palette's globals put back afterwards.
class PaletteFileTest : public MainFormTest {
protected:
    PaletteFileTest() {
        std::copy(std::begin(PaletteColors), std::end(PaletteColors), savedColours_);
        savedDir_ = PaletteDir, savedFile_ = PaletteFile;
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        folder = WideToUtf8(temp) + "qxpaltest" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr);
        // The function holds this, and the runner set below is a member, so the destructor must
        // unhook both before the fixture's members go.
        oldBox_ = SetLangMessageBoxFunc([this](const std::string& t, const std::string& c, UINT f) {
            shown.push_back({t, c, f});
            return IDOK;
        });
        oldRunner_ = SetFileDialogRunner(&dialogs);
        // Gives a known count and known colours, whatever the settings held before.
        BuildPaletteBar(form, 8, true);
    }
    ~PaletteFileTest() override {
        SetFileDialogRunner(oldRunner_);
        SetLangMessageBoxFunc(oldBox_);
        for (const std::string& name : made_) {
            // DeleteFileW refuses a read-only file, and one test makes such a file. Names that are
            // listed twice or were never created just fail here, and the results are ignored.
            SetFileAttributesW(Utf8ToWide(name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Utf8ToWide(name).c_str());
        }
        RemoveDirectoryW(Utf8ToWide(folder).c_str());
        std::copy(std::begin(savedColours_), std::end(savedColours_), PaletteColors);
        PaletteDir = savedDir_, PaletteFile = savedFile_;
    }

    // Binary mode keeps the line ends exactly as given. The stream is a temporary that closes at
    // the end of its statement, so the file is complete when the path is returned.
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = folder + name;
        std::ofstream(std::filesystem::path(Utf8ToWide(path)), std::ios::binary) << text;
        made_.push_back(path);
        return path;
    }
    // Creates nothing: it only lists the name for deletion, for a file that the code under test is
    // to write.
    std::string Path(const std::string& name) {
        made_.push_back(folder + name);
        return folder + name;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(std::filesystem::path(Utf8ToWide(path)), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The ASSERT guards shown[0], but it leaves only this helper and not the calling test. Tests
    // that call it in a loop clear shown before each case.
    void ExpectOneBox(const char* key) {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, LangText(key));
        EXPECT_EQ(shown[0].caption, LangText("Err"));
        EXPECT_EQ(shown[0].flags, UINT(MB_OK | MB_ICONEXCLAMATION));
    }
    // A copy of the whole array, so that a test can also notice changes beyond the cells shown.
    std::vector<int> Colours() const { return {std::begin(PaletteColors), std::end(PaletteColors)}; }

    std::string folder;
    std::vector<Shown> shown;
    ScriptedDialogs dialogs;

private:
    int savedColours_[256];
    std::string savedDir_, savedFile_;
    LangMessageBoxFunc oldBox_;
    FileDialogRunner* oldRunner_;
    std::vector<std::string> made_;
};

// The form of the file: the count in decimal, then one colour per line as six hex digits, here the
// first 8 default colours.
const char kDefaultEight[] = "8\n000000\n00FFFF\n0000FF\nFF00FF\n00FF00\nFFFF00\nFF0000\nFFFFFF\n";

TEST_F(PaletteFileTest, SavedPaletteIsTextThatLoadsBack) {
    std::string path = Path("eight.pal");
    ASSERT_TRUE(SavePaletteFile(path));
    EXPECT_EQ(Read(path), kDefaultEight);
    std::vector<int> saved = Colours();

    // Changes the count and, apart from the black cell 0, the colours to be checked, so the values
    // found after loading must come from the file.
    BuildPaletteBar(form, 16, false);
    for (int i = 0; i < 16; ++i) SetPaletteCell(form, i, 0x010101 * i);
    ASSERT_TRUE(LoadPaletteFile(path));
    EXPECT_EQ(Palette, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(PaletteColors[i], saved[i]) << i;
    EXPECT_EQ(*PaletteBuffer.At(14, 0) & 0xFFFFFF, 0x00FF00u) << "cell 4 is drawn";
    EXPECT_TRUE(shown.empty());
}

TEST_F(PaletteFileTest, SavedColoursAreSixUpperCaseDigitsWithoutTagBits) {
    BuildPaletteBar(form, 12, false);
    SetPaletteCell(form, 0, 0x0000AB);
    // The top byte is 04. Only the six digits below it may appear in the file.
    SetPaletteCell(form, 11, int(0x04FEDCBA));
    std::string path = Path("tags.pal");
    ASSERT_TRUE(SavePaletteFile(path));
    std::string text = Read(path);
    EXPECT_EQ(text.substr(0, 10), "12\n0000AB\n");
    EXPECT_EQ(text.substr(text.size() - 7), "FEDCBA\n");
    // One line for the count and 12 for the cells, the last one ended by a newline too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
}

TEST_F(PaletteFileTest, ShortFileKeepsTheCellsItDoesNotReach) {
    std::string text = "16\n";
    // Makes the texts 100010 to 100019. Read as hex, the last is 0x100019, which is 0x100010 + 9.
    for (int i = 0; i < 10; ++i) text += "1000" + std::to_string(10 + i) + "\n";
    std::string path = Write("short.pal", text);
    // Set in the array without drawing, so the pixel check below also shows that loading redraws
    // cells for which the file has no colour.
    for (int i = 10; i < 16; ++i) PaletteColors[i] = 0x222222 + i;
    ASSERT_TRUE(LoadPaletteFile(path));
    EXPECT_EQ(Palette, 16);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(PaletteColors[i], 0x100010 + i) << i;
    for (int i = 10; i < 16; ++i) EXPECT_EQ(PaletteColors[i], 0x222222 + i) << i;
    // Cell 12 is column 3, row 0 of the 7-pixel columns.
    EXPECT_EQ(*PaletteBuffer.At(21, 0) & 0xFFFFFF, uint32_t(0x222222 + 12));
    EXPECT_TRUE(shown.empty());
}

// The count in a file follows the same limits and rounding as a build, so 13 gives 16. A number
// with too many digits ends at the nearer limit and is no error, and leading blanks and a plus
// sign are accepted.
TEST_F(PaletteFileTest, CountIsClampedToTheColoursThereAre) {
    struct Case {
        const char* first;
        int palette;
    } cases[] = {
        {"0", 8}, {"1", 8}, {"-5", 8}, {"13", 16}, {"256", 256},
        {"1000", 256}, {"99999999999999999999", 256}, {"-99999999999999999999", 8}, {"  +12", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        BuildPaletteBar(form, 8, true);
        std::string path = Write("count.pal", std::string(c.first) + "\nABCDEF\n");
        shown.clear();
        ASSERT_TRUE(LoadPaletteFile(path));
        EXPECT_EQ(Palette, c.palette);
        EXPECT_EQ(PaletteColors[0], 0xABCDEF);
        EXPECT_EQ(PaletteColors[1], 0x00FFFF) << "the cell after the file's end keeps its colour";
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(PaletteFileTest, FileThatDoesNotStartWithANumberIsRefused) {
    // The byte order mark is a literal of its own because its last hex escape would otherwise take
    // in the 8 that follows. A lone minus sign is no number, even with an 8 on the next line.
    const char* texts[] = {"", "   \n\n", "abc\nFF0000\n", "#8\nFF0000\n", "\xEF\xBB\xBF" "8\nFF0000\n", "-\n8\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        BuildPaletteBar(form, 20, true);
        // Covers all 256 colours and not just the 20 shown: a refused file must leave no trace.
        std::vector<int> before = Colours();
        std::string path = Write("bad.pal", text);
        shown.clear();
        EXPECT_FALSE(LoadPaletteFile(path));
        ExpectOneBox("ErrOpenPal");
        EXPECT_EQ(Palette, 20);
        EXPECT_EQ(Colours(), before);
    }
}

TEST_F(PaletteFileTest, MissingFileIsReported) {
    EXPECT_FALSE(LoadPaletteFile(folder + "none.pal"));
    ExpectOneBox("ErrOpenPal");
    EXPECT_EQ(Palette, 8);
}

// A colour is a hex number with an optional 0x, after any white space. Text that is no such number
// ends the reading, but a number that is too long only uses up its cell: 123456789 leaves cell 1
// at 00FFFF, and 654321 goes to cell 2. In the last case ABCDEF is read, the G ends the reading,
// and 111111 is never reached.
TEST_F(PaletteFileTest, ColourLinesAreReadLikeTheirFormat) {
    struct Case {
        const char* colours;
        std::vector<int> expected;  // cells 0 to 3; the defaults are 000000, 00FFFF, 0000FF, FF00FF
    } cases[] = {
        {"ff8000\n0x00ff00\n  0X12\n\t7\n", {0xFF8000, 0x00FF00, 0x000012, 0x000007}},
        {"FF0000 00FF00 0000FF 123456", {0xFF0000, 0x00FF00, 0x0000FF, 0x123456}},  // any white space
        {"FF0000\nzz\n00FF00\n", {0xFF0000, 0x00FFFF, 0x0000FF, 0xFF00FF}},         // no number: the rest stay
        {"FF0000\n-1\n", {0xFF0000, 0x00FFFF, 0x0000FF, 0xFF00FF}},
        {"1FF0000\n123456789\n654321\n", {0xFF0000, 0x00FFFF, 0x654321, 0xFF00FF}},  // tag bits dropped; too long skipped
        {"FF0000\r\n00FF00\r\n", {0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF}},
        {"ABCDEFG\n111111\n", {0xABCDEF, 0x00FFFF, 0x0000FF, 0xFF00FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.colours)));
        BuildPaletteBar(form, 8, true);
        std::string path = Write("lines.pal", std::string("8\n") + c.colours);
        ASSERT_TRUE(LoadPaletteFile(path));
        EXPECT_EQ(std::vector<int>(PaletteColors, PaletteColors + 4), c.expected);
        // No case gives more than four colours, so the last cell must still have its default
        // white.
        EXPECT_EQ(PaletteColors[7], 0xFFFFFF);
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(PaletteFileTest, FailedSaveLeavesTheOldFile) {
    std::string readOnly = Write("old.pal", "old contents");
    SetFileAttributesW(Utf8ToWide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
    // A folder that already has the target's name, so no file can be written there.
    CreateDirectoryW(Utf8ToWide(folder + "sub").c_str(), nullptr);
    struct Case {
        std::string target;
        const char* why;
    } cases[] = {
        {readOnly, "read-only file"},
        {folder + "missing\\x.pal", "folder that is not there"},
        {folder + "sub", "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        shown.clear();
        EXPECT_FALSE(SavePaletteFile(c.target));
        ExpectOneBox("ErrSavePal");
    }
    // Must go before the fixture ends, because the folder around it can be removed only when
    // empty.
    RemoveDirectoryW(Utf8ToWide(folder + "sub").c_str());
    EXPECT_EQ(Read(readOnly), "old contents");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Utf8ToWide(folder + "*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // Only old.pal may be found. The entries for the folder itself and its parent are directories
    // and are not counted, and a leftover from a failed save would make the count 2.
    int files = 0;
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST_F(PaletteFileTest, SaveReplacesAnExistingFile) {
    // The old file has another count and other colours, so any of its text that remained would
    // show.
    std::string path = Write("over.pal", "3\n111111\n222222\n333333\n");
    ASSERT_TRUE(SavePaletteFile(path));
    EXPECT_EQ(Read(path), kDefaultEight);
}

TEST_F(PaletteFileTest, LoadCommandAsksForAFileAndRemembersIt) {
    std::string path = Write("cmd.pal", "12\n123456\n");
    PaletteDir = "C:\\earlier\\";
    PaletteFile = "C:\\earlier\\x.pal";
    // The first click is cancelled and the second accepted, which tests both outcomes against the
    // same earlier values.
    dialogs.answers = {{false, ""}, {true, path}};

    form->LoadPaletteClick(nullptr);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // Good only until the next click: the runner then appends to asked, which may move the
    // records.
    const FileDialogRequest& r = dialogs.asked[0];
    EXPECT_EQ(r.title, "Open Fast Palette");
    EXPECT_EQ(r.filter, "Fast Palettes (*.pal)|*.pal");
    EXPECT_EQ(r.defaultExt, "pal");
    EXPECT_EQ(r.initialDir, "C:\\earlier\\");
    EXPECT_EQ(r.helpContext, 1030);
    EXPECT_FALSE(r.forSave);
    EXPECT_EQ(PaletteDir, "C:\\earlier\\") << "cancelled: nothing changes";
    EXPECT_EQ(PaletteFile, "C:\\earlier\\x.pal");
    EXPECT_EQ(Palette, 8);

    form->LoadPaletteClick(nullptr);
    ASSERT_EQ(dialogs.asked.size(), 2u);
    // The folder is remembered with its closing backslash, as the fixture spells it.
    EXPECT_EQ(PaletteDir, folder);
    EXPECT_EQ(PaletteFile, path);
    EXPECT_EQ(Palette, 12);
    EXPECT_EQ(PaletteColors[0], 0x123456);
    EXPECT_TRUE(shown.empty());
}

TEST_F(PaletteFileTest, SaveCommandOffersTheLastFileAndWritesTheChosenOne) {
    std::string path = Path("saved.pal");
    PaletteDir = "C:\\earlier\\";
    PaletteFile = "C:\\earlier\\x.pal";
    dialogs.answers = {{false, ""}, {true, path}};

    form->SavePaletteClick(nullptr);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const FileDialogRequest& r = dialogs.asked[0];
    EXPECT_EQ(r.title, "Save Fast Palette");
    EXPECT_EQ(r.filter, "Fast Palettes (*.pal)|*.pal");
    EXPECT_EQ(r.defaultExt, "pal");
    EXPECT_EQ(r.initialDir, "C:\\earlier\\");
    // The last file used is offered as the name to save under.
    EXPECT_EQ(r.fileName, "C:\\earlier\\x.pal");
    EXPECT_EQ(r.helpContext, 1030);
    EXPECT_TRUE(r.forSave);
    EXPECT_EQ(PaletteDir, "C:\\earlier\\") << "cancelled: nothing changes";
    EXPECT_EQ(PaletteFile, "C:\\earlier\\x.pal");
    // A cancelled dialog must not create the file either.
    EXPECT_EQ(GetFileAttributesW(Utf8ToWide(path).c_str()), INVALID_FILE_ATTRIBUTES);

    form->SavePaletteClick(nullptr);
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(PaletteDir, folder);
    EXPECT_EQ(PaletteFile, path);
    // The bar still has the 8 default cells from the fixture, so that is the text to expect.
    EXPECT_EQ(Read(path), kDefaultEight);
    EXPECT_TRUE(shown.empty());
}

// Presses the Help button of this thread's system dialog of a title, from a
// timer while the dialog's own loop runs, then closes the dialog once a
// message box was asked for (or after a limit).
class HelpPresser {
public:
    // A timer without a window is dispatched to Tick by the message loop running on this thread,
    // here the dialog's own. Tick is given no pointer to the object and finds it through Active(),
    // so only one presser may exist at a time. The list of boxes is kept by reference and must
    // outlive the presser.
    HelpPresser(std::wstring title, const std::vector<Shown>& shown) : title_(std::move(title)), shown_(shown) {
        Active() = this;
        timer_ = SetTimer(nullptr, 0, 20, Tick);
    }
    ~HelpPresser() {
        KillTimer(nullptr, timer_);
        Active() = nullptr;
    }
    // pressed means that a visible Help button was found and clicked. closedInTime becomes true
    // only when a box was recorded before the limit.
    bool pressed = false, closedInTime = false;

private:
    static HelpPresser*& Active() {
        static HelpPresser* active = nullptr;
        return active;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (HelpPresser* p = Active()) p->Step();
    }
    // #32770 is the window class of system dialogs, and the title picks out the wanted one.
    // Returning FALSE ends the enumeration at the first match.
    static BOOL CALLBACK Match(HWND h, LPARAM l) {
        auto* self = reinterpret_cast<HelpPresser*>(l);
        wchar_t cls[16]{}, text[64]{};
        GetClassNameW(h, cls, 16);
        GetWindowTextW(h, text, 64);
        if (IsWindowVisible(h) && std::wstring(cls) == L"#32770" && self->title_ == text) {
            self->dialog_ = h;
            return FALSE;
        }
        return TRUE;
    }
    // Runs once per tick and takes one step at a time: wait for the dialog, click Help, wait for a
    // recorded box, then cancel. The dialog is looked up afresh each time, so no handle of a
    // closed window is used.
    void Step() {
        dialog_ = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), Match, reinterpret_cast<LPARAM>(this));
        if (!dialog_) return;
        // Only ticks that find the dialog are counted: 1500 ticks of 20 ms make the 30 seconds. At
        // the limit the dialog is cancelled anyway, so the test cannot wait in it forever.
        const bool limit = ++ticks_ > 1500;  // 30 seconds
        if (!pressed && !limit) {
            HWND help = GetDlgItem(dialog_, pshHelp);
            if (!help || !IsWindowVisible(help)) return;
            // Set before the click is sent, because SendMessageW returns only when the click has
            // been handled. A tick that arrives in a message loop run meanwhile must not press
            // again.
            pressed = true;
            SendMessageW(help, BM_CLICK, 0, 0);
            return;
        }
        if (shown_.empty() && !limit) return;
        closedInTime = !limit;
        // Posted and not sent, so that this timer call returns before the dialog acts on the
        // cancel.
        PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
    }

    std::wstring title_;
    const std::vector<Shown>& shown_;
    HWND dialog_ = nullptr;
    UINT_PTR timer_ = 0;
    int ticks_ = 0;
};

// The real system dialogs of Load Palette and Save Palette: their Help
// button goes the program's one way, which says that the help file is missing.
TEST_F(PaletteFileTest, HelpButtonsOfTheRealDialogsTakeTheProgramsHelpPath) {
    struct Case {
        const wchar_t* title;
        void (TMainForm::*command)(TObject*);
    } cases[] = {
        {L"Open Fast Palette", &TMainForm::LoadPaletteClick},
        {L"Save Fast Palette", &TMainForm::SavePaletteClick},
    };
    // Null brings in the real dialogs. The scripted runner is returned here and set again at the
    // end.
    FileDialogRunner* scripted = SetFileDialogRunner(nullptr);
    const std::string savedHelp = Application->HelpFile;
    // This file is never created, so asking for help has to end in a message that names it.
    Application->HelpFile = folder + "absent.hlp";
    PaletteDir = folder;
    PaletteFile.clear();
    const std::vector<int> before = Colours();
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.title));
        shown.clear();
        {
            // Must exist before the command, which returns only after the dialog has closed.
            // Leaving the block stops the timer before the next case starts its own.
            HelpPresser presser(c.title, shown);
            (form->*c.command)(nullptr);
            EXPECT_TRUE(presser.pressed) << "the dialog has its Help button";
            EXPECT_TRUE(presser.closedInTime);
        }
        EXPECT_EQ(shown.size(), 1u) << "one press, one answer";
        if (shown.empty()) continue;
        EXPECT_NE(shown[0].text.find(folder + "absent.hlp"), std::string::npos) << shown[0].text;
        EXPECT_EQ(shown[0].caption, LangText("Err"));
        EXPECT_EQ(PaletteFile, "") << "cancelled: nothing changes";
        EXPECT_EQ(Colours(), before);
    }
    Application->HelpFile = savedHelp;
    SetFileDialogRunner(scripted);
}

TEST_F(PaletteFileTest, ColourMenuRowsRunThePaletteCommands) {
    struct Case {
        const char* item;
        const char* title;
    } cases[] = {{"LoadPalette1", "Open Fast Palette"}, {"SavePalette1", "Save Fast Palette"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // No answers are scripted, so each click ends as cancelled. Clearing the list lets each
        // case expect exactly one request.
        dialogs.asked.clear();
        TMenuItem* item = form->Find<TMenuItem>(c.item);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->Enabled() && item->OnClick);
        item->OnClick(item);
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].title, c.title);
    }
}

// Start-up takes the count from Palette, builds the default colours and then loads the file named
// by DefPal, if there is one. The good file has a count and a single colour, so it changes the
// count from 48 to 20 and cell 0 to FEDCBA, while cell 1 still shows the default beneath.
TEST_F(PaletteFileTest, StartUpBuildsTheDefaultPaletteThenTheDefaultFile) {
    std::string good = Write("default.pal", "20\nFEDCBA\n");
    struct Case {
        std::string defPal;
        int palette;
        int cell0;
        bool boxShown;
        std::string defPalAfter;
    } cases[] = {
        {"", 48, 0x000000, false, ""},
        {good, 20, 0xFEDCBA, false, good},
        {folder + "none.pal", 48, 0x000000, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defPal);
        // Filler, so that the colours checked below must have been written by the set-up itself.
        std::fill(std::begin(PaletteColors), std::end(PaletteColors), 0x0BADBAD);
        Palette = 48;
        DefPal = c.defPal;
        shown.clear();
        startup::SetUpPaletteBar(form);
        EXPECT_EQ(Palette, c.palette);
        EXPECT_EQ(PaletteColors[0], c.cell0);
        EXPECT_EQ(PaletteColors[1], 0x00FFFF) << "the default palette is under the file's colours";
        // The build fills all 256 entries, although at most 48 cells are shown.
        EXPECT_EQ(PaletteColors[255], 0x0000FF);
        EXPECT_EQ(!shown.empty(), c.boxShown);
        if (c.boxShown) ExpectOneBox("ErrOpenPal");
        // A default file that cannot be loaded is dropped from the setting, and one that loads is
        // kept.
        EXPECT_EQ(DefPal, c.defPalAfter);
        EXPECT_EQ(PaletteBuffer.Height(), 64);
    }
}

}  // namespace
