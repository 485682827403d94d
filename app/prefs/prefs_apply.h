#pragma once
#include <string>
#include <vector>

// What the Preferences dialog's controls hold when the user presses OK.
struct PrefsChoices {
    // Extensions page: per registered format, the row's state now and as the
    // dialog opened (0 clear, 1 ticked, 2 grayed).
    std::vector<int> extStates;
    std::vector<int> extInitialStates;

    bool useQXC = false;
    bool useAdobe = false;
    std::string adobeLoc;
    std::string language;  // the selected entry of the language list; empty: none selected
    int level = 0;

    bool clipping = false, optimBrush = false, antiAlias = false, fixRefresh = false, showTOD = false;
    bool resizeNeigh = false, alwaysDock = false, maxQX = false, minToTaskbar = false;
    bool colorInHex = false, autoLoadPalette = false, backupFiles = false, autoReload = false, cacheThumbs = false;
    double fileListLength = 0;
    bool instBrush = false;
    double paletteEntries = 0;  // not a number when the field holds none
    std::string defPal;
    std::string undoDir;
    double undoMem = 0, undoDisk = 0;  // MB
    bool flatIcons = false;
};

// Everything the dialog's OK and Cancel reach outside the settings
// themselves, so that the order of the work can be followed with fakes.
class PrefsTargets {
public:
    virtual ~PrefsTargets() = default;

    virtual void BeginWait() = 0;  // hourglass, repaint the active image window
    virtual void EndWait() = 0;

    // Extensions: the masks of a registered format ("*.bmp;*.dib").
    virtual std::string FormatMasks(int format) = 0;
    virtual void Associate(const std::string& ext) = 0;
    virtual void RemoveAssociation(const std::string& ext) = 0;

    // Component menus and the filter plug-in menu of the Image menu.
    virtual bool HasComponentItems() = 0;
    virtual void ScanComponents() = 0;
    virtual void ShowComponentItems(bool visible) = 0;
    virtual bool HasAdobeMenu() = 0;
    virtual void ShowAdobeMenu(bool visible) = 0;
    virtual void DeleteAdobeMenu() = 0;
    virtual void ScanAdobePlugIns() = 0;

    // Language.
    virtual bool LanguageFileReadable(const std::string& name) = 0;
    virtual void LoadLanguage() = 0;
    virtual void Retranslate() = 0;
    virtual void StoreLanguage(const std::string& name) = 0;  // written to the registry at once

    // Level and the current tool's option bar.
    virtual void AdaptStatusBars(bool expert) = 0;
    virtual void DeactivateTool() = 0;
    virtual void HideOptionBar() = 0;
    virtual void ShowOptionBar() = 0;
    virtual void FitToToolbars() = 0;
    virtual void ActivateTool() = 0;

    virtual void SetStretchPatch(bool on) = 0;
    virtual void MaximiseWindows() = 0;
    virtual void SetRecentFilesMax(int count) = 0;
    virtual void DeselectWithUndo() = 0;
    virtual void ApplyInstantBrushToTools() = 0;
    virtual void RebuildPalette(int colours) = 0;

    // Undo folder and budgets.
    virtual std::string TempFolder() = 0;
    virtual bool FolderExists(const std::string& folder) = 0;
    virtual bool FileExists(const std::string& file) = 0;
    virtual void MoveSwapFiles(const std::string& folder) = 0;
    virtual void EnforceUndoBudgets() = 0;

    virtual void SetFlatIcons(bool flat) = 0;

    // Previews pushed to the image windows.
    virtual void ApplyAntiAliasToWindows() = 0;
    virtual void ApplyInstBrushToWindows(bool deselect) = 0;

    // Names of the filter plug-ins that failed to load.
    virtual std::vector<std::string> FailedPlugIns() = 0;

    // Controls that act at once.
    virtual void ReapplyClipping() = 0;
    virtual void ClearRecentFiles() = 0;
    virtual void RemoveInaccessibleRecentFiles() = 0;

    // LangMessageBox.
    virtual void Message(const std::string& key, const std::string& captionKey, unsigned flags) = 0;
};

// Takes the choices over into the settings and the program, in the dialog's
// fixed order. Returns true when the language changed.
bool ApplyPreferences(const PrefsChoices& choices, PrefsTargets& targets);

// Cancel: puts the windows back to the real anti-alias and instant-brush
// settings, which undoes the dialog's previews and nothing else.
void CancelPreferences(PrefsTargets& targets);

// The plug-in folder as stored: '\' appended unless empty or already ending
// in '\' or '/'.
std::string WithTrailingSlash(const std::string& folder);

// A spin value as the integer setting it becomes.
int TruncatedSpin(double value);
