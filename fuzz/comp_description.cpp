// Component descriptions come from any module in the components folder.
// The packed defaults must match the kinds the lines were read as, and a
// parameter line read again alone must give the same parameter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "comp_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto d = ReadCompDescription(text);
    // Each line as a parameter on its own, too.
    for (size_t start = 0; start <= size;) {
        size_t end = text.find('\r', start);
        if (end == std::string_view::npos) end = size;
        const CompParam p = ParseCompParam(text.substr(start, end - start));
        if (p.ValueSize() != 0 && p.ValueSize() != 4 && p.ValueSize() != 8) std::abort();
        if (!p.hasRow && (p.intDefault != 0 || p.realDefault != 0)) std::abort();
        if (p.kind == KindList && p.hasRow != !p.items.empty()) std::abort();
        start = end + 1;
    }
    if (!d) return 0;
    if (!(d->version >= 2.0f)) std::abort();
    size_t offset = 0;
    for (size_t i = 0; i < d->parLines.size(); ++i) {
        if (d->parLines[i].empty()) continue;
        const CompParam p = ParseCompParam(d->parLines[i]);
        if (p.kind != d->kinds[i]) std::abort();
        uint8_t packed[8] = {};
        p.PackDefault(packed);
        if (offset + size_t(p.ValueSize()) > d->defaults.size()) std::abort();
        if (std::memcmp(packed, d->defaults.data() + offset, size_t(p.ValueSize())) != 0) std::abort();
        offset += size_t(p.ValueSize());
    }
    return 0;
}
