/*
 * Settles the folder and program group of a silent run with the same checks the wizard uses.
 * InstallFolderCheckContext gathers what those checks need to know about the computer and the
 * setup data, with DriveFreeSpace as its callback. ChooseSilentTarget supplies prompts that write
 * to the log instead of showing boxes, and stores the result in Installer only when both checks
 * pass.
 */
#include "install_target_win.h"

#include <windows.h>

#include "common_win.h"
#include "install_log_win.h"
#include "platform.h"
#include "setup_state.h"
#include "../graphics/utf8.h"

namespace setup {

std::optional<uint64_t> DriveFreeSpace(char letter) {
    ULARGE_INTEGER available{}, total{}, free{};
    // Makes a drive without a disk fail the call instead of raising a system box. The mode belongs
    // to the whole process, so the old one is put back.
    const UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    const bool ok = GetDiskFreeSpaceExW(Utf8ToWide(std::string(1, letter) + ":\\").c_str(), &available, &total, &free);
    SetErrorMode(old);
    if (!ok) return std::nullopt;
    // The space available to the calling user, which a quota can make smaller than the drive's
    // total free space.
    return uint64_t(available.QuadPart);
}

FolderCheckContext InstallFolderCheckContext() {
    FolderCheckContext context;
    context.NewShell = CurrentPlatform().NewShell;
    context.NoFolderWarning = (Installer.Data.Header.Flags & HeaderFlag::NoFolderWarning) != 0;
    context.TotalSize = Installer.Data.TotalSize;
    context.FreeSpace = DriveFreeSpace;
    context.FolderExists = [](const std::string& folder) { return FolderExists(folder); };
    return context;
}

bool ChooseSilentTarget(const InstallLog& log) {
    const SetupCommand& command = Installer.Command;
    const InstallHeader& header = Installer.Data.Header;
    // Refusals and questions go to the log; a question takes its default answer.
    const WizardPrompts prompts{
        [&](const std::string& text) { log.Line("Refused: " + text); },
        [&](const std::string& text, const std::string& caption, bool defaultNo) {
            log.Line("Asked: " + caption + ": " + text);
            log.Line(std::string("Answered: ") + (defaultNo ? "No" : "Yes"));
            // True means go on: a question whose default is No returns false here.
            return !defaultNo;
        }};
    // As the wizard fills its pages in.
    std::string folder = Installer.Folders.WinDir;
    if (header.Flags & HeaderFlag::UseAppFolder) {
        // The command line's folder counts only if the wizard would have shown its folder page;
        // only the default name has its braces resolved.
        folder = !command.DirParam.empty() && !(header.Flags & HeaderFlag::NoFolderPage)
                     ? command.DirParam
                     : ResolveBraces(header.DefaultDirName);
        if (!CheckFolder(folder, InstallFolderCheckContext(), prompts)) return false;
    }
    std::string group = !command.GroupParam.empty() && !(header.Flags & HeaderFlag::NoGroupPage)
                            ? command.GroupParam
                            : header.DefaultGroupName;
    if (Installer.NeedsIcons && !CheckGroup(group, false, CurrentPlatform().NewShell, prompts)) return false;
    // Stored after both checks, so a refusal leaves the installer's folders as they were.
    Installer.Folders.AppDir = folder;
    Installer.Folders.GroupName = group;
    return true;
}

} // namespace setup
