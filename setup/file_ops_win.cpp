/*
 * Does the installer's file work on Windows: temporary names, replacements at restart, tree
 * removal, shared-use counts, version and time queries, and running programs. RestartReplace
 * chooses by platform: on NT the system records the move, elsewhere an entry is merged into
 * WININIT.INI by reading its lines, extending them and swapping in a new file. The random
 * generator is the state kept between calls, set by SeedRandom and advanced by MakeTempName.
 * Replacement and counting raise exceptions on failure, while removal, queries and program starts
 * return false.
 */
#include "file_ops_win.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "command_line.h"
#include "common_win.h"
#include "file_ops.h"
#include "setup_errors.h"
#include "setup_text.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {

// Until SeedRandom is called, the generator has its default seed and gives the same sequence in
// each run.
std::mt19937& RandomGenerator() {
    static std::mt19937 generator;
    return generator;
}

// Call this straight after the failing call, since later Windows calls can overwrite the error
// code.
std::string LastErrorFailure(const char* call) {
    return std::string(call) + " failed; code " + std::to_string(GetLastError());
}

// Accepts lines ending in CR LF or in LF alone; WriteLines puts CR LF after each one, including
// the last.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(std::filesystem::path(Utf8ToWide(path)), std::ios::binary);
    if (!in) throw EInOutError("Cannot read \"" + path + "\"");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (in.bad()) throw EInOutError("Cannot read \"" + path + "\"");
    return lines;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(std::filesystem::path(Utf8ToWide(path)), std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
    // Flushing first brings out errors of buffered writes, so that the test below sees them.
    out.flush();
    if (!out) throw EInOutError("Cannot write \"" + path + "\"");
}

bool IsReparsePoint(const WIN32_FIND_DATAW& found) {
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

void SeedRandom(uint32_t seed) { RandomGenerator().seed(seed); }

// Starts at a random number so that repeated calls seldom probe the same names. The name is found
// free but no file is created, so the caller has to do that.
std::string MakeTempName(const std::string& folder, const std::string& extension) {
    uint32_t start = RandomGenerator()() % kTempNameRange;
    return MakeTempNameFrom(folder, extension, start, [](const std::string& name) { return PathExists(name); });
}

void RestartReplaceInWininit(const std::string& wininit, const std::string& tempFile,
                             const std::string& destination) {
    // An empty destination becomes "NUL", which makes Windows delete the temporary file at
    // restart. Short paths are used because WININIT.INI is processed before long names are
    // available.
    std::string entry = (destination.empty() ? std::string("NUL") : ShortPathOf(destination)) + "=" +
                        ShortPathOf(tempFile);
    if (!PathExists(wininit)) {
        WriteLines(wininit, WininitWithRename({}, entry));
        return;
    }
    // The profile cache may hold changes not yet on disk.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, Utf8ToWide(wininit).c_str());
    std::vector<std::string> lines = WininitWithRename(ReadLines(wininit), entry);
    // The new file is made beside the old one, so the final move is a plain rename.
    std::string replacement = MakeTempName(FilePathOf(wininit), ".tmp");
    try {
        WriteLines(replacement, lines);
    } catch (...) {
        DeleteFileW(Utf8ToWide(replacement).c_str());
        throw;
    }
    // Only a complete new file takes the old one's place.
    if (!DeleteFileW(Utf8ToWide(wininit).c_str()) || !MoveFileW(Utf8ToWide(replacement).c_str(), Utf8ToWide(wininit).c_str())) {
        // The text is built before the clean-up, because DeleteFileW could replace the error code
        // it reports.
        std::string failure = LastErrorFailure("WININIT.INI replacement");
        DeleteFileW(Utf8ToWide(replacement).c_str());
        throw EInOutError(failure);
    }
}

void RestartReplace(const std::string& tempFile, const std::string& destination) {
    if (OnWindowsNT()) {
        std::wstring dest = Utf8ToWide(destination);
        // A null destination asks for deletion at the next restart. The move is only recorded now,
        // so the temporary file must stay in place until then.
        if (!MoveFileExW(Utf8ToWide(tempFile).c_str(), destination.empty() ? nullptr : dest.c_str(),
                         MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING))
            throw Exception(LastErrorFailure("MoveFileEx"));
        return;
    }
    RestartReplaceInWininit(WithBackslash(WindowsFolder()) + "WININIT.INI", tempFile, destination);
}

// Deletes what path matches and, for a folder, the folder itself. The result tells about folders:
// a failed DeleteFileW is not noted, but the file left behind keeps its folder from being removed,
// which gives false. With deleteFiles off, a folder goes only if the remover, or RemoveDirectoryW,
// can take it as it is.
bool RemoveTree(const std::string& path, bool isFolder, bool deleteFiles, const FolderRemover& remover,
                bool recursive) {
    bool result = true;
    if (deleteFiles) {
        // For the folder "C:\A" the search is "C:\A\*" and found names are appended to "C:\A\".
        std::string pattern = isFolder ? WithBackslash(path) + "*" : path;
        std::string base = isFolder ? WithBackslash(path) : FilePathOf(path);
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(Utf8ToWide(pattern).c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = WideToUtf8(found.cFileName);
                if (name == "." || name == "..") continue;
                std::wstring full = Utf8ToWide(base + name);
                // Windows refuses to delete a read-only file, so the attribute is cleared first.
                if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(full.c_str(), found.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    if (!recursive) continue;
                    if (IsReparsePoint(found)) {
                        // A junction or linked folder: remove the link, never what it points to.
                        if (!RemoveDirectoryW(full.c_str())) result = false;
                    } else if (!RemoveTree(base + name, true, true, remover, true)) {
                        result = false;
                    }
                } else {
                    DeleteFileW(full.c_str());
                }
            } while (FindNextFileW(search, &found));
            // The search must be closed before the folder is removed below, as its open handle
            // would hold the folder.
            FindClose(search);
        }
    }
    if (isFolder) {
        // An empty remover means a direct removal. The same remover is passed down to nested
        // folders, so it is called for the deepest ones first.
        bool removed = remover ? remover(path) : RemoveDirectoryW(Utf8ToWide(path).c_str()) != 0;
        if (!removed) result = false;
    }
    return result;
}

