#pragma once
#include <cstdint>
#include <string>

class TBitmap;

// Loads one of the 26 x 26 tool glyphs of the tool panel ("BRUSH1", "PEN1",
// ... "CLEAR") with `background` (0x00RRGGBB) where the picture shows
// nothing; false for an unknown name. LoadGlyph finds them too.
bool LoadToolGlyph(TBitmap& bitmap, const std::string& name, uint32_t background);
