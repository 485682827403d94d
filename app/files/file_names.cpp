/*
 * Takes folder and drive parts out of file names as plain text, and asks the file system for a
 * file's size and identity. SameFile relies first on what the system says of two opened files and
 * falls back to comparing normalised full names. Failures come back as values, an empty string, -1
 * or no identity.
 */
#include "files/file_names.h"

#include <windows.h>

#include <optional>

#include "utf8.h"

std::string ExtractFilePath(const std::string& fileName) {
    size_t cut = fileName.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : fileName.substr(0, cut + 1);
}

std::string ExtractFileDrive(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // "\\server\share": up to the separator after the share name.
        size_t server = path.find('\\', 2);
        if (server == std::string::npos || server == 2) return {};
        size_t share = path.find('\\', server + 1);
        return share == std::string::npos ? path : path.substr(0, share);
    }
    return {};
}

int64_t FileSize(const std::string& fileName) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Utf8ToWide(fileName).c_str(), GetFileExInfoStandard, &data)) return -1;
    // Widened before the shift, so sizes of 4 GB and more come out whole.
    return int64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

namespace {

struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& fileName) {
    // No access rights are asked for, only the file's details, and all sharing is allowed, so
    // other programs' use of the file is not disturbed. The backup flag lets folders be opened
    // too.
    const HANDLE h = CreateFileW(Utf8ToWide(fileName).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!known) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// A name as one text whatever its case or its dots.
std::wstring FullNameKey(const std::string& fileName) {
    std::wstring wide = Utf8ToWide(fileName);
    // The first call returns the size with the closing null, the second the length without it.
    // Should the second fail or no longer fit, the name is used as given.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n != 0) {
        std::wstring full(n, L'\0');
        const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
        if (got != 0 && got < n) {
            full.resize(got);
            wide = full;
        }
    }
    if (!wide.empty()) CharLowerBuffW(wide.data(), DWORD(wide.size()));
    return wide;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> first = IdentityOf(a), second = IdentityOf(b);
    // One identity alone decides nothing: if either name cannot be opened, as with a file not yet
    // written, the names are compared.
    if (first && second) return *first == *second;
    return FullNameKey(a) == FullNameKey(b);
}
