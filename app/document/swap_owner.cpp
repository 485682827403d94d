#include "document/swap_owner.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "document/undo_swap.h"
#include "utf8.h"

namespace undo_swap {
namespace {

uint64_t FileTimeValue(const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

uint64_t CreationTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return FileTimeValue(created);
}

std::string Tag(DWORD pid, uint64_t created) {
    char text[48];
    std::snprintf(text, sizeof text, "QX%lu-%016llX-", static_cast<unsigned long>(pid),
                  static_cast<unsigned long long>(created));
    return text;
}

// The owner named by a tag: its process id and creation time.
struct Owner {
    DWORD pid = 0;
    uint64_t created = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }
bool IsNameChar(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }

// A name of this build's rule: the tag, then the tick count and the letters
// of the collision rule. False for any other name.
bool ParseTaggedName(const std::string& name, Owner& owner) {
    if (name.size() < 2 || name.compare(0, 2, "QX") != 0) return false;
    size_t at = 2, digits = 0;
    uint64_t pid = 0;
    for (; at < name.size() && IsDigit(name[at]) && digits < 10; ++at, ++digits) pid = pid * 10 + uint64_t(name[at] - '0');
    if (digits == 0 || pid > 0xFFFFFFFFu || at >= name.size() || name[at] != '-') return false;
    ++at;
    uint64_t created = 0;
    for (int i = 0; i < 16; ++i, ++at) {
        if (at >= name.size() || !IsHexDigit(name[at])) return false;
        created = created << 4 | uint64_t(IsDigit(name[at]) ? name[at] - '0' : name[at] - 'A' + 10);
    }
    if (at >= name.size() || name[at] != '-' || ++at >= name.size()) return false;
    for (; at < name.size(); ++at)
        if (!IsNameChar(name[at])) return false;
    owner = Owner{DWORD(pid), created};
    return true;
}

// A name of the earlier builds' rule: "QX" and the tick count, with capital
// letters appended, and once 20 characters long one of characters 2 to 20
// replaced by one.
bool IsUntaggedName(const std::string& name) {
    if (name.size() < 3 || name.size() > 20 || name[0] != 'Q') return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (!IsNameChar(name[i])) return false;
    return true;
}

// The owner still runs. When the system will not tell (a process of another
// user, a creation time it does not give), it may: its files stay.
bool Running(const Owner& owner) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner.pid);
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    const uint64_t created = CreationTime(process);
    CloseHandle(process);
    if (ended) return false;
    return created == 0 || owner.created == 0 || created == owner.created;
}

// When the system last started: no process that runs now is older.
uint64_t SystemStart() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return FileTimeValue(now) - GetTickCount64() * 10000;
}

// The file's length is that of the rectangle its header names.
bool HasSwapFileLength(const std::string& path, uint64_t length) {
    if (length < uint64_t(kHeaderSize)) return false;
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    Header header{};
    DWORD got = 0;
    const bool read = ReadFile(file, header.data(), kHeaderSize, &got, nullptr) && got == DWORD(kHeaderSize);
    CloseHandle(file);
    if (!read) return false;
    const int64_t width = HeaderWidth(header), height = HeaderHeight(header);
    return width > 0 && height > 0 && length == uint64_t(kHeaderSize) + uint64_t(width) * uint64_t(height) * 4;
}

}  // namespace

const std::string& RunTag() {
    static const std::string tag = Tag(GetCurrentProcessId(), CreationTime(GetCurrentProcess()));
    return tag;
}

int RemoveLeftoverSwapFiles(const std::string& folder) {
    if (folder.empty()) return 0;
    struct Found {
        std::string name;
        uint64_t length, written;
    };
    std::vector<Found> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(Utf8ToWide(folder + "Q*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) continue;
        found.push_back({WideToUtf8(data.cFileName), uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow,
                         FileTimeValue(data.ftLastWriteTime)});
    } while (FindNextFileW(search, &data));
    FindClose(search);

    const uint64_t systemStart = SystemStart();
    int removed = 0;
    for (const Found& f : found) {
        Owner owner;
        bool leftover = false;
        if (ParseTaggedName(f.name, owner)) leftover = !Running(owner);
        // A running copy of an earlier build may own its files; not one that
        // was written before the system started.
        else if (IsUntaggedName(f.name)) leftover = f.written < systemStart;
        const std::string path = folder + f.name;
        if (leftover && HasSwapFileLength(path, f.length) && DeleteFileW(Utf8ToWide(path).c_str())) ++removed;
    }
    return removed;
}

}  // namespace undo_swap
