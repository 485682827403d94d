// The font cache and font files from untrusted bytes: a cache is either
// refused or reads back to the same bytes; a font file adds checked faces
// whose glyphs load or are refused.
#include <cstdlib>
#include <vector>

#include "rfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    {
        RFontRegistry cache;
        if (cache.ReadCache(bytes) && cache.CacheBytes() != bytes) std::abort();
    }
    RFontRegistry r;
    r.files.resize(1);
    r.files[0].name = "fuzz.rfn";
    r.Parse(bytes, 0);
    for (RFontFace& f : r.faces) {
        f.file = &r.files[0];
        RFontRegistry::LoadGlyphs(f, bytes);
        RFontRegistry::Unload(f);
    }
    return 0;
}
