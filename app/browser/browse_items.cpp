/*
 * Keeps the browser's items in a doubly linked list and does the arithmetic that turns scroll
 * positions, picture sizes and paths into rows, thumbnail sizes and texts. The form fills the list
 * during a scan, and the worker then moves a cursor through it. Items are numbered from 0 without
 * gaps, and insertions must keep that up, as both lookups compare the stored index.
 */
#include "browser/browse_items.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "utf8.h"

void BrowseList::AppendFile(const std::string& name) {
    II* item = new II{name, count_, 1, nullptr, tail_};
    if (tail_) tail_->next = item;
    else head_ = item;
    tail_ = item;
    ++count_;
}

// Folders keep the order in which they are reported. With "a\" and a file in the list, "b\"
// becomes item 1 and the file moves from 1 to 2.
void BrowseList::InsertFolder(const std::string& name) {
    II* after = nullptr;
    for (II* p = head_; p && p->isFile == 0; p = p->next) after = p;
    II* item = new II{name, after ? after->index + 1 : 0, 0, after ? after->next : head_, after};
    if (item->next) item->next->prev = item;
    else tail_ = item;
    if (after) after->next = item;
    else head_ = item;
    for (II* p = item->next; p; p = p->next) ++p->index;
    ++count_;
}

void BrowseList::AddFolder(const std::string& scanned, const std::string& reported) {
    if (reported.size() > scanned.size()) {
        // Scanning "C:\Pics\", a report of "C:\Pics\Old\" gives the item "Old\".
        InsertFolder(reported.substr(scanned.size()));
        return;
    }
    if (reported != scanned) return;
    // The folder itself: its parent, unless it is a drive's root ("C:\").
    if (reported.size() >= 2 && reported[reported.size() - 2] == ':') return;
    InsertFolder("..\\");
}

II* BrowseList::Find(int32_t index) const {
    for (II* p = head_; p; p = p->next)
        if (p->index == index) return p;
    return nullptr;
}

II* BrowseList::MoveCursor(const BrowseList& list, II* cursor, int32_t index) {
    // The worker asks for rising numbers, so from the last item this is usually one step. A null
    // result makes the next call start at the head.
    if (!cursor) cursor = list.head_;
    while (cursor && cursor->index > index) cursor = cursor->prev;
    while (cursor && cursor->index < index) cursor = cursor->next;
    return cursor && cursor->index == index ? cursor : nullptr;
}

void BrowseList::Clear() {
    while (head_) {
        II* next = head_->next;
        delete head_;
        head_ = next;
    }
    tail_ = nullptr;
    count_ = 0;
}

// Small pictures are enlarged: 60 x 30 becomes 120 x 60. A very narrow one, such as 10 x 2000,
// gets a width of 0, which callers have to test for.
ThumbSize FitThumb(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    // The factor is single precision; the products are not rounded to single
    // precision again (that would turn 100 x 400 into 22 x 90).
    const float s = std::min(120.0f / float(width), 90.0f / float(height));
    return {int(std::trunc(double(width) * double(s))), int(std::trunc(double(height) * double(s)))};
}

VisibleRange VisibleItems(int position, int boxHeight) {
    // A row at the bottom counts once 9 of its pixels show. A box 360 high thus never needs more
    // than four rows, 16 of the 20 cells.
    const int offset = 4 * position;
    return {offset / kBrowseRowHeight * kBrowseColumns,
            (boxHeight + offset - 9) / kBrowseRowHeight * kBrowseColumns + kBrowseColumns - 1};
}

// Rounds up to whole rows: 23 items take 6 rows, 720 pixels.
int BrowsePanelHeight(int itemCount) { return (itemCount + 3) / 4 * kBrowseRowHeight; }

// In scroll units of 4 pixels: a 720 panel in a 360 box gives 180 - 90 = 90.
int BrowseScrollMax(int panelHeight, int boxHeight) { return std::max(0, panelHeight / 4 - boxHeight / 4); }

std::string FolderLabel(const std::string& itemName) {
    const size_t cut = itemName.find_last_of('\\');
    // Every letter is upper-cased as the system maps it, not only ASCII ones.
    std::wstring folder = Utf8ToWide(cut == std::string::npos ? std::string() : itemName.substr(0, cut));
    if (!folder.empty()) CharUpperBuffW(folder.data(), DWORD(folder.size()));
    return WideToUtf8(folder);
}

std::string ThumbKey(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    std::string key = cut == std::string::npos ? path : path.substr(cut + 1);
    // Only ASCII letters change, so the bytes of other UTF-8 characters stay intact.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

std::string ThumbHint(int pictureWidth, int pictureHeight, int64_t fileSize, const std::string& pixels,
                      const std::string& kbytes) {
    // Kilobytes are rounded up: 1025 bytes show as 2.
    return std::to_string(pictureWidth) + " x " + std::to_string(pictureHeight) + " " + pixels + "\r\n" +
           std::to_string((fileSize + 1023) / 1024) + " " + kbytes;
}
