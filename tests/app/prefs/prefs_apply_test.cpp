/*
 * Checks what OK and Cancel in the preferences do, without any window: LoggingTargets turns the
 * actions on the rest of the program into lines of a log. Tests of the apply start from
 * SetBaseline, which sets the settings globals and returns choices that match them; a test then
 * alters some choices, applies them and looks at the log and the globals. The globals are shared
 * by the whole process and are not restored here, so a test must call SetBaseline before it relies
 * on them. The last two tests cover the helpers that truncate spin values and end a folder name
 * with a slash.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/prefs/logging_prefs_targets.h"
#include "prefs/prefs_apply.h"
#include "settings/associations.h"
#include "settings/settings.h"

namespace {

// Every setting the apply reads or writes, at known values; choices that
// change nothing against them.
PrefsChoices SetBaseline() {
    Clipping = OptimBrush = AntiAlias = ShowTOD = ResizeNeigh = AlwaysDock = false;
    MaxQX = MinToTaskbarNext = ColorInHex = AutoLoadPalette = BackupFiles = AutoReload = CacheThumbs = false;
    InstBrush = FlatIcons = UseQXC = UseAdobe = false;
    AdobeLoc = "C:\\Plugins\\";
    Language = "English";
    Level = 0;
    MRUFiles = 4;
    Palette = 64;
    DefPal = "";
    UndoDir = "C:\\Undo\\";
    // The undo budgets are settings in units 1024 times smaller than the choices, so 8 * 1024 here
    // matches undoMem = 8 below.
    UndoMem = 8 * 1024;
    UndoDisk = 16 * 1024;

    // Flags not assigned below keep the defaults of PrefsChoices, which have to agree with the
    // false values above for the choices to count as unchanged.
    PrefsChoices c;
    c.extStates = {0, 1, 2};
    c.extInitialStates = {0, 1, 2};
    c.adobeLoc = AdobeLoc;
    c.language = Language;
    c.fileListLength = MRUFiles;
    c.paletteEntries = Palette;
    c.undoDir = UndoDir;
    c.undoMem = 8;
    c.undoDisk = 16;
    return c;
}

TEST(PrefsApplyTest, OkRunsEveryStepInOrder) {
    PrefsChoices c = SetBaseline();
    LoggingTargets t;
    t.masks = {{0, "*.bmp;*.dib"}, {1, "*.gif"}, {2, "*.tga"}};
    // Against the initial 0, 1, 2, row 0 becomes ticked and has both of its extensions associated,
    // row 1 is cleared and has .gif removed, and row 2 stays grayed, so .tga must not appear in
    // the log.
    c.extStates = {1, 0, 2};
    c.useQXC = true;
    c.useAdobe = true;
    c.adobeLoc = "D:\\Filters";
    c.language = "Deutsch";
    c.level = 1;
    c.fixRefresh = true;
    c.maxQX = true;
    c.minToTaskbar = true;
    // The fraction is cut, not rounded: 9.7 gives 9 recent files.
    c.fileListLength = 9.7;
    c.instBrush = true;
    c.paletteEntries = 128;
    c.undoDir = "D:\\Swap";
    // Scaled first and truncated afterwards: 3.9 * 1024 is 3993.6, so 3993 is expected. Truncating
    // first would give 3072.
    c.undoMem = 3.9;
    c.undoDisk = 40;
    c.flatIcons = true;

    EXPECT_TRUE(ApplyPreferences(c, t));
    // The order is part of the contract. The option bar is hidden while Level is still 0 and shown
    // once it is 1, with the tool deactivated before and activated again after. Plug-ins are
    // scanned twice, first in the old folder because they were turned on, then in the new one
    // because the folder changed. The wait state encloses all the steps, the message included.
    const std::vector<std::string> expected = {
        "BeginWait",
        "Associate .bmp", "Associate .dib", "Remove .gif",
        "ScanComponents", "ShowComponentItems 1",
        "ScanAdobePlugIns C:\\Plugins\\", "ScanAdobePlugIns D:\\Filters\\",
        "LoadLanguage Deutsch", "Retranslate", "StoreLanguage Deutsch",
        "AdaptStatusBars 1",
        "DeactivateTool", "HideOptionBar Level=0", "ShowOptionBar Level=1", "FitToToolbars", "ActivateTool",
        "SetStretchPatch 1",
        "MaximiseWindows",
        "Message SettingsNextTime Warn !",
        "SetRecentFilesMax 9",
        "DeselectWithUndo", "ApplyInstantBrushToTools 1",
        "RebuildPalette 128",
        "MoveSwapFiles D:\\Swap\\",
        "EnforceUndoBudgets 3993 40960",
        "SetFlatIcons 1",
        "EndWait",
    };
    // Comparing the whole log makes an extra, missing or misplaced call fail as well.
    EXPECT_EQ(t.log, expected);
    EXPECT_TRUE(UseQXC && UseAdobe && MaxQX && MinToTaskbarNext && InstBrush && FlatIcons);
    EXPECT_EQ(AdobeLoc, "D:\\Filters\\");
    EXPECT_EQ(Language, "Deutsch");
    EXPECT_EQ(Level, 1);
    EXPECT_EQ(MRUFiles, 9);
    EXPECT_EQ(Palette, 128);
    EXPECT_EQ(UndoDir, "D:\\Swap\\");
}

TEST(PrefsApplyTest, UnchangedChoicesOnlyTakeOverTheSimpleSettings) {
    PrefsChoices c = SetBaseline();
    LoggingTargets t;
    c.clipping = c.optimBrush = c.antiAlias = c.showTOD = c.resizeNeigh = c.alwaysDock = true;
    c.colorInHex = c.autoLoadPalette = c.backupFiles = c.autoReload = c.cacheThumbs = true;
    c.defPal = "C:\\Pal\\web.pal";
    EXPECT_FALSE(ApplyPreferences(c, t));
    // These steps run even when nothing has changed, while the settings flipped above are stored
    // without any call to the targets. DeselectWithUndo is absent because the instant brush stays
    // off.
    const std::vector<std::string> expected = {
        "BeginWait", "SetStretchPatch 0", "SetRecentFilesMax 4", "ApplyInstantBrushToTools 0",
        "EnforceUndoBudgets 8192 16384", "EndWait",
    };
    EXPECT_EQ(t.log, expected);
    EXPECT_TRUE(Clipping && OptimBrush && AntiAlias && ShowTOD && ResizeNeigh && AlwaysDock);
    EXPECT_TRUE(ColorInHex && AutoLoadPalette && BackupFiles && AutoReload && CacheThumbs);
    EXPECT_EQ(DefPal, "C:\\Pal\\web.pal");
}

TEST(PrefsApplyTest, FolderAndLanguageCases) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers; a case can
        // reach only the choices, the targets and the settings globals.
        void (*change)(PrefsChoices&, LoggingTargets&);
        const char* logged;      // must appear
        const char* notLogged;   // must not appear (prefix)
        // A function rather than a value, because the setting has to be read after the apply.
        std::string (*setting)();
        const char* settingAfter;
    } cases[] = {
        {"empty undo folder takes the temporary one silently",
         [](PrefsChoices& c, LoggingTargets&) { c.undoDir = ""; }, nullptr, "Message", [] { return UndoDir; },
         "C:\\Temp\\"},
        {"missing undo folder is reported and kept",
         [](PrefsChoices& c, LoggingTargets& t) { c.undoDir = "Q:\\Gone"; t.folderExists = false; },
         "Message NoSuchDir Err !", "MoveSwapFiles", [] { return UndoDir; }, "C:\\Undo\\"},
        {"same undo folder with a slash moves nothing",
         [](PrefsChoices& c, LoggingTargets&) { c.undoDir = "C:\\Undo"; }, nullptr, "MoveSwapFiles",
         [] { return UndoDir; }, "C:\\Undo\\"},
        {"forward slash ends a folder too",
         [](PrefsChoices& c, LoggingTargets&) { c.undoDir = "D:/Swap/"; }, "MoveSwapFiles D:/Swap/", nullptr,
         [] { return UndoDir; }, "D:/Swap/"},
        {"unreadable language file is reported and kept",
         [](PrefsChoices& c, LoggingTargets& t) { c.language = "Klingon"; t.languageReadable = false; },
         "Message CantFindLngFile Err !", "LoadLanguage", [] { return Language; }, "English"},
        {"no language selected changes nothing",
         [](PrefsChoices& c, LoggingTargets&) { c.language = ""; }, nullptr, "Message", [] { return Language; },
         "English"},
        {"plug-in folder without slash is stored with one and scanned when plug-ins are on",
         [](PrefsChoices& c, LoggingTargets&) { UseAdobe = c.useAdobe = true; c.adobeLoc = "E:\\PS"; },
         "ScanAdobePlugIns E:\\PS\\", "DeleteAdobeMenu", [] { return AdobeLoc; }, "E:\\PS\\"},
        {"plug-in folder change with a menu rebuilds it",
         [](PrefsChoices& c, LoggingTargets& t) { UseAdobe = c.useAdobe = true; t.adobeMenu = true; c.adobeLoc = "E:/PS/"; },
         "DeleteAdobeMenu", nullptr, [] { return AdobeLoc; }, "E:/PS/"},
        {"plug-in folder change with plug-ins off is only stored",
         [](PrefsChoices& c, LoggingTargets&) { c.adobeLoc = "F:\\X"; }, nullptr, "ScanAdobePlugIns",
         [] { return AdobeLoc; }, "F:\\X\\"},
        {"missing plug-in folder is reported and kept, the menu with it",
         [](PrefsChoices& c, LoggingTargets& t) {
             // Sets the old setting and the new choice together, so plug-ins count as already on
             // and the folder is the only difference.
             UseAdobe = c.useAdobe = true;
             t.adobeMenu = true;
             c.adobeLoc = "Q:\\Gone";
             t.folderExists = false;
         },
         "Message NoPlugInDir Err !", "DeleteAdobeMenu", [] { return AdobeLoc; }, "C:\\Plugins\\"},
        {"missing default palette file is reported and kept",
         [](PrefsChoices& c, LoggingTargets& t) { c.defPal = "C:\\Pal\\gone.pal"; t.fileExists = false; },
         "Message NoPalFile Err !", nullptr, [] { return DefPal; }, ""},
        {"no default palette needs no file",
         [](PrefsChoices& c, LoggingTargets& t) { DefPal = "C:\\Pal\\old.pal"; c.defPal = ""; t.fileExists = false; },
         nullptr, "Message", [] { return DefPal; }, ""},
        {"empty palette entries are reported and kept",
         [](PrefsChoices& c, LoggingTargets&) { c.paletteEntries = std::nan(""); }, "Message BadPalEntries Err !",
         "RebuildPalette", [] { return std::to_string(Palette); }, "64"},
        {"palette entries past 256 are reported and kept",
         [](PrefsChoices& c, LoggingTargets&) { c.paletteEntries = 300; }, "Message BadPalEntries Err !",
         "RebuildPalette", [] { return std::to_string(Palette); }, "64"},
        {"palette entries of 8 are taken",
         [](PrefsChoices& c, LoggingTargets&) { c.paletteEntries = 8; }, "RebuildPalette 8", "Message",
         [] { return std::to_string(Palette); }, "8"},
        {"turning plug-ins off hides an existing menu",
         [](PrefsChoices& c, LoggingTargets& t) { UseAdobe = true; c.useAdobe = false; t.adobeMenu = true; },
         "ShowAdobeMenu 0", "ScanAdobePlugIns", [] { return std::string(UseAdobe ? "on" : "off"); }, "off"},
        {"turning components off with items present only hides them",
         [](PrefsChoices& c, LoggingTargets& t) { UseQXC = true; c.useQXC = false; t.componentItems = true; },
         "ShowComponentItems 0", "ScanComponents", [] { return std::string(UseQXC ? "on" : "off"); }, "off"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The baseline comes first because a change may overwrite globals such as UseAdobe or
        // DefPal to set up the state before the dialog.
        PrefsChoices c = SetBaseline();
        LoggingTargets t;
        k.change(c, t);
        ApplyPreferences(c, t);
        // A null text means the case makes no demand of that kind.
        if (k.logged) {
            EXPECT_TRUE(t.Logged(k.logged));
        }
        if (k.notLogged) {
            EXPECT_FALSE(t.LoggedStarting(k.notLogged));
        }
        // For a refused choice this proves the old value survived: 300 palette entries bring a
        // message, no RebuildPalette, and Palette still at 64.
        EXPECT_EQ(k.setting(), k.settingAfter);
    }
}

TEST(PrefsApplyTest, LevelOrLanguageAloneRebuildsTheOptionBar) {
    // A new level alone adapts the status bars and rebuilds the option bar, a new language alone
    // only rebuilds it, and with neither both steps are left out.
    struct Case {
        int level;
        const char* language;
        bool statusBars;
        bool rebuild;
    } cases[] = {
        {1, "English", true, true},
        {0, "Deutsch", false, true},
        {0, "English", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.level) + k.language);
        PrefsChoices c = SetBaseline();
        LoggingTargets t;
        c.level = k.level;
        c.language = k.language;
        ApplyPreferences(c, t);
        EXPECT_EQ(t.LoggedStarting("AdaptStatusBars"), k.statusBars);
        EXPECT_EQ(t.Logged("FitToToolbars"), k.rebuild);
        EXPECT_EQ(t.Logged("ActivateTool"), k.rebuild);
        EXPECT_EQ(Level, k.level);
    }
}

TEST(PrefsApplyTest, FailedAssociationsAreReportedOnceAndTheRestTried) {
    PrefsChoices c = SetBaseline();
    LoggingTargets t;
    // One file type with three extensions. The two that fail come first, so reaching .jpe shows
    // that the loop goes on after a failure.
    t.masks = {{0, "*.jpg;*.jpeg;*.jpe"}};
    t.failingExtensions = {".jpg", ".jpeg"};
    // Both lists are cut to one row together, so that each state still has its initial state to be
    // compared with.
    c.extStates = {1};
    c.extInitialStates = {0};
    ApplyPreferences(c, t);
    EXPECT_TRUE(t.Logged("Associate .jpe"));
    // Two extensions fail, yet the user sees a single message.
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "Message AssocFailed Err !"), 1);
}

TEST(PrefsApplyTest, CancelOnlyPutsThePreviewsBack) {
    SetBaseline();
    // Set after the baseline, which clears both flags. The 1 in the expected log then has to come
    // from the settings, as Cancel is given no choices.
    AntiAlias = true;
    InstBrush = true;
    LoggingTargets t;
    CancelPreferences(t);
    const std::vector<std::string> expected = {"ApplyAntiAliasToWindows 1", "ApplyInstBrushToWindows 1"};
    EXPECT_EQ(t.log, expected);  // no deselect, no recent-list change
    EXPECT_EQ(MRUFiles, 4);
}

TEST(PrefsApplyTest, SpinValuesTruncate) {
    // Truncation goes towards zero, so -0.5 gives 0 and not -1. Finite values beyond the range of
    // int stop at its limits, because converting them directly is undefined in C++; NaN and
    // infinity give 0.
    struct Case {
        double in;
        int out;
    } cases[] = {{9.99, 9}, {0, 0}, {-0.5, 0}, {1e12, INT_MAX}, {-1e12, INT_MIN}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& k : cases) EXPECT_EQ(TruncatedSpin(k.in), k.out) << k.in;
}

TEST(PrefsApplyTest, TrailingSlash) {
    // An empty name must stay empty: with a slash added it would mean the root of the current
    // drive. Either kind of slash counts as an ending, so C:/a/ gets no second one.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"C:\\a", "C:\\a\\"}, {"C:\\a\\", "C:\\a\\"}, {"C:/a/", "C:/a/"}};
    for (const Case& k : cases) EXPECT_EQ(WithTrailingSlash(k.in), k.out);
}

}  // namespace
