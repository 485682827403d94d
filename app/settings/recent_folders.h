#pragma once
#include <string>
#include <vector>

// The recent folders of the open or the save dialog: at most 8 folder paths,
// newest first, kept under HKEY_CURRENT_USER in baseKey + keyName ("OF Items"
// or "SF Items") as string values "F0" to "F7".
class TRecentFolders {
public:
    static constexpr int MaxFolders = 8;

    TRecentFolders(std::string baseKey, std::string keyName);

    const std::vector<std::string>& Items() const { return items_; }

    // Reads the values "F0" … "F7" that exist (others are skipped).
    void Load();
    // Writes the items as "F0" upward and removes the values past them.
    // Errors are ignored.
    void Save() const;
    // The drive and folder of fileName (up to its last '\' or ':'; empty when
    // it has none) go to the top; equal items (exact text) are removed first,
    // and a full list loses its last item.
    void AddFolderOf(const std::string& fileName);

private:
    std::string key_;
    std::vector<std::string> items_;
};
