// The plug-in cache file may be damaged: read any bytes, and what reads must
// write and read back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "adobe_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<FileDesc> entries = ParseCacheBytes(std::span<const uint8_t>(data, size));
    for (FileDesc& e : entries) {
        if (e.reference.empty() || e.inUse) std::abort();
        e.inUse = true;
    }
    const std::string bytes = CacheBytes(entries);
    if (bytes.size() > size) std::abort();
    const auto again = ParseCacheBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (again.size() != entries.size()) std::abort();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].reference != entries[i].reference || again[i].category != entries[i].category ||
            again[i].name != entries[i].name || again[i].size != entries[i].size ||
            again[i].created != entries[i].created)
            std::abort();
    return 0;
}
