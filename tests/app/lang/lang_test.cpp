#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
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

struct Shown {
    std::wstring text, caption;
    UINT flags;
};

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A program folder of its own with language files made by the packer; the
// language object, the setting and the message box are put back afterwards.
struct LangFixture : ::testing::Test {
    std::wstring folder;
    std::wstring oldFolder = ProgramFolder();
    std::wstring oldLanguage = Language;
    TLang* oldLang = Lang;
    std::vector<std::wstring>* oldKeys = MessageKeys;
    std::vector<std::wstring>* oldTexts = MessageTexts;
    std::vector<std::wstring>* oldNames = LanguageNames;
    std::vector<Shown> shown;
    LangMessageBoxFunc oldBox;

    LangFixture() {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        folder = std::wstring(temp) + L"qxlangtest" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        SetProgramFolder(folder);
        Lang = new TLang;
        oldBox = SetLangMessageBoxFunc([this](const std::wstring& t, const std::wstring& c, UINT f) {
            shown.push_back({t, c, f});
            return IDOK;
        });
    }
    ~LangFixture() override {
        delete Lang;
        Lang = oldLang;
        MessageKeys = oldKeys;
        MessageTexts = oldTexts;
        LanguageNames = oldNames;
        Language = oldLanguage;
        SetLangMessageBoxFunc(oldBox);
        SetProgramFolder(oldFolder);
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do DeleteFileW((folder + found.cFileName).c_str());
            while (FindNextFileW(h, &found));
            FindClose(h);
        }
        RemoveDirectoryW(folder.c_str());
    }

    void WriteLanguage(const std::wstring& name, const std::string& text) {
        WriteBytes(folder + name + L".lng", LangCodec::Pack(text));
    }
};

// A text long enough that the packer's table fits inside it.
std::string WithPadding(const std::string& text) {
    return text + "\n; " + std::string(200, 'p') + "\n";
}

