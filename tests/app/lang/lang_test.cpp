/*
 * Drives the language loader through real packed files: each fixture test points the program at a
 * folder of its own, packs a text into it, loads it into the global Lang object and reads the
 * result back through LangText, the message box hook or the captions of live forms. A load has two
 * results, the message tables and an unpacked copy in the temp folder, and the form sections are
 * read from the latter. Forms must therefore exist before their section is applied. The tests
 * share process-wide globals, so the fixture saves them first and puts them back last. Three tests
 * work without the fixture, and two of these compare the shipped file and the program's sources
 * with English.txt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "application.h"
#include "combo_box.h"
#include "form.h"
#include "label.h"
#include "lang/lang.h"
#include "lang/lang_codec.h"
#include "shell/main_form.h"
#include "panel.h"
#include "shell/program_folder.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "test_data.h"

namespace {

// One message box call as the hook saw it. The fields stand in the order of the hook's arguments,
// because the entries are built by brace initialization.
struct Shown {
    std::string text, caption;
    UINT flags;
};

// Asks for the attributes instead of opening the file, so a file another handle holds open still
// counts as present.
bool FileExists(const std::string& path) {
    return GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Truncates, so a test can write one name again and again with new contents. Binary mode keeps a
// 0x0A byte from growing into a CR LF pair, which would shift the packed data. An empty vector
// leaves an empty file, which is one of the damaged cases.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A program folder of its own with language files made by the packer; the
// language object, the setting and the message box are put back afterwards.
struct LangFixture : ::testing::Test {
    // Ends in a backslash; file names are appended to it directly.
    std::string folder;
    // The old values are taken by member initializers, which run before the constructor body
    // replaces the globals. Moving them into the body after SetProgramFolder or new TLang would
    // save the test's own values.
    std::string oldFolder = ProgramFolder();
    std::string oldLanguage = Language;
    TLang* oldLang = Lang;
    std::vector<std::string>* oldKeys = MessageKeys;
    std::vector<std::string>* oldTexts = MessageTexts;
    std::vector<std::string>* oldNames = LanguageNames;
    std::vector<Shown> shown;
    LangMessageBoxFunc oldBox;

    LangFixture() {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        // The process id keeps test programs that run at the same time out of each other's folder.
        // Tests within one process use the same name in turn, which works because the destructor
        // empties and removes the folder.
        folder = WideToUtf8(temp) + "qxlangtest" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr);
        SetProgramFolder(folder);
        Lang = new TLang;
        // The hook records the call instead of opening a box that would wait for a user. It
        // captures this, so the destructor has to put the old function back before the fixture is
        // gone.
        oldBox = SetLangMessageBoxFunc([this](const std::string& t, const std::string& c, UINT f) {
            shown.push_back({t, c, f});
            return IDOK;
        });
    }
    ~LangFixture() override {
        // Lang goes first, while the globals still belong to the test: its destructor also removes
        // the unpacked temp file. Putting the saved pointers back afterwards makes them the final
        // values, whatever the destructor did to the globals.
        delete Lang;
        Lang = oldLang;
        MessageKeys = oldKeys;
        MessageTexts = oldTexts;
        LanguageNames = oldNames;
        Language = oldLanguage;
        SetLangMessageBoxFunc(oldBox);
        SetProgramFolder(oldFolder);
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(Utf8ToWide(folder + "*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            // The pattern also finds "." and "..", for which DeleteFileW just fails; the result is
            // ignored. The folder has to be empty, and the search handle closed, before
            // RemoveDirectoryW can remove it.
            do DeleteFileW(Utf8ToWide(folder + WideToUtf8(found.cFileName)).c_str());
            while (FindNextFileW(h, &found));
            FindClose(h);
        }
        RemoveDirectoryW(Utf8ToWide(folder).c_str());
    }

    // Takes the name without its extension, the same form LoadLanguageFile expects. Pack throws
    // for a text shorter than its own table and codes, so short texts go through WithPadding
    // first.
    void WriteLanguage(const std::string& name, const std::string& text) {
        WriteBytes(folder + name + ".lng", LangCodec::Pack(text));
    }
};

// A file that cannot be opened gives an empty string, not an error, which is why callers assert
// that the result is not empty. Binary mode keeps line ends as they are on disk, so texts can be
// compared byte for byte.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A text long enough that the packer's table fits inside it.
std::string WithPadding(const std::string& text) {
    // The leading line break ends whatever line came before, and the semicolon makes the filler a
    // comment, so no entry is added. One letter repeated 200 times gets a short code and leaves
    // room for the table.
    return text + "\n; " + std::string(200, 'p') + "\n";
}

// The section header is indented and in lower case here and is still found. "Open" also stands in
// an earlier section, with a text that would show up if sections were mixed.
TEST_F(LangFixture, MessagesAreReadAsTheFileSays) {
    WriteLanguage("Test", WithPadding(
        "[Other]\nOpen=not a message\n"
        "  [messages]  \n"
        "; a comment line\n"
        "\n"
        "  Open  =   Open an image  \n"
        "Blank=@padded@\n"
        "Empty=\n"
        "Twice=first\n"
        "Twice=second\n"
        "lower=lower case key\n"
        "a line without an equals sign\n"
        "Sum=a=b\n"
        "[Next]\n"
        "After=not a message either\n"));
    LoadLanguageFile(Lang, "Test");
    EXPECT_TRUE(shown.empty());
    // A line without '=' is kept under the empty key. The comment line stands earlier and has no
    // '=' either; as the first of a key wins, reading "" as the later line shows that the comment
    // was dropped. In "Blank", '@' turns into a blank after trimming, so a text can begin or end
    // with one.
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"Open", "Open an image"},
        {"Blank", " padded "},
        {"Empty", "Empty"},          // nothing after '=': the key itself
        {"Twice", "first"},          // the first of a key wins
        {"lower", "lower case key"},
        {"Lower", "Lower"},          // keys match with their case
        {"Sum", "a=b"},              // split at the first '=' only
        {"", "a line without an equals sign"},
        {"After", "After"},          // the section ends at the next '['
        {"Missing", "Missing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LangText(c.key), c.text) << c.key;
        // Starts with other contents, so a call that left the string alone or appended to it would
        // fail.
        std::string out = "junk";
        LangText(c.key, &out);
        EXPECT_EQ(out, c.text) << c.key;
    }
    EXPECT_EQ(LangText(std::string("Open")), "Open an image");
}

// Lines in UTF-8 are taken as they are, others are read in the ANSI code
// page; both come out as UTF-8, and characters beyond ASCII are never blanks.
TEST_F(LangFixture, MessagesBeyondAsciiComeOutAsUtf8) {
    // The last entry is written as single bytes: 0xE9 followed by 't' is not valid UTF-8, which
    // sends that line down the ANSI path, while the two lines above it are valid UTF-8.
    WriteLanguage("Test", WithPadding(
        "[Messages]\n"
        "Größe=Größe ändern…\n"
        "Kanji=画像を開く\n"
        "\xE9t\xE9=\xC9t\xE9 \xE0 la plage\n"));
    LoadLanguageFile(Lang, "Test");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(LangText("Größe"), "Größe ändern…");
    EXPECT_EQ(LangText("Kanji"), "画像を開く");
    // The bytes stand for these letters in code page 1252; under another ANSI code page the same
    // line gives other characters, so nothing is expected there.
    if (GetACP() == 1252) EXPECT_EQ(LangText("été"), "Été à la plage");
}

TEST_F(LangFixture, FileWithoutMessagesEmptiesTheTable) {
    WriteLanguage("Full", WithPadding("[Messages]\nOpen=Open it\n"));
    WriteLanguage("Bare", WithPadding("[Translations]\n>Form=MainForm\n"));
    LoadLanguageFile(Lang, "Full");
    EXPECT_EQ(LangText("Open"), "Open it");
    // A load that succeeds replaces the table, it does not merge into it: "Open" from the first
    // file has to be gone, although the second file has no messages section at all.
    LoadLanguageFile(Lang, "Bare");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(MessageKeys->empty());
    EXPECT_EQ(LangText("Open"), "Open");
}

// Without a language the built-in English texts serve; a key English lacks
// too is shown as it is.
TEST(LangTextWithoutLanguage, GivesTheBuiltInEnglishTextOrTheKey) {
    // No fixture here, so the test saves and restores the globals itself. It uses EXPECT and not
    // ASSERT in between, because an early return would leave null pointers behind for the tests
    // that follow.
    TLang* saved = Lang;
    std::vector<std::string>* keys = MessageKeys;
    std::vector<std::string>* texts = MessageTexts;
    Lang = nullptr;
    MessageKeys = MessageTexts = nullptr;
    EXPECT_EQ(LangText("NoTOD"), "The tips file %s could not be opened.");
    EXPECT_EQ(LangText("Err"), "Error");
    EXPECT_EQ(LangText(std::string("HelpFile")), "QUILLX.HLP");
    EXPECT_EQ(LangText("No such key anywhere"), "No such key anywhere");
    Lang = saved;
    MessageKeys = keys;
    MessageTexts = texts;
}

// The texts built into the program are those of English.txt, key by key.
TEST_F(LangFixture, BuiltInEnglishIsTheEnglishFilesMessages) {
    const std::string source = ReadText(SourcePath("app/lang/English.txt"));
    ASSERT_FALSE(source.empty());
    WriteLanguage("English", source);
    LoadLanguageFile(Lang, "English");
    // Copies, because the tables themselves are cleared below and the loop still needs their
    // contents.
    const std::vector<std::string> keys = *MessageKeys, texts = *MessageTexts;
    ASSERT_GT(keys.size(), 100u);
    MessageKeys->clear();
    MessageTexts->clear();
    // With an empty table every key reads as the file says.
    std::set<std::string> seen;
    // Skips what LangText would not return: lines without a key, empty texts and later duplicates.
    // The insert comes last in the condition, so a key whose first text is empty is not marked as
    // seen and a later text for it is still compared.
    for (size_t i = 0; i < keys.size(); ++i)
        if (!keys[i].empty() && !texts[i].empty() && seen.insert(keys[i]).second)
            EXPECT_EQ(LangText(keys[i]), texts[i]) << keys[i];
}

// A language file that lacks keys (or leaves their texts empty) gets English
// for them and keeps its own texts for the rest.
TEST_F(LangFixture, KeysTheLanguageLacksReadInEnglish) {
    // Covers both ways to lack a text: NoTOD is there with nothing after '=', NoMem is not there
    // at all.
    WriteLanguage("Partial", WithPadding("[Messages]\nErr=Fehler\nNoTOD=\n"));
    LoadLanguageFile(Lang, "Partial");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(LangText("Err"), "Fehler");
    EXPECT_EQ(LangText("NoTOD"), "The tips file %s could not be opened.");
    EXPECT_EQ(LangText("NoMem"), "There is not enough memory for this image.");
    LangMessageBox("NoTOD", "Err", MB_ICONEXCLAMATION);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The tips file %s could not be opened.");
    EXPECT_EQ(shown[0].caption, "Fehler");
}

// A text's "%s" takes a name; a translation that lost it still names it.
TEST_F(LangFixture, TextsWithANameTakeItInTheirPlace) {
    WriteLanguage("Named", WithPadding("[Messages]\nErr=Fehler\nNoTOD=Keine Tipps.\nErrOpenImg=Bild %s fehlt\n"));
    LoadLanguageFile(Lang, "Named");
    // The second text has no "%s", so the name is added in parentheses at its end. The third key
    // is missing from the file, and the name goes into the English text instead.
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {
        {"ErrOpenImg", "Bild C:\\Pictures\\a.png fehlt"},
        {"NoTOD", "Keine Tipps. (C:\\Pictures\\a.png)"},
        {"NoTips", "The tips file C:\\Pictures\\a.png holds no tips."},  // English for a key it lacks
    };
    for (const Case& c : cases) EXPECT_EQ(LangTextWith(c.key, "C:\\Pictures\\a.png"), c.expected) << c.key;
    shown.clear();
    LangMessageBoxWith("ErrOpenImg", "x.gif", "Err", MB_ICONEXCLAMATION);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Bild x.gif fehlt");
    EXPECT_EQ(shown[0].caption, "Fehler");
}

TEST_F(LangFixture, MessageBoxShowsBothKeysTranslated) {
    WriteLanguage("Test", WithPadding("[Messages]\nAsk=Really?\nQ=Question\n"));
    LoadLanguageFile(Lang, "Test");
    // Answers IDNO where the fixture's hook answers IDOK, to show that the caller gets the hook's
    // own result. The function returned here can be dropped: oldBox still holds the one from
    // before the fixture.
    SetLangMessageBoxFunc([this](const std::string& t, const std::string& c, UINT f) {
        shown.push_back({t, c, f});
        return IDNO;
    });
    EXPECT_EQ(LangMessageBox("Ask", "Q", MB_YESNO), IDNO);
    EXPECT_EQ(LangMessageBox("NoSuchKey", "Q", MB_OK), IDNO);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Really?");
    EXPECT_EQ(shown[0].caption, "Question");
    EXPECT_EQ(shown[0].flags, UINT(MB_YESNO));
    EXPECT_EQ(shown[1].text, "NoSuchKey");
}

// Without any language the box is in English and names the file once.
TEST_F(LangFixture, MissingFileWithNoLanguageSaysSoInEnglishAndNamesTheFile) {
    // No file of that name was written, and the new Lang object has loaded nothing yet, so the box
    // has no language texts to draw on.
    LoadLanguageFile(Lang, "Nowhere");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "The language file could not be read. The program goes on with the texts it had, in English where it "
              "had none:\r\n\r\n" +
                  folder + "Nowhere.lng");
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].flags, UINT(MB_ICONEXCLAMATION));
    EXPECT_TRUE(Lang->TempName.empty());
}

// Without any language text the forms get the built-in English sections.
TEST_F(LangFixture, FormsGetTheBuiltInEnglishWhenNoLanguageCouldBeRead) {
    LoadLanguageFile(Lang, "Nowhere");
    ASSERT_TRUE(Lang->TempName.empty());
    auto* form = new TForm(Application);
    form->Name = "AskLevelForm";
    // Owned by the form, so deleting the form at the end frees the label too.
    auto* expert = new TLabel(form);
    expert->Name = "ExpertBtn";
    expert->SetCaption("Expert");
    TranslateForm(Lang, "[AskLevelForm]");
    EXPECT_EQ(form->Caption(), "Set QX user level");
    EXPECT_EQ(expert->Caption(), "&Expert");
    delete form;
}

TEST_F(LangFixture, DamagedFilesAreReportedAndTheOldLanguageStays) {
    // The text and the caption of the error box are themselves messages. Giving them odd
    // translations here shows that a failed load still reports in the language that was loaded
    // before.
    const std::string good = WithPadding(
        "[Messages]\nCan't Load Language File=Bad language file\nError=Trouble\nOpen=Open it\n"
        "[Small]\nLab.Caption=From the old file\n");
    WriteLanguage("Good", good);
    const std::vector<uint8_t> packed = LangCodec::Pack(std::string(300, 'q') + "[Messages]\nOpen=Other\n");
    std::vector<uint8_t> lyingLength = packed;
    // The length is stored low byte first, so this is its highest byte and the file now claims at
    // least 1 GiB of text.
    lyingLength[3] = 0x40;
    std::vector<uint8_t> lyingShort = packed;  // more text than the codes hold
    // The text has 322 characters, 0x0142, so the two low bytes hold the whole length. Adding 64
    // gives 386, 0x0182, which is stored as 0x82, 0x01.
    const uint32_t more = (uint32_t(packed[0]) | uint32_t(packed[1]) << 8) + 64;
    lyingShort[0] = uint8_t(more);
    lyingShort[1] = uint8_t(more >> 8);
    std::vector<uint8_t> badTable = packed;
    badTable[4] = 12;  // shortest code longer than a byte
    // The over-full table asks for three codes of one bit, where just two exist. In the last two
    // entries 0, 0, 0, 4 is 4 << 24, or 64 MiB, while two data bytes at one bit for each character
    // allow no more than 16.
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        {1, 0},
        std::vector<uint8_t>(packed.begin(), packed.begin() + long(packed.size() / 2)),
        lyingLength,
        lyingShort,
        badTable,
        {200, 0, 0, 0, 1, 3, 'a', 'b', 'c'},  // over-full table
        {0xFF, 0xFF, 0xFF, 0xFF, 0, 'A'},
        {0, 0, 0, 4, 0, '\n'},  // six bytes claiming 64 MiB of line ends
        {0, 0, 0, 4, 0, 'A', 0, 0, 0, 0},
    };
    auto* form = new TForm(Application);
    form->Name = "Small";
    auto* lab = new TLabel(form);
    lab->Name = "Lab";
    LoadLanguageFile(Lang, "Good");
    const std::string temp = Lang->TempName;
    // Each round relies on the one before having changed nothing: the good file is loaded once,
    // ahead of the loop, and its texts and temp file must survive all the failures in a row.
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        WriteBytes(folder + "Bad.lng", damaged[i]);
        shown.clear();
        LoadLanguageFile(Lang, "Bad");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "Bad language file\r\n\r\n" + folder + "Bad.lng");
        EXPECT_EQ(shown[0].caption, "Trouble");
        EXPECT_EQ(shown[0].flags, UINT(MB_ICONEXCLAMATION));
        EXPECT_EQ(LangText("Open"), "Open it");
        EXPECT_EQ(Lang->TempName, temp);
        EXPECT_TRUE(FileExists(temp));
        // Cleared so that the caption checked below must come from this round's TranslateForm,
        // which needs the old temp file to be readable still.
        lab->SetCaption("");
        TranslateForm(Lang, "[Small]");
        EXPECT_EQ(lab->Caption(), "From the old file");
    }
    delete form;
}

TEST_F(LangFixture, UnpackedTextLivesInTheTempFolderUntilReloadOrShutdown) {
    const std::string text = WithPadding("[Messages]\nOpen=Open it\n");
    WriteLanguage("Test", text);
    LoadLanguageFile(Lang, "Test");
    const std::string first = Lang->TempName;
    wchar_t wideTemp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, wideTemp);
    const std::string temp = WideToUtf8(wideTemp);
    // rfind with position 0 can match at the very start only, so this tests for a prefix.
    ASSERT_EQ(first.rfind(temp, 0), 0u) << first;
    EXPECT_EQ(first.substr(temp.size(), 3), "QXL");  // GetTempFileName keeps three letters of the prefix
    std::ifstream in(std::filesystem::path(first), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), text);
    // Must be closed before the next load: Windows does not delete a file that this stream still
    // holds open, and the first temp file is expected to be gone.
    in.close();

    LoadLanguageFile(Lang, "Test");
    const std::string second = Lang->TempName;
    // The second load makes a new file and removes the old one, so a reload of the same language
    // still changes the name.
    EXPECT_NE(second, first);
    EXPECT_FALSE(FileExists(first));
    EXPECT_TRUE(FileExists(second));
    delete Lang;
    Lang = nullptr;
    EXPECT_FALSE(FileExists(second));
    // Gives the rest of the fixture a live object again, as every other test leaves one for the
    // destructor to delete.
    Lang = new TLang;
}

TEST_F(LangFixture, TempFileThatCannotBeMadeIsReported) {
    WriteLanguage("Test", WithPadding("[Messages]\nOpen=Open it\nCantSaveLngFile=No temp\nErr=Oops\n"));
    LoadLanguageFile(Lang, "Test");
    const std::string temp = Lang->TempName;
    WriteLanguage("Other", WithPadding("[Messages]\nOpen=Other\n"));
    // Both variables are changed because GetTempPath looks at TMP first and at TEMP next. It does
    // not check that the folder exists, so the failure comes when the temp file is to be created
    // there.
    wchar_t tmp[1024] = {}, tempVar[1024] = {};
    DWORD hadTmp = GetEnvironmentVariableW(L"TMP", tmp, 1024);
    DWORD hadTemp = GetEnvironmentVariableW(L"TEMP", tempVar, 1024);
    const std::string nowhere = folder + "no such folder";
    SetEnvironmentVariableW(L"TMP", Utf8ToWide(nowhere).c_str());
    SetEnvironmentVariableW(L"TEMP", Utf8ToWide(nowhere).c_str());
    LoadLanguageFile(Lang, "Other");
    // Restored before the first ASSERT, which could leave the function early and hand later tests
    // a broken temp folder. A count of 0 means the variable was not set, and passing null removes
    // it again.
    SetEnvironmentVariableW(L"TMP", hadTmp ? tmp : nullptr);
    SetEnvironmentVariableW(L"TEMP", hadTemp ? tempVar : nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "No temp");
    EXPECT_EQ(shown[0].caption, "Oops");
    EXPECT_EQ(LangText("Open"), "Open it");
    EXPECT_EQ(Lang->TempName, temp);
    EXPECT_TRUE(FileExists(temp));
}

// A small form: a label, a combo box and a panel that owns a label of its own.
struct SmallForm {
    // The initializers run in the order of declaration, so each owner is there before what it
    // owns. The inner label belongs to the panel, not to the form, and is therefore reached as
    // Pan.Inner. Deleting the form frees them all.
    TForm* form = new TForm(Application);
    TLabel* lab = new TLabel(form);
    TComboBox* combo = new TComboBox(form);
    TPanel* panel = new TPanel(form);
    TLabel* inner = new TLabel(panel);
    SmallForm() {
        form->Name = "LangTestForm";
        form->SetCaption("Form caption");
        lab->Name = "Lab";
        lab->SetCaption("Label caption");
        combo->Name = "Combo";
        combo->SetItems({"one", "two"});
        // Not the first item, so a test can see that new items move the selection back to 0.
        combo->SetItemIndex(1);
        panel->Name = "Pan";
        inner->Name = "Inner";
        inner->SetCaption("Inner caption");
    }
    ~SmallForm() { delete form; }
};

TEST_F(LangFixture, TranslateFormAppliesItsSection) {
    WriteLanguage("Test", WithPadding(
        "[Messages]\n"
        "[LangTestForm]\n"
        "Caption=Translated form\n"
        "; Lab.Caption=commented out\n"
        "lab.caption=Translated label   \n"
        "Lab.Hint=@Hint with blanks@\n"
        "Lab.Tag=42\n"
        "Lab.Left=not a number\n"
        "Lab.NoSuchProperty=ignored\n"
        "NoSuchControl.Caption=ignored\n"
        " Pan . Inner . Caption = Nested\n"
        "Combo.Items=Alpha|Beta|Gamma\n"
        "a line without an equals sign\n"
        "[Translations]\n"
        "Lab.Caption=belongs to another section\n"));
    LoadLanguageFile(Lang, "Test");
    {
        // Lives in a block of its own, so that this form is gone before the next one with the same
        // name is made.
        SmallForm g;
        // Section names must match exactly, while the names inside a section need not:
        // "lab.caption" finds Lab in the part below.
        TranslateForm(Lang, "[langtestform]");  // sections match with their case
        EXPECT_EQ(g.form->Caption(), "Form caption");
        TranslateForm(Lang, "[NoSection]");
        EXPECT_EQ(g.form->Caption(), "Form caption");
    }
    SmallForm f;
    // A known value, so the entry "Lab.Left=not a number" can be seen to leave the position alone.
    f.lab->SetLeft(7);
    TranslateForm(Lang, "[LangTestForm]");
    EXPECT_EQ(f.form->Caption(), "Translated form");
    EXPECT_EQ(f.lab->Caption(), "Translated label");
    EXPECT_EQ(f.lab->Hint, " Hint with blanks ");
    EXPECT_EQ(f.lab->Tag, 42);
    EXPECT_EQ(f.lab->Left(), 7);
    EXPECT_EQ(f.inner->Caption(), " Nested");  // only the value's end is trimmed
    EXPECT_EQ(f.combo->Items(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(f.combo->ItemIndex(), 0);
    // The target form is forgotten when the section is done. The form may be deleted at any time,
    // and a later entry must not reach it through an old pointer.
    EXPECT_EQ(Lang->Current, nullptr);
}

TEST_F(LangFixture, EntriesAsTheyApplyOneByOne) {
    SmallForm f;
    auto* other = new TForm(Application);
    other->Name = "LangOtherForm";
    auto* otherLab = new TLabel(other);
    otherLab->Name = "Lab";
    // The rows run in order, and each works on the target the rows before it left. A name that
    // starts with '>' picks the form, without regard to the case of the value; an unknown form
    // leaves no target, so the entries after it are lost. Both forms own a label named Lab, so the
    // target alone decides which one changes.
    struct Case {
        const char* name;
        const char* value;
        TControl* control;       // what to look at afterwards
        const char* caption;  // its caption then
    } cases[] = {
        {"Lab.Caption", "before any target", f.lab, "Label caption"},
        {">Form", "langtestform", nullptr, nullptr},
        {"Lab.Caption", "First", f.lab, "First"},
        {"Lab.Caption", "", f.lab, "First"},  // an empty value changes nothing
        {"Lab.Caption", "@", f.lab, " "},
        {">Form", "NoSuchForm", nullptr, nullptr},
        {"Lab.Caption", "lost", f.lab, " "},
        {"Caption", "lost too", f.form, "Form caption"},
        {">", "LangOtherForm", nullptr, nullptr},
        {"Lab.Caption", "Other", otherLab, "Other"},
        {"Lab.Caption.Extra", "too deep", otherLab, "Other"},
        {"Caption", "Other form", other, "Other form"},
    };
    Lang->Current = nullptr;
    for (const Case& c : cases) {
        ApplyEntry(Lang, c.name, c.value);
        // Rows that only pick a form have no control to look at.
        if (c.control) {
            EXPECT_EQ(c.control->Caption(), c.caption) << c.name << "=" << c.value;
        }
    }
    // The first form's label still has the blank from "@", so the entries meant for the second
    // form did not reach it.
    EXPECT_EQ(f.lab->Caption(), " ");
    delete other;
}

TEST_F(LangFixture, ComboBoxItemsEntryKeepsTheListAndSelectsTheFirst) {
    SmallForm f;
    // Sets the target directly, as a '>' entry would by name.
    Lang->Current = f.form;
    // The value is split at '|'. An empty part at the start or in the middle is an item, but a bar
    // at the very end adds none: "a||b|" gives "a", "" and "b". '@' becomes a blank inside each
    // item.
    struct Case {
        const char* value;
        std::vector<std::string> items;
        int index;
    } cases[] = {
        {"Small|Medium|Large", {"Small", "Medium", "Large"}, 0},
        {"One", {"One"}, 0},
        {"a||b|", {"a", "", "b"}, 0},
        {"|x", {"", "x"}, 0},
        {"Novice@level|Expert@level", {"Novice level", "Expert level"}, 0},
    };
    for (const Case& c : cases) {
        ApplyEntry(Lang, "Combo.Items", c.value);
        EXPECT_EQ(f.combo->Items(), c.items) << c.value;
        EXPECT_EQ(f.combo->ItemIndex(), c.index) << c.value;
    }
}

TEST_F(LangFixture, LoadLanguageAppliesTranslationsAndDoesNothingWithoutALanguage) {
    SmallForm f;
    WriteLanguage("Test", WithPadding("[Messages]\nOpen=Open it\n[Translations]\n>Form=LangTestForm\nLab.Caption=Loaded\n"));
    // An empty setting means no language: no file is looked for, so there is neither a box nor a
    // temp file.
    Language = "";
    LoadLanguage();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(Lang->TempName.empty());
    EXPECT_EQ(f.lab->Caption(), "Label caption");
    Language = "Test";
    // The form was made before this call, so the '>Form' entry can find it by name.
    LoadLanguage();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(LangText("Open"), "Open it");
    EXPECT_EQ(f.lab->Caption(), "Loaded");
}

TEST_F(LangFixture, LanguageNamesFromTheFilesFound) {
    // The folder and the last extension are cut off, then the first letter is made upper case and
    // the rest lower. Only the last dot counts, so "Pig.Latin.lng" keeps its first one and becomes
    // "Pig.latin".
    struct Case {
        const char* file;
        const char* name;
    } cases[] = {
        {"ENGLISH.LNG", "English"},
        {"german.lng", "German"},
        {"C:\\Program Files\\QX\\fRENCH.lng", "French"},
        {"x.lng", "X"},
        {"Pig.Latin.lng", "Pig.latin"},
    };
    for (const Case& c : cases) {
        LanguageNames->clear();
        AddLanguageName(c.file);
        ASSERT_EQ(LanguageNames->size(), 1u);
        EXPECT_EQ(LanguageNames->front(), c.name);
    }

    LanguageNames->clear();
    // The names alone matter here, so each file holds just four zero bytes. The .txt file must not
    // be listed, and the extension is matched in either case.
    for (const char* file : {"ENGLISH.LNG", "dutch.lng", "readme.txt", "Basque.lng", "afrikaans.LNG"})
        WriteBytes(folder + file, {0, 0, 0, 0});
    startup::FillLanguageList(nullptr);
    // Sorted without regard to case, whatever order the folder lists them in.
    EXPECT_EQ(*LanguageNames, (std::vector<std::string>{"Afrikaans", "Basque", "Dutch", "English"}));
}

// The folder of the running test program, not ProgramFolder(), which the fixture redirects. The
// returned length leaves out the closing zero, so it bounds the view exactly.
std::string ExecutableFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return CutToProgramFolder(WideToUtf8(std::wstring_view(path, n)));
}

// The English file ships beside the program and unpacks to its source text.
TEST(EnglishLanguage, ShippedFileMatchesItsSource) {
    const std::string source = ReadText(SourcePath("app/lang/English.txt"));
    ASSERT_FALSE(source.empty());
    std::ifstream in(std::filesystem::path(ExecutableFolder() + "English.lng"), std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LangCodec::Unpack(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()), source);
}

// Every message box the program shows names a key of English.txt, so that a
// user never reads a bare key.
TEST(EnglishLanguage, EveryMessageBoxKeyHasAText) {
    const std::string english = ReadText(SourcePath("app/lang/English.txt"));
    ASSERT_FALSE(english.empty());
    std::set<std::string> defined;
    std::istringstream lines(english);
    // Takes the text before the first '=' of each line, in whatever section and without trimming,
    // so a key has to start at the beginning of its line.
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos && eq > 0) defined.insert(line.substr(0, eq));
    // Group 1 is the text key and group 2 the caption key, when that is a literal as well. \s also
    // matches line breaks, so a call wrapped after the comma is found. A call whose first argument
    // is not a literal is not matched.
    const std::regex call(R"re(LangMessageBox\("(\w+)"(?:,\s*"(\w+)")?)re");
    int calls = 0;
    for (const char* folder : {"app", "tools", "filters"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(SourcePath(folder))) {
            if (entry.path().extension() != ".cpp") continue;
            const std::string text = ReadText(entry.path().string());
            for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
                ++calls;
                for (int group : {1, 2})
                    if ((*m)[group].matched)
                        EXPECT_TRUE(defined.count((*m)[group].str())) << (*m)[group].str() << " in " << entry.path();
            }
        }
    // Without this the test would pass with nothing checked if the search found no calls.
    EXPECT_GT(calls, 10) << "the sources were found";
}

// Every text of the main window comes from English.txt: marking each value of
// its "[Translations]" entries must mark every caption and hint shown.
TEST_F(LangFixture, EveryMainWindowTextComesFromTheEnglishFile) {
    const std::string source = ReadText(SourcePath("app/lang/English.txt"));
    ASSERT_FALSE(source.empty());
    std::string marked;
    bool inTranslations = false;
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(start, end - start);
        // A header line switches the flag on or off. Comparing just the start of the line lets a
        // carriage return at its end do no harm.
        if (!line.empty() && line[0] == '[') inTranslations = line.rfind("[Translations]", 0) == 0;
        const size_t eq = line.find('=');
        // Lines that start with '>' are left alone, since a mark there would change the name of
        // the form they pick and every entry below would be lost. An entry "File1.Caption=&File"
        // becomes "File1.Caption=#&File".
        if (inTranslations && eq != std::string::npos && line[0] != '>' && line[0] != ';')
            line.insert(eq + 1, "#");
        marked += line + "\n";
        start = end + 1;
    }
    WriteLanguage("Marked", marked);
    // Has to exist before LoadLanguage, which applies the entries to forms that are already there.
    ScopedMainForm form;
    Language = "Marked";
    LoadLanguage();
    EXPECT_TRUE(shown.empty());
    int texts = 0;
    for (TComponent* c : form->Components()) {
        const std::string name = c->Name;
        // Components of other kinds are passed over, and separators have no text to translate.
        // substr(0, 1) of an empty caption is an empty string, so a missing text fails the
        // comparison and does not throw.
        if (auto* item = dynamic_cast<TMenuItem*>(c)) {
            if (item->IsSeparator()) continue;
            EXPECT_EQ(item->Caption().substr(0, 1), "#") << name;
            ++texts;
        } else if (auto* button = dynamic_cast<TToolbarButton97*>(c)) {
            EXPECT_EQ(button->Caption().substr(0, 1), "#") << name;
            EXPECT_EQ(button->Hint.substr(0, 1), "#") << name;
            ++texts;
        } else if (auto* bar = dynamic_cast<TToolbar97*>(c)) {
            EXPECT_EQ(bar->Caption().substr(0, 1), "#") << name;
            ++texts;
        }
    }
    // Guards against a form with few or no components, for which the loop would have checked next
    // to nothing.
    EXPECT_GT(texts, 100);

    // The real texts come back with the real file.
    WriteBytes(folder + "English.lng", LangCodec::Pack(source));
    // A second load over the marked texts: the marks have to be overwritten, which one menu
    // caption and one button hint stand for.
    Language = "English";
    LoadLanguage();
    EXPECT_EQ(form->Find<TMenuItem>("File1")->Caption(), "&File");
    EXPECT_EQ(form->Find<TToolbarButton97>("NewBtn")->Hint, "New image");
}

}  // namespace
