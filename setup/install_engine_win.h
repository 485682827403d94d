// The installation engine: carries out what the setup data describe, logs
// every change, and rolls a failed run back. It reaches its window only
// through InstallHost, so an installation also runs headless with scripted
// answers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "common_win.h"
#include "setup_state.h"
#include "uninstall_log_win.h"

namespace setup {

class InstallHost {
public:
    virtual ~InstallHost() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void ShowFilename(const std::string& path) = 0;
    virtual void SetGaugeMax(int64_t maximum) = 0;
    virtual void SetGaugePosition(int64_t position) = 0;
    // Lets pending window messages run (the Cancel button among them).
    virtual void PumpMessages() = 0;
    virtual bool CancelRequested() const = 0;
    // The installer's message box; returns the button chosen (IDYES, IDABORT, ...).
    virtual int Message(const std::string& text, MessageKind kind, UINT flags) = 0;
    // The box an exception gets from the class library.
    virtual void ShowException(const std::string& message) = 0;
    // The next-disk prompt: the folder chosen, or nothing for Cancel.
    virtual std::optional<std::string> AskForDisk(int32_t disk, const std::string& fileName,
                                                  const std::string& proposedFolder) = 0;
};

// A place for registry keys: a root and a path below it (empty for the root).
struct RegistryPlace {
    HKEY Root = nullptr;
    std::string Path;
};

// Where the engine writes outside the installed folders; tests move these
// under their own key.
struct InstallPlaces {
    std::optional<HKEY> UninstallRoot;  // default: by AdminRights
    // Entries for HKEY_CLASSES_ROOT go to the machine's classes, or to the
    // user's own when the system refuses a write there.
    RegistryPlace MachineClasses{HKEY_CLASSES_ROOT, ""};
    RegistryPlace UserClasses{HKEY_CURRENT_USER, "Software\\Classes"};
    std::string UninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    SharedCountKey SharedCounts;
    std::function<void(const std::string& tempFile, const std::string& destination)> ScheduleReplace;
};

class InstallEngine {
public:
    explicit InstallEngine(InstallHost& host, InstallPlaces places = {});

    // The gauge's full range: icons, compressed sizes, INI and registry blocks.
    int64_t GaugeMaximum() const;
    // The whole installation; false after a failure (already rolled back).
    bool RunInstallation();

    // Steps, public for the tests that take them one at a time.
    void CheckCancel();
    bool AskRetry(const std::string& text, const std::string& advice);
    void MakeDirLogged(std::string path, uint8_t flags);
    void ChooseUninstallerName();
    bool RegisterUninstall();
    void ExtractFiles();
    void CreateIcons();
    void WriteIniEntries();
    void WriteRegEntries();

    TUndoChanges& Log() { return log_; }
    const std::string& UninstallerPath() const { return uninstallerPath_; }
    const std::string& UninstallLogPath() const { return uninstallLogPath_; }
    const std::string& UninstallKeyName() const { return uninstallKeyName_; }
    int64_t GaugePosition() const { return gauge_; }
    // Files the user chose to go on without (Ignore), in setup order.
    const std::vector<std::string>& SkippedFiles() const { return skippedFiles_; }
    // The installation goes into a folder that holds an earlier one's log.
    bool ReusesUninstallLog() const { return reusingLog_; }

private:
    void Status(const std::string& text) { host_.ShowStatus(text); }
    void AdvanceGauge(int64_t by);
    // Nothing is replaced while the installed program runs: asks to close it
    // (Retry or Cancel; Cancel ends the run before any change).
    void WaitUntilProgramClosed();
    void EraseBeforeInstall();
    void LogUninstallErase();
    void CreateDirs();
    void LogUninstallRun();
    // Every file and folder the installation put in place, the folders above
    // them too.
    std::vector<std::string> PathsInstalled() const;
    void ExtractFile(size_t index, bool& gaugeAdvanced);
    std::string FindDiskFile(int32_t disk);
    void InstallFont(const std::string& file, const std::string& fontName, bool loadNow);
    void RegisterServerFile(const std::string& file);
    void CreateIcon(std::string name, const std::string& target, const std::string& parameters, bool neverUninstall,
                    bool minimised, int32_t iconIndex, const std::string& iconFile, const std::string& workingFolder);
    // Writes the entry; the key it went to, for the log.
    RegistryPlace WriteRegEntry(const RegItem& entry, const std::string& key, const std::string& valueName);
    RegistryPlace PlaceFor(const RegItem& entry, const std::string& key) const;
    LONG WriteRegValue(const RegItem& entry, HKEY root, const std::string& key, const std::string& valueName,
                       bool& created);
    bool FindEarlierLog();
    bool WasSkipped(const std::string& path) const;
    bool NamesSkippedFile(const std::string& text) const;
    void RegisterServerOnce(const std::string& file, std::string& failure);

    InstallHost& host_;
    InstallPlaces places_;
    TUndoChanges log_;
    std::string uninstallerPath_, uninstallLogPath_, uninstallKeyName_;
    std::string lastDiskFolder_;
    std::vector<std::string> skippedFiles_;
    // An earlier installation into the same folder: its records come first
    // in the log written at the end; its uninstall entries that name our
    // uninstaller under another name go once the new log is written.
    bool reusingLog_ = false;
    std::vector<UndoRecord> earlierRecords_;
    std::vector<std::string> staleUninstallKeys_;
    HKEY uninstallRoot_ = nullptr;
    bool userClasses_ = false;  // the machine's classes refused a write
    bool logFileCreated_ = false, uninstallerWritten_ = false, uninstallRegistered_ = false, succeeded_ = false;
    int64_t gauge_ = 0;
    class TDDE* dde_ = nullptr;
    void* progman_ = nullptr;
};

// Registry value data of a setup entry as written: strings with their zero,
// a DWORD of exactly 4 bytes, binary data of their whole length. Raises
// Exception for data that do not fit the type (damaged setup data).
struct RegValueBytes {
    DWORD Type;
    std::vector<uint8_t> Data;
};
RegValueBytes RegValueOf(const RegItem& entry, const std::string& resolvedData);

} // namespace setup
