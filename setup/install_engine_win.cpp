/*
 * Carries out an installation and keeps the log that can reverse it. RunInstallation drives the
 * steps in a fixed order: files in use, erasing, folders, extraction, the uninstall entry, icons,
 * INI and registry entries, and last the saved log. Records of what was made go into log_ along
 * the way, and when a step throws, RunInstallation undoes them. Cancelling travels as EAbort,
 * which the handlers in between pass on, while many other errors become a retry, ignore or abort
 * question. Extraction must precede icons and registry entries, because these leave out what
 * refers to skipped files.
 */
#include "install_engine_win.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "dde_win.h"
#include "disk_data.h"
#include "file_stream_win.h"
#include "files_in_use_win.h"
#include "foreign_call.h"
#include "install_engine_copy.h"
#include "platform.h"
#include "restart_queue_win.h"
#include "setup_errors.h"
#include "setup_text.h"
#include "shell_link_win.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {

constexpr char kRetryAdvice[] =
    "Click Retry to try again, Ignore to proceed anyway, or Abort to cancel installation.";

// Meant for short patterns: "unins%.3d" with 7 gives unins007. snprintf cuts a result that would
// not fit the buffer.
std::string Formatted(const char* format, int n) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

std::string FailedCode(const char* call, long code) { return std::string(call) + " failed; code " + std::to_string(code); }

// A file handle closed when it leaves scope.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    // The handle is reset after closing, so an early Close followed by the destructor closes it
    // once. ExtractFile depends on this, as it closes the temporary file before moving it.
    void Close() {
        if (Valid()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// The system allocates the text, which is why the address of the pointer is passed as the buffer
// and LocalFree follows. The result is never empty; ExtractFile needs that, since it reads an
// empty error text as success.
std::string SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = text ? Trim(WideToUtf8(text)) : std::string();
    if (text) LocalFree(text);
    if (result.empty()) result = "System error " + std::to_string(code);
    return result;
}

// Call this directly after the call that failed: another system call in between could change the
// code that GetLastError returns.
[[noreturn]] void RaiseLastError() { throw Exception(SystemErrorText(GetLastError())); }

// A FILETIME is two 32-bit halves, so the value is split and joined by shifts instead of by
// casting the structure to a 64-bit integer.
FILETIME AsFileTime(uint64_t t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }
uint64_t AsTicks(const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// Tells the shell of the new folder and then of its parent, so that open windows can show it.
// SHCNF_FLUSH makes the second call wait until the notice is delivered.
void NotifyFolderCreated(const std::string& path) {
    SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW, Utf8ToWide(path).c_str(), nullptr);
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH,
                   Utf8ToWide(WithoutBackslashUnlessRoot(FilePathOf(path))).c_str(), nullptr);
}

} // namespace

// Turns a registry entry into the type and raw bytes that RegSetValueExW takes. Text comes from
// resolvedData; numbers and binary data come straight from the entry, so no braces are resolved in
// them.
RegValueBytes RegValueOf(const RegItem& entry, const std::string& resolvedData) {
    RegValueBytes v{};
    switch (entry.ValueType) {
    case RegType::String:
    case RegType::ExpandString: {
        std::wstring wide = Utf8ToWide(resolvedData);
        v.Type = entry.ValueType == RegType::String ? REG_SZ : REG_EXPAND_SZ;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(wide.c_str());
        // The closing null belongs to the stored data: "ab" takes 6 bytes, two for each character
        // and two for the null.
        v.Data.assign(p, p + (wide.size() + 1) * sizeof(wchar_t));
        break;
    }
    case RegType::DWord:
        // The bytes are copied as they stand, so the setup data must hold exactly four of them, in
        // the order the registry stores.
        if (entry.ValueData.size() != 4) throw Exception("The setup data are damaged");
        v.Type = REG_DWORD;
        v.Data.assign(entry.ValueData.begin(), entry.ValueData.end());
        break;
    case RegType::Binary:
        v.Type = REG_BINARY;
        v.Data.assign(entry.ValueData.begin(), entry.ValueData.end());
        break;
    default:
        throw Exception("The setup data are damaged");
    }
    return v;
}

// The log takes the program's name and the administrator state from the global Installer, so the
// setup data must be loaded before an engine is made.
InstallEngine::InstallEngine(InstallHost& host, InstallPlaces places)
    : host_(host), places_(std::move(places)), log_(Installer.Data.Header.AppName, Installer.AdminRights) {
    // A caller can direct replacements at the restart elsewhere; without that, the real
    // RestartReplace does the work.
    if (!places_.ScheduleReplace) places_.ScheduleReplace = RestartReplace;
}

// Adds up the work in the units the steps pass to AdvanceGauge: compressed bytes for files, 1000
// for an icon, and 1000 for the INI and the registry step when they have entries. Two icons, 5000
// compressed bytes and some INI entries make 8000. Whoever changes a step's advance must adapt
// this sum.
int64_t InstallEngine::GaugeMaximum() const {
    const SetupData& d = Installer.Data;
    int64_t total = 1000 * int64_t(d.Icons.size());
    for (const FileItem& f : d.Files) total += f.CompressedSize;
    if (!d.IniEntries.empty()) total += 1000;
    if (!d.RegEntries.empty()) total += 1000;
    return total;
}

void InstallEngine::AdvanceGauge(int64_t by) {
    gauge_ += by;
    host_.SetGaugePosition(gauge_);
}

// The request is tested twice: one already made stops at once, and one made while the messages are
// pumped, such as a click on Cancel, is caught here rather than a step later.
void InstallEngine::CheckCancel() {
    if (host_.CancelRequested()) throw EAbort();
    host_.PumpMessages();
    if (host_.CancelRequested()) throw EAbort();
}

// True means ignore and false means try again, so callers loop while it returns false. Abort does
// not return at all: it leaves as EAbort and ends in the roll-back of RunInstallation.
bool InstallEngine::AskRetry(const std::string& text, const std::string& advice) {
    int answer = host_.Message(text + "\r\n\r\n" + advice, mbError, MB_ABORTRETRYIGNORE | MB_ICONWARNING);
    if (answer == IDABORT) throw EAbort();
    return answer == IDIGNORE;
}

