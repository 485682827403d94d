/*
 * Puts the dialog's choices into the global settings and makes the running program follow through
 * PrefsTargets. ApplyPreferences works through the groups in a fixed order and returns whether the
 * language changed. Costly steps first compare the choice with the current global, so an unchanged
 * one causes no scan, rebuild or retranslation. A bad folder, palette file or palette size is
 * reported and the old setting kept, while the later steps still run. Cancelling just shows the
 * old values again.
 */
#include "prefs/prefs_apply.h"

#include <windows.h>

#include <cmath>
#include <limits>

#include "settings/associations.h"
#include "settings/settings.h"

namespace {

void ApplyExtensions(const PrefsChoices& c, PrefsTargets& t) {
    size_t formats = std::min(c.extStates.size(), c.extInitialStates.size());
    bool failed = false;
    for (size_t f = 0; f < formats; ++f) {
        int state = c.extStates[f];
        // Untouched rows and gray ones are left alone, so a mixed set of associations survives OK.
        if (state == c.extInitialStates[f] || state == 2) continue;
        std::string list = t.FormatMasks(int(f));
        for (std::string ext = NextExtension(list); !ext.empty(); ext = NextExtension(list)) {
            try {
                if (state == 1)
                    t.Associate(ext);
                else
                    t.RemoveAssociation(ext);
            } catch (const EAssociationError&) {
                failed = true;  // the others are still tried; one report for all
            }
        }
    }
    if (failed) t.Message("AssocFailed", "Err", MB_ICONEXCLAMATION);
}

void ApplyComponents(const PrefsChoices& c, PrefsTargets& t) {
    if (c.useQXC == UseQXC) return;
    UseQXC = c.useQXC;
    if (!t.HasComponentItems()) t.ScanComponents();
    t.ShowComponentItems(UseQXC);
}

// The on/off switch is applied before the folder is checked, so a missing folder rejects the new
// location but not the switch.
void ApplyAdobe(const PrefsChoices& c, PrefsTargets& t) {
    if (c.useAdobe != UseAdobe) {
        UseAdobe = c.useAdobe;
        if (t.HasAdobeMenu())
            t.ShowAdobeMenu(UseAdobe);
        else if (UseAdobe)
            t.ScanAdobePlugIns();
    }
    // The stored form ends in a slash, so typing the same folder without one does not count as a
    // change.
    std::string loc = WithTrailingSlash(c.adobeLoc);
    if (loc != AdobeLoc && !loc.empty() && !t.FolderExists(loc)) {
        t.Message("NoPlugInDir", "Err", MB_ICONEXCLAMATION);
        return;
    }
    if (loc != AdobeLoc) {
        AdobeLoc = loc;
        if (UseAdobe) {
            // The old menu goes before the new scan, since its items belong to the previous
            // folder.
            if (t.HasAdobeMenu()) t.DeleteAdobeMenu();
            t.ScanAdobePlugIns();
        }
    }
}

// True only when another language was really loaded; the caller then rebuilds the option bar. An
// unreadable file is reported even for the current language.
bool ApplyLanguage(const PrefsChoices& c, PrefsTargets& t) {
    if (c.language.empty()) return false;
    if (!t.LanguageFileReadable(c.language)) {
        t.Message("CantFindLngFile", "Err", MB_ICONEXCLAMATION);
        return false;
    }
    if (c.language == Language) return false;
    Language = c.language;
    t.LoadLanguage();
    t.Retranslate();
    t.StoreLanguage(Language);
    return true;
}

void ApplyUndoFolder(const PrefsChoices& c, PrefsTargets& t) {
    if (c.undoDir.empty()) {
        UndoDir = t.TempFolder();
        return;
    }
    std::string dir = c.undoDir;
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    if (!t.FolderExists(dir)) {
        t.Message("NoSuchDir", "Err", MB_ICONEXCLAMATION);
        return;
    }
    // Spares the swap files a move when the folder is the same.
    if (dir == UndoDir) return;
    UndoDir = dir;
    t.MoveSwapFiles(dir);
}

}  // namespace

