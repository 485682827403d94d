#pragma once
// The Brush menu's commands work through these: the history they push on and
// step through, and the selection hand-over the selection tools provide.
#include <string>

#include "document/udbuffer.h"

// The history the Brush menu pushes on and steps through; tests put in
// their own (a refusing push shows that a refused command changes nothing).
struct BrushMenuHistory {
    bool (*push)(UDBuffer& image, const std::string& key, UDBuffer* owner, int left, int top, int right,
                 int bottom);
    bool (*undo)(UDBuffer& document, bool makeRedo);
    bool (*redo)(UDBuffer& document);

    static BrushMenuHistory Program();  // the program's undo history
};
extern BrushMenuHistory BrushMenuUndo;

// Sides above this are not doubled: the result would pass the library's
// largest buffer side.
constexpr int kMaxDoubledSide = 16384;

// Turns the pixels of ActiveImage marked with bit 25 into the brush (with
// InstBrush on) and rolls the image back to its newest undo state. Made by
// the selection tools.
void BrushFromSelection();

class P_icon;

// The brush tools the Stretch, Any Angle, Bend and Shear items select.
enum class BrushDrag { Stretch, StretchX, StretchY, Rotate, BendUnD, BendLnR, ShearUnD, ShearLnR };
P_icon* BrushDragTool(BrushDrag drag);

// Shows the drop-shadow dialog modally (the filter dialogs).
void ShowDropShadowDialog();
