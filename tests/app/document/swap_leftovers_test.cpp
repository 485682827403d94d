// The swap files a start removes: those of runs that have ended, whoever
// ended them, and those of earlier builds from before the system started;
// never those of a copy that still runs, nor any file that is not a swap
// file of the program's own naming. The runs are real processes of the
// system, started suspended and ended as the task manager ends them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/files/image_io_support.h"
#include "document/swap_owner.h"
#include "document/undo_swap.h"
#include "utf8.h"

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::string TagOf(DWORD pid, const FILETIME& created) {
    char text[48];
    std::snprintf(text, sizeof text, "QX%lu-%08lX%08lX-", static_cast<unsigned long>(pid), created.dwHighDateTime,
                  created.dwLowDateTime);
    return text;
}

// Another run: this test program started suspended, so that it does nothing
// until it is ended.
class OtherRun {
public:
    OtherRun() {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
        process_.reset(pi.hProcess);
        CloseHandle(pi.hThread);
        FILETIME exited, kernel, user;
        EXPECT_TRUE(GetProcessTimes(pi.hProcess, &created_, &exited, &kernel, &user));
        pid_ = pi.dwProcessId;
    }
    ~OtherRun() { End(); }
    OtherRun(const OtherRun&) = delete;
    OtherRun& operator=(const OtherRun&) = delete;

    // Ended from outside, without a clean-up of its own.
    void End() {
        if (!process_) return;
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 30000);
    }
    // Nothing is left of it, not even a handle to it.
    void Forget() {
        End();
        process_.reset();
    }
    std::string Tag() const { return TagOf(pid_, created_); }
    // A later process that happens to get this one's id: same id, another
    // creation time.
    std::string TagOfALaterProcessWithItsId() const {
        FILETIME later = created_;
        later.dwLowDateTime += 1;
        return TagOf(pid_, later);
    }

private:
    Handle process_;
    DWORD pid_ = 0;
    FILETIME created_{};
};

// A swap file of a 2 x 1 rectangle, its length as its header says.
std::vector<char> SwapFileBytes() {
    std::vector<char> bytes(undo_swap::kHeaderSize + 2 * 4, '\x11');
    const int32_t size[2] = {2, 1};
    std::copy_n(reinterpret_cast<const char*>(size), 8, bytes.begin());
    return bytes;
}

void Write(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(Utf8ToWide(path).c_str(), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Sets a file's time of last writing to an hour before the system started.
void WrittenBeforeTheSystemStarted(const std::string& path) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t start = (uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime) - GetTickCount64() * 10000;
    const uint64_t before = start - uint64_t(3600) * 10000000;
    FILETIME t{DWORD(before), DWORD(before >> 32)};
    Handle file(CreateFileW(Utf8ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE) << path;
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &t)) << path;
}

TEST(SwapLeftovers, AStartRemovesOnlySwapFilesNoRunningCopyOwns) {
    TempFolder folder;
    OtherRun ended, endedButHeld, running;
    ended.Forget();
    endedButHeld.End();
    const std::vector<char> swap = SwapFileBytes();
    const std::string mine = undo_swap::RunTag();

    struct File {
        std::string name;
        bool swapLength, beforeSystemStart, removed;
        const char* what;
    } const files[] = {
        {ended.Tag() + "123456", true, false, true, "a run that was ended"},
        {ended.Tag() + "123456QZ", true, false, true, "its file of the letter rule"},
        {endedButHeld.Tag() + "77", true, false, true, "an ended run something still holds a handle to"},
        {running.TagOfALaterProcessWithItsId() + "5", true, false, true, "a run whose id a later process has"},
        {running.Tag() + "5", true, false, false, "a copy that still runs"},
        {mine + "5", true, false, false, "this run's own"},
        {"QX1234567", true, true, true, "an earlier build's, from before the system started"},
        {"QX9876543ZQ", true, true, true, "its file of the letter rule"},
        {"QX1234568", true, false, false, "an earlier build's since the system started: a copy may run"},
        {"QX1234569", false, true, false, "an earlier build's name without a swap file's length"},
        {ended.Tag() + "99", false, false, false, "a tagged name without a swap file's length"},
        {ended.Tag() + "9.bmp", true, false, false, "a tagged name with more after it"},
        {"qx1234570", true, true, false, "a name in small letters"},
        {"QXnotes", true, true, false, "a user's file of another name"},
        {"QX12345678901234567890", true, true, false, "longer than the earlier rule made"},
        {"picture.bmp", true, true, false, "a user's picture"},
    };
    for (const File& f : files) {
        Write(folder / f.name, f.swapLength ? swap : std::vector<char>(swap.begin(), swap.end() - 1));
        if (f.beforeSystemStart) WrittenBeforeTheSystemStarted(folder / f.name);
    }
    const std::string aFolder = ended.Tag() + "42";
    ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(folder / aFolder).c_str(), nullptr));

    int removed = 0;
    for (const File& f : files) removed += f.removed;
    EXPECT_EQ(undo_swap::RemoveLeftoverSwapFiles(folder.path()), removed);
    const std::set<std::string> left = folder.Files();
    for (const File& f : files) EXPECT_EQ(left.count(f.name), f.removed ? 0u : 1u) << f.what << ": " << f.name;
    EXPECT_EQ(left.count(aFolder), 1u) << "a folder stays";

    // Once the copy has ended, its files go at the next start.
    running.End();
    EXPECT_EQ(undo_swap::RemoveLeftoverSwapFiles(folder.path()), 1);
    EXPECT_EQ(folder.Files().count(running.Tag() + "5"), 0u);
    EXPECT_EQ(folder.Files().count(mine + "5"), 1u);
}

}  // namespace
