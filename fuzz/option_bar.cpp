// Bar descriptions are language-file text, which users may edit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tool_manager/option_bar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const OptionBarDescription bar = ParseOptionBar(std::string(reinterpret_cast<const char*>(data), size));
    int values = 0;
    // Items with a negative optionIndex are passed over; the others must count 0, 1, 2 in list
    // order without gaps and stay below kMaxOptionControls.
    for (const OptionItem& item : bar.items)
        if (item.optionIndex >= 0 && (item.optionIndex != values++ || item.optionIndex >= kMaxOptionControls))
            __builtin_trap();
    return 0;
}
