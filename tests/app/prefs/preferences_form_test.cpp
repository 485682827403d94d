/*
 * Drives the preferences dialog by itself, with logging targets in place of the program's windows.
 * The settings globals are the input: a test assigns them, opens the dialog, then works the
 * controls and looks at their values, at Choices or at the log of the targets. The fixture saves
 * the last page, the position and the stretch flag and puts them back, so one test's dialog does
 * not decide where the next one opens. The tests near the end also check the free-space figures
 * shown beside the undo folder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "app/prefs/logging_prefs_targets.h"
#include "prefs/preferences_form.h"
#include "settings/settings.h"
#include "view/view_control.h"

namespace {

class PreferencesFormTest : public DialogTest {
protected:
    // Dialogs are locals of the test bodies and are gone by now, so anything they write while
    // being destroyed is overwritten here. The base class is torn down last.
    void TearDown() override {
        LastPrefsPage = lastPage_, PrefsLeft = left_, PrefsTop = top_;
        TBuffer::StretchPatch = stretchPatch_;
        DialogTest::TearDown();
    }
    // The settings have to be assigned before this call. The three file types start in the states
    // 0, 1 and 2, so a row's starting state equals its index, which several tests below rely on.
    std::unique_ptr<TPreferences> Open() {
        auto dialog = std::make_unique<TPreferences>(Application, targets);
        dialog->DoCreate();
        dialog->Fill({"Windows Bitmap", "PC Paintbrush", "JPEG"}, {0, 1, 2}, {"Deutsch", "English"});
        return dialog;
    }
    LoggingTargets targets;

private:
    // These initialisers run when the fixture object is built, before SetUp and the test body, so
    // they hold the values from before the test.
    int lastPage_ = LastPrefsPage, left_ = PrefsLeft, top_ = PrefsTop;
    bool stretchPatch_ = TBuffer::StretchPatch;
};

TEST_F(PreferencesFormTest, PagesControlsAndTranslatedTexts) {
    LastPrefsPage = 0;
    auto dialog = Open();
    EXPECT_EQ(dialog->Name, "Preferences");
    EXPECT_EQ(dialog->HelpContext, 1510);
    EXPECT_TRUE(dialog->KeyPreview);
    EXPECT_EQ(dialog->Pages->PageCount(), 8);
    EXPECT_EQ(dialog->Tabs->Items().size(), 8u);
    EXPECT_EQ(dialog->Tabs->Items()[6], "Extensions") << "tab names come from the language file";
    EXPECT_EQ(dialog->Level->Items(), (std::vector<std::string>{"Novice", "Expert"}));
    // Needs Language to be one of the two names that Open fills in, because the selected index is
    // used directly as a subscript.
    EXPECT_EQ(dialog->Langs->Items()[size_t(dialog->Langs->ItemIndex())], Language);

    struct Spin {
        TRxSpinEdit* spin;
        double lo, hi, step;
    } spins[] = {
        {dialog->FileListLength, 0, 16, 1},
        {dialog->UndoMem, 0, 512, 1},
        {dialog->UndoDisk, 0, 512, 1},
        {dialog->PalEntries, 8, 256, 4},
    };
    // Values outside the range must be pulled to the nearer limit, not refused: for PalEntries 356
    // becomes 256 and -92 becomes 8.
    for (const Spin& s : spins) {
        SCOPED_TRACE(s.spin->Name);
        EXPECT_EQ(s.spin->MinValue(), s.lo);
        EXPECT_EQ(s.spin->MaxValue(), s.hi);
        EXPECT_EQ(s.spin->Increment, s.step);
        s.spin->SetValue(s.hi + 100);
        EXPECT_EQ(s.spin->Value(), s.hi);
        s.spin->SetValue(s.lo - 100);
        EXPECT_EQ(s.spin->Value(), s.lo);
    }
}

TEST_F(PreferencesFormTest, ControlsShowTheSettingsAndGiveThemBack) {
    // Two passes with opposite values, so a control that ignores its setting and stays fixed fails
    // in one of them.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Clipping = OptimBrush = InstBrush = AntiAlias = ShowTOD = TBuffer::StretchPatch = on;
        FlatIcons = ResizeNeigh = MaxQX = AlwaysDock = MinToTaskbarNext = on;
        BackupFiles = CacheThumbs = AutoReload = AutoLoadPalette = UseQXC = UseAdobe = ColorInHex = on;
        Level = on ? 1 : 0;
        MRUFiles = on ? 9 : 3;
        UndoMem = on ? 5 * 1024 + 700 : 2048;  // shown in whole MB
        UndoDisk = on ? 100 * 1024 : 0;
        UndoDir = on ? "C:\\windows\\" : "C:\\";
        AdobeLoc = on ? "C:\\Plug\\" : "";
        Palette = on ? 128 : 16;
        DefPal = on ? "C:\\a.pal" : "";
        Language = on ? "Deutsch" : "English";
        auto dialog = Open();
        PrefsChoices c = dialog->Choices();
        EXPECT_EQ(c.clipping, on);
        EXPECT_EQ(c.optimBrush, on);
        EXPECT_EQ(c.instBrush, on);
        EXPECT_EQ(c.antiAlias, on);
        EXPECT_EQ(c.showTOD, on);
        // The names differ here: fixRefresh stands for TBuffer::StretchPatch, and minToTaskbar
        // below for MinToTaskbarNext.
        EXPECT_EQ(c.fixRefresh, on);
        EXPECT_EQ(c.flatIcons, on);
        EXPECT_EQ(c.resizeNeigh, on);
        EXPECT_EQ(c.maxQX, on);
        EXPECT_EQ(c.alwaysDock, on);
        EXPECT_EQ(c.minToTaskbar, on);
        EXPECT_EQ(c.backupFiles, on);
        EXPECT_EQ(c.cacheThumbs, on);
        EXPECT_EQ(c.autoReload, on);
        EXPECT_EQ(c.autoLoadPalette, on);
        EXPECT_EQ(c.useQXC, on);
        EXPECT_EQ(c.useAdobe, on);
        EXPECT_EQ(c.colorInHex, on);
        EXPECT_EQ(c.level, Level);
        EXPECT_EQ(c.fileListLength, MRUFiles);
        // In the first pass UndoMem is 5820, and 5820 / 1024 gives 5, so the odd 700 is dropped.
        EXPECT_EQ(c.undoMem, UndoMem / 1024);
        EXPECT_EQ(c.undoDisk, UndoDisk / 1024);
        EXPECT_EQ(c.undoDir, UndoDir);
        EXPECT_EQ(c.adobeLoc, AdobeLoc);
        EXPECT_EQ(c.paletteEntries, Palette);
        EXPECT_EQ(c.defPal, DefPal);
        EXPECT_EQ(c.language, Language);
        EXPECT_EQ(c.extInitialStates, (std::vector<int>{0, 1, 2}));
        // Rows nobody clicked must come back equal to their initial states, since applying the
        // choices acts on rows where the two lists differ.
        EXPECT_EQ(c.extStates, c.extInitialStates);
    }
}

TEST_F(PreferencesFormTest, OnlyRowsThatStartedMixedCanBeGrayed) {
    struct Case {
        int row;  // starts in the state of its index: 0 clear, 1 ticked, 2 grayed
        std::vector<int> afterEachClick;
    } cases[] = {
        {0, {1, 0, 1}},     // grayed is skipped: clear and ticked only
        {1, {0, 1, 0}},     // a row that started ticked never becomes grayed
        {2, {1, 0, 2, 1}},  // a mixed row comes back to grayed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // A new dialog for each case, so the clicks start from the states given by Open. The
        // fourth click on row 2 shows the cycle starting over after grayed.
        auto dialog = Open();
        std::vector<int> got;
        for (size_t i = 0; i < c.afterEachClick.size(); ++i) {
            dialog->ExtensBox->Toggle(c.row);
            got.push_back(dialog->ExtensBox->State(c.row));
        }
        EXPECT_EQ(got, c.afterEachClick);
        // Clicking one row must leave the others at their starting state, which is their own
        // index.
        for (int other = 0; other < 3; ++other) {
            if (other != c.row) {
                EXPECT_EQ(dialog->ExtensBox->State(other), other) << "row " << other;
            }
        }
    }
}

TEST_F(PreferencesFormTest, OpensCentredFirstThenWhereAndOnThePageItWasLeft) {
    LastPrefsPage = 0;
    // A PrefsLeft of -1 stands for no remembered position and makes the dialog open centred.
    PrefsLeft = -1;
    PrefsTop = 0;
    {
        auto dialog = Open();
        POINT centre = CentredIn(WorkArea, dialog->Width(), dialog->Height());
        EXPECT_EQ(dialog->Left(), centre.x);
        EXPECT_EQ(dialog->Top(), centre.y);
        EXPECT_EQ(dialog->Pages->PageIndex(), 0);
        dialog->ShowPage(5);
        // The offsets move the dialog off centre, so opening centred again could not pass for
        // opening at the remembered place. The dialog is destroyed at the end of this block,
        // before the remembered values are checked.
        dialog->SetLeft(centre.x + 31);
        dialog->SetTop(centre.y + 17);
    }
    EXPECT_EQ(LastPrefsPage, 5);
    auto again = Open();
    EXPECT_EQ(again->Pages->PageIndex(), 5);
    EXPECT_EQ(again->Tabs->ItemIndex(), 5);
    EXPECT_EQ(again->Left(), PrefsLeft);
    EXPECT_EQ(again->Top(), PrefsTop);
    // Without this, the position checks above would not show that a real position replaced the -1.
    EXPECT_NE(PrefsLeft, -1);
}

TEST_F(PreferencesFormTest, CtrlTabWalksThePagesBothWays) {
    LastPrefsPage = 7;
    auto dialog = Open();
    // Starting on page 7, the last of eight, the first step forward wraps to 0 and the last step
    // back wraps from 0 to 7.
    struct Step {
        TShiftState shift;
        int page;
    } steps[] = {{ssCtrl, 0}, {ssCtrl, 1}, {TShiftState(ssCtrl | ssShift), 0}, {TShiftState(ssCtrl | ssShift), 7}};
    for (const Step& s : steps) {
        // The handler takes the key by reference and sets it to 0 once it has used it, so each
        // step needs a fresh one.
        WORD key = VK_TAB;
        dialog->FormKeyDown(dialog.get(), key, s.shift);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(dialog->Pages->PageIndex(), s.page);
    }
    WORD esc = VK_ESCAPE;
    dialog->FormKeyDown(dialog.get(), esc, 0);
    EXPECT_EQ(dialog->ModalResult, mrCancel);
    // Sent to the same dialog after Escape, so Enter has to replace the mrCancel already set.
    WORD enter = VK_RETURN;
    dialog->FormKeyDown(dialog.get(), enter, 0);
    EXPECT_EQ(dialog->ModalResult, mrOk);
}

TEST_F(PreferencesFormTest, PreviewBoxesShowTheirStateForAMomentOnly) {
    AntiAlias = false;
    InstBrush = false;
    auto dialog = Open();
    dialog->AntiAliasCB->SetChecked(true);
    // The boxes' own click events, as a click runs them.
    dialog->AntiAliasCB->OnClick(dialog->AntiAliasCB);
    dialog->FlatIconsCB->OnClick(dialog->FlatIconsCB);
    dialog->InstBrushCB->SetChecked(true);
    dialog->InstBrushCB->OnClick(dialog->InstBrushCB);
    // Three clicks give three entries and no SetFlatIcons among them, so flat icons are not
    // previewed. The 1 is the state of the box, as both settings are still false.
    const std::vector<std::string> expected = {
        "ApplyAntiAliasToWindows 1", "ApplyAntiAliasToWindows 1", "ApplyInstBrushToWindows 1"};
    EXPECT_EQ(targets.log, expected);
    // The settings must stay as they were, because Cancel puts the previews back from them.
    EXPECT_FALSE(AntiAlias);
    EXPECT_FALSE(InstBrush);
}

TEST_F(PreferencesFormTest, FailedPlugInsAreListed) {
    // Has to be set before Open, which builds the dialog that shows the list.
    targets.failedPlugIns = {"broken.8bf", "old.8bf"};
    auto dialog = Open();
    EXPECT_NE(dialog->PluginList->Text().find("broken.8bf"), std::string::npos);
    EXPECT_NE(dialog->PluginList->Text().find("old.8bf"), std::string::npos);
}

TEST(FreeSpaceTest, MegabytesWithoutOverflow) {
    // 8 * 512 * 256 is exactly 1048576 bytes, so 1 MB; one cluster less rounds down to 0. The
    // product of the three largest values needs about 96 bits, so the expected figure is worked
    // out in 128 bits, where a 64-bit product would lose its top part before the shift.
    struct Case {
        uint32_t spc, bps, clusters;
        uint64_t mb;
    } cases[] = {
        {8, 512, 256, 1},
        {8, 512, 255, 0},
        {1, 4096, 0, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
         uint64_t(((unsigned __int128)0xFFFFFFFFu * 0xFFFFFFFFu * 0xFFFFFFFFu) >> 20)},
    };
    for (const Case& c : cases) EXPECT_EQ(FreeSpaceMB(c.spc, c.bps, c.clusters), c.mb);
}

TEST_F(PreferencesFormTest, FreeSpaceOfTheUndoFolderOrNotAvailable) {
    std::string here = FreeSpaceText("C:\\windows\\");
    // At least one digit and the three characters of the unit; a shorter text would make the
    // subtraction below wrap around.
    ASSERT_GE(here.size(), 4u);
    EXPECT_EQ(here.substr(here.size() - 3), " MB");
    EXPECT_EQ(FreeSpaceText("Q:\\nowhere\\"), LangText("N/A"));
    EXPECT_EQ(FreeSpaceText(""), LangText("N/A"));
    auto dialog = Open();
    // Changing the text is enough to refresh the figure; no other event is sent.
    dialog->UndoDirEdit->SetText("Q:\\nowhere");
    EXPECT_EQ(dialog->SpaceOnDiskNum->Caption(), LangText("N/A"));
    // The figure is placed 8 pixels after its label, measured from the label's actual width, so a
    // longer translation does not run into it.
    EXPECT_EQ(dialog->SpaceOnDiskNum->Left(), dialog->SpaceOnDisk->Left() + dialog->SpaceOnDisk->Width() + 8);
}

}  // namespace
