// The tips file of a language: any bytes. Every line gives a tip no longer
// than the longest line read, and the index always comes back in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialogs/tips_file.h"
#include "stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(data, size);
    const std::string contents = ReadTipsText(stream);
    if (contents != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    // A few indices: the first, a middle one, past the end and negative.
    for (int start : {0, int(size / 2), int(size) + 5, -3}) {
        int index = start;
        const auto tip = ReadTip(contents, index);
        if (!tip) {
            if (!contents.empty()) std::abort();  // only a file without lines has no tip
            if (index != start) std::abort();
            continue;
        }
        if (tip->text.size() > kMaxTipLine || index < 1 || size_t(index) > size + 1) std::abort();
        if (tip->text.find('\n') != std::string::npos) std::abort();
        // A help number takes a digit and the comma from the line.
        if (tip->helpContext != 0 && tip->text.size() + 2 > kMaxTipLine) std::abort();
    }
    return 0;
}
