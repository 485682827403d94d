/*
 * Keeps one folder's thumbnails in a file made of chunks, each an index block of 128 entries with
 * a link word, followed by 128 pixel slots of fixed size. Opening reads the chain of indexes into
 * blocks_, and from then on entries are looked up, added and cleared in memory. Pixels go to and
 * from the file at once, but changed entries reach it only in Close, which must run for new
 * thumbnails to be found next time. An entry and its slot belong together by number, and decoded
 * entries are checked before their sizes are used to address pixels.
 */
#include "browser/thumb_cache.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#endif

using namespace thumbcache;

namespace {

#ifdef _WIN32
std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}
#endif

// Opened so that a second running copy cannot write the file at the same time.
std::FILE* OpenShared(const std::string& name, const char* mode) {
#ifdef _WIN32
    return _wfsopen(Wide(name).c_str(), Wide(mode).c_str(), _SH_DENYWR);
#else
    return std::fopen(name.c_str(), mode);
#endif
}

bool Exists(const std::string& name) {
#ifdef _WIN32
    struct _stat64 st;
    return _wstat64(Wide(name).c_str(), &st) == 0;
#else
    struct stat st;
    return stat(name.c_str(), &st) == 0;
#endif
}

void RemoveFile(const std::string& name) {
#ifdef _WIN32
    _wremove(Wide(name).c_str());
#else
    std::remove(name.c_str());
#endif
}

// Takes a 64-bit offset because a long chain outgrows 32 bits: chunk 514, counted from 0, starts
// at 2,150,347,784, past the signed limit. Reads and writes on file_ call it first, which also
// meets the C rule that an update stream be repositioned between reading and writing.
bool SeekTo(std::FILE* f, int64_t at) {
#ifdef _WIN32
    return _fseeki64(f, at, SEEK_SET) == 0;
#else
    return fseeko(f, off_t(at), SEEK_SET) == 0;
#endif
}

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void Decode(const uint8_t* raw, ThumbCacheEntry& e) {
    e.flags = raw[0];
    std::memcpy(e.name, raw + 1, kNameBytes);
    // Outside data: the name ends here whatever the file says, and a name
    // that did not end is a damaged entry.
    const bool ended = std::memchr(e.name, '\0', kNameBytes) != nullptr;
    e.name[kNameBytes - 1] = '\0';
    if (!ended) e.Invalidate();
    e.time = Get32(raw + 260);
    e.size = Get32(raw + 264);
    e.thumbWidth = int32_t(Get32(raw + 268));
    e.thumbHeight = int32_t(Get32(raw + 272));
    e.pictureWidth = int32_t(Get32(raw + 276));
    e.pictureHeight = int32_t(Get32(raw + 280));
    // Only valid entries are checked, since a free one may be all zeros and would fail anyway.
    // Read uses these sizes to walk a 120 x 90 slot, so a width of 200 from a damaged file must
    // not get through.
    if (e.Valid() && !ThumbCache::Usable(e)) e.Invalidate();
}

// Mirrors Decode: one flag byte, the name up to offset 260, then six 4-byte numbers up to 284,
// which is kEntryBytes. A change to one must be made in both.
void Encode(const ThumbCacheEntry& e, uint8_t* raw) {
    raw[0] = e.flags;
    std::memcpy(raw + 1, e.name, kNameBytes);
    Put32(raw + 260, e.time);
    Put32(raw + 264, e.size);
    Put32(raw + 268, uint32_t(e.thumbWidth));
    Put32(raw + 272, uint32_t(e.thumbHeight));
    Put32(raw + 276, uint32_t(e.pictureWidth));
    Put32(raw + 280, uint32_t(e.pictureHeight));
}

}  // namespace

ThumbCache::~ThumbCache() { Close(); }

bool ThumbCache::Usable(const ThumbCacheEntry& e) {
    if (!std::memchr(e.name, '\0', sizeof e.name)) return false;
    return e.thumbWidth > 0 && e.thumbWidth <= kThumbWidth && e.thumbHeight >= 0 && e.thumbHeight <= kThumbHeight &&
           e.pictureWidth > 0 && e.pictureHeight > 0;
}

