#pragma once
// Brushes the tools tests paint with, put in place as the brush commands
// would leave them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "brush_engine.h"
#include "brush_state.h"

// A custom brush of w x h pixels, row by row, in the given mode (0 paints
// the pixels as they are).
inline void SetCustomBrush(int w, int h, const std::vector<uint32_t>& pixels, uint8_t mode = 0) {
    ASSERT_TRUE(BrushImage.Alloc({w, h}));
    for (int i = 0; i < w * h; ++i) *BrushImage.At(i % w, i / w) = pixels[size_t(i)];
    BrushState.custom = 1;
    BrushState.mode = mode;
    ColorizeBrush(false);
}

// One pixel painted in the drawing colour on a fresh brush state, so that a
// stroke or an outline shows exactly which points were stamped.
inline void SetOnePixelDrawingBrush() {
    if (!BrushImage.Alloc({1, 1})) ADD_FAILURE() << "no brush";
    *BrushImage.At(0, 0) = 0;
    BrushState = BrushStateRec{};
    BrushState.mode = 1;
    ColorizeBrush(false);
}

// The pixels of a brush or picture, row by row.
inline std::vector<uint32_t> PixelsOf(const Buffer& b) {
    std::vector<uint32_t> p;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) p.push_back(*b.At(x, y));
    return p;
}
