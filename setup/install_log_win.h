// What a silent installation asked itself and answered, which files it went
// on without and how it ended: a text file in the user's temporary folder,
// "Quillix Setup.log", begun anew by each silent run. Nobody sees the
// questions of a silent run; whoever started it reads them here.
#pragma once

#include <string>

#include <windows.h>

namespace setup {

// The log of the silent installations. Its name is fixed, not taken from
// the setup data: it also says why setup data could not be read.
std::string InstallLogPath();

class InstallLog {
public:
    // Starts the file anew; a log that cannot be written costs nothing else.
    explicit InstallLog(std::string path);
    void Line(const std::string& text) const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The answer of a silent run to a box it does not show: Ignore where a file
// or an entry may be passed over, Cancel where Setup cannot go on without it
// (the installation is then taken back), otherwise the box's default button.
int SilentAnswer(UINT flags);
// "Yes", "Ignore", ...
std::string ButtonName(int id);

} // namespace setup