void ThumbCache::Open(const std::string& folder, bool useFile) {
    Close();
    folder_ = folder;
    fileName_ = folder + kThumbCacheName;
    blocks_.push_back(std::make_unique<ThumbCacheBlock>());
    if (!useFile) return;
    file_ = OpenShared(fileName_, "r+b");
    if (file_) {
        ReadIndex();
        return;
    }
    // A file that is there but cannot be opened belongs to another copy of
    // the program (or cannot be written): work without a cache rather than
    // truncate it.
    if (Exists(fileName_)) return;
    // The new file gets one zeroed index block, with no valid entries and no link. That matches
    // the block already in blocks_, so ReadIndex is not needed. It is then reopened for reading
    // and writing; if either step fails the file is removed again.
    std::FILE* created = OpenShared(fileName_, "wb");
    if (!created) return;
    static const uint8_t empty[kBlockBytes] = {};
    const bool written = std::fwrite(empty, 1, kBlockBytes, created) == size_t(kBlockBytes);
    std::fclose(created);
    if (written) file_ = OpenShared(fileName_, "r+b");
    if (!file_) RemoveFile(fileName_);
}

void ThumbCache::Adopt(std::FILE* file, const std::string& fileName) {
    Close();
    fileName_ = fileName;
    blocks_.push_back(std::make_unique<ThumbCacheBlock>());
    file_ = file;
    if (file_) ReadIndex();
}

void ThumbCache::ReadIndex() {
    std::vector<uint8_t> raw(kBlockBytes);
    for (size_t a = 0;; ++a) {
        // Chunk 0 uses the block the caller has already added; each further one gets its own
        // before reading, so a linked chunk that turns out unreadable still counts as an empty
        // block.
        if (a > 0) blocks_.push_back(std::make_unique<ThumbCacheBlock>());
        ThumbCacheBlock& block = *blocks_.back();
        // A chunk whose index cannot be read whole stays empty and ends the chain.
        if (!SeekTo(file_, int64_t(a) * kChunkBytes) ||
            std::fread(raw.data(), 1, kBlockBytes, file_) != size_t(kBlockBytes))
            return;
        for (int j = 0; j < kEntries; ++j) Decode(raw.data() + j * kEntryBytes, block.entries[j]);
        if (Get32(raw.data() + kIndexBytes) == 0) return;
    }
}

ThumbCacheEntry* ThumbCache::Find(const std::string& name, int& slot) {
    for (size_t b = 0; b < blocks_.size(); ++b) {
        for (int j = 0; j < kEntries; ++j) {
            ThumbCacheEntry& e = blocks_[b]->entries[j];
            // An empty name asks for a free entry, so a caller looking for a real file must turn
            // empty names away first, as Lookup does. The first match wins, and slot is left alone
            // when there is none.
            const bool match = name.empty() ? !e.Valid() : e.Valid() && name == e.name;
            if (match) {
                slot = int(b) * kEntries + j;
                return &e;
            }
        }
    }
    return nullptr;
}

