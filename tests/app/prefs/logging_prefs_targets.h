/*
 * Replaces the application behind PrefsTargets, so that applying preferences can be checked
 * without touching windows, registry or files. Calls that act append a line of text to one log in
 * call order and change nothing else; calls that ask return public fields set by the test and
 * leave no line. Some lines also hold a global setting as it is at the moment of the call, which
 * shows whether it was changed before or after. A test runs the code under test, then searches the
 * log or compares it whole.
 */
#pragma once
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "prefs/prefs_apply.h"
#include "settings/associations.h"
#include "settings/settings.h"

// Records every call in order; answers the questions from its fields.
class LoggingTargets : public PrefsTargets {
public:
    std::vector<std::string> log;
    std::map<int, std::string> masks;
    // Extensions exactly as they are passed to Associate; those listed here make it throw.
    std::set<std::string> failingExtensions;
    bool componentItems = false, adobeMenu = false, languageReadable = true, folderExists = true, fileExists = true;
    std::string tempFolder = "C:\\Temp\\";

    void BeginWait() override { log.push_back("BeginWait"); }
    void EndWait() override { log.push_back("EndWait"); }
    // A format the test has not set gets an empty entry from operator[], so it answers with an
    // empty mask list.
    std::string FormatMasks(int format) override { return masks[format]; }
    void Associate(const std::string& ext) override {
        // Logged before the throw, so a refused extension still shows as tried.
        log.push_back("Associate " + ext);
        if (failingExtensions.count(ext)) throw EAssociationError(ext);
    }
    void RemoveAssociation(const std::string& ext) override { log.push_back("Remove " + ext); }
    bool HasComponentItems() override { return componentItems; }
    // Leaves componentItems as it is, so HasComponentItems answers the same before and after a
    // scan.
    void ScanComponents() override { log.push_back("ScanComponents"); }
    // The literal is wrapped in std::string because two char pointers cannot be joined with +.
    void ShowComponentItems(bool v) override { log.push_back(std::string("ShowComponentItems ") + (v ? "1" : "0")); }
    bool HasAdobeMenu() override { return adobeMenu; }
    void ShowAdobeMenu(bool v) override { log.push_back(std::string("ShowAdobeMenu ") + (v ? "1" : "0")); }
    void DeleteAdobeMenu() override { log.push_back("DeleteAdobeMenu"); }
    void ScanAdobePlugIns() override { log.push_back("ScanAdobePlugIns " + AdobeLoc); }
    // The name is ignored: one flag answers for any file, as in FolderExists and FileExists.
    bool LanguageFileReadable(const std::string&) override { return languageReadable; }
    void LoadLanguage() override { log.push_back("LoadLanguage " + Language); }
    void Retranslate() override { log.push_back("Retranslate"); }
    void StoreLanguage(const std::string& name) override { log.push_back("StoreLanguage " + name); }
    void AdaptStatusBars(bool expert) override { log.push_back(std::string("AdaptStatusBars ") + (expert ? "1" : "0")); }
    void DeactivateTool() override { log.push_back("DeactivateTool"); }
    // If Level goes from 1 to 2 between hiding and showing, the log has "HideOptionBar Level=1"
    // and then "ShowOptionBar Level=2".
    void HideOptionBar() override { log.push_back("HideOptionBar Level=" + std::to_string(Level)); }
    void ShowOptionBar() override { log.push_back("ShowOptionBar Level=" + std::to_string(Level)); }
    void FitToToolbars() override { log.push_back("FitToToolbars"); }
    void ActivateTool() override { log.push_back("ActivateTool"); }
    void SetStretchPatch(bool on) override { log.push_back(std::string("SetStretchPatch ") + (on ? "1" : "0")); }
    void MaximiseWindows() override { log.push_back("MaximiseWindows"); }
    void SetRecentFilesMax(int n) override { log.push_back("SetRecentFilesMax " + std::to_string(n)); }
    void DeselectWithUndo() override { log.push_back("DeselectWithUndo"); }
    void ApplyInstantBrushToTools() override { log.push_back(std::string("ApplyInstantBrushToTools ") + (InstBrush ? "1" : "0")); }
    void RebuildPalette(int n) override { log.push_back("RebuildPalette " + std::to_string(n)); }
    std::string TempFolder() override { return tempFolder; }
    bool FolderExists(const std::string&) override { return folderExists; }
    bool FileExists(const std::string&) override { return fileExists; }
    void MoveSwapFiles(const std::string& f) override { log.push_back("MoveSwapFiles " + f); }
    void EnforceUndoBudgets() override {
        // UndoMem comes first: 64 and 500 give "EnforceUndoBudgets 64 500".
        log.push_back("EnforceUndoBudgets " + std::to_string(UndoMem) + " " + std::to_string(UndoDisk));
    }
    void SetFlatIcons(bool flat) override { log.push_back(std::string("SetFlatIcons ") + (flat ? "1" : "0")); }
    void ApplyAntiAliasToWindows() override { log.push_back(std::string("ApplyAntiAliasToWindows ") + (AntiAlias ? "1" : "0")); }
    void ApplyInstBrushToWindows(bool deselect) override {
        // The brush state is the global and only the suffix comes from the argument, as in
        // "ApplyInstBrushToWindows 1 deselect".
        log.push_back(std::string("ApplyInstBrushToWindows ") + (InstBrush ? "1" : "0") + (deselect ? " deselect" : ""));
    }
    std::vector<std::string> FailedPlugIns() override { return failedPlugIns; }
    std::vector<std::string> failedPlugIns;
    void ReapplyClipping() override { log.push_back("ReapplyClipping"); }
    void ClearRecentFiles() override { log.push_back("ClearRecentFiles"); }
    void RemoveInaccessibleRecentFiles() override { log.push_back("RemoveInaccessibleRecentFiles"); }
    void Message(const std::string& key, const std::string& caption, unsigned flags) override {
        log.push_back("Message " + key + " " + caption + (flags & MB_ICONEXCLAMATION ? " !" : ""));
    }

    // Compares whole entries, so any values in the line must be given too.
    bool Logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    // For entries whose values do not matter. The prefix "Remove " with its space finds removed
    // associations only; without the space it also matches "RemoveInaccessibleRecentFiles".
    bool LoggedStarting(const std::string& prefix) const {
        for (const auto& e : log)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
};
