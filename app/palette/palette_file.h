#pragma once
// Palette files: a text file with the number of colours on the first line,
// then one colour per line as six upper-case hexadecimal digits (0xRRGGBB).
#include <string>

class TMainForm;

extern std::string PaletteDir;   // folder of the palette dialogs
extern std::string PaletteFile;  // palette file last loaded or saved

// Rebuilds the palette bar from the file; false (after "ErrOpenPal") when the
// file cannot be opened or does not start with a number.
bool LoadPaletteFile(const std::string& fileName);
// Writes the bar's colours; false (after "ErrSavePal") when the file cannot
// be written, which leaves an old file as it was.
bool SavePaletteFile(const std::string& fileName);
