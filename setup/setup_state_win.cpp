/*
 * Fills the program-wide Installer at start-up and clears up after the run. InitSetup first
 * settles the platform and the user's rights, then parses the command line, which says where the
 * setup data lies, then loads that data, and works out the folders last. WorkOutFolders reads
 * AdminRights, so that must be set before it runs. ResolveBraces reads the folders as they stand
 * at each call, and RemoveTemporaryItems takes its work from the lists and the TempDir kept in the
 * same state.
 */
#include "setup_state.h"

#include <windows.h>
#include <shlobj.h>

#include <chrono>

#include "common_win.h"
#include "file_ops_win.h"
#include "file_stream_win.h"
#include "platform.h"
#include "setup_errors.h"
#include "setup_text.h"
#include "../graphics/utf8.h"

namespace setup {

SetupState Installer;

namespace {

// The System folder is used only when files can be made in it.
bool CanCreateFileIn(const std::string& folder) {
    // CREATE_NEW fails if the name already exists, so the probe can't overwrite a file that
    // belongs to someone else. An Exception raised inside the block counts as a plain no.
    try {
        std::wstring name = Utf8ToWide(MakeTempName(folder, ".tmp"));
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        bool closed = CloseHandle(file) != 0;
        // The delete stands first so that it runs even when closing reported a failure; the other
        // way round, && would skip it and leave the probe file behind.
        return DeleteFileW(name.c_str()) && closed;
    } catch (const Exception&) {
        return false;
    }
}

// "C:\WINDOWS" gives "C:" and "\\server\share\WIN" gives "\\server\share". A path with neither
// form gives an empty text, which the caller must replace.
std::string DrivePart(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // \\server\share
        size_t server = path.find('\\', 2);
        if (server == std::string::npos) return {};
        size_t share = path.find('\\', server + 1);
        // With nothing after the share name, share is npos and substr returns the whole path.
        return path.substr(0, share);
    }
    return {};
}

void WorkOutFolders(const WindowsPlatform& platform) {
    SetupFolders& f = Installer.Folders;
    f.WinDir = WindowsFolder();
    f.SysDir = SystemFolder();
    // A System folder whose path begins with the Windows folder is taken without a probe. One that
    // lies elsewhere must accept a new file, or the Windows folder stands in for it.
    if (f.SysDir.compare(0, f.WinDir.size(), f.WinDir) != 0 && !CanCreateFileIn(f.SysDir)) f.SysDir = f.WinDir;

    // Each step is a fallback for the one before. SysDrive must be settled before the program
    // folders, whose own fallbacks are built on it: "C:" leads to "C:\Program Files" and
    // "C:\Program Files\Common Files".
    f.SysDrive = platform.OnNT ? EnvText("SystemDrive") : std::string();
    if (f.SysDrive.empty()) f.SysDrive = DrivePart(f.WinDir);
    if (f.SysDrive.empty()) f.SysDrive = "C:";

    f.ProgFilesDir = WindowsSettingText("ProgramFilesDir");
    if (f.ProgFilesDir.empty()) f.ProgFilesDir = f.SysDrive + "\\Program Files";
    f.ComFilesDir = WindowsSettingText("CommonFilesDir");
    if (f.ComFilesDir.empty()) f.ComFilesDir = WithBackslash(f.ProgFilesDir) + "Common Files";

    if (platform.NewShell) {
        // Both tables must keep the same order, since one index serves both and FontsDir below
        // relies on the fonts entry being number 5. The send-to and fonts folders have the same id
        // in both tables.
        static const int kUser[6] = {CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_PROGRAMS,
                                     CSIDL_STARTUP,          CSIDL_SENDTO,    CSIDL_FONTS};
        static const int kCommon[6] = {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_STARTMENU,
                                       CSIDL_COMMON_PROGRAMS,         CSIDL_COMMON_STARTUP,
                                       CSIDL_SENDTO,                  CSIDL_FONTS};
        for (size_t i = 0; i < 6; ++i) {
            f.UserFolders[i] = WithoutBackslashUnlessRoot(ShellFolder(kUser[i]));
            // Without administrator rights, or when the common folder can't be found, the shared
            // entry falls back to the user's own folder.
            std::string shared = Installer.AdminRights ? ShellFolder(kCommon[i]) : std::string();
            f.SharedFolders[i] = shared.empty() ? f.UserFolders[i] : WithoutBackslashUnlessRoot(shared);
        }
    }
    f.FontsDir = f.UserFolders[5].empty() ? f.SysDir : f.UserFolders[5];

    std::string temp = MakeTempName(TempFolder(), ".tmp");
    if (!CreateDirectoryW(Utf8ToWide(temp).c_str(), nullptr))
        throw Exception("Setup was unable to create the directory \"" + temp + "\"");
    // Stored only once the folder has been made, so that RemoveTemporaryItems doesn't delete a
    // tree this run did not create.
    f.TempDir = temp;
}

} // namespace

