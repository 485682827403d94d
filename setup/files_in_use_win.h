// Which installed files another program holds: a process started from one
// of them, or a handle that does not let the file be deleted. Asked before an
// uninstall removes anything.
#pragma once

#include <string>
#include <vector>

#include "uninstall_log.h"

namespace setup {

// The files the log installed (its file records), as logged.
std::vector<std::string> InstalledFiles(const TUndoChanges& log);

// Of the files, those that cannot be deleted now: the image of a running
// process (other than this one), or held open without sharing deletion.
std::vector<std::string> FilesInUse(const std::vector<std::string>& files);

} // namespace setup
