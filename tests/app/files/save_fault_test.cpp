// File > Save over a picture that is on disk, when the system refuses the new
// file half way: the disk fills up, the folder may not be changed, another
// program holds the file. The old file must stay byte for byte, the picture
// stays open with its changes, the message says why, and no temporary file
// is left behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/files/unix_command.h"
#include "files/file_menu.h"
#include "shell/program_folder.h"
#include "shell/progress.h"
#include "windows/image_form.h"

namespace {

// A drive of 256 KiB made for one test: a memory file system, seen twice,
// once writable and once read-only. Mounting takes the super-user, which the
// test machines are.
class SmallDrive {
public:
    SmallDrive() {
        root_ = "/tmp/qx-small-drive-" + UniqueTag();
        const std::string rw = root_ + "/rw", ro = root_ + "/ro";
        ready_ = RunUnix("mkdir -p " + rw + " " + ro + " && mount -t tmpfs -o size=256k qxtest " + rw +
                         " && mount --bind " + rw + " " + ro + " && mount -o remount,bind,ro " + ro) == 0;
    }
    ~SmallDrive() {
        RunUnix("umount " + root_ + "/ro; umount " + root_ + "/rw; rmdir " + root_ + "/ro " + root_ + "/rw " + root_);
    }
    SmallDrive(const SmallDrive&) = delete;
    SmallDrive& operator=(const SmallDrive&) = delete;

    bool Ready() const { return ready_; }
    // The two views as Windows folders, with their separator.
    std::string Writable() const { return WindowsName(root_ + "/rw/"); }
    std::string ReadOnly() const { return WindowsName(root_ + "/ro/"); }

private:
    static std::string WindowsName(std::string unixName) {
        for (char& c : unixName)
            if (c == '/') c = '\\';
        return "Z:" + unixName;
    }
    std::string root_;
    bool ready_ = false;
};

// Fills the drive with one file until it takes no more, then gives back
// `leave` bytes: the next file of more than that does not fit.
void FillDrive(const std::string& folder, DWORD leave) {
    const std::string name = folder + "filler.bin";
    HANDLE h = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::string block(4096, 'f');
    DWORD written = 0;
    LONGLONG size = 0;
    for (int i = 0; i < 1024 && WriteFile(h, block.data(), DWORD(block.size()), &written, nullptr) && written > 0; ++i)
        size += written;
    ASSERT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL)) << "the drive should have filled up";
    LARGE_INTEGER end;
    end.QuadPart = size - leave;
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
}

// Another program with the file open, unshared, for as long as it lives.
class FileHolder {
public:
    explicit FileHolder(const std::string& file) {
        const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount());
        const std::wstring readyName = L"QxHolderReady" + tag, releaseName = L"QxHolderRelease" + tag;
        ready_ = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
        release_ = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
        const std::string program = CutToProgramFolder(ModuleFileName()) + "qx_file_holder.exe";
        std::wstring line = L"\"" + Utf8ToWide(program) + L"\" \"" + Utf8ToWide(file) + L"\" " + readyName + L" " +
                            releaseName;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            return;
        CloseHandle(process_.hThread);
        // Holding once it says so; a holder that ends first failed to open.
        HANDLE either[2] = {ready_, process_.hProcess};
        holding_ = WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
    }
    ~FileHolder() {
        SetEvent(release_);
        if (process_.hProcess) {
            WaitForSingleObject(process_.hProcess, 30000);
            CloseHandle(process_.hProcess);
        }
        CloseHandle(ready_);
        CloseHandle(release_);
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    bool Holding() const { return holding_; }

private:
    HANDLE ready_ = nullptr, release_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool holding_ = false;
};

using FailedSave = FileCommandTest;

