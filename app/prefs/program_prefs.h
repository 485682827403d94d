/*
 * Declares the implementation of PrefsTargets that acts on the live program, so that the ordering
 * logic in ApplyPreferences needs to know only the interface. An object is made for one showing of
 * the dialog and serves both the dialog and the OK or Cancel that follows.
 */
#pragma once
#include "prefs/prefs_apply.h"
#include "settings/associations.h"

// The Preferences dialog's targets in the running program: the main window,
// the image windows, the tools, the registry's classes and the language.
class ProgramPrefsTargets : public PrefsTargets {
public:
    // Another set of places can be passed in, which redirects the reading and writing of file
    // associations without touching the system's own.
    explicit ProgramPrefsTargets(ClassesPlaces classes = ClassesPlaces::System()) : classes_(std::move(classes)) {}

    void BeginWait() override;
    void EndWait() override;
    std::string FormatMasks(int format) override;
    void Associate(const std::string& ext) override;
    void RemoveAssociation(const std::string& ext) override;
    bool HasComponentItems() override;
    void ScanComponents() override;
    void ShowComponentItems(bool visible) override;
    bool HasAdobeMenu() override;
    void ShowAdobeMenu(bool visible) override;
    void DeleteAdobeMenu() override;
    void ScanAdobePlugIns() override;
    bool LanguageFileReadable(const std::string& name) override;
    void LoadLanguage() override;
    void Retranslate() override;
    void StoreLanguage(const std::string& name) override;
    // Moves controls by a relative amount, so call it once per change of level and not to refresh
    // the display.
    void AdaptStatusBars(bool expert) override;
    void DeactivateTool() override;
    void HideOptionBar() override;
    void ShowOptionBar() override;
    void FitToToolbars() override;
    void ActivateTool() override;
    void SetStretchPatch(bool on) override;
    void MaximiseWindows() override;
    void SetRecentFilesMax(int count) override;
    void DeselectWithUndo() override;
    void ApplyInstantBrushToTools() override;
    void RebuildPalette(int colours) override;
    std::string TempFolder() override;
    bool FolderExists(const std::string& folder) override;
    bool FileExists(const std::string& file) override;
    // The folder argument is not used; the histories go by the global UndoDir, which must be set
    // first.
    void MoveSwapFiles(const std::string& folder) override;
    void EnforceUndoBudgets() override;
    void SetFlatIcons(bool flat) override;
    void ApplyAntiAliasToWindows() override;
    void ApplyInstBrushToWindows(bool deselect) override;
    std::vector<std::string> FailedPlugIns() override;
    void ReapplyClipping() override;
    void ClearRecentFiles() override;
    void RemoveInaccessibleRecentFiles() override;
    void Message(const std::string& key, const std::string& captionKey, unsigned flags) override;

    // Used to work out the initial tick states from the same places that Associate and
    // RemoveAssociation later change. The reference is valid as long as this object lives.
    const ClassesPlaces& Classes() const { return classes_; }

private:
    ClassesPlaces classes_;
    HCURSOR savedCursor_ = nullptr;
};

// The registered formats' descriptions and mask lists, in registry order.
std::vector<std::pair<std::string, std::string>> RegisteredFormats();
