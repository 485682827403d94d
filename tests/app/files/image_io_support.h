/*
 * Gives file tests real ground to work on: a folder of their own on disk, whole-file reads and
 * writes, a small four-colour picture, and guards for state that outlives a test. TempFolder,
 * RegistryKeySnapshot and ProgressCallbacksScope take hold in their constructors and undo in their
 * destructors, so a test that leaves early still cleans up. Names are UTF-8 strings, turned to
 * UTF-16 where they meet Windows. Folder names keep their trailing separator, so a file name is
 * simply appended.
 */
#pragma once
// A private folder for the files of one test, the program's registry key kept
// and put back, and small pictures to load and save.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "buffer.h"
#include "gfxfile.h"
#include "utf8.h"

// The names of the files and folders in a folder given with its separator.
inline std::set<std::string> FileNamesIn(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW data;
    // The star goes straight onto the name: without the trailing separator this would list the
    // folder's siblings that share its prefix.
    HANDLE h = FindFirstFileW(Utf8ToWide(folder + "*").c_str(), &data);
    // A folder that cannot be searched gives the same empty set as an empty one.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string n = WideToUtf8(data.cFileName);
        if (n != "." && n != "..") names.insert(n);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return names;
}

// How many files, folders not counted, a folder given with its separator holds.
inline int FileCountIn(const std::string& folder) {
    int n = 0;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(Utf8ToWide(folder + "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        // The "." and ".." entries carry the directory attribute too, so this one check drops them
        // along with real subfolders.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return n;
}

// A fresh folder under the temporary folder, removed with all it holds.
class TempFolder {
public:
    TempFolder() {
        // Counts the folders of this process; the process id and tick count in the name keep
        // separate runs apart.
        static int serial = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path_ = WideToUtf8(temp) + "qxio" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial) +
                "_" + std::to_string(GetTickCount()) + "\\";
        // EXPECT, because a fatal assertion cannot return from a constructor: on failure the
        // object exists without its folder.
        EXPECT_TRUE(CreateDirectoryW(Utf8ToWide(path_).c_str(), nullptr) != 0) << path_;
    }
    // Only a folder this class made goes: a full path ending in its own name.
    ~TempFolder() {
        // The length check comes first so that the indexed characters exist.
        if (path_.size() > 3 && path_[1] == ':' && path_[2] == '\\' && path_.find("\\qxio") != std::string::npos)
            Remove(path_);
    }
    // A copy would remove the same folder a second time, perhaps while the first is still in use.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

    // The names in the folder.
    std::set<std::string> Files() const { return FileNamesIn(path_); }

private:
    // Works depth first, since RemoveDirectoryW takes only empty folders. Results are not checked:
    // a file still held open stays, and its folder with it.
    static void Remove(const std::string& folder) {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(Utf8ToWide(folder + "*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::string n = WideToUtf8(data.cFileName);
                // Following ".." would climb out of the folder and delete its parent's contents.
                // The continue still runs FindNextFileW in the loop condition.
                if (n == "." || n == "..") continue;
                const std::wstring full = Utf8ToWide(folder + n);
                // DeleteFileW refuses read-only files, and the save tests leave some behind.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(folder + n + "\\");
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(h, &data));
            FindClose(h);
        }
        RemoveDirectoryW(Utf8ToWide(folder).c_str());
    }

    std::string path_;
};

// A file that cannot be opened reads as empty, so compare against bytes known not to be empty. At
// the end ReadFile succeeds with 0 bytes, which ends the loop.
inline std::string ReadBytes(const std::string& name) {
    std::string bytes;
    HANDLE h = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(h);
    return bytes;
}

// Replaces an existing file whole. The ASSERT leaves only this function; the calling test runs on
// with the failure recorded.
inline void WriteBytes(const std::string& name, const std::string& bytes) {
    HANDLE h = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(h);
}

// Four flat quarters of distinct colours: few colours for the palette
// formats, flat areas for the lossy one.
inline uint32_t QuarterColour(int x, int y, int w, int h) {
    static const uint32_t colours[4] = {0xC02010, 0x20A040, 0x3040D0, 0xF0E0B0};
    // Index 0 is top left, 1 top right, 2 bottom left, 3 bottom right. At 32 x 24, (15,11) gives 0
    // + 0 and (16,12) gives 1 + 2 = 3. Needs x < w and y < h.
    return colours[(x * 2 / w) + 2 * (y * 2 / h)];
}

// Assigns whole pixels, so tag bits above the 24 colour bits are cleared as well.
inline void FillQuarters(Buffer& b) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) *b.At(x, y) = QuarterColour(x, y, b.Width(), b.Height());
}

// The program's key under HKEY_CURRENT_USER (recent files and folders), taken
// before a test and put back afterwards.
class RegistryKeySnapshot {
public:
    explicit RegistryKeySnapshot(std::wstring key) : key_(std::move(key)) { TakeSub(L""); }
    // Deleting the whole tree first removes what the test added. A key that did not exist at the
    // start has no record and so stays gone.
    ~RegistryKeySnapshot() {
        RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
        for (const Key& k : keys_) {
            HKEY h;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + k.sub).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                                nullptr) != ERROR_SUCCESS)
                continue;
            for (const Value& v : k.values)
                RegSetValueExW(h, v.name.c_str(), 0, v.type, v.data.data(), DWORD(v.data.size()));
            RegCloseKey(h);
        }
    }
    RegistryKeySnapshot(const RegistryKeySnapshot&) = delete;
    RegistryKeySnapshot& operator=(const RegistryKeySnapshot&) = delete;

private:
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    struct Key {
        // Empty for the key itself, otherwise a path with a leading backslash, ready to append to
        // key_.
        std::wstring sub;
        std::vector<Value> values;
    };

    void TakeSub(const std::wstring& sub) {
        HKEY h;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, (key_ + sub).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return;
        Key k{sub, {}};
        for (DWORD i = 0;; ++i) {
            wchar_t name[512];
            DWORD nameLen = 512, type = 0, size = 0;
            // The first call passes no data buffer and learns the size; the second fetches the
            // bytes.
            if (RegEnumValueW(h, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
            std::vector<BYTE> data(size);
            // The first call overwrote nameLen with the name's length, so the buffer's capacity
            // must be set again.
            nameLen = 512;
            if (RegEnumValueW(h, i, name, &nameLen, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
            k.values.push_back({name, type, data});
        }
        // Child names are gathered before descending, so this key's handle is closed before the
        // recursion opens others.
        std::vector<std::wstring> children;
        for (DWORD i = 0;; ++i) {
            wchar_t name[512];
            DWORD nameLen = 512;
            if (RegEnumKeyExW(h, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            children.push_back(sub + L"\\" + name);
        }
        RegCloseKey(h);
        keys_.push_back(std::move(k));
        for (const auto& c : children) TakeSub(c);
    }

    std::wstring key_;
    std::vector<Key> keys_;
};

// The library's progress callbacks, put back afterwards.
class ProgressCallbacksScope {
public:
    ProgressCallbacksScope() : start_(GFXFile::PrStart), step_(GFXFile::PrStep), end_(GFXFile::PrEnd) {}
    // SetProgFunc sets the three together, so all are kept even if a test replaces only the step.
    ~ProgressCallbacksScope() { GFXFile::SetProgFunc(start_, step_, end_); }
    ProgressCallbacksScope(const ProgressCallbacksScope&) = delete;
    ProgressCallbacksScope& operator=(const ProgressCallbacksScope&) = delete;

private:
    GFXFile::TProgStart start_;
    GFXFile::TProgStep step_;
    GFXFile::TProgEnd end_;
};
