#pragma once
// Which run of the program a swap file belongs to. A run's files begin with
// its tag: "QX", the process id, '-', the process's creation time (16 hex
// digits) and '-'. The id alone could be a later process's; with the creation
// time it names one process only, and the system can tell whether that
// process still runs.
#include <string>

namespace undo_swap {

// The tag of this run's swap files.
const std::string& RunTag();

// Removes from `folder` (ending with a backslash) the swap files that no
// running copy of the program can own: those of a run that has ended, and
// those of earlier builds ("QX" and the tick count) written before the
// system last started. A file is only taken for a swap file when its name
// follows the program's rule and its length is that of its header's
// rectangle; anything else stays. Returns the number removed.
int RemoveLeftoverSwapFiles(const std::string& folder);

}  // namespace undo_swap
