// The uninstaller, installed as "unins%.3d.exe" beside its log "unins%.3d.dat".
// It checks the log, asks for confirmation and that no installed file is in
// use (the program running), then hands over to a copy of itself in the
// temporary folder: a running program cannot delete its own file. The copy
// waits for the original to end, undoes the log in uninstall mode, and
// deletes the original program, the log and the application folder last,
// then the empty folders the installation made above it.
// A file that cannot be deleted is queued for deletion at the next restart;
// when even that fails, the uninstaller, its log and the uninstall entry stay,
// so that the uninstall can be run again. The copy is deleted by the system
// when it ends. The original ends with the copy's exit code, sent back to it
// through a pipe before the copy waits for it to end.
//   unins000.exe [/SILENT]                     (as the user starts it)
//   copy.tmp /SECOND <process> <original> /RESULT <pipe> [/SILENT]
// With /SILENT no box is shown: every question is answered Yes, and an
// installed file in use ends the uninstall before anything is removed.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common_win.h"
#include "file_ops_win.h"
#include "files_in_use_win.h"
#include "setup_text.h"
#include "uninstall_log_win.h"
#include "../../graphics/utf8.h"

namespace {

using namespace setup;

// The exit codes (the README lists them).
enum ExitCode {
    kDone = 0,           // removed
    kRefused = 1,        // the user said No
    kDamaged = 2,        // the log is missing or damaged; nothing removed
    kFailed = 3,         // some parts could not be removed
    kBusy = 4,           // another uninstall of the same log runs
    kProgramRunning = 5, // an installed file is in use; nothing removed
    kRestartNeeded = 6,  // removed; files in use go at the next restart
};

// Held by an uninstall from its first question to its end: the copy that
// does the work inherits the handle, so the name lives on after the first
// process has ended. A second uninstall of the same log finds the name taken.
class RunningMark {
public:
    explicit RunningMark(const std::string& logPath) {
        std::string name = "QuillixUninstall:" + LowerCase(logPath);
        for (char& c : name)
            if (c == '\\') c = '/';
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle_ = CreateMutexW(&inherit, FALSE, Utf8ToWide(name).c_str());
        taken_ = handle_ && GetLastError() == ERROR_ALREADY_EXISTS;
    }
    ~RunningMark() {
        if (handle_) CloseHandle(handle_);
    }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
    bool TakenBefore() const { return taken_; }

private:
    HANDLE handle_ = nullptr;
    bool taken_ = false;
};

// The files left in a folder (its sub-folders' too), as paths below it.
void FilesLeft(const std::string& folder, const std::string& below, std::vector<std::string>& found) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(Utf8ToWide(WithBackslash(folder) + "*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = WideToUtf8(data.cFileName);
        if (name == "." || name == "..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            FilesLeft(WithBackslash(folder) + name, below + name + "\\", found);
        else
            found.push_back(below + name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

// What the last message says of a folder that stays: the files in it were
// not installed (the log has taken away everything that was), so they are
// the user's.
std::string KeptFolderText(const std::string& appId, const std::string& folder,
                           const std::vector<std::string>& files) {
    std::string list;
    const size_t shown = std::min<size_t>(files.size(), 8);
    for (size_t i = 0; i < shown; ++i) list += "\r\n    " + files[i];
    if (files.size() > shown) list += "\r\n    ... and " + std::to_string(files.size() - shown) + " more";
    return "The folder \"" + folder + "\" was kept, because it holds files that were not installed with " + appId +
           " and so may be yours:" + list + "\r\n\r\nDelete them yourself when you no longer need them.";
}

// The files left below the folder that are not waiting for the restart.
std::vector<std::string> UsersFilesLeft(const std::string& folder, const std::vector<std::string>& queued) {
    std::vector<std::string> files, users;
    FilesLeft(folder, "", files);
    for (const std::string& f : files) {
        bool waiting = false;
        for (const std::string& q : queued) waiting = waiting || SameTextIgnoringCase(WithBackslash(folder) + f, q);
        if (!waiting) users.push_back(f);
    }
    return users;
}

std::string FileList(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& f : files) list += "\r\n    " + f;
    return list;
}

// A key the log deletes whose "UninstallString" names this uninstaller: the
// entry in the system's list of programs.
bool IsUninstallEntry(const UndoRecord& r, const std::string& uninstaller) {
    if (r.Type != LogKeyTree) return false;
    RegKey key;
    if (RegOpenKeyExW(RootKeyHandle(uint32_t(r.Extra)), Utf8ToWide(r.Text(0)).c_str(), 0, KEY_QUERY_VALUE,
                      key.Receive()) != ERROR_SUCCESS)
        return false;
    std::string command;
    return ReadRegistryString(key.Get(), "UninstallString", command) &&
           LowerCase(command).find(LowerCase(uninstaller)) != std::string::npos;
}

// The records of that entry, taken out of the log: the entry goes only when
// every installed file has gone.
TUndoChanges TakeUninstallEntry(TUndoChanges& log, const std::string& uninstaller) {
    TUndoChanges entry(log.AppId, log.Flag);
    auto& records = log.Records;
    for (auto it = records.begin(); it != records.end();) {
        if (IsUninstallEntry(*it, uninstaller)) {
            entry.Records.push_back(*it);
            it = records.erase(it);
        } else {
            ++it;
        }
    }
    return entry;
}

// The folders the installation made (the application folder and those above
// it among them), deepest first. The undo run tries them before the
// uninstaller and its log have gone, when the application folder and so
// every folder above it still hold something.
std::vector<std::string> FoldersMade(const TUndoChanges& log) {
    std::vector<std::string> folders;
    for (const UndoRecord& r : log.Records)
        if (r.Type == LogDelete && (r.Extra & DeleteExtra::IsFolder) &&
            !(r.Extra & (DeleteExtra::DeleteFiles | DeleteExtra::OnlyUninstalling)))
            folders.push_back(WithoutBackslash(r.Text(0)));
    auto depth = [](const std::string& f) { return std::count(f.begin(), f.end(), '\\'); };
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    return folders;
}

// Removes each folder that is empty now; one that holds only files waiting
// for the restart is queued after them. A folder with anything else in it
// stays.
void RemoveFoldersMade(const std::vector<std::string>& folders, const std::vector<std::string>& queued) {
    for (const std::string& folder : folders) {
        const std::wstring wide = Utf8ToWide(folder);
        if (RemoveDirectoryW(wide.c_str()) || !FolderExists(folder)) continue;
        bool waits = false;
        for (const std::string& q : queued) waits = waits || StartsWithIgnoringCase(q, WithBackslash(folder));
        if (waits && UsersFilesLeft(folder, queued).empty())
            MoveFileExW(wide.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}

bool IsRelative(const std::string& path) {
    return !path.empty() && path[0] != '\\' && !(path.size() >= 2 && path[1] == ':');
}

// An older Setup logged a relative folder as it was given, relative to its
// own current folder; the uninstaller runs elsewhere and found nothing there,
// so it removed nothing and said it had. Such paths are read against the
// application folder, where the log lies: the logged folder's relative name
// at its end tells where Setup's current folder was.
void AnchorRelativePaths(TUndoChanges& log, const std::string& logFolder) {
    std::string base = WithoutBackslash(logFolder);
    const std::string logged = WithoutBackslash(log.UninstallFolder);
    if (IsRelative(logged) && base.size() > logged.size() &&
        SameTextIgnoringCase(base.substr(base.size() - logged.size() - 1), "\\" + logged))
        base.resize(base.size() - logged.size() - 1);
    auto anchored = [&](const std::string& path) { return IsRelative(path) ? WithBackslash(base) + path : path; };
    log.UninstallFolder = anchored(log.UninstallFolder);
    for (UndoRecord& r : log.Records) {
        if (r.Type != LogFile && r.Type != LogDelete) continue;
        // The paths are the record's first two texts (a file and its temporary name).
        std::string data, rest = r.Data;
        for (int i = 0; i < 2 && !rest.empty(); ++i) {
            const size_t zero = rest.find('\0');
            const std::string text = rest.substr(0, zero);
            data += anchored(text) + '\0';
            rest = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
        }
        r.Data = data + rest;
    }
}

// Deleted now, or at the next restart when it is in use.
void DeleteOrQueue(const std::string& file) {
    const std::wstring wide = Utf8ToWide(file);
    if (!DeleteFileW(wide.c_str()) && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES)
        MoveFileExW(wide.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// The write end of the pipe through which the copy tells the original its
// exit code; a copy that ends without sending makes the original fail.
class ResultPipe {
public:
    // Nothing this process starts may hold the write end: the original
    // would take it for the copy still working.
    explicit ResultPipe(HANDLE h) : h_(h) {
        if (h_) SetHandleInformation(h_, HANDLE_FLAG_INHERIT, 0);
    }
    ~ResultPipe() { Close(); }
    ResultPipe(const ResultPipe&) = delete;
    ResultPipe& operator=(const ResultPipe&) = delete;
    void Send(int code) {
        if (!h_) return;
        const DWORD value = DWORD(code);
        DWORD written = 0;
        WriteFile(h_, &value, sizeof value, &written, nullptr);
        Close();
    }

private:
    void Close() {
        if (h_) CloseHandle(h_);
        h_ = nullptr;
    }
    HANDLE h_;
};

struct Options {
    bool Silent = false;
    bool Second = false;
    DWORD Original = 0;
    std::string OriginalPath;
    HANDLE Result = nullptr;
};

class Uninstaller {
public:
    explicit Uninstaller(const Options& options) : options_(options) {}

    int Start(const std::string& self) {
        TUndoChanges log;
        if (!ReadLog(LogPathOf(self), log)) return kDamaged;
        RunningMark running(LogPathOf(self));
        if (running.TakenBefore()) {
            if (!options_.Silent)
                Ask("An uninstall of " + log.AppId + " is already running. Wait until it has finished.",
                    MB_OK | MB_ICONSTOP);
            return kBusy;
        }
        if (!options_.Silent &&
            Ask("Are you sure you want to completely remove " + log.AppId + " and all of its components?",
                MB_YESNO | MB_ICONQUESTION) != IDYES)
            return kRefused;
        if (!ProgramClosed(log)) return kProgramRunning;
        return HandOver(self);
    }

    int Finish() {
        ResultPipe result(options_.Result);
        const std::string& original = options_.OriginalPath;
        TUndoChanges log;
        if (!ReadLog(LogPathOf(original), log)) {
            result.Send(kDamaged);
            return kDamaged;
        }
        std::string appId = log.AppId, folder = log.UninstallFolder;
        UndoSurroundings around = DefaultUndoSurroundings();
        if (options_.Silent) {
            around.ConfirmRemoveShared = [](const std::string&) { return true; };
            around.ShowError = [](const std::string&) {};
        }
        std::vector<std::string> queued, notRemoved;
        around.CannotDelete = [&](const std::string& file) {
            if (MoveFileExW(Utf8ToWide(file).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
                queued.push_back(file);
                return true;
            }
            notRemoved.push_back(file);
            return false;
        };
        const std::vector<std::string> made = FoldersMade(log);
        TUndoChanges entry = TakeUninstallEntry(log, original);
        bool ok = Undo(log, true, around);
        // Until every installed file is gone (or waits for the restart), the
        // uninstaller, its log and its entry stay: it can be run again.
        const bool complete = notRemoved.empty();
        if (complete) ok = Undo(entry, true, around) && ok;
        const int code = !ok ? kFailed : queued.empty() ? kDone : kRestartNeeded;
        result.Send(code);
        WaitForOriginal();
        const std::string appFolder = WithoutBackslash(folder);
        if (complete) {
            // The uninstaller itself goes last: until now a failed run can be repeated.
            DeleteOrQueue(original);
            DeleteOrQueue(LogPathOf(original));
            if (!folder.empty() && !RemoveDirectoryW(Utf8ToWide(appFolder).c_str()) && !queued.empty() &&
                UsersFilesLeft(appFolder, queued).empty())
                MoveFileExW(Utf8ToWide(appFolder).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            // Now that the application folder is gone, the folders made above it can go too.
            RemoveFoldersMade(made, queued);
        }
        if (!options_.Silent) {
            const std::vector<std::string> users =
                folder.empty() || !FolderExists(appFolder) ? std::vector<std::string>{}
                                                           : UsersFilesLeft(appFolder, queued);
            const bool kept = !users.empty();
            std::string text;
            if (!complete)
                text = appId + " could not be removed completely. These files are in use and could not be "
                               "removed:" +
                       FileList(notRemoved) +
                       "\r\n\r\nClose the programs that use them and run Uninstall again.";
            else if (!ok)
                text = appId + " was removed, but some elements could not be removed. They can be removed by hand.";
            else if (!queued.empty())
                text = appId + " was removed from your computer. These files are in use and will be removed when "
                               "Windows restarts:" +
                       FileList(queued);
            else
                text = kept ? appId + " was removed from your computer."
                            : appId + " was successfully removed from your computer.";
            if (complete && kept) text += "\r\n\r\n" + KeptFolderText(appId, appFolder, users);
            Ask(text, MB_OK | (ok && complete ? MB_ICONINFORMATION : MB_ICONWARNING));
        }
        return code;
    }

private:
    static std::string LogPathOf(const std::string& program) {
        size_t dot = program.rfind('.');
        size_t slash = program.find_last_of("\\/:");
        std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? program.substr(0, dot)
                               : program;
        return base + ".dat";
    }

    int Ask(const std::string& text, UINT flags) const {
        return MessageBoxW(nullptr, Utf8ToWide(text).c_str(), L"Uninstall", flags);
    }

    // A log that cannot be read or is damaged stops everything before any change.
    bool ReadLog(const std::string& path, TUndoChanges& log) {
        try {
            log = ReadUninstallLog(path);
            AnchorRelativePaths(log, FolderOf(path));
            return true;
        } catch (const Exception&) {
            if (!options_.Silent)
                Ask("The uninstall log \"" + path + "\" is missing or damaged. Nothing was removed.",
                    MB_OK | MB_ICONSTOP);
            return false;
        }
    }

    // Nothing is removed while an installed file is in use: the program's
    // files could not go, and the program would write its settings back when
    // it is closed.
    bool ProgramClosed(const TUndoChanges& log) {
        const std::vector<std::string> files = InstalledFiles(log);
        for (;;) {
            const std::vector<std::string> inUse = FilesInUse(files);
            if (inUse.empty()) return true;
            if (options_.Silent) return false;
            if (Ask(ProgramRunningText(log.AppId, inUse), MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
                return false;
        }
    }

    // The copy's exit code, once it has done its work.
    int HandOver(const std::string& self) {
        // Another uninstall handing over at the same moment may take the name
        // first: then another name.
        std::string copy;
        for (int tries = 0;; ++tries) {
            copy = MakeTempName(TempFolder(), ".tmp");
            if (CopyFileW(Utf8ToWide(self).c_str(), Utf8ToWide(copy).c_str(), TRUE)) break;
            if (GetLastError() != ERROR_FILE_EXISTS || tries == 15) return kFailed;
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            DeleteFileW(Utf8ToWide(copy).c_str());
            return kFailed;
        }
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        // Held open by the copy's process, so the system deletes it when the copy ends.
        HANDLE holder = CreateFileW(Utf8ToWide(copy).c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                                    OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        std::wstring commandLine = Utf8ToWide(QuoteIfSpaced(copy) + " /SECOND " +
                                              std::to_string(GetCurrentProcessId()) + " \"" + self + "\" /RESULT " +
                                              std::to_string(uintptr_t(writeEnd)) +
                                              (options_.Silent ? " /SILENT" : ""));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      Utf8ToWide(WithoutBackslash(TempFolder())).c_str(), &startup, &process);
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        CloseHandle(writeEnd);
        DWORD code = kFailed;
        if (started) {
            CloseHandle(process.hThread);
            code = CopysCode(process.hProcess, readEnd);
            CloseHandle(process.hProcess);
        } else {
            DeleteFileW(Utf8ToWide(copy).c_str());
        }
        CloseHandle(readEnd);
        return int(code);
    }

    // The code the copy sends once its work is done, or the copy's own exit
    // code when it ends without sending. The copy goes on to wait for us to
    // end, so we cannot wait for its end alone; and a blocking read would
    // wait as long as anything holds the pipe's write end, the copy gone or not.
    static DWORD CopysCode(HANDLE copy, HANDLE readEnd) {
        for (;;) {
            DWORD code = 0;
            if (CodeSent(readEnd, code)) return code;
            if (WaitForSingleObject(copy, 50) != WAIT_TIMEOUT) {
                if (CodeSent(readEnd, code)) return code;
                DWORD exitCode = kFailed;
                return GetExitCodeProcess(copy, &exitCode) ? exitCode : DWORD(kFailed);
            }
        }
    }

    // Reads the code only once it is all there, so the read cannot block.
    static bool CodeSent(HANDLE readEnd, DWORD& code) {
        DWORD available = 0, got = 0;
        return PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available >= sizeof code &&
               ReadFile(readEnd, &code, sizeof code, &got, nullptr) && got == sizeof code;
    }

    void WaitForOriginal() {
        HANDLE original = OpenProcess(SYNCHRONIZE, FALSE, options_.Original);
        if (!original) return;  // already gone
        // The original ends right after starting us; a minute covers a slow system.
        WaitForSingleObject(original, 60000);
        CloseHandle(original);
    }

    Options options_;
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace setup;
    // Two uninstalls started together must not choose the same temporary names.
    SeedRandom(uint32_t(GetTickCount64()) ^ (GetCurrentProcessId() << 16));
    std::vector<std::string> params = ProcessParams();
    Options options;
    for (size_t i = 1; i < params.size(); ++i) {
        if (SameTextIgnoringCase(params[i], "/SILENT")) {
            options.Silent = true;
        } else if (SameTextIgnoringCase(params[i], "/SECOND") && i + 2 < params.size()) {
            options.Second = true;
            options.Original = DWORD(std::strtoul(params[i + 1].c_str(), nullptr, 10));
            options.OriginalPath = params[i + 2];
            i += 2;
        } else if (SameTextIgnoringCase(params[i], "/RESULT") && i + 1 < params.size()) {
            options.Result = reinterpret_cast<HANDLE>(uintptr_t(std::strtoull(params[i + 1].c_str(), nullptr, 10)));
            ++i;
        }
    }
    try {
        Uninstaller uninstaller(options);
        return options.Second ? uninstaller.Finish() : uninstaller.Start(params[0]);
    } catch (const std::exception& e) {
        if (!options.Silent) ShowErrorBox(e.what());
        return kFailed;
    }
}
