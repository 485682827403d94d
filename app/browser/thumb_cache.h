#pragma once
// "browser.qx": the thumbnails of a folder's images, kept in that folder so a
// second visit reads them instead of decoding the pictures again. Pure file
// logic, no windows: the browser's worker and the tests drive it alike.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace thumbcache {
constexpr int kEntries = 128;            // index entries per chunk
constexpr int kEntryBytes = 284;
constexpr int kNameBytes = 259;
constexpr int kIndexBytes = kEntries * kEntryBytes;  // 36,352
constexpr int kBlockBytes = kIndexBytes + 4;          // index and link
constexpr int kThumbWidth = 120;
constexpr int kThumbHeight = 90;
constexpr int kSlotBytes = kThumbWidth * kThumbHeight * 3;  // 32,400
constexpr int64_t kChunkBytes = int64_t(kBlockBytes) + int64_t(kEntries) * kSlotBytes;
static_assert(kIndexBytes == 36352 && kBlockBytes == 36356 && kSlotBytes == 32400);
static_assert(kChunkBytes == 4183556);

// Where slot s's thumbnail starts in the file.
constexpr int64_t SlotOffset(int64_t slot) {
    return (slot / kEntries) * kBlockBytes + slot * kSlotBytes + kBlockBytes;
}
static_assert(SlotOffset(128) == 4183556 + 36356);

// Entry flags. Older builds drew holes in the picture's key colour and never
// set bit 1: their thumbnails are made again.
constexpr uint8_t kEntryValid = 1;
constexpr uint8_t kEntryPaperHoles = 2;
}  // namespace thumbcache

// One index entry as it is in memory; read and written field by field.
struct ThumbCacheEntry {
    uint8_t flags = 0;  // thumbcache::kEntryValid, kEntryPaperHoles
    char name[thumbcache::kNameBytes] = {};
    uint32_t time = 0;  // low 32 bits of the file's last-write time (seconds)
    uint32_t size = 0;  // low 32 bits of the file's size
    int32_t thumbWidth = 0;
    int32_t thumbHeight = 0;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;

    bool Valid() const { return flags & thumbcache::kEntryValid; }
    // Its thumbnail has holes as white, as this build makes them.
    bool Current() const { return flags & thumbcache::kEntryPaperHoles; }
    void Invalidate() { flags &= uint8_t(~thumbcache::kEntryValid); }
};

struct ThumbCacheBlock {
    ThumbCacheEntry entries[thumbcache::kEntries];
};

// A thumbnail as the cache hands it out: pixels 0x00RRGGBB, row after row.
struct CachedThumb {
    int width = 0, height = 0;
    int pictureWidth = 0, pictureHeight = 0;
    std::vector<uint32_t> pixels;
};

class ThumbCache {
public:
    ThumbCache() = default;
    ~ThumbCache();
    ThumbCache(const ThumbCache&) = delete;
    ThumbCache& operator=(const ThumbCache&) = delete;

    // folder ends with the separator. With useFile false no file is kept and
    // every lookup misses. A file that cannot be opened or made (another copy
    // of the program writing it, a read-only folder) also means no file.
    void Open(const std::string& folder, bool useFile);
    // Takes an already open stream as the cache file (the fuzz target's
    // temporary file); the cache closes it.
    void Adopt(std::FILE* file, const std::string& fileName);
    // Writes the index, closes the file and deletes it when no entry is
    // valid; then forgets every block.
    void Close();

    bool HasFile() const { return file_ != nullptr; }
    const std::string& FileName() const { return fileName_; }
    int BlockCount() const { return int(blocks_.size()); }

    // The valid entry named name, or for an empty name the first entry that
    // is not valid; slot gets its number across chunks. Null when none.
    ThumbCacheEntry* Find(const std::string& name, int& slot);
    // The thumbnail of a valid entry; a slot that cannot be read clears the
    // entry's valid bit and misses.
    bool Read(ThumbCacheEntry& entry, int slot, CachedThumb& out);
    // Looks name up and reads it when time and size still match and an
    // older build did not make it; an entry that no longer matches is cleared.
    bool Lookup(const std::string& name, uint32_t time, uint32_t size, CachedThumb& out);
    // Stores a thumbnail (width x height pixels at rows of stride pixels) in
    // the first free entry, adding a chunk when none is free. The entry is
    // valid only once its slot was written.
    bool Store(const std::string& name, uint32_t time, uint32_t size, int width, int height, int pictureWidth,
               int pictureHeight, const uint32_t* pixels, int stride);
    // Clears every valid entry whose file exists no more.
    void CleanUp(const std::function<bool(const std::string& path)>& exists);

    // Entries of the whole chain, for tests and the fuzz target.
    ThumbCacheEntry& EntryAt(int slot) {
        return blocks_[size_t(slot / thumbcache::kEntries)]->entries[slot % thumbcache::kEntries];
    }

    // An entry the cache can use: the name ends in NUL and the sizes fit the slot.
    static bool Usable(const ThumbCacheEntry& e);

private:
    void ReadIndex();
    bool WriteBlock(size_t block, bool linked);

    std::FILE* file_ = nullptr;
    std::string folder_;
    std::string fileName_;
    std::vector<std::unique_ptr<ThumbCacheBlock>> blocks_;
};

// The folder's cache file name.
inline constexpr const char* kThumbCacheName = "browser.qx";