bool ThumbCache::Read(ThumbCacheEntry& entry, int slot, CachedThumb& out) {
    if (!file_ || !entry.Valid()) return false;
    std::vector<uint8_t> raw(kSlotBytes);
    if (!Usable(entry) || !SeekTo(file_, SlotOffset(slot)) ||
        std::fread(raw.data(), 1, kSlotBytes, file_) != size_t(kSlotBytes)) {
        entry.Invalidate();
        return false;
    }
    out.width = entry.thumbWidth;
    out.height = entry.thumbHeight;
    out.pictureWidth = entry.pictureWidth;
    out.pictureHeight = entry.pictureHeight;
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        // Slots have a fixed row length of 360 bytes whatever the thumbnail's width, while out is
        // packed: with width 100, pixel (2, 1) comes from byte 366 and goes to index 102.
        const uint8_t* row = raw.data() + size_t(y) * kThumbWidth * 3;
        for (int x = 0; x < out.width; ++x) {
            const uint8_t* p = row + x * 3;
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    return true;
}

bool ThumbCache::Lookup(const std::string& name, uint32_t time, uint32_t size, CachedThumb& out) {
    if (!file_ || name.empty()) return false;
    int slot = 0;
    ThumbCacheEntry* e = Find(name, slot);
    if (!e) return false;
    if (e->time != time || e->size != size || !e->Current()) {
        e->Invalidate();
        return false;
    }
    return Read(*e, slot, out);
}

bool ThumbCache::WriteBlock(size_t block, bool linked) {
    std::vector<uint8_t> raw(kBlockBytes, 0);
    for (int j = 0; j < kEntries; ++j) Encode(blocks_[block]->entries[j], raw.data() + j * kEntryBytes);
    Put32(raw.data() + kIndexBytes, linked ? 1 : 0);
    return SeekTo(file_, int64_t(block) * kChunkBytes) &&
           std::fwrite(raw.data(), 1, kBlockBytes, file_) == size_t(kBlockBytes);
}

bool ThumbCache::Store(const std::string& name, uint32_t time, uint32_t size, int width, int height,
                       int pictureWidth, int pictureHeight, const uint32_t* pixels, int stride) {
    if (!file_ || name.empty() || name.size() >= size_t(kNameBytes)) return false;
    if (width <= 0 || width > kThumbWidth || height < 0 || height > kThumbHeight) return false;
    int slot = 0;
    ThumbCacheEntry* e = Find(std::string(), slot);
    if (!e) {
        // Every entry is in use: a further chunk, its empty index written now.
        static const uint8_t empty[kBlockBytes] = {};
        // With one full block this is 4,183,556, just where slot 127 ends, and the first new slot
        // is 128. The link from the preceding chunk is not set here; Close writes it.
        const int64_t at = int64_t(blocks_.size()) * kChunkBytes;
        if (!SeekTo(file_, at) || std::fwrite(empty, 1, kBlockBytes, file_) != size_t(kBlockBytes)) return false;
        blocks_.push_back(std::make_unique<ThumbCacheBlock>());
        slot = int(blocks_.size() - 1) * kEntries;
        e = &blocks_.back()->entries[0];
    }
    // The slot is written whole, padded with zeros, because Read asks for all 32,400 bytes and
    // would miss on a shorter last slot in the file.
    std::vector<uint8_t> raw(kSlotBytes, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixels[size_t(y) * size_t(stride) + size_t(x)];
            uint8_t* p = raw.data() + size_t(y) * kThumbWidth * 3 + size_t(x) * 3;
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
        }
    }
    // Pixels are written and flushed before the entry is touched, so after a failure the entry is
    // still free.
    if (!SeekTo(file_, SlotOffset(slot)) || std::fwrite(raw.data(), 1, kSlotBytes, file_) != size_t(kSlotBytes) ||
        std::fflush(file_) != 0)
        return false;
    *e = ThumbCacheEntry{};
    e->thumbWidth = width;
    e->thumbHeight = height;
    e->pictureWidth = pictureWidth;
    e->pictureHeight = pictureHeight;
    std::memcpy(e->name, name.data(), name.size());
    e->time = time;
    e->size = size;
    e->flags = kEntryValid | kEntryPaperHoles;
    return true;
}

void ThumbCache::CleanUp(const std::function<bool(const std::string& path)>& exists) {
    if (!file_) return;
    for (auto& block : blocks_)
        for (ThumbCacheEntry& e : block->entries)
            if (e.Valid() && !exists(folder_ + e.name)) e.Invalidate();
}

void ThumbCache::Close() {
    if (file_) {
        bool anyValid = false;
        for (size_t a = 0; a < blocks_.size(); ++a) {
            // Each block but the last is linked to its successor: with three blocks the links are
            // 1, 1, 0, and ReadIndex stops at the 0.
            WriteBlock(a, a + 1 < blocks_.size());
            for (const ThumbCacheEntry& e : blocks_[a]->entries) anyValid = anyValid || e.Valid();
        }
        std::fclose(file_);
        file_ = nullptr;
        // The stream has to be closed before this, since Windows will not delete a file that is
        // still open this way.
        if (!anyValid) RemoveFile(fileName_);
    }
    blocks_.clear();
}
