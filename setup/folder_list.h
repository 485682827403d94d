// What the folder list and the drive list show, worked out from names alone:
// the items on the way down to a folder and its sub-folders, the names as
// the drive's file system lets them appear, and a drive's line.
#pragma once

#include <string>
#include <vector>

namespace setup {

enum FolderKind { fkOpen, fkCurrent, fkClosed };

struct FolderItem {
    std::string Name;  // as found; the root with its trailing backslash
    FolderKind Kind = fkOpen;
    int Level = 0;
};

// The root of a full path: "X:\" or "\\server\share\"; empty for anything else.
std::string RootOfPath(const std::string& directory);
// The root, the folders down to directory (the last one current), then the
// sub-folders sorted, one level below.
std::vector<FolderItem> FolderItems(const std::string& directory, std::vector<std::string> subfolders);
// The folder an item stands for.
std::string FolderOfItem(const std::vector<FolderItem>& items, size_t index, const std::string& directory);
// A name as the list shows it on a file system with those properties.
std::string DisplayFolderName(const std::string& name, bool keepsCase, bool caseSensitive);

enum DriveKind { dkRemovable, dkFixed, dkRemote, dkCdRom, dkRamDisk };
// The drive's line: the letter (in the case asked for) and ":", and for all
// but removable drives a blank and the name in the letter's case.
std::string DriveItemText(char letter, DriveKind kind, const std::string& name, bool upperCase);

} // namespace setup
