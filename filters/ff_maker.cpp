#include "ff_maker.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr char kMarker[4] = {'F', 'F', 'C', 'D'};
constexpr char kBlockMark[4] = {'f', 'f', 'c', 'd'};

std::string Sanitised(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == ',' || c == '\r' || c == '\n') c = ' ';
    return out;
}

void PutLE32(std::vector<uint8_t>& out, uint64_t value) {
    if (value > 0xFFFFFFFFu) throw EComponentTemplate("code block too long");
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

}  // namespace

std::string ComponentDescription(const ComponentText& text) {
    std::string out = "Ver=2.00\rName=" + Sanitised(text.title) + "\rCopyright=" + Sanitised(text.copyright) +
                      "\rContact=" + Sanitised(text.author) + "\rOpt=PW\r";
    // Parameters are read from Par1 up to the first one missing, and the
    // component takes parameter n as slider n: once a slider is named, every
    // unnamed one is a slider row hidden at every user level, carrying the
    // value the filter was made with, so the component computes as the
    // editor did.
    const bool named = std::any_of(text.names.begin(), text.names.end(), [](const std::string& n) { return !n.empty(); });
    for (size_t i = 0; named && i < 8; ++i) {
        out += "Par";
        out += char('1' + i);
        out += text.names[i].empty() ? "=S9," : "=S," + Sanitised(text.names[i]);
        out += ",0,255," + std::to_string(text.sliders[i]) + "\r";
    }
    return out;
}

size_t LastTemplateMarker(std::span<const uint8_t> templateBytes) {
    for (size_t p = templateBytes.size(); p >= 4; --p)
        if (std::memcmp(templateBytes.data() + p - 4, kMarker, 4) == 0) return p - 4;
    throw EComponentTemplate("template has no marker");
}

std::vector<uint8_t> MakeComponent(std::span<const uint8_t> templateBytes,
                                   const std::array<std::span<const uint8_t>, 4>& blocks,
                                   const ComponentText& text) {
    const size_t p = LastTemplateMarker(templateBytes);
    const std::string description = ComponentDescription(text);
    uint64_t insert = 4 + 16 + description.size();
    for (const auto& block : blocks) insert += block.size();
    // The insert must fit in the template's bytes after the marker: a longer
    // one would change the component's length and overrun what follows.
    if (insert > templateBytes.size() - p) throw EComponentTemplate("template has too little room");

    std::vector<uint8_t> out;
    out.reserve(templateBytes.size());
    out.insert(out.end(), templateBytes.begin(), templateBytes.begin() + ptrdiff_t(p));
    out.insert(out.end(), kBlockMark, kBlockMark + 4);
    for (const auto& block : blocks) PutLE32(out, block.size());
    for (const auto& block : blocks) out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), description.begin(), description.end());
    out.insert(out.end(), templateBytes.begin() + ptrdiff_t(p + insert), templateBytes.end());
    return out;
}