// Returns true when the steps went through, and false after a cancel or an error, once the changes
// in the log have been undone. A caller therefore needs no roll-back of its own.
bool InstallEngine::RunInstallation() {
    const SetupData& d = Installer.Data;
    const InstallHeader& h = d.Header;
    bool withUninstaller = h.Flags & HeaderFlag::WithUninstaller;
    host_.SetGaugeMax(GaugeMaximum());
    try {
        // This question comes before the first change, so that a cancel here finds nothing to
        // undo.
        WaitUntilProgramClosed();
        EraseBeforeInstall();
        CheckCancel();
        LogUninstallErase();
        CheckCancel();
        Status("Creating directories...");
        CreateDirs();
        CheckCancel();
        // Needs the application folder on disk, because the empty log file is created in it. It
        // must also precede the extraction: while uninstallerPath_ is empty, ExtractFile passes
        // over the uninstaller.
        if (withUninstaller) ChooseUninstallerName();
        Status("Extracting files...");
        ExtractFiles();
        host_.ShowFilename({});
        CheckCancel();
        // Only an uninstaller that is there gets an entry that names it.
        if (withUninstaller && (uninstallerWritten_ || PathExists(uninstallerPath_)))
            uninstallRegistered_ = RegisterUninstall();
        // Follows RegisterUninstall, whose result decides whether an uninstall icon is needed.
        if (!Installer.NoIcons && Installer.NeedsIcons) {
            Status("Creating program icons...");
            CreateIcons();
            CheckCancel();
        }
        if (h.Counts[kIniList] != 0) {
            Status("Creating INI entries...");
            WriteIniEntries();
            CheckCancel();
        }
        if (h.Counts[kRegList] != 0) {
            Status("Creating registry entries...");
            WriteRegEntries();
            CheckCancel();
        }
        if (withUninstaller) {
            Status("Saving uninstall information...");
            // The log is undone from its end, so the programs recorded here run first at
            // uninstall, while the installed files they may need are still there.
            LogUninstallRun();
            if (h.Flags & HeaderFlag::UseAppFolder) log_.UninstallFolder = Installer.Folders.AppDir;
            if (reusingLog_) {
                // The earlier installation's changes are undone after this one's.
                log_.Records.insert(log_.Records.begin(), earlierRecords_.begin(), earlierRecords_.end());
                earlierRecords_.clear();
            }
            WriteUninstallLog(log_, uninstallLogPath_);
            // Deleted after the log is on disk: should writing it fail, the earlier installation
            // still has its entries.
            for (const std::string& stale : staleUninstallKeys_) DeleteRegistryTree(uninstallRoot_, stale);
        }
        // An uninstall before the restart may have queued some of them for deletion.
        KeepFromRestartDeletion(PathsInstalled());
        succeeded_ = true;
        log_.Clear();
        return true;
    } catch (const std::exception& e) {
        // A cancel is the user's own choice and gets no error box.
        if (!dynamic_cast<const EAbort*>(&e)) {
            host_.ShowException(e.what());
            host_.Message("Setup was not completed.\r\n\r\nPlease correct the problem and run Setup again.", mbError,
                          MB_OK | MB_ICONSTOP);
        }
        // An earlier installation's uninstaller and log stay: they still serve it.
        if (uninstallerWritten_ && !reusingLog_) DeleteFileW(Utf8ToWide(uninstallerPath_).c_str());
        // Stays false when an earlier log is carried on, because ChooseUninstallerName then
        // returns before it creates a file.
        if (logFileCreated_) DeleteFileW(Utf8ToWide(uninstallLogPath_).c_str());
        UndoSurroundings around;
        around.SharedCounts = places_.SharedCounts;
        around.ShowError = [this](const std::string& text) { host_.ShowException(text); };
        // Pumps messages without CheckCancel, so another click on Cancel does not break off the
        // roll-back.
        around.Pump = [this] { host_.PumpMessages(); };
        Undo(log_, false, around);
        return false;
    }
}

// Gathers the paths that must outlive the next restart: files, folders, links, the log and the
// folders above them. It reads log_, so it must run before the log is cleared; with an earlier log
// carried on, that installation's records are in there too.
std::vector<std::string> InstallEngine::PathsInstalled() const {
    std::vector<std::string> paths = {Installer.Folders.AppDir};
    for (const FileItem& f : Installer.Data.Files)
        paths.push_back((f.Flags & FileFlag::Uninstaller) ? uninstallerPath_ : ResolveBraces(f.DestName));
    paths.push_back(uninstallLogPath_);
    for (const DirItem& dir : Installer.Data.Dirs) paths.push_back(ResolveBraces(dir.Name));
    // The links, and the folders made (for them too).
    for (const UndoRecord& r : log_.Records) {
        // MakeDirLogged sets IsFolder and at times NotifyShell. A folder record with one of the
        // other two bits did not come from it, so it does not tell of a folder made here.
        const bool madeFolder = r.Type == LogDelete && (r.Extra & DeleteExtra::IsFolder) &&
                                !(r.Extra & (DeleteExtra::DeleteFiles | DeleteExtra::OnlyUninstalling));
        if (r.Type == LogFile || madeFolder) paths.push_back(r.Text(0));
    }
    auto parentOf = [](const std::string& path) { return WithoutBackslash(FilePathOf(WithoutBackslash(path))); };
    // The count is fixed beforehand because the loop appends to the same vector; otherwise the
    // added parents would be walked again.
    const size_t named = paths.size();
    // Climbs from each path towards its drive: C:\Apps\Tool adds C:\Apps and stops at C:. The last
    // test ends the climb where a path is its own parent. A parent common to several paths is
    // listed several times.
    for (size_t i = 0; i < named; ++i)
        for (std::string up = parentOf(paths[i]); !up.empty() && up.back() != ':' && up != parentOf(up);
             up = parentOf(up))
            paths.push_back(up);
    // Without an uninstaller its path and that of its log are empty, and such entries name nothing
    // to keep.
    paths.erase(std::remove(paths.begin(), paths.end(), std::string()), paths.end());
    return paths;
}

