#pragma once
// The browser's worker: it follows the visible rows and decides which cell
// gets which item. Everything that looks at cells or the list, loads,
// scales, writes the cache or calls a component runs on the user-interface
// thread inside the calls the worker synchronises.
#include <atomic>
#include <cstdint>
#include <string>

#include "browser/browse_items.h"
#include "thread.h"

class Buffer;
class TBrowseThread;
class ThumbCache;
struct ThumbCacheEntry;

// The cells as the worker's synchronised steps see them (the form, or a test's fake).
class BrowseCells {
public:
    virtual ~BrowseCells() = default;
    virtual int CellCount() const = 0;
    // The item a cell shows, -1 when it is free.
    virtual int CellTag(int cell) const = 0;
    virtual void FreeCell(int cell) = 0;
    // Makes the item's picture (through the worker's MakeThumb) and shows it in the cell.
    virtual void PlaceCell(int cell, const II& item, TBrowseThread& worker) = 0;
};

class TBrowseThread : public TThread {
public:
    // Starts at once unless createSuspended (tests drive Step themselves).
    TBrowseThread(const std::string& folder, BrowseCells& cells, BrowseList& list, ThumbCache* cache,
                  bool createSuspended = false);
    ~TBrowseThread() override;

    int seenFirst = -1, seenLast = -1;  // the range the worker works on
    int next = 0;                       // the next item number to look at
    int cell = 0;                       // the cell chosen for the next item
    uint8_t idleDone = 0;               // the cache clean-up has run
    std::string folder;

    // From the user-interface thread: the item numbers whose rows show.
    void SetVisibleRange(int first, int last);
    VisibleRange Range() const;

    // One step of the worker's loop; false when every visible item is placed.
    bool Step();
    // Once per worker, when idle: entries whose files are gone are cleared.
    void IdleCleanUp();

    // Makes the thumbnail of an item into picture; 0 when it was made.
    virtual int MakeThumb(Buffer& picture, const std::string& name, std::string& label, std::string& hint) = 0;
    virtual ThumbCacheEntry* FindCacheEntry(const std::string& name, int& slot);

    // The synchronised steps.
    void FreeCells();
    void PlaceItem();

protected:
    void Execute() override;
    void TerminateRequested() override;
    ThumbCache* Cache() const { return cache_; }

private:
    BrowseCells& cells_;
    BrowseList& list_;
    ThumbCache* cache_;
    II* cursor_ = nullptr;  // the list position last looked at (BrowseCursor)
    std::atomic<uint64_t> range_;
    HANDLE wake_ = nullptr;  // set when the range changes or a stop is asked for
};

// Image mode: thumbnails of files, through the folder's cache when there is one.
class TBrowseImageThread : public TBrowseThread {
public:
    using TBrowseThread::TBrowseThread;
    ~TBrowseImageThread() override;
    int MakeThumb(Buffer& picture, const std::string& path, std::string& label, std::string& hint) override;
    ThumbCacheEntry* FindCacheEntry(const std::string& name, int& slot) override;
};

// Effect mode: each component of a group applied to a small copy of the active image.
class TBrowseEffectThread : public TBrowseThread {
public:
    TBrowseEffectThread(int firstComponent, BrowseCells& cells, BrowseList& list, bool createSuspended = false);
    ~TBrowseEffectThread() override;
    int MakeThumb(Buffer& picture, const std::string& fileName, std::string& label, std::string& hint) override;

private:
    int firstComponent_;
    int current_ = 0;  // the item being made
    friend class TBrowseThread;
};
