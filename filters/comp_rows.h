#pragma once
// The parameter rows of the component dialog: one row of controls per
// parameter line, built from the parsed line, read back into CompValues and
// set to the description's presets.
#include <windows.h>

#include <cstdint>

#include "comp_table.h"

class TCompForm;

// The height a row of a parameter kind takes on the dialog (0: no row).
int CompRowHeight(CompParamKind kind);

// The total height of the rows of CurComponent that will be built and shown.
int CompRowsHeight();

// Builds the row of parameter `index` (0..11) of CurComponent on CompForm at
// y with its right edge at `right`; y advances past a shown row. `values`
// points at the row's current value in a packed block and advances past it
// when the row is made. False when the line gives no row.
bool BuildParamRow(int index, int& y, int right, const uint8_t*& values);

// Redraws the thumbnail of a window-number row.
void DrawWindowThumb(int index);

// Packs the rows' values into CompValues from its start.
void ReadCompControls();

// Sets every row to the description's presets; the instant preview follows once.
void PresetCompRows();

// Destroys the controls of every row of CurComponent's entry.
void DestroyCompRows();

// Message 5497 for parameter `index` (0-based): sub-code and value.
void SetCompParamControl(int index, int subCode, LPARAM value);

// Enables or disables the value controls of the rows (not captions, value
// labels, push buttons or window-number spin edits).
void EnableCompRows(bool enable);

// Row handlers.
void CompParamButtonClick(int number);
void CompSwatchClick(int index);
void CompWindowSpinChange(int index);

// Size of the picture position rows measure against: the active document.
struct CompPictureSize {
    int width = 1, height = 1;
};
CompPictureSize CompPositionSize();

// The shown pixel of a 0..65535 position on a side of `size` pixels, and back.
int CompPositionToPixel(uint16_t value, int size);
uint16_t CompPixelToPosition(int pixel, int size);

// The width a row gives its number box for a decimal parameter.
int CompRealSpinWidth(int decimals, double increment, double minimum);
