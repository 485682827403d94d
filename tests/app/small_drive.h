#pragma once
// A real small drive for tests of a full disk: a memory file system of the
// machine under Wine, mounted for one test and gone after it. Mounting takes
// the super-user, which the test machines are; without it Ready() is false.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "utf8.h"

namespace small_drive {

// A name no other test process takes at the same time: Wine's process
// numbers repeat across prefixes, the counter of the machine's clock does not.
inline std::string UniqueTag() {
    static int serial = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(now.QuadPart) + "-" + std::to_string(++serial);
}

// Runs a shell command line of the machine and gives its exit code (-1 when
// it could not start or did not end within a minute). Wine hands back no
// handle to wait on for such a program: it writes its exit code to a file of
// its own, which is polled for.
inline int RunUnix(const std::string& command) {
    const std::string result = "/tmp/qx-run-" + UniqueTag() + ".rc";
    std::wstring line = L"/bin/sh -c \"(" + Utf8ToWide(command) + L") >/dev/null 2>&1; echo $? > " +
                        Utf8ToWide(result) + L".part && mv " + Utf8ToWide(result) + L".part " + Utf8ToWide(result) +
                        L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    std::string windowsName = "Z:" + result;
    for (char& c : windowsName)
        if (c == '/') c = '\\';
    for (int tries = 0; tries < 3000; ++tries) {
        std::ifstream in(Utf8ToWide(windowsName).c_str(), std::ios::binary);
        const std::string code((std::istreambuf_iterator<char>(in)), {});
        in.close();
        if (!code.empty()) {
            DeleteFileW(Utf8ToWide(windowsName).c_str());
            return std::atoi(code.c_str());
        }
        Sleep(20);
    }
    return -1;
}

}  // namespace small_drive

// A writable drive of `kilobytes`.
class SmallDrive {
public:
    explicit SmallDrive(int kilobytes) {
        root_ = "/tmp/qx-small-drive-" + small_drive::UniqueTag();
        ready_ = small_drive::RunUnix("mkdir -p " + root_ + " && mount -t tmpfs -o size=" + std::to_string(kilobytes) +
                                      "k qxtest " + root_) == 0;
    }
    ~SmallDrive() { small_drive::RunUnix("umount " + root_ + "; rmdir " + root_); }
    SmallDrive(const SmallDrive&) = delete;
    SmallDrive& operator=(const SmallDrive&) = delete;

    bool Ready() const { return ready_; }
    // The drive as a Windows folder, with its separator.
    std::string Folder() const {
        std::string name = "Z:" + root_ + "/";
        for (char& c : name)
            if (c == '/') c = '\\';
        return name;
    }

    // Fills the drive with one file (in a folder of its own, beside what the
    // test keeps in the drive's top folder) until it takes no more, then
    // gives back `leave` bytes. False when the drive did not fill up.
    bool Fill(LONGLONG leave) const {
        CreateDirectoryW(Utf8ToWide(FillerFolder()).c_str(), nullptr);
        const std::string name = FillerFolder() + "filler.bin";
        HANDLE h = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const std::string block(4096, 'f');
        DWORD written = 0;
        LONGLONG size = 0;
        // The last block may go in part before the next is refused.
        bool full = false;
        for (;;) {
            const BOOL ok = WriteFile(h, block.data(), DWORD(block.size()), &written, nullptr);
            size += written;
            if (!ok) {
                full = GetLastError() == ERROR_DISK_FULL;
                break;
            }
            if (written < block.size()) {
                full = true;
                break;
            }
        }
        LARGE_INTEGER end;
        end.QuadPart = size > leave ? size - leave : 0;
        // Setting the end where it is would itself ask the full disk for room.
        const bool cut = leave == 0 || (SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
        CloseHandle(h);
        return full && cut;
    }

    // The room the filler took is free again.
    void Unfill() const {
        DeleteFileW(Utf8ToWide(FillerFolder() + "filler.bin").c_str());
        RemoveDirectoryW(Utf8ToWide(FillerFolder()).c_str());
    }

private:
    std::string FillerFolder() const { return Folder() + "filler\\"; }

    std::string root_;
    bool ready_ = false;
};
