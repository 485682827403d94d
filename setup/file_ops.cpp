/*
 * Does the name search and line editing without touching the disk: the caller supplies the
 * existence test, and file lines come and go as vectors.
 */
#include "file_ops.h"

#include "setup_errors.h"
#include "setup_text.h"

namespace setup {

std::string MakeTempNameFrom(const std::string& folder, const std::string& extension, uint32_t start,
                             const std::function<bool(const std::string&)>& exists) {
    std::string prefix = WithBackslash(folder) + "rv-";
    // Without this reduction n could never meet a start beyond the range, and the loop would not
    // end. A start of 33554431 wraps to try 0 first; start itself is not tried.
    start %= kTempNameRange;
    for (uint32_t n = (start + 1) % kTempNameRange; n != start; n = (n + 1) % kTempNameRange) {
        std::string name = prefix + Base32Digits(n) + extension;
        if (!exists(name)) return name;
    }
    throw Exception("Unable to create a file in the destination directory because it contains too many files");
}

std::vector<std::string> WininitWithRename(const std::vector<std::string>& lines, const std::string& entry) {
    std::vector<std::string> out;
    size_t i = 0;
    bool inRename = false, sawRename = false;
    for (; i < lines.size(); ++i) {
        std::string t = Trim(lines[i]);
        // Stopping here puts the entry last in its section: "[rename]", "a=b", "[x]" becomes
        // "[rename]", "a=b", entry, "[x]".
        if (inRename && !t.empty() && t[0] == '[') break;  // the next section's header waits
        out.push_back(lines[i]);
        if (!sawRename && SameTextIgnoringCase(lines[i], "[rename]")) inRename = sawRename = true;
    }
    if (!sawRename) out.push_back("[rename]");
    out.push_back(entry);
    for (; i < lines.size(); ++i) out.push_back(lines[i]);
    return out;
}

} // namespace setup