TEST_F(LangFixture, MessagesAreReadAsTheFileSays) {
    WriteLanguage(L"Test", WithPadding(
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
    LoadLanguageFile(Lang, L"Test");
    EXPECT_TRUE(shown.empty());
    struct Case {
        const wchar_t* key;
        const wchar_t* text;
    } cases[] = {
        {L"Open", L"Open an image"},
        {L"Blank", L" padded "},
        {L"Empty", L"Empty"},          // nothing after '=': the key itself
        {L"Twice", L"first"},          // the first of a key wins
        {L"lower", L"lower case key"},
        {L"Lower", L"Lower"},          // keys match with their case
        {L"Sum", L"a=b"},              // split at the first '=' only
        {L"", L"a line without an equals sign"},
        {L"After", L"After"},          // the section ends at the next '['
        {L"Missing", L"Missing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LangText(c.key), c.text) << Narrow(c.key);
        std::wstring out = L"junk";
        LangText(c.key, &out);
        EXPECT_EQ(out, c.text) << Narrow(c.key);
    }
    EXPECT_EQ(LangText(std::string("Open")), L"Open an image");
}

TEST_F(LangFixture, FileWithoutMessagesEmptiesTheTable) {
    WriteLanguage(L"Full", WithPadding("[Messages]\nOpen=Open it\n"));
    WriteLanguage(L"Bare", WithPadding("[Translations]\n>Form=MainForm\n"));
    LoadLanguageFile(Lang, L"Full");
    EXPECT_EQ(LangText(L"Open"), L"Open it");
    LoadLanguageFile(Lang, L"Bare");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(MessageKeys->empty());
    EXPECT_EQ(LangText(L"Open"), L"Open");
}

TEST(LangTextWithoutLanguage, GivesTheKey) {
    TLang* saved = Lang;
    std::vector<std::wstring>* keys = MessageKeys;
    std::vector<std::wstring>* texts = MessageTexts;
    Lang = nullptr;
    MessageKeys = MessageTexts = nullptr;
    EXPECT_EQ(LangText(L"Can't Load Language File"), L"Can't Load Language File");
    EXPECT_EQ(LangText(std::string("HelpFile")), L"HelpFile");
    Lang = saved;
    MessageKeys = keys;
    MessageTexts = texts;
}

TEST_F(LangFixture, MessageBoxShowsBothKeysTranslated) {
    WriteLanguage(L"Test", WithPadding("[Messages]\nAsk=Really?\nQ=Question\n"));
    LoadLanguageFile(Lang, L"Test");
    SetLangMessageBoxFunc([this](const std::wstring& t, const std::wstring& c, UINT f) {
        shown.push_back({t, c, f});
        return IDNO;
    });
    EXPECT_EQ(LangMessageBox(L"Ask", L"Q", MB_YESNO), IDNO);
    EXPECT_EQ(LangMessageBox(L"NoSuchKey", L"Q", MB_OK), IDNO);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, L"Really?");
    EXPECT_EQ(shown[0].caption, L"Question");
    EXPECT_EQ(shown[0].flags, UINT(MB_YESNO));
    EXPECT_EQ(shown[1].text, L"NoSuchKey");
}

TEST_F(LangFixture, MissingFileWithNoLanguageShowsTheLiteralKeys) {
    LoadLanguageFile(Lang, L"Nowhere");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"Can't Load Language File");
    EXPECT_EQ(shown[0].caption, L"Error");
    EXPECT_EQ(shown[0].flags, UINT(MB_ICONEXCLAMATION));
    EXPECT_TRUE(Lang->TempName.empty());
}

TEST_F(LangFixture, DamagedFilesAreReportedAndTheOldLanguageStays) {
    const std::string good = WithPadding(
        "[Messages]\nCan't Load Language File=Bad language file\nError=Trouble\nOpen=Open it\n"
        "[Small]\nLab.Caption=From the old file\n");
    WriteLanguage(L"Good", good);
    const std::vector<uint8_t> packed = LangCodec::Pack(std::string(300, 'q') + "[Messages]\nOpen=Other\n");
    std::vector<uint8_t> lyingLength = packed;
    lyingLength[3] = 0x40;
    std::vector<uint8_t> lyingShort = packed;  // more text than the codes hold
    const uint32_t more = (uint32_t(packed[0]) | uint32_t(packed[1]) << 8) + 64;
    lyingShort[0] = uint8_t(more);
    lyingShort[1] = uint8_t(more >> 8);
    std::vector<uint8_t> badTable = packed;
    badTable[4] = 12;  // shortest code longer than a byte
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        {1, 0},
        std::vector<uint8_t>(packed.begin(), packed.begin() + long(packed.size() / 2)),
        lyingLength,
        lyingShort,
        badTable,
        {200, 0, 0, 0, 1, 3, 'a', 'b', 'c'},  // over-full table
        {0xFF, 0xFF, 0xFF, 0xFF, 0, 'A'},
    };
    auto* form = new TForm(Application);
    form->Name = L"Small";
    auto* lab = new TLabel(form);
    lab->Name = L"Lab";
    LoadLanguageFile(Lang, L"Good");
    const std::wstring temp = Lang->TempName;
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        WriteBytes(folder + L"Bad.lng", damaged[i]);
        shown.clear();
        LoadLanguageFile(Lang, L"Bad");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, L"Bad language file");
        EXPECT_EQ(shown[0].caption, L"Trouble");
        EXPECT_EQ(shown[0].flags, UINT(MB_ICONEXCLAMATION));
        EXPECT_EQ(LangText(L"Open"), L"Open it");
        EXPECT_EQ(Lang->TempName, temp);
        EXPECT_TRUE(FileExists(temp));
        lab->SetCaption(L"");
        TranslateForm(Lang, L"[Small]");
        EXPECT_EQ(lab->Caption(), L"From the old file");
    }
    delete form;
}

TEST_F(LangFixture, UnpackedTextLivesInTheTempFolderUntilReloadOrShutdown) {
    const std::string text = WithPadding("[Messages]\nOpen=Open it\n");
    WriteLanguage(L"Test", text);
    LoadLanguageFile(Lang, L"Test");
    const std::wstring first = Lang->TempName;
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_EQ(first.rfind(temp, 0), 0u) << Narrow(first);
    EXPECT_EQ(first.substr(wcslen(temp), 3), L"QXL");  // GetTempFileName keeps three letters of the prefix
    std::ifstream in(std::filesystem::path(first), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), text);
    in.close();

    LoadLanguageFile(Lang, L"Test");
    const std::wstring second = Lang->TempName;
    EXPECT_NE(second, first);
    EXPECT_FALSE(FileExists(first));
    EXPECT_TRUE(FileExists(second));
    delete Lang;
    Lang = nullptr;
    EXPECT_FALSE(FileExists(second));
    Lang = new TLang;
}