// Raises by one the use count stored under the file's name, creating key and value as needed. A
// file that was there before but had no count is taken as having one user: it gets 2, a new file
// gets 1, and a stored 3 becomes 4 in either case.
void AddSharedUseIn(HKEY root, const std::string& subkey, const std::string& file, bool existedBefore) {
    RegKey key;
    if (RegCreateKeyExW(root, Utf8ToWide(subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        throw Exception("Error opening registry key:\r\n" + RootKeyName(root) + "\\" + subkey);
    std::wstring name = Utf8ToWide(file);
    DWORD type = 0, size = 0;
    int64_t count = 0;
    DWORD writeType = REG_DWORD;
    // This first query fetches just type and size, which decide how the count is read.
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        if (type == REG_SZ) {
            std::string text;
            if (ReadRegistryString(key.Get(), file, text)) {
                try {
                    count = StrToInt(Trim(text));
                    // Set only after the text has parsed, so a string that is no number is
                    // replaced by a new REG_DWORD count.
                    writeType = REG_SZ;
                } catch (const EConvertError&) {
                    count = 0;
                }
            }
        } else if ((type == REG_BINARY && size >= 1 && size <= 4) || (type == REG_DWORD && size == 4)) {
            // Zeroed so that a shorter binary value has clean high bytes: the two bytes 05 01 read
            // as 261.
            uint8_t bytes[4] = {0, 0, 0, 0};
            DWORD got = size;
            if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, bytes, &got) == ERROR_SUCCESS) {
                count = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                uint32_t(bytes[3]) << 24);
                writeType = type;
            }
        }
    }
    // Four FF bytes read as -1 and count as 0, so the next line treats them like a missing count.
    if (count < 0) count = 0;
    if (count == 0 && existedBefore) count = 1;
    int32_t next = int32_t(count + 1);
    LONG written;
    if (writeType == REG_SZ) {
        std::wstring text = std::to_wstring(next);
        // The size covers the terminating null: "12" is stored as 6 bytes.
        written = RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 DWORD((text.size() + 1) * sizeof(wchar_t)));
    } else {
        // Lowest byte first, as it was read; a shorter binary value is widened to four bytes but
        // keeps its type.
        uint8_t bytes[4] = {uint8_t(next), uint8_t(next >> 8), uint8_t(next >> 16), uint8_t(next >> 24)};
        written = RegSetValueExW(key.Get(), name.c_str(), 0, writeType, bytes, 4);
    }
    if (written != ERROR_SUCCESS)
        throw Exception("Error writing to registry key:\r\n" + RootKeyName(root) + "\\" + subkey);
}

void AddSharedUse(const std::string& file, bool existedBefore) {
    AddSharedUseIn(HKEY_LOCAL_MACHINE, kSharedDllsKey, file, existedBefore);
}

// Returns false, leaving info untouched, when the file has no readable version resource.
bool ReadFileVersion(const std::string& file, VS_FIXEDFILEINFO& info) {
    std::wstring name = Utf8ToWide(file);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0) return false;
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, block.data())) return false;
    void* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &fixed, &length) || !fixed || length < sizeof info) return false;
    // Copied out, because fixed points into block, which is freed on return.
    info = *static_cast<VS_FIXEDFILEINFO*>(fixed);
    return true;
}

// Takes the time from the folder entry, so the file need not be opened and may be in use. On false
// the time is zero; a folder also gives false.
bool GetLastWriteTime(const std::string& file, FILETIME& time) {
    time = FILETIME{};
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Utf8ToWide(file).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    time = found.ftLastWriteTime;
    return true;
}

// Starts a program and, with wait set, stays until it ends while still handling messages. True
// means that it started; its exit code is not reported.
bool RunProgram(const std::string& file, const std::string& parameters, const std::string& folder, DWORD& error,
                const MessagePump& pump, bool wait) {
    // Kept in a variable because CreateProcessW may write into the command line it is given.
    std::wstring commandLine = Utf8ToWide(QuoteIfSpaced(file) + " " + parameters);
    std::string workFolder = folder.empty() ? FolderOf(ExpandedPath(file)) : folder;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring wideFolder = Utf8ToWide(workFolder);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        wideFolder.empty() ? nullptr : wideFolder.c_str(), &startup, &process)) {
        error = GetLastError();
        return false;
    }
    CloseHandle(process.hThread);
    if (wait) {
        for (;;) {
            // The queue is emptied before each wait, since the wait wakes for newly arrived input
            // and not for messages already seen and left there.
            if (pump) pump();
            DWORD r = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT);
            if (r != WAIT_OBJECT_0 + 1) break;  // ended (or the wait failed)
        }
    }
    // Closing the handle does not end the program, so without wait it simply runs on.
    CloseHandle(process.hProcess);
    error = 0;
    return true;
}

} // namespace setup