std::string WithTrailingSlash(const std::string& folder) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
    return folder + '\\';
}

// Drops the fraction: 16.9 gives 16. Converting a double that int cannot hold is undefined in C++,
// so large values stop at the limits, and NaN or infinity gives 0.
int TruncatedSpin(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(value);
}

bool ApplyPreferences(const PrefsChoices& c, PrefsTargets& t) {
    t.BeginWait();
    ApplyExtensions(c, t);
    ApplyComponents(c, t);
    ApplyAdobe(c, t);
    bool languageChanged = ApplyLanguage(c, t);

    bool levelChanged = c.level != Level;
    // Level still holds the old value here, so the new one is passed from the choices.
    if (levelChanged) t.AdaptStatusBars(c.level != 0);
    if (levelChanged || languageChanged) {
        // The tool and its option bar are taken down under the old level, and Level changes
        // between hiding and showing. Setting it earlier would let the old bar be hidden under the
        // new level.
        t.DeactivateTool();
        t.HideOptionBar();
        Level = c.level;
        t.ShowOptionBar();  // built for the new level
        t.FitToToolbars();
        t.ActivateTool();
    }

    Clipping = c.clipping;
    OptimBrush = c.optimBrush;
    AntiAlias = c.antiAlias;
    t.SetStretchPatch(c.fixRefresh);
    ShowTOD = c.showTOD;
    ResizeNeigh = c.resizeNeigh;
    AlwaysDock = c.alwaysDock;

    // Windows are maximised when the option goes from off to on; switching it off leaves them as
    // they are.
    if (!MaxQX && c.maxQX) t.MaximiseWindows();
    MaxQX = c.maxQX;

    if (c.minToTaskbar != MinToTaskbarNext) {
        MinToTaskbarNext = c.minToTaskbar;
        t.Message("SettingsNextTime", "Warn", MB_ICONEXCLAMATION);
    }

    ColorInHex = c.colorInHex;
    AutoLoadPalette = c.autoLoadPalette;
    BackupFiles = c.backupFiles;
    AutoReload = c.autoReload;
    CacheThumbs = c.cacheThumbs;
    MRUFiles = TruncatedSpin(c.fileListLength);
    t.SetRecentFilesMax(MRUFiles);

    InstBrush = c.instBrush;
    if (InstBrush) t.DeselectWithUndo();
    t.ApplyInstantBrushToTools();

    // The finite test stands first because NaN would pass both comparisons that follow.
    if (!std::isfinite(c.paletteEntries) || c.paletteEntries < 8 || c.paletteEntries > 256) {
        t.Message("BadPalEntries", "Err", MB_ICONEXCLAMATION);
    } else if (int colours = TruncatedSpin(c.paletteEntries); colours != Palette) {
        Palette = colours;
        t.RebuildPalette(Palette);
    }

    // An empty name is accepted and means no default palette. A missing file leaves the old name
    // in place.
    if (c.defPal != DefPal && !c.defPal.empty() && !t.FileExists(c.defPal))
        t.Message("NoPalFile", "Err", MB_ICONEXCLAMATION);
    else
        DefPal = c.defPal;
    ApplyUndoFolder(c, t);

    // Megabytes are multiplied as a double before truncation, so 1.5 becomes 1536.
    UndoMem = TruncatedSpin(c.undoMem * 1024);
    UndoDisk = TruncatedSpin(c.undoDisk * 1024);
    // Both limits are set before this call, so that it works with the new pair.
    t.EnforceUndoBudgets();

    if (c.flatIcons != FlatIcons) {
        FlatIcons = c.flatIcons;
        t.SetFlatIcons(FlatIcons);
    }
    t.EndWait();
    return languageChanged;
}

// The previews left the globals unchanged, so applying them again puts the windows back.
void CancelPreferences(PrefsTargets& t) {
    t.ApplyAntiAliasToWindows();
    t.ApplyInstBrushToWindows(false);
}