TEST_F(FailedSave, OldFileStaysAndThePictureStaysOpenAndChanged) {
    enum class Fault { DiskFull, ReadOnlyFolder, HeldOpen };
    struct Case {
        const char* what;
        Fault fault;
        const char* message;
    } cases[] = {
        {"disk full part-way", Fault::DiskFull, "ErrSaveImgFull"},
        {"folder read-only", Fault::ReadOnlyFolder, "ErrSaveImgDenied"},
        {"file held by another program", Fault::HeldOpen, "ErrSaveImgInUse"},
    };
    // Each cause has a text of its own, none the plain one.
    const std::set<std::string> texts = {LangText("ErrSaveImg"), LangText("ErrSaveImgFull"),
                                         LangText("ErrSaveImgDenied"), LangText("ErrSaveImgInUse")};
    ASSERT_EQ(texts.size(), 4u);
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file held open needs no small drive: an ordinary folder serves.
        std::unique_ptr<SmallDrive> drive;
        TempFolder plain;
        std::string writable = plain.path(), readOnly;
        if (c.fault != Fault::HeldOpen) {
            drive = std::make_unique<SmallDrive>();
            if (!drive->Ready()) {
                skipped.push_back(c.what);
                continue;
            }
            writable = drive->Writable();
            readOnly = drive->ReadOnly();
        }
        // Noise does not compress: the new file of the same picture needs
        // all of its 57 KB again.
        Buffer noise;
        ASSERT_TRUE(noise.Alloc({160, 120}));
        uint32_t seed = 46;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) *noise.At(x, y) = (seed = seed * 1664525u + 1013904223u) >> 8;
        GFXSaveParams params;
        params.bpp = 24;
        WritePicture(writable + "pic.bmp", noise, params);
        const std::string old = ReadBytes(writable + "pic.bmp");
        ASSERT_GT(old.size(), 57000u);

        // The user opens the picture where it lies, and paints on it.
        const std::string folder = c.fault == Fault::ReadOnlyFolder ? readOnly : writable;
        const std::string name = folder + "pic.bmp";
        const int windows = ImageFormCount;
        dialogs.Accept(name);
        Click("OpenImage");
        ASSERT_EQ(ImageFormCount, windows + 1);
        ASSERT_NE(ActiveImage, nullptr);
        ASSERT_EQ(ActiveImage->fileName, name);
        UDBuffer& doc = *ActiveImage;
        doc.Buffer::Box(Rect{0, 0, 9, 9}, 0xFF0000);
        doc.changes = 1;
        const std::vector<uint32_t> painted = ColoursOf(doc);

        std::set<std::string> files = {"pic.bmp"};
        if (c.fault == Fault::DiskFull) {
            FillDrive(folder, 16 * 1024);
            files.insert("filler.bin");
        }
        boxes.clear();
        {
            // The program's own progress report, as the user sees it.
            ProgressCallbacksScope progressScope;
            GFXFile::SetProgFunc(GfxProgressStart, GfxProgressStep, ProgressEnd);
            std::unique_ptr<FileHolder> holder;
            if (c.fault == Fault::HeldOpen) {
                holder = std::make_unique<FileHolder>(name);
                ASSERT_TRUE(holder->Holding());
            }
            Click("Save1");
        }

        EXPECT_EQ(ReadBytes(writable + "pic.bmp"), old);
        EXPECT_EQ(FileNamesIn(writable), files) << "no temporary file is left";
        EXPECT_EQ(boxes, std::vector<std::string>{LangText(c.message)});
        ASSERT_EQ(ImageFormCount, windows + 1);
        ASSERT_EQ(ActiveImage, &doc);
        EXPECT_EQ(doc.fileName, name);
        EXPECT_NE(doc.changes, 0);
        EXPECT_EQ(ColoursOf(doc), painted);
        ASSERT_NE(ActiveImageForm, nullptr);
        EXPECT_EQ(ActiveImageForm->StatusBar->Panels[3]->Text().find(LangText("ImgSaved")), std::string::npos)
            << "no time is reported for a save that did not happen";
        CloseAllImageWindows();
    }
    if (!skipped.empty()) GTEST_SKIP() << "no small drive could be mounted (needs the super-user) for " << skipped.front();
}

// Backups on, and the disk has room for the new file but perhaps not for the
// backup copy of the old one. A backup that does not fit is not left half
// made: the save stops, the old file stays, and the message names the backup.
TEST_F(FailedSave, BackupThatDoesNotFitStopsTheSaveAndLeavesNoPart) {
    enum class Room { ForBoth, ForTheNewFileOnly, ForTheNewFileWithOldBackup };
    struct Case {
        const char* what;
        Room room;
    } cases[] = {
        {"room for the new file and the backup", Room::ForBoth},
        {"room for the new file only", Room::ForTheNewFileOnly},
        {"room for the new file only, an older backup there", Room::ForTheNewFileWithOldBackup},
    };
    BackupFiles = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDrive drive;
        if (!drive.Ready()) GTEST_SKIP() << "no small drive could be mounted (needs the super-user)";
        const std::string folder = drive.Writable();
        Buffer noise;
        ASSERT_TRUE(noise.Alloc({160, 120}));
        uint32_t seed = 53;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) *noise.At(x, y) = (seed = seed * 1664525u + 1013904223u) >> 8;
        GFXSaveParams params;
        params.bpp = 24;
        WritePicture(folder + "pic.bmp", noise, params);
        const std::string old = ReadBytes(folder + "pic.bmp");
        ASSERT_GT(old.size(), 57000u);
        std::set<std::string> before = {"pic.bmp", "filler.bin"};
        if (c.room == Room::ForTheNewFileWithOldBackup) {
            WriteBytes(folder + "pic._bm", "older backup");
            before.insert("pic._bm");
        }

        const std::string name = folder + "pic.bmp";
        const int windows = ImageFormCount;
        dialogs.Accept(name);
        Click("OpenImage");
        ASSERT_EQ(ImageFormCount, windows + 1);
        UDBuffer& doc = *ActiveImage;
        doc.Buffer::Box(Rect{0, 0, 9, 9}, 0x00FF00);
        doc.changes = 1;
        const std::vector<uint32_t> painted = ColoursOf(doc);

        // The new file (as large as the old one) fits; so does a second copy
        // only when there is room for both.
        FillDrive(folder, DWORD(c.room == Room::ForBoth ? 2 * old.size() + 16 * 1024 : old.size() + 16 * 1024));
        boxes.clear();
        Click("Save1");

        if (c.room == Room::ForTheNewFileOnly) {
            EXPECT_EQ(boxes, std::vector<std::string>{LangText("ErrBackupFull")});
            EXPECT_TRUE(ReadBytes(name) == old) << "the old file stays byte for byte";
            EXPECT_EQ(FileNamesIn(folder), before) << "no part of a backup, no temporary file";
            EXPECT_NE(doc.changes, 0);
            EXPECT_EQ(ColoursOf(doc), painted);
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(doc.changes, 0);
            EXPECT_EQ(ColoursOf(ReadPicture(name)), painted);
            std::set<std::string> after = before;
            after.insert("pic._bm");
            EXPECT_EQ(FileNamesIn(folder), after);
            EXPECT_EQ(ReadBytes(folder + "pic._bm"), c.room == Room::ForBoth ? old : std::string("older backup"));
        }
        EXPECT_EQ(doc.fileName, name);
        CloseAllImageWindows();
    }
}

}  // namespace
