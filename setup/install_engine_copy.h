// Whether an installed file replaces the file already at its destination:
// copy mode, versions (compared unsigned), time stamps and the user's
// answers. Portable, so the whole table is tested on the host too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "setup_data.h"

namespace setup {

struct ExistingFile {
    std::optional<uint64_t> Version;    // most significant word in the high half
    std::optional<uint64_t> LocalTime;  // last write, as a local FILETIME
};

enum class CopyQuestion {
    KeepNewer,  // "Existing file is newer ... Do you want to keep the existing file?"
    Overwrite   // "The file already exists. Would you like Setup to overwrite it?"
};

// Answers the question with Yes (true) or No.
using CopyAsker = std::function<bool(CopyQuestion)>;

// True when the new content is to be written over the existing file. The
// read-only test follows separately.
bool ShouldReplaceExisting(const FileItem& item, const ExistingFile& existing, const CopyAsker& ask);

inline uint64_t PackedVersion(uint32_t ms, uint32_t ls) { return uint64_t(ms) << 32 | ls; }

} // namespace setup