// Comes back only when none of the listed files is in use. Anything but Retry in the box cancels
// the installation.
void InstallEngine::WaitUntilProgramClosed() {
    // A file that may be replaced at the restart waits for it instead.
    std::vector<std::string> destinations;
    for (const FileItem& item : Installer.Data.Files)
        if (!(item.Flags & (FileFlag::Uninstaller | FileFlag::RestartReplace)))
            destinations.push_back(ResolveBraces(item.DestName));
    // The files are checked afresh after each Retry, so programs closed in the meantime drop out
    // of the message.
    for (;;) {
        const std::vector<std::string> inUse = FilesInUse(destinations);
        if (inUse.empty()) return;
        if (host_.Message(ProgramRunningText(Installer.Data.Header.AppName, inUse), mbError,
                          MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            throw EAbort();
    }
}

// Clears away what the setup data name for erasing before the installation. An error ends its own
// entry and the next one is still tried; a cancel goes on to the caller. Nothing is logged here,
// so the roll-back does not bring these files back.
void InstallEngine::EraseBeforeInstall() {
    for (const EraseItem& e : Installer.Data.DeleteBeforeInstall) {
        try {
            std::string path = ResolveBraces(e.Name);
            switch (e.Kind) {
            case EraseKind::Files: RemoveTree(path, false, true, nullptr, false); break;
            case EraseKind::FilesAndFolders: RemoveTree(path, false, true, nullptr, true); break;
            case EraseKind::FolderIfEmpty: RemoveTree(path, true, false, nullptr, false); break;
            default: break;
            }
        } catch (const EAbort&) {
            throw;
        } catch (const Exception&) {
            // Clearing the way is best effort.
        }
    }
}

// Goes backwards through the list because the log is undone from its end: the entries are then
// carried out in their listed order.
void InstallEngine::LogUninstallErase() {
    // Holds one set of flags for each of the kinds 0 to 2. The test in the loop leaves out higher
    // kinds, which also keeps the index inside the array.
    static const int32_t kExtra[3] = {0x05, 0x0D, 0x03};
    const auto& list = Installer.Data.DeleteAtUninstall;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->Kind < 3) log_.Add(LogDelete, {ResolveBraces(it->Name)}, kExtra[it->Kind]);
}

// The application folder goes first and without flags, so it is logged if it had to be made and
// left alone if it was there. The listed folders add the flags of their entries.
void InstallEngine::CreateDirs() {
    MakeDirLogged(Installer.Folders.AppDir, 0);
    for (const DirItem& dir : Installer.Data.Dirs) {
        uint8_t flags = 0;
        if (dir.Flags & DirFlag::NeverUninstall) flags |= 0x01;
        if (dir.Flags & DirFlag::RemoveAfterSetup) flags |= 0x04;
        if (dir.Flags & DirFlag::AlwaysRecord) flags |= 0x02;
        MakeDirLogged(ResolveBraces(dir.Name), flags);
    }
}

// Makes a folder with its missing parents and records it. Bit 0x01 keeps it out of the log, 0x02
// records it even if it exists already, 0x04 puts it on the list for removal after setup instead
// of in the log, and 0x08 tells the shell about a new folder.
void InstallEngine::MakeDirLogged(std::string path, uint8_t flags) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    // A drive such as C: or a path that is its own folder part cannot be created. This is also
    // where the recursion ends.
    if (path.empty() || path.back() == ':' || path == FilePathOf(path)) return;
    if (FolderExists(path)) {
        if (!(flags & 0x02)) return;
    } else {
        // Parents lose bit 0x02, so one that exists is not recorded on account of its child. For
        // C:\a\b with neither folder there, C:\a is logged first; undone from the end, b goes
        // before a, as it must for a to be empty.
        MakeDirLogged(FilePathOf(path), flags & ~0x02);
        path = ExpandedPath(path);
        // Somebody else may have made the folder since the test above, so a failed call counts
        // only if the folder is still missing.
        if (!CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) && !FolderExists(path))
            throw Exception("Setup was unable to create the directory \"" + path + "\"");
        if (flags & 0x08) NotifyFolderCreated(path);
    }
    // Bit 0x04 is tested first and wins over 0x01: such a folder goes on the removal list whether
    // or not it may be uninstalled.
    if (flags & 0x04)
        Installer.FoldersToRemove.push_back(path);
    else if (!(flags & 0x01))
        log_.Add(LogDelete, {path}, DeleteExtra::IsFolder | ((flags & 0x08) ? DeleteExtra::NotifyShell : 0));
}

// Searches unins000 to unins999 for the first readable log that carries this program's name, and
// takes over its records and paths. Logs of other programs in the same folder are passed over.
bool InstallEngine::FindEarlierLog() {
    const std::string folder = WithBackslash(Installer.Folders.AppDir);
    for (int i = 0; i < 1000; ++i) {
        const std::string base = folder + Formatted("unins%.3d", i);
        if (!PathExists(base + ".dat")) continue;
        try {
            TUndoChanges earlier = ReadUninstallLog(base + ".dat");
            if (earlier.AppId != Installer.Data.Header.AppName) continue;
            earlierRecords_ = std::move(earlier.Records);
        } catch (const Exception&) {
            continue;  // a damaged or foreign log is left to its own uninstaller
        }
        // Set only once the log has been read and recognised, so a log that throws leaves the
        // members as they were.
        uninstallerPath_ = base + ".exe";
        uninstallLogPath_ = base + ".dat";
        reusingLog_ = true;
        return true;
    }
    return false;
}

