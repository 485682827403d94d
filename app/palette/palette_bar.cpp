/*
 * Keeps a table of 256 colours and shows its first Palette entries as a bar of cells that sets the
 * drawing and background colours. BuildPaletteBar sets the count, sizes the pixel buffer and
 * paints the cells; it has to run before the bar can show anything. Drawing and mouse hits both
 * take their measures from PaletteLayout, so cells and clicks agree. The holder displays the
 * buffer at twice its size, which is why the mouse handlers halve their coordinates. A picked
 * colour goes to a swatch, and RefreshToolColors then brings the current tool up to date.
 */
#include "palette/palette_bar.h"

#include <algorithm>

#include "input/colour_keys.h"
#include "input/key_dispatch.h"
#include "scroll_box.h"
#include "settings/settings.h"
#include "status_bar.h"
#include "tool_manager/tool_base.h"
#include "brush_state.h"
#include "comp_form.h"
#include "comp_tools.h"
#include "text_tool.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "shell/main_form.h"
#include "stream.h"

int PaletteColors[256];

namespace {

constexpr int kBarHeight = 64;
constexpr int kMaxCells = 256;

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

void MakeDefaultPalette() {
    static const int kFirst16[16] = {0x000000, 0x00FFFF, 0x0000FF, 0xFF00FF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFFFFFF,
                                     0x808080, 0x008080, 0x000080, 0x800080, 0x008000, 0x808000, 0x800000, 0xAAAAAA};
    std::copy(std::begin(kFirst16), std::end(kFirst16), PaletteColors);
    // Seven ramps of 16 steps; the step of 256 stands for the full colour.
    for (int j = 1; j <= 16; ++j) {
        int k = std::min(16 * j, 255);
        PaletteColors[15 + j] = Rgb(0, 0, k);
        PaletteColors[31 + j] = Rgb(0, k, 0);
        PaletteColors[47 + j] = Rgb(0, k, k);
        PaletteColors[63 + j] = Rgb(k, 0, 0);
        PaletteColors[79 + j] = Rgb(k, 0, k);
        PaletteColors[95 + j] = Rgb(k, k, 0);
        PaletteColors[111 + j] = Rgb(k, k, k);
    }
    // Four blends of 32 steps.
    for (int j = 0; j < 32; ++j) {
        // Step 0 gives a = 0 and b = 255, step 31 the reverse, so both ends of a blend are full
        // colours.
        int a = j * 255 / 31;
        int b = (31 - j) * 255 / 31;
        PaletteColors[128 + j] = Rgb(a, 0, b);
        PaletteColors[160 + j] = Rgb(b, a, 0);
        PaletteColors[192 + j] = Rgb(a, 255, 0);
        PaletteColors[224 + j] = Rgb(b, b, a);
    }
}

// The count the bar shows: at least 8, at most the 256 colours there are,
// a multiple of 4.
int BarCount(int count) {
    // A count of 3 becomes 8, 18 becomes 20 and 300 becomes 256.
    count = std::clamp(count, 8, kMaxCells);
    return (count + 3) / 4 * 4;
}

}  // namespace

PaletteGeometry PaletteLayout() {
    // The setting may come from the registry unchecked; the bar never shows
    // more cells than there are colours.
    int count = std::clamp(Palette, 1, kMaxCells);
    // Taller columns are used just when they come out full: 48 cells make 3 columns of 16, 40 make
    // 5 of 8, 36 make 9 of 4.
    int perColumn = 4;
    if (count > 32 && count % 16 == 0)
        perColumn = 16;
    else if (count > 16 && count % 8 == 0)
        perColumn = 8;
    int cellHeight = kBarHeight / perColumn;
    int columns = (count + perColumn - 1) / perColumn;
    // The columns share about 28 pixels, rounded up: 16 cells give 4 columns of 7. When that
    // leaves less than 4, cells become square, so 256 cells give 16 columns of 4 by 4.
    int columnWidth = (columns + 27) / columns;
    if (columnWidth < 4) columnWidth = cellHeight;
    return {perColumn, columnWidth, cellHeight};
}

// Gives the cell's last pixel, inclusive; indices run down a column before moving right. With 16
// cells, index 5 is column 1, row 1 and ends at (13, 31).
void PaletteCellCorner(int index, int& x, int& y) {
    PaletteGeometry g = PaletteLayout();
    x = (index / g.cellsPerColumn + 1) * g.columnWidth - 1;
    y = (index % g.cellsPerColumn + 1) * g.cellHeight - 1;
}

