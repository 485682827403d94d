// The uninstaller, installed as "unins%.3d.exe" beside its log "unins%.3d.dat".
// It checks the log, asks for confirmation, then hands over to a copy of
// itself in the temporary folder: a running program cannot delete its own
// file. The copy waits for the original to end, undoes the log in uninstall
// mode (which also removes the uninstall registration), and deletes the
// original program, the log and the application folder last. The copy is
// deleted by the system when it ends.
//   unins000.exe [/SILENT]                     (as the user starts it)
//   copy.tmp /SECOND <process> <original> [/SILENT]
// With /SILENT every question is answered Yes and no box is shown.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common_win.h"
#include "file_ops_win.h"
#include "setup_text.h"
#include "uninstall_log_win.h"
#include "../../graphics/utf8.h"

namespace {

using namespace setup;

enum ExitCode { kDone = 0, kRefused = 1, kDamaged = 2, kFailed = 3, kBusy = 4 };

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
std::string KeptFolderText(const std::string& appId, const std::string& folder) {
    std::vector<std::string> files;
    FilesLeft(folder, "", files);
    std::string list;
    const size_t shown = std::min<size_t>(files.size(), 8);
    for (size_t i = 0; i < shown; ++i) list += "\r\n    " + files[i];
    if (files.size() > shown) list += "\r\n    ... and " + std::to_string(files.size() - shown) + " more";
    return "The folder \"" + folder + "\" was kept, because it holds files that were not installed with " + appId +
           " and so may be yours:" + list + "\r\n\r\nDelete them yourself when you no longer need them.";
}

struct Options {
    bool Silent = false;
    bool Second = false;
    DWORD Original = 0;
    std::string OriginalPath;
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
        return HandOver(self) ? kDone : kFailed;
    }

    int Finish() {
        WaitForOriginal();
        const std::string& original = options_.OriginalPath;
        TUndoChanges log;
        if (!ReadLog(LogPathOf(original), log)) return kDamaged;
        std::string appId = log.AppId, folder = log.UninstallFolder;
        UndoSurroundings around = DefaultUndoSurroundings();
        if (options_.Silent) {
            around.ConfirmRemoveShared = [](const std::string&) { return true; };
            around.ShowError = [](const std::string&) {};
        }
        bool ok = Undo(log, true, around);
        // The uninstaller itself goes last: until now a failed run can be repeated.
        DeleteFileW(Utf8ToWide(original).c_str());
        DeleteFileW(Utf8ToWide(LogPathOf(original)).c_str());
        const std::string appFolder = WithoutBackslash(folder);
        if (!folder.empty()) RemoveDirectoryW(Utf8ToWide(appFolder).c_str());
        if (!options_.Silent) {
            const bool kept = !folder.empty() && FolderExists(appFolder);
            std::string text = ok && !kept ? appId + " was successfully removed from your computer."
                               : ok        ? appId + " was removed from your computer."
                                           : appId + " was removed, but some elements could not be removed. They "
                                                     "can be removed by hand.";
            if (kept) text += "\r\n\r\n" + KeptFolderText(appId, appFolder);
            Ask(text, MB_OK | (ok ? MB_ICONINFORMATION : MB_ICONWARNING));
        }
        return ok ? kDone : kFailed;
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
            return true;
        } catch (const Exception&) {
            if (!options_.Silent)
                Ask("The uninstall log \"" + path + "\" is missing or damaged. Nothing was removed.",
                    MB_OK | MB_ICONSTOP);
            return false;
        }
    }

    bool HandOver(const std::string& self) {
        std::string copy = MakeTempName(TempFolder(), ".tmp");
        if (!CopyFileW(Utf8ToWide(self).c_str(), Utf8ToWide(copy).c_str(), TRUE)) return false;
        // Held open by the copy's process, so the system deletes it when the copy ends.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE holder = CreateFileW(Utf8ToWide(copy).c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                                    OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        std::wstring commandLine = Utf8ToWide(QuoteIfSpaced(copy) + " /SECOND " +
                                              std::to_string(GetCurrentProcessId()) + " \"" + self + "\"" +
                                              (options_.Silent ? " /SILENT" : ""));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      Utf8ToWide(WithoutBackslash(TempFolder())).c_str(), &startup, &process);
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        if (!started) {
            DeleteFileW(Utf8ToWide(copy).c_str());
            return false;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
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
