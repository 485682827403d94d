// The cache's access to real files.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "adobe_cache.h"
#include "safefile.h"
#include "utf8.h"

namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(Utf8ToWide(path).c_str(), L"rb"), std::fclose);
    if (!file) return std::nullopt;
    std::string bytes;
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) bytes.append(block, got);
    // fread returns 0 both at the end and on an error; without this test a partly read file would
    // pass for a whole one.
    if (std::ferror(file.get())) return std::nullopt;
    return bytes;
}

// What this throws is swallowed by the destructor of CacheFiles.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
    SafeSaveFile file(path);
    file.Stream()->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    file.Commit();
}

// The values the cache file has room for: 32 bits of each.
std::optional<FileStamp> StatFile(const std::string& path) {
    struct _stat64 info {};
    if (_wstat64(Utf8ToWide(path).c_str(), &info) != 0) return std::nullopt;
    // Only the low 32 bits are kept, so a size of 0x100000005 becomes 5. Lookup compares stamps
    // cut the same way, so large files still match.
    return FileStamp{int32_t(uint32_t(uint64_t(info.st_size))), int32_t(uint32_t(uint64_t(info.st_ctime)))};
}

}  // namespace

CacheFileAccess SystemCacheFileAccess() {
    return {ReadWholeFile, WriteWholeFile, StatFile};
}
