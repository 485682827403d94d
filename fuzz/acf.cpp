// Custom filter files come from anywhere; a filter read from one must give
// back the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "acf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const AcfValues values = DecodeAcf(data, size);
        if (size < kAcfFileSize) __builtin_trap();
        const auto bytes = EncodeAcf(values);
        if (std::memcmp(bytes.data(), data, kAcfFileSize) != 0) __builtin_trap();
        // A filter from a file must work whatever its divisor holds.
        uint32_t pixels[6] = {0x00FFFFFFu, 0x04102030u, 0, 0x00808080u, 0x04FFFFFFu, 0x00010203u};
        const Convolution conv(values.cells, values.divisor, values.bias);
        for (int y = 0; y < 2; ++y) conv.FilterRow({pixels, 3, 3, 2}, pixels + 3 * y, y, 0, 2, y == 1);
    } catch (const EAcfRead&) {
        if (size >= kAcfFileSize) __builtin_trap();
    }
    return 0;
}
