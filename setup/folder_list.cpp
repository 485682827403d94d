/*
 * Builds the rows of a folder list from a path and its sub-folder names, turns a chosen row back
 * into a path, and prepares folder and drive names for display. Everything works on strings, so no
 * disk is read. Rows run from the root through the open folders to the current one, then to its
 * sub-folders, and FolderOfItem depends on that order and on getting the same directory that
 * FolderItems got.
 */
#include "folder_list.h"

#include <algorithm>
#include <cctype>

#include "setup_text.h"

namespace setup {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The folders of the path below its root.
std::vector<std::string> FoldersBelowRoot(const std::string& directory, const std::string& root) {
    std::vector<std::string> folders;
    // The root can be longer than the path: "C:" has the root "C:\". The cap keeps substr from
    // throwing then.
    std::string rest = directory.substr(std::min(root.size(), directory.size()));
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        // Doubled or trailing backslashes give no empty folders: "a\\b\" yields a and b.
        if (end > start) folders.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

} // namespace

std::string RootOfPath(const std::string& directory) {
    if (directory.size() >= 2 && directory[1] == ':') return directory.substr(0, 2) + "\\";
    if (directory.rfind("\\\\", 0) == 0) {
        const size_t server = directory.find('\\', 2);
        if (server == std::string::npos || server == 2) return std::string();
        const size_t share = directory.find('\\', server + 1);
        if (share == server + 1) return std::string();
        return WithBackslash(directory.substr(0, share));
    }
    return std::string();
}

std::vector<FolderItem> FolderItems(const std::string& directory, std::vector<std::string> subfolders) {
    std::vector<FolderItem> items;
    const std::string root = RootOfPath(directory);
    if (root.empty()) return items;
    items.push_back({root, fkOpen, 0});
    const std::vector<std::string> way = FoldersBelowRoot(directory, root);
    for (size_t i = 0; i < way.size(); ++i) items.push_back({way[i], fkOpen, int(i + 1)});
    // For a bare root this is the root row itself, with its sub-folders at level 1.
    items.back().Kind = fkCurrent;
    const int below = items.back().Level + 1;
    std::sort(subfolders.begin(), subfolders.end(),
              [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    for (const std::string& name : subfolders)
        if (name != "." && name != "..") items.push_back({name, fkClosed, below});
    return items;
}

std::string FolderOfItem(const std::vector<FolderItem>& items, size_t index, const std::string& directory) {
    if (index >= items.size()) return std::string();
    const FolderItem& item = items[index];
    if (item.Kind == fkClosed) return WithBackslash(directory) + item.Name;
    if (item.Kind == fkCurrent) return directory;
    std::string folder = items[0].Name;
    // An open row lies above the current one, so joining rows 0 to index gives its path: rows C:\,
    // a, b at index 1 give C:\a.
    for (size_t i = 1; i <= index; ++i) folder = WithBackslash(folder) + items[i].Name;
    return folder;
}

std::string DisplayFolderName(const std::string& name, bool keepsCase, bool caseSensitive) {
    if (caseSensitive) return name;
    // Names wholly in upper case are lowered even here: README shows as readme, ReadMe stays.
    if (keepsCase && ((!name.empty() && name.back() == '\\') || Upper(name) != name)) return name;
    return Lower(name);
}

std::string DriveItemText(char letter, DriveKind kind, const std::string& name, bool upperCase) {
    const std::string shown(1, char(upperCase ? std::toupper(static_cast<unsigned char>(letter))
                                              : std::tolower(static_cast<unsigned char>(letter))));
    if (kind == dkRemovable) return shown + ":";
    return shown + ": " + (upperCase ? Upper(name) : Lower(name));
}

} // namespace setup
