/*
 * Walks a folder tree depth first and reports what it finds through events, leaving the current
 * path and size in the object for the handlers to read. Scan settles the starting folder as a full
 * path ending in a backslash and hands it to ScanFolder, which lists one folder at a time and
 * calls itself for sub-folders. List does the reading and sorting and keeps no state. Paths are
 * UTF-8 here and become wide strings only for system calls.
 */
#include "files/tree_scanner.h"

#include <windows.h>

#include <algorithm>

#include "application.h"

namespace {
std::string WithSlash(std::string folder) {
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    return folder;
}

// Paths past MAX_PATH reach the file system only with the "\\?\" prefix,
// which also turns off its parsing of "." and "/".
std::wstring SystemPath(const std::string& path) {
    std::wstring wide = Utf8ToWide(path);
    // The limit is 260 - 12 = 248 characters; shorter paths and those already prefixed go through
    // as they are.
    if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    // A network path needs its own form: "\\server\share" becomes "\\?\UNC\server\share".
    if (wide.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
    return L"\\\\?\\" + wide;
}

std::string FullPath(const std::string& path) {
    const std::wstring wide = Utf8ToWide(path);
    // The first call returns the size with the closing null, the second the length without it, so
    // the resize drops the null.
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, out.data(), nullptr);
    out.resize(n);
    return WideToUtf8(out);
}

std::string CurrentFolder() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring out(n, L'\0');
    n = GetCurrentDirectoryW(n, out.data());
    out.resize(n);
    return WideToUtf8(out);
}

bool LessIgnoringCase(const TTreeScanner::Entry& a, const TTreeScanner::Entry& b) {
    const std::wstring wa = Utf8ToWide(a.path), wb = Utf8ToWide(b.path);
    const int c = CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, wa.c_str(), int(wa.size()), wb.c_str(),
                                 int(wb.size()));
    if (c != CSTR_EQUAL) return c == CSTR_LESS_THAN;
    return a.path < b.path;  // a fixed order for names that differ in case only
}

class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};
}  // namespace

TTreeScanner::TTreeScanner(TComponent* owner) : TComponent(owner) {}

std::vector<TTreeScanner::Entry> TTreeScanner::List(const std::string& folder, const std::string& pattern,
                                                    bool folders) {
    std::vector<Entry> out;
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW(SystemPath(folder + pattern).c_str(), &data));
    if (!find.Valid()) return out;
    // The first entry is already in data when the loop starts, hence the test at the end.
    do {
        const std::string name = WideToUtf8(data.cFileName);
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folders) {
            if (!isFolder || name == "." || name == "..") continue;
            // A junction or link may lead back up the tree: never entered.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            out.push_back({folder + name + "\\", 0});
        } else {
            if (isFolder || (data.dwFileAttributes & 0x8 /* volume label */)) continue;
            const int64_t size = (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            out.push_back({folder + name, size});
        }
    } while (FindNextFileW(find.Get(), &data));
    std::sort(out.begin(), out.end(), LessIgnoringCase);
    return out;
}

void TTreeScanner::Scan() {
    searchInProgress_ = true;
    fileFound_.clear();
    fileSize_ = 0;
    if (InitialDirectory.empty()) InitialDirectory = CurrentFolder();
    // The slash goes on before the path is resolved, since "C:" alone means the current folder of
    // that drive, not its root.
    InitialDirectory = WithSlash(FullPath(WithSlash(InitialDirectory)));
    continue_ = true;
    try {
        ScanFolder(InitialDirectory);
    } catch (...) {
        // Cleared here too, so that an exception from a handler does not leave the scan marked as
        // running.
        searchInProgress_ = false;
        throw;
    }
    searchInProgress_ = false;
}

void TTreeScanner::ScanFolder(const std::string& folder) {
    if (EnableMessages && Application) Application->ProcessMessages();
    if (!continue_) return;
    fileSize_ = 0;
    fileFound_ = folder;
    if (OnDirectoryFound) OnDirectoryFound(this);
    // Both lists are complete before the first file is reported, so a handler that adds or deletes
    // files does not disturb the loops. FileMask filters files only; sub-folders are listed
    // whatever it says.
    const std::vector<Entry> subFolders = List(folder, "*.*", true);
    const std::vector<Entry> files = List(folder, FileMask, false);
    for (const Entry& f : files) {
        fileFound_ = f.path;
        fileSize_ = f.size;
        if (OnFileFound) OnFileFound(this);
    }
    fileSize_ = 0;
    for (const Entry& d : subFolders) {
        if (Recursive) {
            ScanFolder(d.path);
        } else {
            // Without recursion a sub-folder is announced but not entered, and gets no
            // OnDirectoryDone of its own.
            fileFound_ = d.path;
            if (OnDirectoryFound) OnDirectoryFound(this);
        }
    }
    if (OnDirectoryDone) OnDirectoryDone(this);
}
