// Where an installation goes: the folder and the program group, checked by
// the same rules whether the wizard's pages or the command line of a silent
// run gave them.
#pragma once

#include <cstdint>
#include <optional>

#include "wizard_logic.h"

namespace setup {

class InstallLog;

// Free bytes on the drive of the letter; none when the drive cannot be read.
std::optional<uint64_t> DriveFreeSpace(char letter);
// The folder check's view of this computer and this setup data.
FolderCheckContext InstallFolderCheckContext();

// The folder and group of a silent run ("/DIR=" and "/GROUP=", or the setup
// data's defaults) put into the installer's folders when the wizard would
// take them. Otherwise false, the reason written to the log, and nothing set:
// a silent run must not install where the wizard would refuse to.
bool ChooseSilentTarget(const InstallLog& log);

} // namespace setup
