/*
 * Runs the Preferences menu item of the main window and checks what OK and Cancel leave behind in
 * the windows, the settings and the registry. The fixture prepares a temporary program folder with
 * two language files, sends the settings to a registry key of its own and records message boxes
 * instead of showing them. RunPreferences clicks the menu item, lets the test act on the dialog
 * while it is open and closes it with a chosen result. The checks come after it returns, when the
 * choices have been applied or dropped.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "lang/lang.h"
#include "lang/lang_codec.h"
#include "menu.h"
#include "prefs/preferences_form.h"
#include "registry.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "test_data.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// Binary mode keeps the line endings as they are. A file that cannot be opened gives an empty
// string, which SetUp checks for.
std::string ReadText(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The English file with every message and translation marked by a leading
// "#", so a text that was re-read shows it.
std::string MarkedLanguage(const std::string& source) {
    // In the two marked sections a line such as Name=&File becomes Name=#&File; lines of other
    // sections are copied as they are.
    std::string marked;
    bool inTexts = false;
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        // A last line without a newline still counts, and it gains one in the result.
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(start, end - start);
        // Each header switches marking on or off for the lines up to the next one. Only the start
        // of the line is compared, so a carriage return after the bracket does no harm.
        if (!line.empty() && line[0] == '[')
            inTexts = line.rfind("[Translations]", 0) == 0 || line.rfind("[Messages]", 0) == 0;
        const size_t eq = line.find('=');
        // The mark goes after the first equals sign, so later ones stay part of the text. Lines
        // starting with > or ; and the HelpFile entry keep their content.
        if (inTexts && eq != std::string::npos && line[0] != '>' && line[0] != ';' && line.rfind("HelpFile=", 0) != 0)
            line.insert(eq + 1, "#");
        marked += line + "\n";
        start = end + 1;
    }
    return marked;
}

// The main window with a program folder of its own holding English and a
// marked language, settings under a test key, and the message boxes recorded.
class PrefsMenuTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // First, so that no failure below can leave a real box waiting.
        oldBox_ = SetLangMessageBoxFunc([this](const std::string& t, const std::string&, UINT) {
            boxes.push_back(t);
            return IDOK;
        });
        oldFolder_ = ProgramFolder();
        RegisterTools(form);
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        // The process id keeps test programs running side by side out of each other's folder; the
        // registry key below uses it for the same reason.
        folder_ = WideToUtf8(temp) + "qxprefstest" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryW(Utf8ToWide(folder_).c_str(), nullptr);
        const std::string source = ReadText(SourcePath("app/lang/English.txt"));
        // A failure here skips the test body, but TearDown still runs and undoes what was set up
        // so far.
        ASSERT_FALSE(source.empty());
        WriteBytes(folder_ + "English.lng", LangCodec::Pack(source));
        WriteBytes(folder_ + "Marked.lng", LangCodec::Pack(MarkedLanguage(source)));
        // Has to come before LoadLanguage, so that English is read from the packed copy in the
        // test folder.
        SetProgramFolder(folder_);
        Language = "English";
        LoadLanguage();
        // Replaces the list of languages the dialog offers, so that it matches the files just
        // written.
        LanguageNames->assign({"English", "Marked"});
        redirect_ = std::make_unique<SettingsRedirect>(key_, SettingsEnvironment::System());
        UndoDir = SettingsEnvironment::System().tempFolder();
        LastPrefsPage = 0;
        PrefsLeft = -1;
    }
    void TearDown() override {
        // The redirection ends before its key is deleted, so the settings no longer point there.
        redirect_.reset();
        TRegistry reg;
        reg.DeleteKey("\\Software\\QuillixTests\\Prefs" + std::to_string(GetCurrentProcessId()));
        // The old folder returns before the language is loaded again, and the box recorder stays
        // until that is done, so a failed load cannot open a real box. The test folder is deleted
        // only when nothing refers to it any more.
        SetProgramFolder(oldFolder_);
        Language = "English";
        LoadLanguage();
        SetLangMessageBoxFunc(oldBox_);
        std::filesystem::remove_all(std::filesystem::path(folder_));
        LastPrefsPage = lastPage_, PrefsLeft = left_, PrefsTop = top_;
        ClearToolTables();
        DialogTest::TearDown();
    }

    // Options > Preferences with an action on the shown dialog, which then
    // closes with the given result.
    void RunPreferences(const std::function<void(TPreferences&)>& act, int result) {
        // Tells a dialog that never appeared from an action that did nothing. The assertions here
        // leave only this helper, so the test body goes on after one fails.
        bool shown = false;
        // Must exist before the click, because the dialog is modal and the action has to run while
        // the click handler is still waiting.
        DuringModal during([&] {
            TPreferences* dialog = ActiveFormOf<TPreferences>();
            if (!dialog) return;
            shown = true;
            act(*dialog);
            dialog->ModalResult = result;
        });
        auto* item = form->Find<TMenuItem>("PrefsMenu");
        ASSERT_TRUE(item && item->OnClick);
        item->OnClick(item);
        ASSERT_TRUE(shown);
    }
    static void PickLanguage(TPreferences& d, const std::string& name) {
        // A name that is not in the list leaves the selection alone, and the run then changes no
        // language.
        for (size_t i = 0; i < d.Langs->Items().size(); ++i)
            if (d.Langs->Items()[i] == name) d.Langs->SetItemIndex(int(i));
    }
    std::string StoredLanguage() {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(key_.substr(0) + "Preferences")) return "<none>";
        return reg.ReadString("Language");
    }
    std::vector<std::string> FirstGroupHints() {
        std::vector<std::string> hints;
        // Groups without a button are skipped, and kMaxToolGroups keeps the index inside the
        // table.
        for (int g = 0; g <= ToolGroupCount && g < kMaxToolGroups; ++g)
            if (ToolGroups[g].button) hints.push_back(ToolGroups[g].button->Hint);
        return hints;
    }

    std::vector<std::string> boxes;

private:
    std::string folder_, oldFolder_;
    std::string key_ = "Software\\QuillixTests\\Prefs" + std::to_string(GetCurrentProcessId()) + "\\";
    LangMessageBoxFunc oldBox_;
    std::unique_ptr<SettingsRedirect> redirect_;
    int lastPage_ = LastPrefsPage, left_ = PrefsLeft, top_ = PrefsTop;
};

TEST_F(PrefsMenuTest, ChangingTheLanguageRetranslatesTheWindowsAndBack) {
    // The window is opened before the language changes, so its new texts must come from
    // retranslating it, not from creating it.
    NewImageWindow(40, 30, "");
    TImageForm* window = ImageForms[0];
    ASSERT_TRUE(window);
    const std::string englishCaption = window->Caption();
    const std::vector<std::string> englishHints = FirstGroupHints();
    ASSERT_FALSE(englishHints.empty());

    RunPreferences([](TPreferences& d) { PickLanguage(d, "Marked"); }, mrOk);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Language, "Marked");
    EXPECT_EQ(StoredLanguage(), "Marked") << "written at once";
    EXPECT_EQ(form->Find<TMenuItem>("File1")->Caption(), "#&File");
    EXPECT_EQ(window->AntiAliasBtn->Hint, "#" + std::string("Anti-aliasing"));
    EXPECT_EQ(window->InstBrushBtn->Hint, "#Instant brush");
    std::vector<std::string> markedHints = FirstGroupHints();
    // The loop below uses one index for both lists, so their sizes must match first.
    ASSERT_EQ(markedHints.size(), englishHints.size());
    for (size_t i = 0; i < markedHints.size(); ++i) {
        // An empty hint has no text that could carry the mark.
        if (englishHints[i].empty()) continue;
        EXPECT_EQ(markedHints[i].substr(0, 1), "#") << englishHints[i];
    }

    // Going back shows that the texts are read anew from the language file and that no mark is
    // left over.
    RunPreferences([](TPreferences& d) { PickLanguage(d, "English"); }, mrOk);
    EXPECT_EQ(Language, "English");
    EXPECT_EQ(form->Find<TMenuItem>("File1")->Caption(), "&File");
    EXPECT_EQ(window->AntiAliasBtn->Hint, "Anti-aliasing");
    EXPECT_EQ(FirstGroupHints(), englishHints);
    EXPECT_EQ(window->Caption(), englishCaption);
}

TEST_F(PrefsMenuTest, MissingLanguageFileIsReportedAndTheLanguageStays) {
    // The dialog offers this name, but the program folder has no file for it.
    LanguageNames->push_back("Gone");
    RunPreferences([](TPreferences& d) { PickLanguage(d, "Gone"); }, mrOk);
    EXPECT_EQ(Language, "English");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LangText("CantFindLngFile"));
    EXPECT_EQ(StoredLanguage(), "<none>");
}

TEST_F(PrefsMenuTest, OkKeepsASettingAndTheDialogShowsItNextTime) {
    BackupFiles = false;
    Palette = 64;
    RunPreferences([](TPreferences& d) {
        d.BackupFiles->SetChecked(true);
        d.PalEntries->SetValue(32);
        d.ShowPage(3);
    }, mrOk);
    EXPECT_TRUE(BackupFiles);
    EXPECT_EQ(Palette, 32);
    bool ticked = false;
    int page = -1;
    double entries = 0;
    // This run only reads the controls and cancels, so what it sees must come from what the first
    // run stored.
    RunPreferences([&](TPreferences& d) {
        ticked = d.BackupFiles->Checked();
        entries = d.PalEntries->Value();
        page = d.Pages->PageIndex();
    }, mrCancel);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(entries, 32);
    EXPECT_EQ(page, 3);
}

TEST_F(PrefsMenuTest, CancelPutsBackThePreviewsAndNothingElse) {
    NewImageWindow(40, 30, "");
    TImageForm* window = ImageForms[0];
    AntiAlias = false;
    InstBrush = false;
    MRUFiles = 8;
    // The list's own limit is set to match MRUFiles, so a change to either one by Cancel would
    // show.
    form->MRUFileList1->SetMaxItems(8);
    // The list starts with whatever earlier runs left in the registry.
    form->MRUFileList1->Clear();
    // Three entries, because a limit of 1 taken from the dialog would cut the list and the lost
    // entries would not come back.
    for (const char* f : {"C:\\a.bmp", "C:\\b.bmp", "C:\\c.bmp"}) form->MRUFileList1->AddItem(f);
    bool previewShown = false;
    RunPreferences([&](TPreferences& d) {
        d.AntiAliasCB->SetChecked(true);
        d.AntiAliasCB->OnClick(d.AntiAliasCB);
        // Has to be read while the dialog is open, since Cancel takes the preview away again.
        previewShown = window->AntiAliasBtn->Down();
        d.FileListLength->SetValue(1);
        d.BackupFiles->SetChecked(!BackupFiles);
    }, mrCancel);
    EXPECT_TRUE(previewShown);
    EXPECT_FALSE(AntiAlias);
    EXPECT_FALSE(window->AntiAliasBtn->Down());
    EXPECT_EQ(MRUFiles, 8);
    EXPECT_EQ(form->MRUFileList1->MaxItems(), 8);
    EXPECT_EQ(form->MRUFileList1->Items().size(), 3u);
}

TEST_F(PrefsMenuTest, ExpertLevelShowsTheStatusBarButtons) {
    Level = 0;
    // Created at level 0, so the buttons start hidden and the level change has to reach a window
    // that is already open.
    NewImageWindow(40, 30, "");
    TImageForm* window = ImageForms[0];
    ASSERT_FALSE(window->AntiAliasBtn->Visible());
    // The positions are noted beforehand because only the shift is checked: once the buttons show,
    // the progress bar's Tag and the cancel button both grow by 28.
    const int progressBase = int(window->ProgressBar->Tag);
    const int cancelLeft = window->CancelProgressBtn->Left();
    RunPreferences([](TPreferences& d) { d.Level->SetItemIndex(1); }, mrOk);
    EXPECT_EQ(Level, 1);
    EXPECT_TRUE(window->AntiAliasBtn->Visible());
    EXPECT_TRUE(window->InstBrushBtn->Visible());
    EXPECT_EQ(int(window->ProgressBar->Tag), progressBase + 28);
    EXPECT_EQ(window->CancelProgressBtn->Left(), cancelLeft + 28);
}

TEST_F(PrefsMenuTest, EmptyUndoFolderTakesTheTemporaryOneSilently) {
    // SetUp already chose the temporary folder, so the test starts from another one to make the
    // change visible.
    UndoDir = "C:\\windows\\";
    RunPreferences([](TPreferences& d) { d.UndoDirEdit->SetText(""); }, mrOk);
    EXPECT_EQ(UndoDir, SettingsEnvironment::System().tempFolder());
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
