// Plug-in modules are scanned as data: any bytes may stand where the DOS and
// PE headers and the export directory should be, in the file's own layout
// or as an image placed at its addresses. Nothing may be read outside the
// mapping, and a count of names bounds no more work than the directory holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "module_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the layout; the rest is the mapping.
    const bool imageLayout = data[0] & 1;
    const uint8_t* base = data + 1;
    const uint64_t length = size - 1;
    uint64_t checks = 0;
    const ModuleImage image(base, imageLayout, length, [&](const uint8_t* at, uint64_t n) {
        ++checks;
        return at >= base && uint64_t(at - base) <= length && n <= length - uint64_t(at - base);
    });
    image.Is64Bit();
    for (const char* name : {"PluginMain", "ENTRYPOINT1", "", "A"}) {
        checks = 0;
        image.Exports(name);
        // One look at the directory and two per name address: a name table
        // of four bytes a name within the mapping bounds the walk.
        if (checks > 2 + 2 * (length / 4 + 1)) std::abort();
    }
    return 0;
}
