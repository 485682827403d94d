// Filter Factory source files come from anywhere: read any bytes, and what
// reads must write and read back to the same filter.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "afs_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : AfsLines(bytes))
        if (line.size() > 1023 || line.find_first_of("\r\n") != std::string::npos) std::abort();
    AfsFilter filter;
    if (ReadAfs(bytes, filter) != AfsReadResult::Ok) return 0;
    for (int32_t value : filter.sliders)
        if (value < 0 || value > 255) std::abort();
    AfsFilter again;
    if (ReadAfs(WriteAfs(filter), again) != AfsReadResult::Ok) std::abort();
    if (again.sliders != filter.sliders) std::abort();
    return 0;
}