void InstallEngine::ChooseUninstallerName() {
    // Installing again into the same folder carries on the log already there,
    // so that one uninstall takes both installations away.
    if (FindEarlierLog()) return;
    // A number counts as taken if a file with any extension uses it: a lone unins000.dat of
    // another program leads on to unins001.
    for (int i = 0;; ++i) {
        if (i == 1000)
            throw Exception("Unable to create a file in the destination directory because it contains too many files");
        std::string base = WithBackslash(Installer.Folders.AppDir) + Formatted("unins%.3d", i);
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(Utf8ToWide(base + ".*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            continue;
        }
        uninstallerPath_ = base + ".exe";
        uninstallLogPath_ = base + ".dat";
        break;
    }
    // Creating the file now claims the number and shows, before anything is extracted, whether the
    // folder can be written to.
    FileHandle file(CreateFileW(Utf8ToWide(uninstallLogPath_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) RaiseLastError();
    logFileCreated_ = true;
}

// Makes the entry from which the system starts the uninstaller. False means that no entry was
// made, without the newer shell or without access to the parent key, and CreateIcons then provides
// an icon instead. Failure to write the entry itself is an error and throws.
bool InstallEngine::RegisterUninstall() {
    if (!CurrentPlatform().NewShell) return false;
    HKEY root = places_.UninstallRoot ? *places_.UninstallRoot
                                      : (Installer.AdminRights ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
    const std::string& base = places_.UninstallKey;
    {
        // Opens the parent key, or makes it if missing. Failure is no error here; it means only
        // that there will be no entry.
        RegKey parent;
        if (RegCreateKeyExW(root, Utf8ToWide(base).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE,
                            nullptr, parent.Receive(), nullptr) != ERROR_SUCCESS)
            return false;
    }
    const std::string& appVerName = Installer.Data.Header.AppVerName;
    const std::string command = QuoteIfSpaced(uninstallerPath_);
    bool reuse = Installer.Data.Header.Flags2 & HeaderFlag2::ReuseUninstallKey;
    uninstallRoot_ = root;
    // Entries that already start this uninstaller belong to the installation
    // carried on: one of our name is kept, others go once the log is written.
    bool sameEntry = false;
    int n = 1;
    // Looks for the first free number: with _rv1 and _rv2 taken, n ends at 3. With reuse the keys
    // passed are deleted on the way and the number goes back to 1 afterwards. An entry that starts
    // this very uninstaller ends the search and keeps its number.
    for (;; ++n) {
        std::string name = appVerName + "_rv" + std::to_string(n);
        RegKey existing;
        if (RegOpenKeyExW(root, Utf8ToWide(base + "\\" + name).c_str(), 0, KEY_QUERY_VALUE, existing.Receive()) !=
            ERROR_SUCCESS)
            break;
        std::string started;
        if (reusingLog_ && ReadRegistryString(existing.Get(), "UninstallString", started) && started == command) {
            sameEntry = true;
            break;
        }
        existing.Close();
        if (reuse) DeleteRegistryTree(root, base + "\\" + name);
    }
    if (reuse && !sameEntry) n = 1;
    uninstallKeyName_ = appVerName + "_rv" + std::to_string(n);
    if (reusingLog_) {
        // Goes through all sub-keys, because an entry of the earlier installation may bear another
        // version's name and so escape the numbered search above. They are only noted here, which
        // leaves them intact for a roll-back.
        for (const std::string& name : SubkeyNames(root, base)) {
            if (SameTextIgnoringCase(name, uninstallKeyName_)) continue;
            RegKey other;
            std::string started;
            if (RegOpenKeyExW(root, Utf8ToWide(base + "\\" + name).c_str(), 0, KEY_QUERY_VALUE, other.Receive()) ==
                    ERROR_SUCCESS &&
                ReadRegistryString(other.Get(), "UninstallString", started) && started == command)
                staleUninstallKeys_.push_back(base + "\\" + name);
        }
    }
    std::string keyPath = base + "\\" + uninstallKeyName_;
    RegKey key;
    if (RegCreateKeyExW(root, Utf8ToWide(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        key.Receive(), nullptr) != ERROR_SUCCESS)
        throw Exception("Error creating registry key:\r\n" + RootKeyName(root) + "\\" + keyPath);
    auto write = [&](const wchar_t* name, const std::string& value) {
        std::wstring wide = Utf8ToWide(value);
        if (RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                           DWORD((wide.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
            throw Exception("Error writing to registry key:\r\n" + RootKeyName(root) + "\\" + keyPath);
    };
    write(L"DisplayName", appVerName);
    write(L"UninstallString", command);
    key.Close();
    // A root is logged as its handle's value, which is what the uninstaller
    // opens. An entry carried on that the earlier log holds already is left
    // to it: a roll-back must leave it to the installation still there.
    bool inEarlierLog = false;
    for (const UndoRecord& r : earlierRecords_)
        inEarlierLog = inEarlierLog || (r.Type == LogKeyTree && SameTextIgnoringCase(r.Text(0), keyPath));
    // The root goes through uint32_t to keep its low 32 bits: HKEY_LOCAL_MACHINE, 0x80000002, is
    // stored as a negative number with the same bits.
    if (!(sameEntry && inEarlierLog))
        log_.Add(LogKeyTree, {keyPath}, int32_t(uint32_t(reinterpret_cast<uintptr_t>(root))));
    return true;
}

void InstallEngine::ExtractFiles() {
    // FindDiskFile looks first where the last disk was found, so the search begins in the source
    // folder.
    lastDiskFolder_ = Installer.Folders.SourceDir;
    for (size_t i = 0; i < Installer.Data.Files.size(); ++i) {
        bool gaugeAdvanced = false;
        ExtractFile(i, gaugeAdvanced);
        // A file that was kept or skipped has read no data. Its whole compressed size is added at
        // once, so the gauge still counts it.
        if (!gaugeAdvanced) AdvanceGauge(Installer.Data.Files[i].CompressedSize);
        CheckCancel();
    }
}

// Installs one file, starting over on Retry. The data go into a temporary file that takes the
// destination's name only when complete; font, log record, registration and shared count follow.
// It returns after success or after the user chose to skip, and throws EAbort on a cancel.
void InstallEngine::ExtractFile(size_t index, bool& gaugeAdvanced) {
    const FileItem& item = Installer.Data.Files[index];
    const DataLocation& location = Installer.Data.Locations[index];
    bool isUninstaller = item.Flags & FileFlag::Uninstaller;
    for (;;) {
        // Declared inside the loop, so that each attempt starts without the error text, flags or
        // temporary name of the last.
        std::string errorText, context, tempName;
        bool replacedAtRestart = false, tempExists = false, incomplete = false;
        int32_t extra = 0;
        std::string destination = isUninstaller ? uninstallerPath_ : ResolveBraces(item.DestName);
        if (isUninstaller && destination.empty()) return;  // no uninstaller wanted
        bool existed = PathExists(destination);
        host_.ShowFilename(destination);
        int64_t gaugeBefore = gauge_;
        try {
            bool copy = true;
            if (existed) {
                // Names the step under way, for the handlers below to put in front of the error
                // text. It is set before the step that may fail.
                context = "An error occurred while trying to read the existing file.";
                ExistingFile found;
                VS_FIXEDFILEINFO info{};
                // A file without version information leaves Version empty, and
                // ShouldReplaceExisting then passes over the version test.
                if (ReadFileVersion(destination, info)) found.Version = PackedVersion(info.dwFileVersionMS, info.dwFileVersionLS);
                // The setup data hold local times, so the existing file's time, which the system
                // gives in UTC, is converted before the two are compared.
                FILETIME written, local;
                if (GetLastWriteTime(destination, written) && FileTimeToLocalFileTime(&written, &local))
                    found.LocalTime = AsTicks(local);
                copy = ShouldReplaceExisting(item, found, [&](CopyQuestion q) {
                    if (q == CopyQuestion::KeepNewer)
                        return host_.Message(destination +
                                                 "\r\n\r\nExisting file is newer than the one Setup is trying to "
                                                 "install. It is recommended that you keep the existing "
                                                 "file.\r\n\r\nDo you want to keep the existing file?",
                                             mbError, MB_YESNO | MB_ICONWARNING) == IDYES;
                    return host_.Message(destination +
                                             "\r\n\r\nThe file already exists.\r\n\r\nWould you like Setup to "
                                             "overwrite it?",
                                         mbConfirmation, MB_YESNO | MB_ICONQUESTION) == IDYES;
                });
                // The attributes are read again in each round, since the user may have changed
                // them while the box was open. A file that is gone by now, shown by -1, needs no
                // question.
                while (copy && PathAttributes(destination) != -1 &&
                       (PathAttributes(destination) & FILE_ATTRIBUTE_READONLY)) {
                    if (AskRetry(destination,
                                 "The existing file is marked as read-only.\r\n\r\nClick Retry to remove the "
                                 "read-only attribute and try again, Ignore to skip this file, or Abort to cancel "
                                 "installation.")) {
                        copy = false;
                        break;
                    }
                    context = "An error occurred while trying to change the attributes of the existing file.";
                    if (!SetFileAttributesW(Utf8ToWide(destination).c_str(),
                                            DWORD(PathAttributes(destination)) & ~DWORD(FILE_ATTRIBUTE_READONLY)))
                        RaiseLastError();
                }
            }
            if (copy) {
                context = "An error occurred while trying to create a file in the destination directory.";
                // The temporary file lies in the destination's folder, so the later move stays on
                // one volume and is a mere renaming.
                tempName = MakeTempName(FolderOf(ExpandedPath(destination)), ".tmp");
                // Missing folders on the way to the file are made here as well; 0x01 keeps them
                // out of the log.
                MakeDirLogged(FilePathOf(tempName), 0x01);
                // CREATE_NEW fails rather than write over a file that took the name meanwhile. The
                // handle belongs to this block, so an exception closes it before the handlers
                // below delete the file.
                FileHandle temp(CreateFileW(Utf8ToWide(tempName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
                if (!temp.Valid()) RaiseLastError();
                tempExists = true;

                context = "An error occurred while trying to read the source file.";
                // Owns the stream that source merely points to, so it must live until the
                // extraction is over.
                std::unique_ptr<SetupStream> sl;
                DataSource source;
                // With an offset the data lie inside SlFile itself; otherwise they are in separate
                // SETUP files, one for each disk.
                if (Installer.Command.DiskDataOffset != 0) {
                    sl = std::make_unique<Win32FileStream>(Installer.Command.SlFile);
                    source.SlFile = sl.get();
                    source.DiskDataOffset = Installer.Command.DiskDataOffset;
                } else {
                    FindDiskFile(location.FirstDisk);  // the first disk is found before anything is read
                }
                source.OpenDisk = [this](int32_t disk) -> std::unique_ptr<SetupStream> {
                    return std::make_unique<Win32FileStream>(FindDiskFile(disk));
                };
                context = "An error occurred while trying to copy a file.";
                // Runs while the data are being read, so the window stays alive and a cancel takes
                // effect in the middle of a large file. The EAbort then passes through
                // ExtractFileData.
                source.OnRead = [&](size_t bytes) {
                    AdvanceGauge(int64_t(bytes));
                    gaugeAdvanced = true;
                    CheckCancel();
                };
                try {
                    ExtractFileData(source, item, location, [&](const uint8_t* b, size_t n) -> size_t {
                        DWORD written = 0;
                        if (!WriteFile(temp.Get(), b, DWORD(n), &written, nullptr) || written != n)
                            RaiseLastError();
                        return n;
                    });
                } catch (...) {
                    // Takes back what this attempt added, so that a retry does not count the same
                    // bytes twice. With the flag cleared, ExtractFiles adds the whole size if the
                    // user skips the file.
                    gauge_ = gaugeBefore;
                    host_.SetGaugePosition(gauge_);
                    gaugeAdvanced = false;
                    throw;
                }
                FILETIME local = AsFileTime(item.LastWriteTime), utc;
                // Needs the open handle and comes after the last write, which would otherwise set
                // a new time. If the conversion fails, the file keeps the time of its creation.
                if (LocalFileTimeToFileTime(&local, &utc)) SetFileTime(temp.Get(), &utc, nullptr, &utc);
                temp.Close();

                DWORD attributes = GetFileAttributesW(Utf8ToWide(tempName).c_str());
                // The item's attributes are added to those the file has, and none is taken away.
                if (attributes != INVALID_FILE_ATTRIBUTES)
                    SetFileAttributesW(Utf8ToWide(tempName).c_str(), attributes | item.Attributes);
                context = existed ? "An error occurred while trying to replace the existing file."
                                  : "An error occurred while trying to rename a file in the destination directory.";
                // One step: should the replacement fail, the old file is still there.
                if (!MoveFileExW(Utf8ToWide(tempName).c_str(), Utf8ToWide(destination).c_str(),
                                 MOVEFILE_REPLACE_EXISTING)) {
                    DWORD error = GetLastError();
                    // Waiting for the restart is meant for an existing file that is locked or in
                    // use, and only if the item allows it. A new file or another error, such as a
                    // full disk, ends this attempt.
                    if (!(existed && (item.Flags & FileFlag::RestartReplace) &&
                          (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)))
                        throw Exception(SystemErrorText(error));
                    context = "RestartReplace failed.";
                    Installer.RestartPending = true;
                    places_.ScheduleReplace(tempName, destination);
                    replacedAtRestart = true;
                    tempExists = false;  // it waits for the restart now
                } else {
                    tempExists = false;
                    if (item.Flags & FileFlag::DeleteAfterSetup) Installer.FilesToDelete.push_back(destination);
                }
                // A font that waits for the restart is registered but not loaded yet, since the
                // old file still bears its name.
                if (!item.FontName.empty()) {
                    InstallFont(destination, item.FontName, !replacedAtRestart);
                    extra |= FileExtra::Font;
                }
                // From here on the errors bring their own explanation, so no step is named in
                // front of them.
                context.clear();
                // The uninstaller gets no log record; on a roll-back RunInstallation deletes it by
                // way of uninstallerWritten_. Shared files are recorded further down together with
                // their count.
                if (isUninstaller) {
                    uninstallerWritten_ = true;
                } else if (!(item.Flags & (FileFlag::NeverUninstall | FileFlag::SharedFile))) {
                    if (existed) extra |= FileExtra::Existed;
                    if (item.Flags & FileFlag::RegisterServer) extra |= FileExtra::Registered;
                    log_.Add(LogFile, {destination, replacedAtRestart ? tempName : std::string(), item.FontName,
                                       FileNameOf(destination)},
                             extra);
                }
            }
            // Stands outside the copying, so a file that was kept is registered too. One that
            // waits for the restart is not: the old file is still in its place.
            if ((item.Flags & FileFlag::RegisterServer) && !replacedAtRestart) RegisterServerFile(destination);
            // The count goes up even if the existing file was kept, because this program now uses
            // it as well.
            if ((item.Flags & FileFlag::SharedFile) && CurrentPlatform().NewShell) {
                AddSharedUseIn(places_.SharedCounts.Root, places_.SharedCounts.Subkey, destination, existed);
                // Whether it was there before is in the count, not in the record.
                extra |= FileExtra::SharedCount;
                if (item.Flags & FileFlag::RegisterServer) extra |= FileExtra::Registered;
                log_.Add(LogFile, {destination, replacedAtRestart ? tempName : std::string(), item.FontName,
                                   FileNameOf(destination)},
                         extra);
            }
        } catch (const EAbort&) {
            if (tempExists) DeleteFileW(Utf8ToWide(tempName).c_str());
            throw;
        } catch (const ESetupDataIncomplete& e) {
            // The setup files were cut short: that is no fault of this file.
            errorText = e.what();
            context.clear();
            incomplete = true;
        } catch (const std::exception& e) {
            errorText = e.what();
        }
        // After a success nothing is left to delete: the file has been moved or waits for the
        // restart, and tempExists is false either way.
        if (tempExists) DeleteFileW(Utf8ToWide(tempName).c_str());
        if (errorText.empty()) return;
        std::string message = incomplete ? errorText
                                         : destination + "\r\n\r\n" +
                                               (context.empty() ? "" : context + "\r\n\r\n") + errorText;
        // Without its uninstaller nothing installed could be taken away again,
        // and without these files the program cannot start: they cannot be
        // skipped, and Cancel takes the whole installation back.
        if (isUninstaller || (item.Flags2 & FileFlag2::Required)) {
            if (host_.Message(message + "\r\n\r\nSetup cannot go on without this file. Click Retry to try again, "
                                        "or Cancel to cancel installation.",
                              mbError, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
                throw EAbort();
            continue;
        }
        if (AskRetry(message, "Click Retry to try again, Ignore to skip this file (not recommended), or Abort to "
                              "cancel installation.")) {
            // Remembered for the later steps, which leave out icons that point at this file and
            // registry texts that name it.
            skippedFiles_.push_back(destination);
            return;
        }
    }
}

// Compares whole paths, as an icon's target is a path and nothing else; NamesSkippedFile serves
// texts with more in them.
bool InstallEngine::WasSkipped(const std::string& path) const {
    for (const std::string& skipped : skippedFiles_)
        if (SameTextIgnoringCase(skipped, path)) return true;
    return false;
}

// Finds the path anywhere in the text, since registry values often put it in quotes or add
// parameters: the skipped C:\App\Tool.exe is found in "c:\app\tool.exe" "%1".
bool InstallEngine::NamesSkippedFile(const std::string& text) const {
    const std::string lower = LowerCase(text);
    for (const std::string& skipped : skippedFiles_)
        if (lower.find(LowerCase(skipped)) != std::string::npos) return true;
    return false;
}

// Finds the data file of a disk. For disk 2 it tries SETUP.2 in the folder used last and in the
// source folder, then in ..\DISK2 as seen from each of them, and asks the user only if all four
// fail. Giving no folder cancels the installation.
std::string InstallEngine::FindDiskFile(int32_t disk) {
    std::string name = "SETUP." + std::to_string(disk);
    std::string relative = "..\\DISK" + std::to_string(disk) + "\\" + name;
    std::string last = WithBackslash(lastDiskFolder_), source = WithBackslash(Installer.Folders.SourceDir);
    for (const std::string& candidate :
         {last + name, source + name, ExpandedPath(last + relative), ExpandedPath(source + relative)})
        if (PathExists(candidate)) return candidate;
    std::optional<std::string> chosen = host_.AskForDisk(disk, name, Installer.Folders.SourceDir);
    if (!chosen) throw EAbort();
    // Kept so that the next disk is sought here first, without another question.
    lastDiskFolder_ = *chosen;
    return WithBackslash(*chosen) + name;
}

// Enters a font with the system and, if loadNow is set, makes it usable at once. A font in the
// system's font folder is entered by its file name alone, another one by its full path. Only a
// failed loading is brought before the user.
void InstallEngine::InstallFont(const std::string& file, const std::string& fontName, bool loadNow) {
    std::string fontFile =
        FilePathOf(file) == WithBackslash(Installer.Folders.FontsDir) ? FileNameOf(file) : file;
    if (CurrentPlatform().OnNT) {
        WriteIniText("Fonts", fontName, fontFile, "");
    } else {
        RegKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts", 0,
                          KEY_SET_VALUE, key.Receive()) == ERROR_SUCCESS) {
            std::wstring value = Utf8ToWide(fontFile);
            RegSetValueExW(key.Get(), Utf8ToWide(fontName).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(value.c_str()), DWORD((value.size() + 1) * sizeof(wchar_t)));
        }
    }
    // Runs not at all when the font is to wait. Otherwise success or Ignore leaves by return, and
    // Retry goes round again.
    while (loadNow) {
        if (AddFontResourceW(Utf8ToWide(fontFile).c_str())) {
            // Does not wait for the other windows to answer, so a program that hangs cannot hold
            // up the installation.
            SendNotifyMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
            return;
        }
        if (AskRetry(FailedCode("AddFontResource", long(GetLastError())),
                     "Click Retry to try again, Ignore to proceed anyway, or Abort to cancel installation."))
            return;
    }
}

// One registration attempt; `failure` gets the reason when it did not succeed.
void InstallEngine::RegisterServerOnce(const std::string& file, std::string& failure) {
    // The library's start-up code runs while it loads: guarded as its
    // registration is, so that a fault in it is a failed step too.
    ForeignFault loadFault;
    HMODULE library = static_cast<HMODULE>(LoadForeignModule(Utf8ToWide(file).c_str(), &loadFault));
    if (!library) {
        // Read at once, before building the message can change it.
        const DWORD error = GetLastError();
        if (loadFault.code != 0) {
            char code[16];
            std::snprintf(code, sizeof code, "%08X", unsigned(loadFault.code));
            failure = std::string("LoadLibrary failed; exception ") + code;
        } else {
            failure = FailedCode("LoadLibrary", long(error));
        }
        return;
    }
    if (FARPROC entry = GetProcAddress(library, "DllRegisterServer")) {
        // The library's code runs guarded: a fault in it is a failed step
        // like any other, with the same choices and roll-back.
        ForeignFault fault;
        uintptr_t returned = 0;
        // False means that the code faulted. Otherwise the HRESULT is in the low 32 bits of the
        // returned value, and the casts drop the upper half, which a 32-bit result leaves
        // undefined in a 64-bit register.
        if (!CallForeign(reinterpret_cast<const void*>(entry), 0, 0, 0, 0, &fault, &returned)) {
            char code[16];
            std::snprintf(code, sizeof code, "%08X", unsigned(fault.code));
            failure = std::string("DllRegisterServer failed; exception ") + code;
        } else if (Failed(HRESULT(uint32_t(returned)))) {
            failure = FailedCode("DllRegisterServer", long(HRESULT(uint32_t(returned))));
        }
    } else {
        failure = "DllRegisterServer export not found";
    }
    // Reached after success, failure and fault alike, so the load above is matched in each case.
    // An empty failure text is what tells the caller of success.
    FreeLibrary(library);
}

// Repeats the registration until it succeeds or the user ignores the failure. The caller goes on
// in both cases; only Abort stops the installation.
void InstallEngine::RegisterServerFile(const std::string& file) {
    for (;;) {
        std::string text;
        RegisterServerOnce(file, text);
        if (text.empty()) return;
        if (AskRetry(file + "\r\nUnable to register the DLL/OCX. (" + text + ")",
                     "Click Retry to try again, Ignore to proceed anyway (not recommended), or Abort to cancel "
                     "installation."))
            return;
    }
}

// Makes the icons as shell links or, on the older shell, as Program Manager items over DDE. Errors
// are shown but do not end the installation, as the program works without icons; a cancel is
// passed on.
void InstallEngine::CreateIcons() {
    const InstallHeader& h = Installer.Data.Header;
    // The icon is made if the setup data demand it, or if there is no uninstall entry that would
    // start the uninstaller.
    bool uninstallIcon = (h.Flags & HeaderFlag::WithUninstaller) &&
                         ((h.Flags2 & HeaderFlag2::UninstallIconAlways) || !uninstallRegistered_);
    bool newShell = CurrentPlatform().NewShell;
    std::unique_ptr<TDDE> dde;
    HCONV conversation = nullptr;
    // Ends the conversation on every way out. It is declared after dde and conversation and so
    // destroyed before them, while dde can still be used.
    struct Release {
        std::unique_ptr<TDDE>& dde;
        HCONV& conversation;
        ~Release() {
            if (conversation) dde->Disconnect(conversation);
        }
    } release{dde, conversation};
    dde_ = nullptr;
    try {
        if (!newShell) {
            dde = std::make_unique<TDDE>();
            conversation = dde->Connect("PROGMAN", "PROGMAN");
            const std::string& group = Installer.Folders.GroupName;
            dde->Execute(conversation, "[CreateGroup(\"" + group + "\")]", false);
            dde->Execute(conversation, "[ShowGroup(\"" + group + "\",5)]", false);
            // Recorded before its items, so that undoing from the end reaches the items first and
            // the group last.
            log_.Add(LogProgman, {group, ""}, 0);
        }
        // Lends the local conversation to CreateIcon. Both members are cleared at the end, because
        // the objects behind them go with this call.
        dde_ = dde.get();
        progman_ = conversation;
        try {
            for (const IconItem& icon : Installer.Data.Icons) {
                std::string target = ResolveBraces(icon.Target);
                if ((icon.Flags & IconFlag::OnlyIfTargetExists) && !PathExists(target)) continue;
                if (WasSkipped(target)) continue;  // a link to nothing
                CreateIcon(icon.Name, target, ResolveBraces(icon.Parameters), icon.Flags & IconFlag::NeverUninstall,
                           icon.Flags & IconFlag::RunMinimized, icon.IconIndex, ResolveBraces(icon.IconFile),
                           ResolveBraces(icon.WorkingDir));
            }
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            // An error ends the list of icons, but the uninstall icon below is still tried.
            host_.ShowException(e.what());
        }
        if (uninstallIcon) {
            std::string name = h.UninstallIconName.empty() ? "Uninstall " + h.AppName : h.UninstallIconName;
            CreateIcon("{group}\\" + name, uninstallerPath_, "", false, false, 0, "", "");
        }
    } catch (const EAbort&) {
        dde_ = nullptr;
        throw;
    } catch (const std::exception& e) {
        host_.ShowException(e.what());
    }
    dde_ = nullptr;
    progman_ = nullptr;
}

void InstallEngine::CreateIcon(std::string name, const std::string& target, const std::string& parameters,
                               bool neverUninstall, bool minimised, int32_t iconIndex, const std::string& iconFile,
                               const std::string& workingFolder) {
    if (CurrentPlatform().NewShell) {
        name = ResolveBraces(name);
        std::string link = name + ".lnk";
        // The shell hears of a new folder. Unless the icon is to stay, bit 0x02 records the folder
        // even if it was there before.
        MakeDirLogged(FilePathOf(link), 0x08 | (neverUninstall ? 0x01 : 0x02));
        CreateShellLink(link, FileNameOf(name), target, minimised, iconIndex, iconFile, workingFolder, parameters);
        SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, Utf8ToWide(link).c_str(), nullptr);
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, Utf8ToWide(FolderOf(link)).c_str(), nullptr);
        if (!neverUninstall) {
            log_.Add(LogFile, {link, ""}, FileExtra::NotifyShell);
            // The shell may save a link to an MS-DOS program as .pif instead of .lnk, so both
            // names are recorded.
            log_.Add(LogFile, {name + ".pif", ""}, FileExtra::NotifyShell);
        }
    } else {
        const std::string prefix = "{group}\\";
        if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
        const std::string& group = Installer.Folders.GroupName;
        HCONV conversation = static_cast<HCONV>(progman_);
        // Takes away an item of the same name, so that the AddItem below does not leave two of
        // them.
        dde_->Execute(conversation, "[ReplaceItem(\"" + name + "\")]", true);
        std::string command = "[CreateGroup(\"" + group + "\")]" + "[AddItem(" + QuoteIfSpaced(target);
        if (!parameters.empty()) command += " " + parameters;
        command += ",\"" + name + "\"";
        // The arguments go by position, so those left out keep their commas. Without an icon file
        // five commas lead from the name to the working folder; with one, its index and three
        // commas lead to the same place. The ",,1" further down passes over the hot key.
        command += iconFile.empty() ? ",,,,," : ",\"" + iconFile + "\"," + std::to_string(iconIndex) + ",,,";
        if (!workingFolder.empty()) command += "\"" + workingFolder + "\"";
        if (minimised) command += ",,1";
        command += ")]";
        dde_->Execute(conversation, command, false);
        if (!neverUninstall) log_.Add(LogProgman, {group, name}, 0);
    }
    AdvanceGauge(1000);
}

void InstallEngine::WriteIniEntries() {
    for (const IniItem& entry : Installer.Data.IniEntries) {
        std::string file = ResolveBraces(entry.File), section = ResolveBraces(entry.Section),
                    key = ResolveBraces(entry.Key), value = ResolveBraces(entry.Value);
        // An entry without a key writes nothing and serves only to record its section. With
        // CreateKeyIfMissing, a key that is there keeps its value.
        if (!key.empty() && (entry.Flags & IniFlag::WriteValue) &&
            (!(entry.Flags & IniFlag::CreateKeyIfMissing) || !IniKeyExists(section, key, file))) {
            while (!WriteIniText(section, key, value, file))
                if (AskRetry("Error creating INI entry in file " + (file.empty() ? "WIN.INI" : file) + ".",
                             kRetryAdvice))
                    break;
        }
        // The records depend on the entry's flags alone: they are made even if the value was kept
        // or its failure ignored.
        if (entry.Flags & IniFlag::DeleteSectionAtUninstall) log_.Add(LogIniSection, {file, section}, 0);
        if (entry.Flags & IniFlag::DeleteSectionIfEmpty)
            log_.Add(LogIniSection, {file, section}, IniSectionExtra::OnlyIfEmpty);
        if ((entry.Flags & IniFlag::DeleteKeyAtUninstall) && !key.empty())
            log_.Add(LogIniValue, {file, section, key}, 0);
        CheckCancel();
    }
    AdvanceGauge(1000);
}

// ERROR_SUCCESS, or the error of the step that failed; `created` tells
// whether the key could be made.
LONG InstallEngine::WriteRegValue(const RegItem& entry, HKEY root, const std::string& keyPath,
                                  const std::string& valueName, bool& created) {
    created = false;
    RegKey key;
    // Opens the key or makes it. The right to query is needed as well as the right to set, because
    // HasRegistryValue looks for the value through the same handle.
    LONG result = RegCreateKeyExW(root, Utf8ToWide(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS, nullptr, key.Receive(),
                                  nullptr);
    if (result != ERROR_SUCCESS) return result;
    created = true;
    // Such an entry wants only the key, which exists by now.
    if (entry.ValueType == RegType::None) return ERROR_SUCCESS;
    if ((entry.Flags & RegFlag::CreateValueIfMissing) && HasRegistryValue(key.Get(), valueName)) return ERROR_SUCCESS;
    bool isText = entry.ValueType == RegType::String || entry.ValueType == RegType::ExpandString;
    // Braces are resolved in text only; in binary data a byte that looks like a brace must stay as
    // it is.
    const std::string data = isText ? ResolveBraces(entry.ValueData) : entry.ValueData;
    if (isText && NamesSkippedFile(data)) return ERROR_SUCCESS;  // it would point at nothing
    RegValueBytes value = RegValueOf(entry, data);
    return RegSetValueExW(key.Get(), Utf8ToWide(valueName).c_str(), 0, value.Type, value.Data.data(),
                          DWORD(value.Data.size()));
}

// Tells where an entry is really written. HKEY_CLASSES_ROOT is replaced by the machine's or the
// user's classes: the path Software\Classes and the key .abc make Software\Classes\.abc. The
// answer changes when userClasses_ is set, so whoever needs the place later must keep it.
RegistryPlace InstallEngine::PlaceFor(const RegItem& entry, const std::string& keyPath) const {
    const HKEY root = RootKeyHandle(entry.RootKey);
    if (root != HKEY_CLASSES_ROOT) return {root, keyPath};
    const RegistryPlace& classes = userClasses_ ? places_.UserClasses : places_.MachineClasses;
    return {classes.Root, classes.Path.empty() ? keyPath : classes.Path + "\\" + keyPath};
}

// Writes one entry and returns the place used, which may differ from the root the entry names. The
// undo records must be made with that place.
RegistryPlace InstallEngine::WriteRegEntry(const RegItem& entry, const std::string& keyPath,
                                           const std::string& valueName) {
    RegistryPlace target = PlaceFor(entry, keyPath);
    bool created = false;
    LONG result = WriteRegValue(entry, target.Root, target.Path, valueName, created);
    // The change to the user's classes happens once. After it, a denied access is an error like
    // another.
    if (result == ERROR_ACCESS_DENIED && RootKeyHandle(entry.RootKey) == HKEY_CLASSES_ROOT && !userClasses_) {
        // A user who may not change the machine's classes: from here on the
        // user's own, which the system shows in HKEY_CLASSES_ROOT.
        userClasses_ = true;
        target = PlaceFor(entry, keyPath);
        result = WriteRegValue(entry, target.Root, target.Path, valueName, created);
    }
    if (result == ERROR_SUCCESS) return target;
    throw Exception(std::string(created ? "Error writing to registry key:\r\n" : "Error creating registry key:\r\n") +
                    RootKeyName(target.Root) + "\\" + target.Path);
}

void InstallEngine::WriteRegEntries() {
    for (const RegItem& entry : Installer.Data.RegEntries) {
        std::string key = ResolveBraces(entry.Subkey), valueName = ResolveBraces(entry.ValueName);
        RegistryPlace written;
        for (;;) {
            try {
                // The place is taken from the call itself, as a refusal inside it may have moved
                // the entry to the user's classes.
                written = WriteRegEntry(entry, key, valueName);
                break;
            } catch (const EAbort&) {
                throw;
            } catch (const Exception& e) {
                if (AskRetry(std::string(e.what()) + ".", kRetryAdvice)) {
                    written = PlaceFor(entry, key);  // what may be there is undone from there
                    break;
                }
            }
        }
        const int32_t root = int32_t(uintptr_t(written.Root));
        const std::string& at = written.Path;
        // The records for the key come before those for the value. Undone from the end, the value
        // goes first, so a key that held nothing else is empty when its turn comes.
        if (entry.Flags & RegFlag::DeleteKeyAtUninstall) log_.Add(LogKeyTree, {at}, root);
        if (entry.Flags & RegFlag::DeleteKeyIfEmpty) log_.Add(LogKeyIfEmpty, {at}, root);
        if (entry.Flags & RegFlag::DeleteValueAtUninstall) log_.Add(LogDeleteValue, {at, valueName}, root);
        if (entry.Flags & RegFlag::ClearValueAtUninstall) log_.Add(LogClearValue, {at, valueName}, root);
    }
    AdvanceGauge(1000);
}

// Goes backwards like LogUninstallErase: programs A and B are recorded as B, A, and undoing from
// the end runs A first.
void InstallEngine::LogUninstallRun() {
    const auto& list = Installer.Data.RunAtUninstall;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        log_.Add(LogRun, {ResolveBraces(it->Program), ResolveBraces(it->Parameters), ResolveBraces(it->WorkingDir)},
                 it->Flags & ExecFlag::NoWait);
}

} // namespace setup
