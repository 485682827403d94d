/*
 * Answers questions about files and swaps or deletes them, with one set of functions for Windows
 * and one for POSIX systems, chosen at compile time. The Windows set widens each UTF-8 name for
 * the wide-character calls, while the other passes its bytes unchanged. No state is kept between
 * calls, so an answer can be outdated by the time a caller acts on it.
 */
#include "fileops.h"

#include "utf8.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#endif

#ifdef _WIN32
FileState GetFileState(const std::string& fileName) {
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(fileName).c_str());
    // Any failed query ends here, so a file whose attributes may not be read also counts as
    // missing.
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileState::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileState::Folder;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? FileState::ReadOnly : FileState::Writable;
}

bool RemoveFile(const std::string& fileName) { return DeleteFileW(Utf8ToWide(fileName).c_str()) != 0; }

bool ReplaceFileWith(const std::string& source, const std::string& target) {
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
    return MoveFileExW(Utf8ToWide(source).c_str(), Utf8ToWide(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool FileHeldOpen(const std::string& fileName) {
    // Asks for the right to delete with every sharing allowed: only a handle
    // that shares no deletion stands in the way.
    HANDLE h = CreateFileW(Utf8ToWide(fileName).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Other failures, such as a missing file, give false.
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
}
void CopyFileMode(const std::string&, const std::string&) {}

std::string FolderOf(const std::string& fileName) {
    // The colon counts as a separator, so "C:a.png" gives "C:".
    const size_t cut = fileName.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : fileName.substr(0, cut + 1);
}
#else
FileState GetFileState(const std::string& fileName) {
    struct stat st;
    // stat follows symbolic links, so a dangling link is missing.
    if (stat(fileName.c_str(), &st) != 0) return FileState::Missing;
    if (S_ISDIR(st.st_mode)) return FileState::Folder;
    // Write bits decide, not access(): the super-user may write anything, but
    // a file without write permission is read-only to this program.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(fileName.c_str(), W_OK) != 0)
        return FileState::ReadOnly;
    return FileState::Writable;
}

bool RemoveFile(const std::string& fileName) { return unlink(fileName.c_str()) == 0; }

bool ReplaceFileWith(const std::string& source, const std::string& target) {
    // rename fails when the names are on different file systems.
    return std::rename(source.c_str(), target.c_str()) == 0;
}

bool FileHeldOpen(const std::string&) { return false; }
void CopyFileMode(const std::string& target, const std::string& file) {
    struct stat st;
    // The mask drops the file type and keeps the set-ID and sticky bits; without a target, the
    // file's mode stays.
    if (stat(target.c_str(), &st) == 0) chmod(file.c_str(), st.st_mode & 07777);
}

std::string FolderOf(const std::string& fileName) {
    const size_t cut = fileName.find_last_of('/');
    return cut == std::string::npos ? std::string() : fileName.substr(0, cut + 1);
}
#endif
