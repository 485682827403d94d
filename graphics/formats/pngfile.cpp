#include "pngfile.h"

// Writes 1, 2, 4, 8 and 24 bits per pixel in colour, no grey depths; offers interlacing; lossless.
// Transparency: palette entry 0 by tRNS, true colour by a tRNS key.
PNGFile::PNGFile() : GFXFile("Portable Network Graphics", "*.PNG", 0x80008B, 0, true, 0) { keepsTransparency = true; }
