#include "fileops.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#endif

#ifdef _WIN32
std::wstring WidePath(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

FileState GetFileState(const std::string& fileName) {
    const DWORD attributes = GetFileAttributesW(WidePath(fileName).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileState::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileState::Folder;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? FileState::ReadOnly : FileState::Writable;
}

bool RemoveFile(const std::string& fileName) { return DeleteFileW(WidePath(fileName).c_str()) != 0; }

bool ReplaceFileWith(const std::string& source, const std::string& target) {
    return MoveFileExW(WidePath(source).c_str(), WidePath(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void CopyFileMode(const std::string&, const std::string&) {}

std::string FolderOf(const std::string& fileName) {
    const size_t cut = fileName.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : fileName.substr(0, cut + 1);
}
#else
FileState GetFileState(const std::string& fileName) {
    struct stat st;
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
    return std::rename(source.c_str(), target.c_str()) == 0;
}

void CopyFileMode(const std::string& target, const std::string& file) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0) chmod(file.c_str(), st.st_mode & 07777);
}

std::string FolderOf(const std::string& fileName) {
    const size_t cut = fileName.find_last_of('/');
    return cut == std::string::npos ? std::string() : fileName.substr(0, cut + 1);
}
#endif
