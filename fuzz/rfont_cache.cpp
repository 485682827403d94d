// A font cache written for one font file, read back and then used against a
// file of the same name, size and date but other contents (the cache is
// trusted, the file changed behind it): the glyphs load or are refused, and
// whatever loads is drawn without reading outside the loaded data.
// The first two bytes give the length of the first file's contents; the
// rest, cut or padded to that length, is the second file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "buffer.h"
#include "rfont.h"

namespace {

void DrawAll(RFontFace& face) {
    Buffer canvas;
    if (!canvas.Alloc({64, 40})) return;
    for (int pitch : {0, 1, -1}) {
        RFont font;
        font.face = &face;
        font.pitch = pitch;
        std::string all;
        for (int c = 1; c < 256; ++c) {
            canvas.OutChar(font, {c % 50 - 10, c % 30 - 5}, c, 0xFFFFFF);
            all.push_back(char(c));
        }
        canvas.OutText(font, {-3, 2}, all, 0x123456);
        font.face = nullptr;  // the face belongs to the registry, not to this font
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t firstSize = std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2);
    const std::vector<uint8_t> first(data + 2, data + 2 + firstSize);
    std::vector<uint8_t> second(data + 2 + firstSize, data + size);
    second.resize(first.size(), 0);

    // The cache as the library writes it after scanning the first file.
    RFontRegistry scanned;
    scanned.files.push_back({"fuzz.rfn", uint32_t(first.size()), 0x1D9F00012345678ull, 0});
    scanned.Parse(first, 0);
    for (size_t i = 0; i < scanned.faces.size(); ++i) {
        // One file gives one name: all its faces form one group.
        scanned.faces[i].file = &scanned.files[0];
        scanned.faces[i].groupCount = i == 0 ? int32_t(scanned.faces.size()) : 0;
    }
    const std::vector<uint8_t> cache = scanned.CacheBytes();

    RFontRegistry cached;
    // A cache the library wrote must read back, and to the same bytes.
    if (!cached.ReadCache(cache) || cached.CacheBytes() != cache) std::abort();
    for (RFontFace& face : cached.faces) {
        if (RFontRegistry::LoadGlyphs(face, second)) DrawAll(face);
        RFontRegistry::Unload(face);
    }
    return 0;
}
