// The installer's program-wide state: the setup data, the folders and the
// command line, filled by start-up and read by the wizard, the installation
// and the uninstall log.
#pragma once

#include <string>
#include <vector>

#include "braces.h"
#include "command_line.h"
#include "setup_data.h"

namespace setup {

struct SetupState {
    SetupData Data;
    SetupFolders Folders;   // AppDir and GroupName stay empty until the wizard's ready page
    SetupCommand Command;   // SlFile, SetupOffset, DiskDataOffset, DirParam, GroupParam
    bool AdminRights = false;
    bool RestartPending = false;
    bool RestartChosen = false;  // the user chose to restart now; the clean-up restarts
    std::string ReadmeFile;      // the README to offer on the last page, resolved
    bool NeedsIcons = false;
    bool NoIcons = false;
    // Removed when the program ends.
    std::vector<std::string> FilesToDelete, FoldersToRemove;
};

extern SetupState Installer;

// Start-up: platform, command line, setup data, folders, private temporary
// folder. Stops raise ESetupStop (the entry shows the text); other failures
// raise their own exceptions. params[0] is the program file.
void InitSetup(const std::vector<std::string>& params);
void InitSetup();

// Every brace constant of the text replaced by its current value.
std::string ResolveBraces(const std::string& text);

// Deletes the temporary files and folders of the run, the private temporary folder last.
void RemoveTemporaryItems();

} // namespace setup
