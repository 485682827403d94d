// The filter template module may be replaced on disk by any file: the
// maker searches it for its last marker and puts the filter behind it. A
// component is the template's length and keeps the template's bytes
// outside the insert.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "ff_maker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes give the four block lengths and a title; the rest is the template.
    if (size < 5) return 0;
    std::array<std::vector<uint8_t>, 4> code;
    for (size_t i = 0; i < 4; ++i) code[i].assign(data[i] % 24, uint8_t(0x90 + i));
    ComponentText text;
    text.title = std::string(size_t(data[4] % 8), 'T');
    text.names[0] = "Amount";
    text.sliders[0] = data[4];
    const std::span<const uint8_t> templateBytes(data + 5, size - 5);
    const std::array<std::span<const uint8_t>, 4> blocks = {code[0], code[1], code[2], code[3]};

    size_t marker = 0;
    bool found = true;
    try {
        marker = LastTemplateMarker(templateBytes);
    } catch (const EComponentTemplate&) {
        found = false;
    }
    if (found && (marker + 4 > templateBytes.size() || std::memcmp(templateBytes.data() + marker, "FFCD", 4) != 0))
        std::abort();
    std::vector<uint8_t> component;
    try {
        component = MakeComponent(templateBytes, blocks, text);
    } catch (const EComponentTemplate&) {
        return 0;
    }
    if (!found || component.size() != templateBytes.size()) std::abort();
    if (!std::equal(templateBytes.begin(), templateBytes.begin() + ptrdiff_t(marker), component.begin())) std::abort();
    if (std::memcmp(component.data() + marker, "ffcd", 4) != 0) std::abort();
    size_t insert = 4 + 16 + ComponentDescription(text).size();
    for (const auto& b : code) insert += b.size();
    if (!std::equal(templateBytes.begin() + ptrdiff_t(marker + insert), templateBytes.end(),
                    component.begin() + ptrdiff_t(marker + insert)))
        std::abort();
    return 0;
}
