#pragma once
// A real small drive for tests of a full disk: a memory file system of the
// machine under Wine, mounted for one test and gone after it. Mounting takes
// the super-user, which the test machines are; without it Ready() is false.
#include <windows.h>

#include <string>

#include "app/files/unix_command.h"
#include "utf8.h"

// A writable drive of `kilobytes`.
class SmallDrive {
public:
    explicit SmallDrive(int kilobytes) {
        root_ = "/tmp/qx-small-drive-" + UniqueTag();
        ready_ = RunUnix("mkdir -p " + root_ + " && mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k qxtest " +
                         root_) == 0;
    }
    ~SmallDrive() { RunUnix("umount " + root_ + "; rmdir " + root_); }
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