TEST_F(LangFixture, TempFileThatCannotBeMadeIsReported) {
    WriteLanguage(L"Test", WithPadding("[Messages]\nOpen=Open it\nCantSaveLngFile=No temp\nErr=Oops\n"));
    LoadLanguageFile(Lang, L"Test");
    const std::wstring temp = Lang->TempName;
    WriteLanguage(L"Other", WithPadding("[Messages]\nOpen=Other\n"));
    wchar_t tmp[1024] = {}, tempVar[1024] = {};
    DWORD hadTmp = GetEnvironmentVariableW(L"TMP", tmp, 1024);
    DWORD hadTemp = GetEnvironmentVariableW(L"TEMP", tempVar, 1024);
    const std::wstring nowhere = folder + L"no such folder";
    SetEnvironmentVariableW(L"TMP", nowhere.c_str());
    SetEnvironmentVariableW(L"TEMP", nowhere.c_str());
    LoadLanguageFile(Lang, L"Other");
    SetEnvironmentVariableW(L"TMP", hadTmp ? tmp : nullptr);
    SetEnvironmentVariableW(L"TEMP", hadTemp ? tempVar : nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"No temp");
    EXPECT_EQ(shown[0].caption, L"Oops");
    EXPECT_EQ(LangText(L"Open"), L"Open it");
    EXPECT_EQ(Lang->TempName, temp);
    EXPECT_TRUE(FileExists(temp));
}

// A small form: a label, a combo box and a panel that owns a label of its own.
struct SmallForm {
    TForm* form = new TForm(Application);
    TLabel* lab = new TLabel(form);
    TComboBox* combo = new TComboBox(form);
    TPanel* panel = new TPanel(form);
    TLabel* inner = new TLabel(panel);
    SmallForm() {
        form->Name = L"LangTestForm";
        form->SetCaption(L"Form caption");
        lab->Name = L"Lab";
        lab->SetCaption(L"Label caption");
        combo->Name = L"Combo";
        combo->SetItems({L"one", L"two"});
        combo->SetItemIndex(1);
        panel->Name = L"Pan";
        inner->Name = L"Inner";
        inner->SetCaption(L"Inner caption");
    }
    ~SmallForm() { delete form; }
};