int PaletteCellAt(int x, int y) {
    PaletteGeometry g = PaletteLayout();
    // Negative values are refused before the division, which would round -1 up to cell 0.
    if (x < 0 || y < 0 || y >= g.cellsPerColumn * g.cellHeight) return -1;
    int index = x / g.columnWidth * g.cellsPerColumn + y / g.cellHeight;
    // Points right of the last column give an index past the count.
    return index < Palette ? index : -1;
}

void SetPaletteCell(TMainForm* form, int index, int colour) {
    if (index < 0 || index >= kMaxCells) return;
    PaletteColors[index] = colour;
    // Without a buffer the colour is just stored; BuildPaletteBar paints from the table later.
    if (!PaletteBuffer.Empty()) {
        int right, bottom;
        PaletteCellCorner(index, right, bottom);
        PaletteGeometry g = PaletteLayout();
        PaletteBuffer.Box({right - g.columnWidth + 1, bottom - g.cellHeight + 1, right, bottom}, uint32_t(colour));
    }
    if (form && form->PaletteHolder) form->PaletteHolder->Invalidate();
}

void BuildPaletteBar(TMainForm* form, int count, bool makeDefault) {
    if (makeDefault) MakeDefaultPalette();
    // Palette must be set before PaletteCellCorner, since the layout reads it. The last cell's
    // corner then gives the buffer size: 28 x 64 for 16 cells.
    Palette = BarCount(count);
    int right, bottom;
    PaletteCellCorner(Palette - 1, right, bottom);
    if (!PaletteBuffer.Alloc({right + 1, bottom + 1})) throw EOutOfMemory();
    if (form && form->PaletteHolder) {
        TBuffer* holder = form->PaletteHolder;
        holder->SetBuffer(&PaletteBuffer);
        holder->SetBounds(holder->Left(), holder->Top(), 2 * PaletteBuffer.Width(), 2 * PaletteBuffer.Height());
        if (TScrollBox* box = form->PaletteScroll) {
            box->HorzScrollBar.SetRange(holder->Width());
            box->VertScrollBar.SetRange(0);
            box->UpdateScrollBars();
        }
    }
    for (int i = 0; i < Palette; ++i) SetPaletteCell(form, i, PaletteColors[i]);
}

namespace {

constexpr int kColourPanel = 2;

void ShowColourPanel(const std::string& text) {
    if (ActiveImageForm && ActiveImageForm->StatusBar) ActiveImageForm->StatusBar->Panels[kColourPanel]->SetText(text);
}

}  // namespace

std::string PaletteReadout(uint32_t colour, bool hex) {
    ColourValues c;
    c.r = int(colour >> 16 & 0xFF), c.g = int(colour >> 8 & 0xFF), c.b = int(colour & 0xFF);
    return ColourPanelText(c, true, hex);
}

void TMainForm::PaletteHolderMouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    // Left works on the drawing colour, right on the background colour.
    TPanel* swatch = button == 0 ? DrawCol : button == 1 ? BackCol : nullptr;
    if (!swatch) return;
    const int index = PaletteCellAt(x / 2, y / 2);
    if (index < 0) return;
    // With a modifier key the swatch's colour is stored into the cell; a plain click goes the
    // other way.
    if (shift & (ssShift | ssAlt | ssCtrl)) {
        SetPaletteCell(this, index, int(PixelOfColor(swatch->Color()) & 0xFFFFFF));
    } else {
        swatch->SetColor(ColorOfPixel(uint32_t(PaletteColors[index]) & 0xFFFFFF));
        RefreshToolColors();
    }
}

void TMainForm::PaletteHolderMouseMove(TObject*, TShiftState, int x, int y) {
    const int index = PaletteCellAt(x / 2, y / 2);
    if (index < 0) return;
    ShowColourPanel(PaletteReadout(uint32_t(PaletteColors[index]) & 0xFFFFFF, ColorInHex));
}

void TMainForm::PaletteHolderMouseLeave(TObject*) { ShowColourPanel(""); }

// The component and text tools bring their own previews; every other tool
// paints with the brush, re-coloured here.
void RefreshToolColors() {
    if (ComponentToolCurrent()) {
        // The colours go to the component with its next call.
        ForceNextCompRun();
        if (CompForm) UpdateCompPreview(CompForm);
    } else if (CurrentTool == &TextTool) {
        TextTool.Render(true, false);
    } else {
        ColorizeBrush(false);
        PointerMoved(true, true);
    }
}