void InitSetup(const std::vector<std::string>& params) {
    const WindowsPlatform& platform = CurrentPlatform();
    if (platform.Win32s) throw ESetupStop("This program will not run on Win32s.");
    Installer.AdminRights = HasAdminRights();
    SeedRandom(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));

    Installer.Command = ParseSetupCommand(params);
    const SetupCommand& command = Installer.Command;
    Installer.Folders.SourceDir = command.SourceDir;

    // A file named on the command line skips the existence test below. Otherwise a SourceDir of
    // "D:\DISK" leads to "D:\DISK\SETUP.0".
    std::string setupFile = command.HasSl ? command.SlFile : WithBackslash(command.SourceDir) + "SETUP.0";
    if (!command.HasSl && !PathExists(setupFile))
        throw ESetupStop("The file SETUP.0 is missing from the installation directory. "
                         "Please correct the problem or obtain a new copy of the program.");
    {
        Win32FileStream file(setupFile);
        // Tested before the cast, which would turn a negative offset into a huge unsigned
        // position.
        if (command.SetupOffset < 0) throw EInOutError("Seek before the start of \"" + setupFile + "\"");
        file.Seek(uint64_t(command.SetupOffset));
        LoadSetupData(file, platform, Installer.Data);
    }
    const InstallHeader& h = Installer.Data.Header;
    Installer.RestartPending = (h.Flags & HeaderFlag::RestartWhenDone) != 0;
    // Icons are needed when the setup lists some, or when the uninstaller wants one: because its
    // flag asks for it, or because there is no new shell.
    Installer.NeedsIcons = !Installer.Data.Icons.empty() ||
                           ((h.Flags & HeaderFlag::WithUninstaller) &&
                            ((h.Flags2 & HeaderFlag2::UninstallIconAlways) || !platform.NewShell));
    WorkOutFolders(platform);
}

void InitSetup() { InitSetup(ProcessParams()); }

std::string ResolveBraces(const std::string& text) { return ResolveBraces(text, Installer.Folders, EnvText); }

// Files go before folders because RemoveDirectoryW removes only empty ones. Folders go in list
// order, so a nested folder must be listed before its parent. Failed deletions are passed over.
void RemoveTemporaryItems() {
    for (const std::string& file : Installer.FilesToDelete) DeleteFileW(Utf8ToWide(file).c_str());
    Installer.FilesToDelete.clear();
    for (const std::string& folder : Installer.FoldersToRemove) RemoveDirectoryW(Utf8ToWide(folder).c_str());
    Installer.FoldersToRemove.clear();
    // TempDir is empty when start-up stopped before making the folder; RemoveTree is then not
    // called.
    if (!Installer.Folders.TempDir.empty()) RemoveTree(Installer.Folders.TempDir, true, true, nullptr, true);
}

} // namespace setup