TEST_F(LangFixture, TranslateFormAppliesItsSection) {
    WriteLanguage(L"Test", WithPadding(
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
    LoadLanguageFile(Lang, L"Test");
    {
        SmallForm g;
        TranslateForm(Lang, L"[langtestform]");  // sections match with their case
        EXPECT_EQ(g.form->Caption(), L"Form caption");
        TranslateForm(Lang, L"[NoSection]");
        EXPECT_EQ(g.form->Caption(), L"Form caption");
    }
    SmallForm f;
    f.lab->SetLeft(7);
    TranslateForm(Lang, L"[LangTestForm]");
    EXPECT_EQ(f.form->Caption(), L"Translated form");
    EXPECT_EQ(f.lab->Caption(), L"Translated label");
    EXPECT_EQ(f.lab->Hint, L" Hint with blanks ");
    EXPECT_EQ(f.lab->Tag, 42);
    EXPECT_EQ(f.lab->Left(), 7);
    EXPECT_EQ(f.inner->Caption(), L" Nested");  // only the value's end is trimmed
    EXPECT_EQ(f.combo->Items(), (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
    EXPECT_EQ(f.combo->ItemIndex(), 0);
    EXPECT_EQ(Lang->Current, nullptr);
}

TEST_F(LangFixture, EntriesAsTheyApplyOneByOne) {
    SmallForm f;
    auto* other = new TForm(Application);
    other->Name = L"LangOtherForm";
    auto* otherLab = new TLabel(other);
    otherLab->Name = L"Lab";
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        TControl* control;       // what to look at afterwards
        const wchar_t* caption;  // its caption then
    } cases[] = {
        {L"Lab.Caption", L"before any target", f.lab, L"Label caption"},
        {L">Form", L"langtestform", nullptr, nullptr},
        {L"Lab.Caption", L"First", f.lab, L"First"},
        {L"Lab.Caption", L"", f.lab, L"First"},  // an empty value changes nothing
        {L"Lab.Caption", L"@", f.lab, L" "},
        {L">Form", L"NoSuchForm", nullptr, nullptr},
        {L"Lab.Caption", L"lost", f.lab, L" "},
        {L"Caption", L"lost too", f.form, L"Form caption"},
        {L">", L"LangOtherForm", nullptr, nullptr},
        {L"Lab.Caption", L"Other", otherLab, L"Other"},
        {L"Lab.Caption.Extra", L"too deep", otherLab, L"Other"},
        {L"Caption", L"Other form", other, L"Other form"},
    };
    Lang->Current = nullptr;
    for (const Case& c : cases) {
        ApplyEntry(Lang, c.name, c.value);
        if (c.control) {
            EXPECT_EQ(c.control->Caption(), c.caption) << Narrow(c.name) << "=" << Narrow(c.value);
        }
    }
    EXPECT_EQ(f.lab->Caption(), L" ");
    delete other;
}

TEST_F(LangFixture, ComboBoxItemsEntryKeepsTheListAndSelectsTheFirst) {
    SmallForm f;
    Lang->Current = f.form;
    struct Case {
        const wchar_t* value;
        std::vector<std::wstring> items;
        int index;
    } cases[] = {
        {L"Small|Medium|Large", {L"Small", L"Medium", L"Large"}, 0},
        {L"One", {L"One"}, 0},
        {L"a||b|", {L"a", L"", L"b"}, 0},
        {L"|x", {L"", L"x"}, 0},
        {L"Novice@level|Expert@level", {L"Novice level", L"Expert level"}, 0},
    };
    for (const Case& c : cases) {
        ApplyEntry(Lang, L"Combo.Items", c.value);
        EXPECT_EQ(f.combo->Items(), c.items) << Narrow(c.value);
        EXPECT_EQ(f.combo->ItemIndex(), c.index) << Narrow(c.value);
    }
}

TEST_F(LangFixture, LoadLanguageAppliesTranslationsAndDoesNothingWithoutALanguage) {
    SmallForm f;
    WriteLanguage(L"Test", WithPadding("[Messages]\nOpen=Open it\n[Translations]\n>Form=LangTestForm\nLab.Caption=Loaded\n"));
    Language = L"";
    LoadLanguage();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(Lang->TempName.empty());
    EXPECT_EQ(f.lab->Caption(), L"Label caption");
    Language = L"Test";
    LoadLanguage();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(LangText(L"Open"), L"Open it");
    EXPECT_EQ(f.lab->Caption(), L"Loaded");
}

TEST_F(LangFixture, LanguageNamesFromTheFilesFound) {
    struct Case {
        const wchar_t* file;
        const wchar_t* name;
    } cases[] = {
        {L"ENGLISH.LNG", L"English"},
        {L"german.lng", L"German"},
        {L"C:\\Program Files\\QX\\fRENCH.lng", L"French"},
        {L"x.lng", L"X"},
        {L"Pig.Latin.lng", L"Pig.latin"},
    };
    for (const Case& c : cases) {
        LanguageNames->clear();
        AddLanguageName(c.file);
        ASSERT_EQ(LanguageNames->size(), 1u);
        EXPECT_EQ(LanguageNames->front(), c.name);
    }

    LanguageNames->clear();
    for (const wchar_t* file : {L"ENGLISH.LNG", L"dutch.lng", L"readme.txt"}) WriteBytes(folder + file, {0, 0, 0, 0});
    startup::FillLanguageList(nullptr);
    std::set<std::wstring> names(LanguageNames->begin(), LanguageNames->end());
    EXPECT_EQ(names, (std::set<std::wstring>{L"English", L"Dutch"}));
}

std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return CutToProgramFolder(std::wstring(path, n));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The English file ships beside the program and unpacks to its source text.
TEST(EnglishLanguage, ShippedFileMatchesItsSource) {
    const std::string source = ReadText(SourcePath("app/lang/English.txt"));
    ASSERT_FALSE(source.empty());
    std::ifstream in(std::filesystem::path(ExecutableFolder() + L"English.lng"), std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LangCodec::Unpack(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()), source);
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
        if (!line.empty() && line[0] == '[') inTranslations = line.rfind("[Translations]", 0) == 0;
        const size_t eq = line.find('=');
        if (inTranslations && eq != std::string::npos && line[0] != '>' && line[0] != ';')
            line.insert(eq + 1, "#");
        marked += line + "\n";
        start = end + 1;
    }
    WriteLanguage(L"Marked", marked);
    ScopedMainForm form;
    Language = L"Marked";
    LoadLanguage();
    EXPECT_TRUE(shown.empty());
    int texts = 0;
    for (TComponent* c : form->Components()) {
        const std::string name = Narrow(c->Name);
        if (auto* item = dynamic_cast<TMenuItem*>(c)) {
            if (item->IsSeparator()) continue;
            EXPECT_EQ(item->Caption().substr(0, 1), L"#") << name;
            ++texts;
        } else if (auto* button = dynamic_cast<TToolbarButton97*>(c)) {
            EXPECT_EQ(button->Caption().substr(0, 1), L"#") << name;
            EXPECT_EQ(button->Hint.substr(0, 1), L"#") << name;
            ++texts;
        } else if (auto* bar = dynamic_cast<TToolbar97*>(c)) {
            EXPECT_EQ(bar->Caption().substr(0, 1), L"#") << name;
            ++texts;
        }
    }
    EXPECT_GT(texts, 100);

    // The real texts come back with the real file.
    WriteBytes(folder + L"English.lng", LangCodec::Pack(source));
    Language = L"English";
    LoadLanguage();
    EXPECT_EQ(form->Find<TMenuItem>(L"File1")->Caption(), L"&File");
    EXPECT_EQ(form->Find<TToolbarButton97>(L"NewBtn")->Hint, L"New image");
}

}  // namespace
