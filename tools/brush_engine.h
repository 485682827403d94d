#pragma once
// The brush engine: the brush and its working copy, stamping into the active
// document's clip view, and lines and curves of stamps. Positions are image
// coordinates of the active document.
#include <cstdint>

#include "brush_state.h"
#include "document/udbuffer.h"

extern UDBuffer SaveUnderBuf;  // the image under the last brush preview

// Limits of a brush: per side and in pixels (64-bit products). Double takes
// a brush of up to 16384 per side, so a side reaches 32768.
constexpr int64_t kBrushSideLimit = 32768;
constexpr int64_t kBrushPixelLimit = int64_t(1) << 28;

// The area of an undo state that keeps the whole brush, its size included, so
// that undoing a change of size brings the old size back.
constexpr Rect kWholeBrush{-1, -1, -1, -1};

// An image pixel as a brush pixel: no tag bits, except that the transparent
// value stays what it is.
uint32_t BrushPixelOfImage(uint32_t pixel);

// The point of the brush that sits under the pointer, from BrushState.anchor
// and ColoredBrush's size.
void BrushAnchorOffset(int& ax, int& ay);

// What stamps cover. A brush of w x h pixels stamped at (x, y) covers
// x - ax ... x - ax + w - 1 and y - ay ... y - ay + h - 1; stamped at every
// point of `points`, it covers the rectangle returned (inclusive, not cut to
// the picture). A stroke's undo state keeps this rectangle of its stamp
// points, and a repaint takes it with one added to the right and bottom.
// A brush without pixels counts as one pixel: the points themselves; no
// points cover nothing.
Rect BrushFootprint(const Rect& points, int w, int h, int anchor);
// Stamps of `brush` at the brush's anchor: of BrushImage for the tools that
// copy through its shape (clone, component brush).
Rect BrushFootprint(const Rect& points, const Buffer& brush);
// Stamps of the working brush, ColoredBrush.
Rect BrushFootprint(const Rect& points);
// Repaints what stamps of the working brush at `points` cover.
void InvalidateBrushFootprint(const Rect& points);

void ResetBrush();
void CropBrush();
void ScaleBrush(double fx, double fy);
void RotateBrush(float angle);  // radians, about the centre
// (ColorizeBrush and SetBrushPaintMode: brush_state.h)
void SetBrushColorMode();
void SetBrushReplaceMode();
void CycleBrushAnchor();

// A preview stamp is shown over the active view and never written into the
// document (a brush too large to copy is not shown); PreviewBrushOutline
// takes it off the view again. A real stamp (after the undo state was pushed)
// goes into the document.
enum class StampKind { Preview, Real };
void StampBrush(int x, int y, StampKind kind = StampKind::Preview);
void StampBrushQuiet(int x, int y);
void PreviewBrushOutline(int x, int y);
// A copy of a rectangle of the active document, and putting it back: only
// into the same document at the same rectangle, and only once.
bool SaveUnder(int x1, int y1, int x2, int y2);
void RestoreUnder(int x1, int y1, int x2, int y2);
// Stamps from (x1, y1) to (x2, y2) every `spacing` pixels, starting `phase`
// into the first step; returns the phase for the next segment.
float BrushLine(int x1, int y1, int x2, int y2, float spacing, float phase);
void BrushCurve(int x0, int y0, int x1, int y1, int x2, int y2, float spacing, int arrow);
// A marker pixel (the picture's pixel by exclusive or with 0x8F8F8F) shown
// over the view; XorDot at the same point again takes it away.
void XorDot(int x, int y);
void ShowMarkerDot(int x, int y);
// After undo or redo of the brush: crop, remake and colour the working copy;
// without the memory for it, the brush is reset.
void RestoreBrushAfterUndo();
