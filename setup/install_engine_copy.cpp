/*
 * Decides whether the file at the destination gives way to the one being installed, testing copy
 * mode, version, time stamp and overwrite question in that order; the first refusal ends it. The
 * questions go through a function the caller passes in, so no window is needed here.
 */
#include "install_engine_copy.h"

namespace setup {

bool ShouldReplaceExisting(const FileItem& item, const ExistingFile& existing, const CopyAsker& ask) {
    if (item.CopyMode == CopyMode::OnlyIfMissing) return false;
    // In KeepNewer mode the || stops before ask, so the newer file stays without a question.
    auto keepNewer = [&] { return item.CopyMode == CopyMode::KeepNewer || ask(CopyQuestion::KeepNewer); };
    if (item.CopyMode != CopyMode::AlwaysOverwrite && (item.Flags2 & FileFlag2::ReadExistingVersion) &&
        existing.Version) {
        // Unsigned: a major version of 32768 or more is newer, not older.
        uint64_t theirs = *existing.Version, ours = PackedVersion(item.VersionMS, item.VersionLS);
        if (theirs > ours) {
            if (keepNewer()) return false;
        } else if (theirs == ours) {
            if (!(item.Flags2 & FileFlag2::CompareTimeStamps)) return false;
            if (existing.LocalTime) {
                if (*existing.LocalTime == item.LastWriteTime) return false;
                if (*existing.LocalTime > item.LastWriteTime && keepNewer()) return false;
            }
        }
    }
    if ((item.Flags & FileFlag::AskOverwrite) && !ask(CopyQuestion::Overwrite)) return false;
    return true;
}

} // namespace setup
