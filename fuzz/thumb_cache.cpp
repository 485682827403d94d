// A folder's thumbnail cache file as it may lie on any disk: read its index
// chain, look up and read every entry it calls valid, add a thumbnail (which
// may grow it by a chunk), clean up and write the index back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "browser/thumb_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::tmpfile();
    if (!file) return 0;
    if (size && std::fwrite(data, 1, size, file) != size) {
        std::fclose(file);
        return 0;
    }
    ThumbCache cache;
    cache.Adopt(file, std::string());
    for (int slot = 0; slot < cache.BlockCount() * thumbcache::kEntries; ++slot) {
        ThumbCacheEntry& e = cache.EntryAt(slot);
        if (!e.Valid()) continue;
        CachedThumb thumb;
        if (cache.Read(e, slot, thumb) && thumb.pixels.size() != size_t(thumb.width) * size_t(thumb.height)) __builtin_trap();
        const std::string name = e.name;
        cache.Lookup(name, e.time, e.size, thumb);
    }
    std::vector<uint32_t> pixels(120 * 90, 0x123456);
    cache.Store("new.png", 1, 2, 120, 90, 640, 480, pixels.data(), 120);
    cache.CleanUp([](const std::string& path) { return path.size() % 2 == 0; });
    cache.Close();
    return 0;
}
