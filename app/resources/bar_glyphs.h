#pragma once
// The pictures of the option bars' picture buttons, drawn with the letters of
// LoadGlyph's palette (glyphs.cpp); LoadGlyph finds them by name.
#include <vector>

struct BarGlyph {
    const char* name;
    std::vector<const char*> rows;  // 16 x 16
};

const std::vector<BarGlyph>& BarGlyphs();
