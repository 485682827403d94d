#pragma once
// The browser's item list and the arithmetic of its cells: what is shown in
// which order, how big a thumbnail is, which items are visible.
#include <cstdint>
#include <string>

// One item: a file, a component, a sub-folder ("name\") or the parent ("..\").
struct II {
    std::string name;
    int32_t index = 0;   // its position in the list, from 0
    int16_t isFile = 0;  // 1 for a file or a component, 0 for a folder
    II* next = nullptr;
    II* prev = nullptr;
};

// The list the browser shows: folders first (the parent first of all), then files.
class BrowseList {
public:
    BrowseList() = default;
    ~BrowseList() { Clear(); }
    BrowseList(const BrowseList&) = delete;
    BrowseList& operator=(const BrowseList&) = delete;

    II* Head() const { return head_; }
    int32_t Count() const { return count_; }

    void AppendFile(const std::string& name);
    // A folder goes after the last folder item, before the files.
    void InsertFolder(const std::string& name);
    // The scanner's report of a folder p while scanning folder f (both end
    // with '\'): a sub-folder, the parent, or nothing for a drive's root.
    void AddFolder(const std::string& scanned, const std::string& reported);
    // Its own walk from the head; null when there is no such item.
    II* Find(int32_t index) const;
    // Moves cursor to the item numbered index (backwards, then forwards,
    // from the head when it is null); null when there is none.
    static II* MoveCursor(const BrowseList& list, II* cursor, int32_t index);
    void Clear();

private:
    II* head_ = nullptr;
    II* tail_ = nullptr;
    int32_t count_ = 0;
};

struct ThumbSize {
    int width = 0, height = 0;
};
// A width x height picture scaled to fit 120 x 90, with the factor in single precision.
ThumbSize FitThumb(int width, int height);

struct VisibleRange {
    int first = -1, last = -1;
};
constexpr int kBrowseColumns = 4;
constexpr int kBrowseRowHeight = 120;
constexpr int kBrowseColumnWidth = 140;
constexpr int kBrowseCells = 20;
// The items whose rows show at scroll position (units of 4 pixels).
VisibleRange VisibleItems(int position, int boxHeight);
int BrowsePanelHeight(int itemCount);
int BrowseScrollMax(int panelHeight, int boxHeight);
// The label of a folder item: "..", or the folder name in upper case.
std::string FolderLabel(const std::string& itemName);
// The key of a file in the cache and its label: name and extension, lower case.
std::string ThumbKey(const std::string& path);
// "w x h Pixels\r\nk KBytes".
std::string ThumbHint(int pictureWidth, int pictureHeight, int64_t fileSize, const std::string& pixels,
                      const std::string& kbytes);
