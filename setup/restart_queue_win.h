// The system's queue of moves and deletions carried out at the next restart
// (what MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT adds to): a list of pairs,
// an old name and a new one, the new one empty for a deletion.
#pragma once

#include <string>
#include <vector>

namespace setup {

// The queue as stored (REG_MULTI_SZ) without the deletions of the paths
// (files or folders, compared ignoring case, with or without the "\??\"
// the system puts before a name); every other pair stays as it was, in order.
std::wstring WithoutQueuedDeletions(const std::wstring& queue, const std::vector<std::string>& paths);

// Takes the deletions of the paths out of the system's queue: what an
// installation has just put there must not go at the next restart. Best
// effort: a queue that cannot be read or written is left as it is.
void KeepFromRestartDeletion(const std::vector<std::string>& paths);

} // namespace setup
