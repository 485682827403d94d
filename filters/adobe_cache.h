#pragma once
// The "adobe.cch" cache of the filter plug-in scan: what each module held
// when it was last read, keyed by the module's path, size and creation time,
// so that an unchanged module is not loaded again.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct FileDesc {
    std::string reference;  // module path + "#" + entry point name
    std::string category;
    std::string name;
    bool inUse = false;     // written back when the cache is destroyed
    int32_t size = 0;       // the module's st_size and st_ctime when recorded
    int32_t created = 0;
};

// A module file's size and creation time as the cache keeps them.
struct FileStamp {
    int32_t size = 0;
    int32_t created = 0;
    bool operator==(const FileStamp&) const = default;
};

// The cache file's entries in file order. Reading stops at an empty
// reference, at the end, or at an entry the file breaks off inside (that
// entry is dropped, so its module is simply read again).
std::vector<FileDesc> ParseCacheBytes(std::span<const uint8_t> bytes);
// The entries in use, in list order. A text's length is one byte, so a
// module with any text longer than 255 bytes is left out entirely: cutting
// the text would cache a wrong name, and caching only its other filters
// would hide the long one on the next scan.
std::string CacheBytes(const std::vector<FileDesc>& entries);

// The module path of a reference: up to its first '#'.
std::string ReferencePath(const std::string& reference);

// The file access the cache needs, replaceable for tests.
struct CacheFileAccess {
    std::function<std::optional<std::string>(const std::string& path)> read;
    std::function<void(const std::string& path, const std::string& bytes)> write;
    std::function<std::optional<FileStamp>(const std::string& path)> stamp;
};
// Plain files: read whole, written through the safe save, stamped by stat.
CacheFileAccess SystemCacheFileAccess();

class CacheFiles {
public:
    // Reads the file; a missing or unreadable one leaves the cache empty.
    explicit CacheFiles(const std::string& fileName, CacheFileAccess access = SystemCacheFileAccess());
    // Writes the entries in use; a failure is not reported.
    ~CacheFiles();
    CacheFiles(const CacheFiles&) = delete;
    CacheFiles& operator=(const CacheFiles&) = delete;

    // The cached filters of this module when its size and time are those
    // recorded (they are then kept); empty when the module must be read, in
    // which case its old entries are dropped.
    std::vector<FileDesc> Lookup(const std::string& path);
    // Records a filter unless its reference is already there.
    void Add(const std::string& reference, const std::string& category, const std::string& name);

    const std::vector<FileDesc>& Entries() const { return entries_; }
    const std::string& FileName() const { return fileName_; }

private:
    std::vector<FileDesc> entries_;
    std::string fileName_;
    CacheFileAccess access_;
};
