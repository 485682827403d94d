#pragma once
// Shell commands of the machine the tests run on under Wine: mounting small
// drives, and peer programs that read our files back.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/files/image_io_support.h"
#include "utf8.h"

// A name no other test process takes at the same time: Wine's process
// numbers repeat across prefixes, the counter of the machine's clock does not.
inline std::string UniqueTag() {
    static int serial = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(now.QuadPart) + "-" + std::to_string(++serial);
}

// Runs a shell command line of the machine under Wine and gives its exit code
// (-1 when it could not start or did not end within a minute). Wine hands
// back no handle to wait on for such a program: it writes its exit code to a
// file of its own, which is polled for.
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
    // For a program of the machine Wine gives no process handle and leaves
    // the thread handle as it finds it: closing that would close some other
    // handle of this process (its window station, say).
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    std::string windowsName = "Z:" + result;
    for (char& c : windowsName)
        if (c == '/') c = '\\';
    for (int tries = 0; tries < 3000; ++tries) {
        const std::string code = ReadBytes(windowsName);
        if (!code.empty()) {
            DeleteFileW(Utf8ToWide(windowsName).c_str());
            return std::atoi(code.c_str());
        }
        Sleep(20);
    }
    return -1;
}

// A folder of the machine's own for one test, seen from Windows as a Z: path;
// removed with everything in it.
class UnixFolder {
public:
    UnixFolder() {
        unix_ = "/tmp/qx-files-" + UniqueTag();
        ready_ = RunUnix("mkdir -p " + unix_) == 0;
    }
    ~UnixFolder() { RunUnix("rm -rf " + unix_); }
    UnixFolder(const UnixFolder&) = delete;
    UnixFolder& operator=(const UnixFolder&) = delete;

    bool Ready() const { return ready_; }
    std::string Unix(const std::string& name) const { return unix_ + "/" + name; }
    std::string Windows(const std::string& name) const {
        std::string w = "Z:" + Unix(name);
        for (char& c : w)
            if (c == '/') c = '\\';
        return w;
    }

private:
    std::string unix_;
    bool ready_ = false;
};
