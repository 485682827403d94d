// Palette files: any text a user may pick in the palette dialog. The count
// and the colours are read as far as they are numbers, never past the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "palette/palette_text.h"
#include "stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(data, size);
    PaletteTextReader reader(stream);
    int count = 0;
    if (!reader.ReadDecimal(count)) return 0;
    // As the bar takes them: at least 8, at most 256 cells.
    const int cells = (std::clamp(count, 8, 256) + 3) / 4 * 4;
    const auto colours = ReadPaletteColours(reader, cells);
    if (colours.size() > size_t(cells) || colours.size() > size) std::abort();
    for (const auto& colour : colours)
        if (colour && *colour > 0xFFFFFFu) std::abort();
    return 0;
}
