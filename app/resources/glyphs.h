#pragma once
#include <cstdint>
#include <string>

class TBitmap;

// Loads one of the program's small pictures ("FOLDER", "PARENTF", the Standard
// bar's "NEW", "OPEN", ...), drawn from the pixel tables in glyphs.cpp, with
// `background` (0x00RRGGBB) where the picture shows nothing; false for an
// unknown name. The tool panel's 26 x 26 glyphs come through here too.
bool LoadGlyph(TBitmap& bitmap, const std::string& name, uint32_t background = 0xC0C0C0);
