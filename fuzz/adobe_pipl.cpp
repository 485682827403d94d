// Property lists and the older descriptions come from any module on disk:
// read any bytes. What is taken must lie within the data.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "adobe_pipl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    // Every name is "exported" so the walk goes as far as the data lets it.
    const PlugInDescription d = ReadPipl(bytes, [](const std::string&) { return true; });
    if (d.name.size() > 255 || d.category.size() > 255 || d.entryPoint.size() > size) std::abort();
    if (d.entryPoint.find('\0') != std::string::npos) std::abort();
    const PimiTexts t = ReadPimi(bytes, "module");
    if (t.category.size() > size || t.name.empty()) std::abort();
    return 0;
}
