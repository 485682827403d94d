#pragma once
// The palette bar's colours and cell layout. The bar's pixels live in
// PaletteBuffer (shell/main_form.h).
#include <cstdint>
#include <string>

class TMainForm;

extern int PaletteColors[256];  // pixel values 0x00RRGGBB

struct PaletteGeometry {
    int cellsPerColumn;
    int columnWidth;
    int cellHeight;
};
PaletteGeometry PaletteLayout();          // from the "Palette" count
void PaletteCellCorner(int index, int& x, int& y);  // the cell's far corner
int PaletteCellAt(int x, int y);

// Rebuilds the bar for `count` cells (at least 8, a multiple of 4); with
// makeDefault the colours become the default palette first.
void BuildPaletteBar(TMainForm* form, int count, bool makeDefault);
// Stores one cell's colour and draws it.
void SetPaletteCell(TMainForm* form, int index, int colour);

// The status-bar text for a colour under the pointer: "r:R g:G b:B", each
// value as two upper-case hexadecimal digits when `hex`.
std::string PaletteReadout(uint32_t colour, bool hex);
