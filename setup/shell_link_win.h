// Writes a shell link (".lnk") through the shell's link object.
#pragma once

#include <string>

namespace setup {

// Raises Exception "CoCreateInstance failed", "IShellLink::QueryInterface failed"
// or a save failure; COM must be initialised for the thread.
void CreateShellLink(const std::string& linkFile, const std::string& description, const std::string& target,
                     bool minimised, int iconIndex, const std::string& iconFile, const std::string& workingFolder,
                     const std::string& arguments);

} // namespace setup
