#pragma once
// The brush's attributes, kept with every undo state. The first four fields
// have the layout of GFXtra32, with which brush files are read and written.
#include <cstddef>
#include <cstdint>

#include "gfxfile.h"

struct BrushStateRec {
    int16_t hotX = 0;
    int16_t hotY = 0;
    uint32_t colour = 0;
    uint32_t keyColour = 0;
    uint8_t mode = 0;        // 0 Paint, 1 Color, 2 Replace
    uint8_t custom = 0;      // 1: taken from an image or a file
    int16_t presetSize = 1;
    uint8_t anchor = 0;      // 0 centre, 1 left-top, 2 right-top, 3 right-bottom, 4 left-bottom
};
static_assert(sizeof(BrushStateRec) == 20, "kept byte for byte with the undo states");
static_assert(offsetof(BrushStateRec, keyColour) == 8 && offsetof(BrushStateRec, mode) == 12 &&
                  offsetof(BrushStateRec, custom) == 13 && offsetof(BrushStateRec, presetSize) == 14 &&
                  offsetof(BrushStateRec, anchor) == 16,
              "field places of the brush record");
static_assert(offsetof(BrushStateRec, colour) == offsetof(GFXtra32, colour) &&
                  offsetof(BrushStateRec, keyColour) == offsetof(GFXtra32, background),
              "the brush record starts like GFXtra32");

extern BrushStateRec BrushState;

// Rebuilds ColoredBrush from BrushImage for the colour mode; `other` when
// painting with the other mouse button.
void ColorizeBrush(bool other);
// The brush paints in its own colours (an image brush only).
void SetBrushPaintMode();
