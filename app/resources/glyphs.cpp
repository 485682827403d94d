#include "resources/glyphs.h"

#include <cstdint>
#include <vector>

#include "bitmap.h"

namespace {
// '.' background, '#' black outline, 'y' folder yellow, 'd' its shade, 'g' green arrow.
struct Glyph {
    const wchar_t* name;
    std::vector<const char*> rows;
};

const Glyph kGlyphs[] = {
    {L"FOLDER", {
        "................",
        "................",
        "..#####.........",
        ".#yyyyy#........",
        "#yyyyyyy#######.",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#ddddddddddddddd#",
        ".###############",
        "................",
        "................",
    }},
    {L"PARENTF", {
        "................",
        "................",
        "..#####.........",
        ".#yyyyy#........",
        "#yyyyyyy#######.",
        "#yyyyyygyyyyyyd#",
        "#yyyyyggggyyyyd#",
        "#yyyygggggyyyyd#",
        "#yyyyyggyggyyyd#",
        "#yyyyyygyyggyyd#",
        "#yyyyyyyyyggyyd#",
        "#yyyyyyyyyyyyyd#",
        "#ddddddddddddddd#",
        ".###############",
        "................",
        "................",
    }},
};

uint32_t ColorOf(char c) {
    switch (c) {
    case '#': return 0x000000;
    case 'y': return 0xFFE080;
    case 'd': return 0xC0A040;
    case 'g': return 0x008000;
    default: return 0xC0C0C0;
    }
}
}  // namespace

bool LoadGlyph(TBitmap& bitmap, const std::wstring& name) {
    for (const Glyph& g : kGlyphs) {
        if (name != g.name) continue;
        int h = int(g.rows.size()), w = 16;
        bitmap.SetSize(w, h);
        for (int y = 0; y < h; ++y) {
            const char* row = g.rows[size_t(y)];
            uint32_t* line = bitmap.ScanLine(y);
            bool ended = false;
            for (int x = 0; x < w; ++x) {
                ended = ended || row[x] == '\0';
                line[x] = ColorOf(ended ? '.' : row[x]);
            }
        }
        return true;
    }
    return false;
}
