/*
 * Finds which of the logged files are busy and words the question put to the user. InstalledFiles
 * draws the paths from the log, FilesInUse tests them against the running processes and by a trial
 * open, and ProgramRunningText lists the result. The process list is taken once per FilesInUse
 * call, so the answer holds for that moment only.
 */
#include "files_in_use_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include <set>

#include "common_win.h"
#include "setup_text.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {

std::string Normalised(const std::string& path) {
    wchar_t full[MAX_PATH * 4];
    // A buffer that is too small makes the call return the size needed, so n must be checked
    // against the length as well as zero. In both cases the path is used as given, only in lower
    // case.
    const DWORD n = GetFullPathNameW(Utf8ToWide(path).c_str(), DWORD(std::size(full)), full, nullptr);
    return LowerCase(n > 0 && n < std::size(full) ? WideToUtf8(full) : path);
}

// The program files of the other running processes, normalised.
std::set<std::string> RunningImages() {
    std::set<std::string> images;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return images;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        // A process that may not be queried is passed over.
        if (!process) continue;
        wchar_t image[MAX_PATH * 4];
        DWORD size = DWORD(std::size(image));
        if (QueryFullProcessImageNameW(process, 0, image, &size)) images.insert(Normalised(WideToUtf8(image)));
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return images;
}

// Someone holds the file without letting it be deleted.
bool HeldAgainstDeletion(const std::string& file) {
    // Only the right to delete is asked for, nothing is deleted. Sharing everything means other
    // open handles cause a refusal only through their own sharing mode.
    HANDLE h = CreateFileW(Utf8ToWide(file).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD error = GetLastError();
    // Other failures, such as missing rights, do not count as in use.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

} // namespace

std::vector<std::string> InstalledFiles(const TUndoChanges& log) {
    std::vector<std::string> files;
    for (const UndoRecord& r : log.Records)
        if (r.Type == LogFile && !r.Text(0).empty()) files.push_back(r.Text(0));
    return files;
}

std::vector<std::string> FilesInUse(const std::vector<std::string>& files) {
    const std::set<std::string> running = RunningImages();
    std::vector<std::string> inUse;
    for (const std::string& file : files) {
        if (!PathExists(file)) continue;
        if (running.count(Normalised(file)) || HeldAgainstDeletion(file)) inUse.push_back(file);
    }
    return inUse;
}

std::string ProgramRunningText(const std::string& appName, const std::vector<std::string>& inUse) {
    std::string text = appName + " is running; close it and press Retry.\r\n\r\nIn use:";
    for (const std::string& file : inUse) text += "\r\n    " + file;
    return text;
}

} // namespace setup
