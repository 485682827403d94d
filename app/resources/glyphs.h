#pragma once
#include <string>

class TBitmap;

// Loads one of the program's small pictures ("FOLDER", "PARENTF"), drawn from
// the pixel tables in glyphs.cpp; false for an unknown name.
bool LoadGlyph(TBitmap& bitmap, const std::wstring& name);
