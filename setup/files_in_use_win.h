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

// What Setup and the uninstaller ask while such files are in use (Retry or
// Cancel): "<application> is running; close it and press Retry." and the files.
std::string ProgramRunningText(const std::string& appName, const std::vector<std::string>& inUse);

} // namespace setup
