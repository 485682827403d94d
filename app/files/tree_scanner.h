#pragma once
// Walks a folder (and, when Recursive, its sub-folders) and reports every
// file that matches a mask, and the folders, through events. No windows of
// its own: the language list, the plug-in scans and the browser share it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "component.h"

class TTreeScanner : public TComponent {
public:
    explicit TTreeScanner(TComponent* owner);

    TNotifyEvent OnFileFound;
    TNotifyEvent OnDirectoryFound;
    TNotifyEvent OnDirectoryDone;

    // The file or folder being reported (folders end with '\').
    const std::string& FileFound() const { return fileFound_; }
    // The reported file's size; 0 for folders.
    int64_t FileSize() const { return fileSize_; }
    bool SearchInProgress() const { return searchInProgress_; }

    std::string InitialDirectory;
    std::string FileMask = "*.*";
    bool Recursive = true;
    // Lets the application handle pending messages before each folder.
    bool EnableMessages = false;

    void Scan();
    // One folder, ending with '\'; recurses into sub-folders when Recursive.
    void ScanFolder(const std::string& folder);

    struct Entry {
        std::string path;
        int64_t size = 0;
    };
    // The entries of folder + pattern, sorted without regard to case:
    // sub-folders (as path + '\', never "." or "..", never a junction or
    // link) when `folders`, else the files that are not folders or labels.
    // A folder that cannot be listed gives none.
    static std::vector<Entry> List(const std::string& folder, const std::string& pattern, bool folders);

private:
    std::string fileFound_;
    int64_t fileSize_ = 0;
    bool searchInProgress_ = false;
    bool continue_ = false;
};
